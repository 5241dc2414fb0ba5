#include "preview/SoundFontCheck.h"
#include "preview/SynthMessages.h"

#include <cstring>

namespace
{
    struct Chunk
    {
        char id[4];
        juce::int64 size;
        juce::int64 start;   // of its data
    };

    bool readChunkHeader (const SoundFontCheck::ReadAt& readAt, juce::int64 offset, Chunk& chunk)
    {
        unsigned char header[8];
        if (! readAt (offset, header, 8))
            return false;
        std::memcpy (chunk.id, header, 4);
        chunk.size = (juce::int64) juce::ByteOrder::littleEndianInt (header + 4);
        chunk.start = offset + 8;
        return true;
    }

    bool is (const char* id, const char* name) { return std::memcmp (id, name, 4) == 0; }

    juce::String tooMany (juce::int64 count, const char* what, int limit)
    {
        return juce::String (SoundFontRefusals::tooMany)
            .replace ("<count>", juce::String (count)).replace ("<what>", what).replace ("<limit>", juce::String (limit));
    }

    // The records of one list of the "pdta" chunk: its size over the size of a record.
    struct RecordList
    {
        const char* id;
        int recordBytes;
        bool closingRecord;
        const char* what;
        int SoundFontCheck::Limits::* limit;
    };

    const RecordList recordLists[] = {
        { "phdr", 38, true,  "presets",               &SoundFontCheck::Limits::maximumPresets },
        { "inst", 22, true,  "instruments",           &SoundFontCheck::Limits::maximumInstruments },
        { "shdr", 46, true,  "samples",               &SoundFontCheck::Limits::maximumSamples },
        { "pbag",  4, true,  "preset zones",          &SoundFontCheck::Limits::maximumZones },
        { "ibag",  4, true,  "instrument zones",      &SoundFontCheck::Limits::maximumZones },
        { "pgen",  4, false, "preset generators",     &SoundFontCheck::Limits::maximumGenerators },
        { "igen",  4, false, "instrument generators", &SoundFontCheck::Limits::maximumGenerators },
        { "pmod", 10, false, "preset modulators",     &SoundFontCheck::Limits::maximumGenerators },
        { "imod", 10, false, "instrument modulators", &SoundFontCheck::Limits::maximumGenerators },
    };

    juce::String checkRecordLists (const SoundFontCheck::ReadAt& readAt, juce::int64 from, juce::int64 end,
                                   const SoundFontCheck::Limits& limits)
    {
        // Each list is one chunk; the walk ends at the first header that does not fit, as FluidSynth
        // refuses such a file itself.
        for (juce::int64 offset = from; offset + 8 <= end;)
        {
            Chunk chunk;
            if (! readChunkHeader (readAt, offset, chunk))
                break;

            for (const auto& list : recordLists)
                if (is (chunk.id, list.id))
                {
                    auto count = chunk.size / list.recordBytes;
                    if (list.closingRecord && count > 0)
                        --count;
                    if (count > limits.*(list.limit))
                        return tooMany (count, list.what, limits.*(list.limit));
                }

            offset = chunk.start + chunk.size + (chunk.size & 1);
        }

        return {};
    }
}

juce::String SoundFontCheck::check (juce::int64 fileSize, const ReadAt& readAt, const Limits& limits)
{
    if (fileSize > limits.maximumFileBytes)
        return juce::String (SoundFontRefusals::tooLarge).replace ("<megabytes>", juce::String (limits.maximumFileBytes / (1024 * 1024)));

    Chunk riff;
    char form[4];
    if (fileSize < 12 || ! readChunkHeader (readAt, 0, riff) || ! is (riff.id, "RIFF")
        || ! readAt (8, form, 4) || ! is (form, "sfbk"))
        return SoundFontRefusals::notASoundFont;

    const auto end = juce::jmin (fileSize, riff.start + riff.size);
    for (juce::int64 offset = 12; offset + 8 <= end;)
    {
        Chunk chunk;
        if (! readChunkHeader (readAt, offset, chunk))
            break;

        char listType[4];
        if (is (chunk.id, "LIST") && chunk.size >= 4 && readAt (chunk.start, listType, 4) && is (listType, "pdta"))
            if (auto refusal = checkRecordLists (readAt, chunk.start + 4, juce::jmin (end, chunk.start + chunk.size), limits);
                refusal.isNotEmpty())
                return refusal;

        offset = chunk.start + chunk.size + (chunk.size & 1);
    }

    return {};
}

juce::String SoundFontCheck::describeRefusal (const juce::String& path, const juce::String& reason)
{
    return juce::String (SoundFontRefusals::notLoaded).replace ("<file>", path).replace ("<reason>", reason);
}
