/*
 * Walks the chunks of a SoundFont through a read callback, without loading the whole file. check
 * tests the file size and the RIFF header, then compares the record counts in the "pdta" list with
 * the limits, and only after that loads the lists that link presets to samples and looks for a
 * missing sample. An empty string means that no reason to refuse was found; otherwise the text is
 * the reason. locateSampleData is a separate walk that finds the sample bytes and whether they are
 * compressed.
 */
#include "preview/SoundFontCheck.h"
#include "preview/SynthMessages.h"

#include <cstring>
#include <utility>
#include <vector>

namespace
{
    struct Chunk
    {
        // Four characters without a terminating zero, so it must be compared with is() and not as
        // a C string.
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
        // The size is an unsigned 32-bit number, widened so that 0xFFFFFFFF stays 4294967295 and
        // does not turn into -1. Since sizes are never negative, every walk moves on by at least
        // the 8 header bytes and must end.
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
        // Whether the list ends with an extra record that only marks its end and is not counted as
        // an item.
        bool closingRecord;
        const char* what;
        // A pointer to the member of Limits that applies, so that one loop can check every list.
        // Lists that share a limit are each compared with it on their own, not added up.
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

    // The record lists that say which samples each preset plays, read whole.
    struct PlayLists
    {
        juce::MemoryBlock phdr, pbag, pgen, inst, ibag, igen;
        // Only the size of the sample headers is needed, to count them; -1 until the chunk is
        // found.
        juce::int64 shdrBytes = -1;

        juce::MemoryBlock* find (const char* id)
        {
            const std::pair<const char*, juce::MemoryBlock*> named[] = {
                { "phdr", &phdr }, { "pbag", &pbag }, { "pgen", &pgen }, { "inst", &inst }, { "ibag", &ibag }, { "igen", &igen }
            };
            for (const auto& [name, block] : named)
                if (is (id, name))
                    return block;
            return nullptr;
        }
    };

    juce::String checkRecordLists (const SoundFontCheck::ReadAt& readAt, juce::int64 from, juce::int64 end,
                                   const SoundFontCheck::Limits& limits, std::vector<Chunk>& found)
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
                    // A "phdr" chunk of 114 bytes holds 114 / 38 = 3 records, which is 2 presets
                    // and the closing record.
                    auto count = chunk.size / list.recordBytes;
                    if (list.closingRecord && count > 0)
                        --count;
                    if (count > limits.*(list.limit))
                        return tooMany (count, list.what, limits.*(list.limit));
                }

