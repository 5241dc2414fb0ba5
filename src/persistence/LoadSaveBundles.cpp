#include "persistence/LoadSave.h"

#include <cstring>

namespace
{
    // The path of a folder-and-name text below the base folder, with "." and ".." resolved and
    // "/" or "\" as separators. Returns an empty path when the result would not lie strictly
    // inside the base folder (a climbing "..", an absolute path elsewhere). Each part is appended
    // literally, so a "~" part is a folder named "~" rather than the home folder.
    juce::String resolvePathInsideFolder (const juce::File& base, const juce::String& relativePath)
    {
        auto text = relativePath.replaceCharacter ('\\', '/');
        const bool absolute = text.startsWithChar ('/');

        juce::StringArray parts;

        if (! absolute)
            parts.addTokens (base.getFullPathName(), "/", {});

        juce::StringArray relativeParts;
        relativeParts.addTokens (text, "/", {});

        for (auto& part : relativeParts)
        {
            if (part.isEmpty() || part == ".")
                continue;

            if (part == "..")
            {
                if (parts.isEmpty())
                    return {};

                parts.remove (parts.size() - 1);
                continue;
            }

            parts.add (part);
        }

        parts.removeEmptyStrings();
        const auto resolved = juce::File ("/" + parts.joinIntoString ("/"));

        if (base.getFullPathName().isNotEmpty() && ! resolved.isAChildOf (base))
            return {};

        return resolved.getFullPathName();
    }

    // indexOf or indexOfIgnoreCase of an ASCII word, comparing bytes instead of decoding and
    // converting every character on the way: a patch script carries its page's whole datastring,
    // which is searched for each mark and label. In ASCII text a byte's index is its character's;
    // other text goes the long way, also because a few characters beyond ASCII read as ASCII
    // letters once upper-cased.
    int indexOfAsciiWord (const juce::String& text, const char* word, bool ignoringCase)
    {
        const auto* bytes = text.toRawUTF8();
        const auto length = (int) std::strlen (bytes);
        const auto wordLength = (int) std::strlen (word);

        for (int i = 0; i < length; ++i)
            if ((unsigned char) bytes[i] >= 0x80)
                return ignoringCase ? text.indexOfIgnoreCase (word) : text.indexOf (word);

        const auto fold = [ignoringCase] (char c) { return ignoringCase && c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
        for (int i = 0; i + wordLength <= length; ++i)
        {
            int k = 0;
            while (k < wordLength && fold (bytes[i + k]) == fold (word[k]))
                ++k;

            if (k == wordLength)
                return i;
        }

        return -1;
    }

    juce::String randomFileNameForChunk (const juce::String& chunk)
    {
        juce::Random random;
        auto name = juce::String::toHexString ((juce::uint32) random.nextInt());

        if (chunk.contains ("tvp1") || chunk.contains ("wdp1"))
            return name + ".pge";

        if (chunk.contains ("tvs1"))
            return name + ".tvs";

        return name;
    }
}

bool FilenameAndDatastring::isValid()
{
    if (valid == 0)
        valid = LoadSave::isValidDatastring (datastring) ? 1 : -1;

    return valid == 1;
}

juce::String FilenameAndDatastring::getTypeId()
{
    if (isValid() && typeId.isEmpty())
        typeId = LoadSave::getTypeIdFromDatastring (datastring);

    return typeId;
}

juce::Array<FilenameAndDatastring> LoadSave::getAllDatastringsAndFilenamesFromString (juce::String text, juce::File baseFolder)
{
    juce::Array<FilenameAndDatastring> result;

    text = text.replaceCharacter ('\n', ';');

    juce::StringArray chunks;

    while (text.isNotEmpty())
    {
        const auto end = indexOfAsciiWord (text, "qore", false);

        if (end < 0)
        {
            chunks.add (text);
            break;
        }

        chunks.add (text.substring (0, end + 4));
        text = text.substring (end + 4);
    }

    juce::String folder;

    for (auto& chunk : chunks)
    {
        const auto folderStart = indexOfAsciiWord (chunk, "Folder:", true);

        if (folderStart >= 0)
        {
            const auto folderEnd = chunk.indexOfChar (folderStart + 7, ';');

            if (folderEnd >= 0)
            {
                folder = chunk.substring (folderStart + 7, folderEnd).trim();

                if (! folder.endsWithChar ('/') && ! folder.endsWithChar ('\\'))
                    folder << '/';
            }
        }

        const auto start = indexOfAsciiWord (chunk, "qors", false);

        if (start < 0)
            continue;

        juce::String name;
        const auto fileStart = indexOfAsciiWord (chunk, "File:", true);

        // The line break before the datastring became ";" and may carry a "\r" in front of it;
        // both are cut off so that a CR LF bundle does not give names ending in a control character.
        if (fileStart >= 0 && start - (fileStart + 5) >= 1)
            name = juce::File::createLegalPathName (chunk.substring (fileStart + 5, start).trim()).trim();

        if (name.isEmpty())
            name = randomFileNameForChunk (chunk);

        const auto target = resolvePathInsideFolder (baseFolder, folder + name);

        if (target.isEmpty())
            continue;

        auto datastring = chunk.substring (start).removeCharacters (" ");

        if (indexOfAsciiWord (datastring, "qore", false) < 0)
            datastring << "qore";

        FilenameAndDatastring record;
        record.filename = target;
        record.datastring = datastring.removeCharacters (";");

        if (record.isValid())
            result.add (record);
    }

    return result;
}

juce::Array<FilenameAndDatastring> LoadSave::getOnlyACertainTypeOfDatastring (juce::Array<FilenameAndDatastring> records,
                                                                              juce::StringArray typeIds)
{
    juce::Array<FilenameAndDatastring> result;

    for (auto& record : records)
        if (record.isValid() && typeIds.contains (record.getTypeId()))
            result.add (record);

    return result;
}
