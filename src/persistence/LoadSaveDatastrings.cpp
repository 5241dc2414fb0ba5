#include "persistence/LoadSave.h"
#include "foundation/JuceTools.h"
#include "foundation/OutsideXml.h"

#include <map>
#include <mutex>
#include <string>

#include <zlib.h>

namespace
{
    const juce::String startMark ("qors");
    const juce::String endMark ("qore");
    constexpr int groupLength = 16;

    // The frames of a datastring removed: the stored check followed by the body.
    juce::String removeFrames (const juce::String& datastring, const juce::String& tag)
    {
        return datastring.replace (startMark + tag + "_", {})
                         .replace ("_" + tag + endMark, {});
    }

    // Inflates a complete zlib stream. Anything that is not one whole, intact stream (bad header,
    // damaged data, a missing or wrong Adler-32 trailer, trailing bytes) or that would grow beyond
    // the limit gives false, so a damaged paste can never pass as a shorter text.
    bool inflateZlibStream (const juce::MemoryBlock& compressed, size_t limit, juce::MemoryOutputStream& result)
    {
        if (compressed.getSize() == 0 || compressed.getSize() > (size_t) std::numeric_limits<uInt>::max())
            return false;

        z_stream stream {};

        if (inflateInit2 (&stream, MAX_WBITS) != Z_OK)
            return false;

        stream.next_in = static_cast<Bytef*> (const_cast<void*> (compressed.getData()));
        stream.avail_in = (uInt) compressed.getSize();

        char buffer[16384];
        int status = Z_OK;
        bool ok = true;

        while (status != Z_STREAM_END)
        {
            stream.next_out = reinterpret_cast<Bytef*> (buffer);
            stream.avail_out = (uInt) sizeof (buffer);

            status = inflate (&stream, Z_NO_FLUSH);

            if (status != Z_OK && status != Z_STREAM_END)
            {
                ok = false;   // includes Z_BUF_ERROR: the input ended before the stream did
                break;
            }

            const auto produced = sizeof (buffer) - stream.avail_out;

            if (result.getDataSize() + produced > limit)
            {
                ok = false;
                break;
            }

            result.write (buffer, produced);
        }

        if (ok && stream.avail_in != 0)
            ok = false;

        inflateEnd (&stream);
        return ok;
    }
}

juce::String LoadSave::create2charCheckstringFromString (juce::String text)
{
    if (text.isEmpty())
        return {};

    return juce::MD5 (text.toUTF8()).toHexString().substring (0, 2);
}

juce::String LoadSave::convertStringToDatastring (juce::String text, juce::String tag)
{
    if (text.isEmpty())
        return {};

    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream zipper (compressed, 9, 0);
        zipper.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        zipper.flush();
    }

    juce::MemoryOutputStream base64;
    juce::Base64::convertToBase64 (base64, compressed.getData(), compressed.getDataSize());
    // One pass: String::replace copies the rest of the text at every match, quadratic in a long
    // progression's thousands of slashes.
    const auto encoded = base64.toString().replaceCharacter ('/', '-');

    // Base64 is plain ASCII: grouped byte by byte, in one pass. A juce::String counts its UTF-8
    // characters from the start for each length and substring, which made a long progression's
    // copy take seconds.
    const auto ascii = encoded.toStdString();
    std::string groupedAscii;
    groupedAscii.reserve (ascii.size() + ascii.size() / groupLength + 1);
    for (size_t i = 0; i < ascii.size(); i += groupLength)
    {
        if (i != 0)
            groupedAscii += ' ';
        groupedAscii.append (ascii, i, groupLength);
    }
    const juce::String grouped (groupedAscii);

    return startMark + tag + "_" + create2charCheckstringFromString (encoded) + grouped + "_" + tag + endMark;
}

juce::String LoadSave::getTypeIdFromDatastring (juce::String datastring)
{
    const auto trimmed = datastring.trim();

    if (! trimmed.startsWith (startMark) || ! trimmed.endsWith (endMark))
        return {};

    if (! trimmed.containsChar ('_'))
        return {};

    const auto candidate = trimmed.upToFirstOccurrenceOf ("_", false, false).replace (startMark, {});

    if (candidate.isNotEmpty() && trimmed.endsWith (candidate + endMark))
        return candidate;

    return {};
}

namespace
{
    // The frame's tag is known, and the stored check matches the body.
    bool checkDatastring (const juce::String& datastring)
    {
        const auto tag = LoadSave::getTypeIdFromDatastring (datastring);

        if (tag.isEmpty())
            return false;

        const auto rest = removeFrames (datastring, tag);

        if (rest.length() < 3)
            return false;

        return LoadSave::create2charCheckstringFromString (rest.substring (2)) == rest.substring (0, 2);
    }

    // The check of a datastring, made once: the pages of a patch library start from a few
    // presets, and every page built from a script checks its preset's datastring again (a hash of
    // its whole body). Any thread may ask.
    class KnownDatastringChecks
    {
    public:
        bool isValid (const juce::String& datastring)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                if (const auto found = checks.find (datastring); found != checks.end())
                    return found->second;
            }

            const bool valid = checkDatastring (datastring);

            const std::lock_guard<std::mutex> guard (lock);
            if (checks.size() >= capacity)
                checks.clear();
            checks.emplace (datastring, valid);
            return valid;
        }

    private:
        static constexpr size_t capacity = 64;
        std::mutex lock;
        std::map<juce::String, bool, StringTools::ByteOrder> checks;
    };
}

bool LoadSave::isValidDatastring (juce::String datastring)
{
    if (datastring.isEmpty())
        return false;

    static KnownDatastringChecks known;
    return known.isValid (datastring);
}

juce::String LoadSave::convertDatastringToString (juce::String datastring)
{
    if (! isValidDatastring (datastring))
        return {};

    const auto body = removeFrames (datastring, getTypeIdFromDatastring (datastring)).substring (2);

    juce::MemoryOutputStream decoded;

    if (! juce::Base64::convertFromBase64 (decoded, body.replaceCharacter ('-', '/')))
        return {};

    juce::MemoryOutputStream text;

    if (! inflateZlibStream (decoded.getMemoryBlock(), maximumDecodedDatastringSize, text))
        return {};

    // The text goes on to the XML reader and the views; bytes that are not UTF-8 make it unusable.
    if (! OutsideXml::isValidUtf8 (text.getData(), text.getDataSize()))
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getDataSize());
}