            // A chunk that claims to reach past the end is still counted against its limit above,
            // but is not handed on for reading.
            if (chunk.start + chunk.size <= end)
                found.push_back (chunk);
            // Chunks start at even distances, so an odd size is followed by one padding byte: 5
            // bytes of data take up 6.
            offset = chunk.start + chunk.size + (chunk.size & 1);
        }

        return {};
    }

    // One little-endian 16-bit field of a record; -1 past the list's end.
    int field (const juce::MemoryBlock& list, int record, int recordBytes, int offset)
    {
        const auto at = (size_t) record * (size_t) recordBytes + (size_t) offset;
        // Both bytes must lie inside the list. The sign is tested separately because a negative
        // record wraps round in the unsigned arithmetic above.
        if (record < 0 || at + 2 > list.getSize())
            return -1;
        // The value is unsigned, 0 to 65535, so it can't be confused with the -1 for a missing
        // field.
        return (int) juce::ByteOrder::littleEndianShort (static_cast<const char*> (list.getData()) + at);
    }

    // The first generator of each zone with the given operator, in the order FluidSynth reads the
    // lists: a header's zone index (a 16-bit field at zoneIndexAt) and a bag's generator index count
    // from the first record's, and the generator that names an instrument or a sample ends its zone.
    // Calls use (item, amount) for every item's zones; false where the lists do not fit together,
    // which FluidSynth refuses.
    template <typename Use>
    bool forEachZoneGenerator (const juce::MemoryBlock& headers, int headerBytes, int zoneIndexAt, const juce::MemoryBlock& bags,
                               const juce::MemoryBlock& generators, int wantedOperator, Use&& use)
    {
        // The last record is no item, but its zone index tells where the last item's zones end. An
        // empty list gives -1 items.
        const int items = (int) (headers.getSize() / (size_t) headerBytes) - 1;
        const int firstZone = field (headers, 0, headerBytes, zoneIndexAt);
        const int firstGenerator = field (bags, 0, 4, 0);
        // Without a first record there is nothing to count from, which only fits when there are no
        // items either.
        if (firstZone < 0 || firstGenerator < 0)
            return items <= 0;

        for (int item = 0; item < items; ++item)
        {
            // With zone indices 0, 2 and 5 in three header records, item 0 has zones 0 and 1, and
            // item 1 has zones 2 to 4.
            const int zoneFrom = field (headers, item, headerBytes, zoneIndexAt) - firstZone;
            const int zoneTo = field (headers, item + 1, headerBytes, zoneIndexAt) - firstZone;
            // Also catches a missing field, as its -1 falls below zero or below zoneFrom.
            if (zoneFrom < 0 || zoneTo < zoneFrom)
                return false;

            for (int zone = zoneFrom; zone < zoneTo; ++zone)
            {
                // A zone's generators end where the next bag's begin, so the last zone needs one
                // more bag after it; if that is missing, to is -1 and the lists are rejected.
                const int from = field (bags, zone, 4, 0), to = field (bags, zone + 1, 4, 0);
                if (from < firstGenerator || to < from)
                    return false;
                for (int g = from - firstGenerator; g < to - firstGenerator; ++g)
                {
                    const int op = field (generators, g, 4, 0);
                    if (op < 0)
                        return false;
                    if (op == wantedOperator)
                    {
                        // The amount is -1 if the list ends in the middle of this record, so the
                        // callbacks must cope with that. The break leaves only this zone; the next
                        // one is still searched. A zone without the wanted operator makes no call.
                        use (item, field (generators, g, 4, 2));
                        break;
                    }
                }
            }
        }
        return true;
    }

    // Whether a preset plays an instrument with a zone whose sample is not in the file. FluidSynth
    // 2.3 drops such an instrument on loading without freeing it; an instrument no preset plays is
    // never loaded and may be broken.
    bool playsAMissingSample (PlayLists& lists)
    {
        constexpr int instrumentOperator = 41, sampleOperator = 53;
        constexpr int presetBytes = 38, instrumentBytes = 22, sampleBytes = 46;
        // False here means that nothing can be concluded, not that the lists are in order: a
        // missing sample list or a size that is no whole number of records ends the test without a
        // finding.
        if (lists.shdrBytes <= 0 || lists.shdrBytes % sampleBytes != 0
            || lists.inst.getSize() % instrumentBytes != 0 || lists.phdr.getSize() % presetBytes != 0)
            return false;

        // With 138 bytes there are 3 records and so 2 samples, numbered 0 and 1; a zone naming
        // sample 2 would point at the closing record and counts as missing.
        const auto samples = lists.shdrBytes / sampleBytes - 1;
        const int instruments = (int) (lists.inst.getSize() / instrumentBytes) - 1;
        // The first pass marks instruments by number and the second looks up those the presets
        // name. An empty list gives -1 instruments, hence the lower bound of 0.
        std::vector<bool> broken ((size_t) juce::jmax (0, instruments), false);
        if (! forEachZoneGenerator (lists.inst, instrumentBytes, 20, lists.ibag, lists.igen, sampleOperator,
                                    [&] (int instrument, int sample) { if (sample >= samples) broken[(size_t) instrument] = true; }))
            return false;

        bool plays = false;
        forEachZoneGenerator (lists.phdr, presetBytes, 24, lists.pbag, lists.pgen, instrumentOperator, [&] (int, int instrument)
        {
            // The instrument number comes from the file and may be -1 or too large, so it is
            // checked before it is used as an index.
            if (instrument >= 0 && instrument < instruments && broken[(size_t) instrument])
                plays = true;
        });
        return plays;
    }

    // Loads the lists needed for the missing sample test. A list that is absent or skipped stays
    // empty, and a failed read gives up without a refusal.
    juce::String checkPlayLists (const SoundFontCheck::ReadAt& readAt, const std::vector<Chunk>& chunks)
    {
        PlayLists lists;
        for (const auto& chunk : chunks)
        {
            if (is (chunk.id, "shdr"))
            {
                lists.shdrBytes = chunk.size;
                continue;
            }
            // Null for chunks that play no part in this test, such as the modulator lists. Of
            // several chunks with the same name, the first that isn't empty is kept, while for
            // "shdr" the last one's size counts.
            auto* block = lists.find (chunk.id);
            // Within the limits every list is a few megabytes at most; a larger one is no SoundFont
            // that FluidSynth reads either.
            if (block == nullptr || block->getSize() > 0 || chunk.size > (64 << 20))
                continue;
            block->setSize ((size_t) chunk.size);
            if (chunk.size > 0 && ! readAt (chunk.start, block->getData(), (int) chunk.size))
                return {};
        }
        return playsAMissingSample (lists) ? juce::String (SoundFontRefusals::missingSample) : juce::String();
    }
}

juce::String SoundFontCheck::check (juce::int64 fileSize, const ReadAt& readAt, const Limits& limits)
{
    // Tested before anything is read, so a file that is too large costs no access.
    if (fileSize > limits.maximumFileBytes)
        return juce::String (SoundFontRefusals::tooLarge).replace ("<megabytes>", juce::String (limits.maximumFileBytes / (1024 * 1024)));

    Chunk riff;
    char form[4];
    // The order matters: the length is tested first, so that the 8 header bytes and the 4 form
    // bytes are only read from a file that can hold them.
    if (fileSize < 12 || ! readChunkHeader (readAt, 0, riff) || ! is (riff.id, "RIFF")
        || ! readAt (8, form, 4) || ! is (form, "sfbk"))
        return SoundFontRefusals::notASoundFont;

    // The walk stops at the smaller of the real file size and the size that the header claims, so
    // neither a shortened file nor data after the RIFF chunk leads it astray.
    const auto end = juce::jmin (fileSize, riff.start + riff.size);
    for (juce::int64 offset = 12; offset + 8 <= end;)
    {
        Chunk chunk;
        if (! readChunkHeader (readAt, offset, chunk))
            break;

        char listType[4];
        // The first four data bytes of a "LIST" chunk name its type; its inner chunks start after
        // them.
        if (is (chunk.id, "LIST") && chunk.size >= 4 && readAt (chunk.start, listType, 4) && is (listType, "pdta"))
        {
            std::vector<Chunk> lists;
            // Counts come first, so the play lists are loaded into memory only once they are known
            // to be within the limits.
            if (auto refusal = checkRecordLists (readAt, chunk.start + 4, juce::jmin (end, chunk.start + chunk.size), limits, lists);
                refusal.isNotEmpty())
                return refusal;
            if (auto refusal = checkPlayLists (readAt, lists); refusal.isNotEmpty())
                return refusal;
        }

        offset = chunk.start + chunk.size + (chunk.size & 1);
    }

    return {};
}

// Returns the default SampleData if the header can't be read, and leaves at their defaults the
// fields whose chunks are not found.
SoundFontCheck::SampleData SoundFontCheck::locateSampleData (juce::int64 fileSize, const ReadAt& readAt)
{
    SampleData found;
    Chunk riff;
    if (fileSize < 12 || ! readChunkHeader (readAt, 0, riff))
        return found;

    const auto end = juce::jmin (fileSize, riff.start + riff.size);
    for (juce::int64 offset = 12; offset + 8 <= end;)
    {
        Chunk chunk;
        char listType[4];
        if (! readChunkHeader (readAt, offset, chunk))
            break;

        if (is (chunk.id, "LIST") && chunk.size >= 4 && readAt (chunk.start, listType, 4))
        {
            const auto listEnd = juce::jmin (end, chunk.start + chunk.size);
            // The list type is part of the loop condition, so the inner chunks of other lists are
            // not walked.
            for (juce::int64 at = chunk.start + 4; at + 8 <= listEnd && (is (listType, "sdta") || is (listType, "INFO"));)
            {
                Chunk inner;
                unsigned char version[2];
                if (! readChunkHeader (readAt, at, inner))
                    break;
                if (is (inner.id, "smpl"))
                {
                    found.start = inner.start;
                    // The end is one past the last sample byte and is held within the list: data
                    // from 200 with a claimed size of 1000 in a list ending at 900 gives 900.
                    found.end = juce::jmin (listEnd, inner.start + inner.size);
                }
                else if (is (inner.id, "ifil") && inner.size >= 2 && readAt (inner.start, version, 2))
                {
                    // The first two bytes of "ifil" are the major version: 3 marks compressed
                    // samples, while a version 2 file gives false.
                    found.compressed = juce::ByteOrder::littleEndianShort (version) == 3;
                }
                at = inner.start + inner.size + (inner.size & 1);
            }
        }

        offset = chunk.start + chunk.size + (chunk.size & 1);
    }
    return found;
}

// Puts a reason, such as one returned by check, into the message that names the file.
juce::String SoundFontCheck::describeRefusal (const juce::String& path, const juce::String& reason)
{
    return juce::String (SoundFontRefusals::notLoaded).replace ("<file>", path).replace ("<reason>", reason);
}
