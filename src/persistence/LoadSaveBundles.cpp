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

    // indexOfIgnoreCase of an ASCII word, without a case conversion of every character on the way:
    // a patch script carries its page's whole datastring, which is searched for each label. A few
    // characters outside ASCII read as ASCII letters once upper-cased, so text that has any goes
    // the long way.
    int indexOfAsciiWordIgnoringCase (const juce::String& text, const char* word)
    {
        const auto* bytes = text.toRawUTF8();
        const auto length = (int) std::strlen (bytes);
        const auto wordLength = (int) std::strlen (word);

        for (int i = 0; i < length; ++i)
            if ((unsigned char) bytes[i] >= 0x80)
                return text.indexOfIgnoreCase (word);

        const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
        for (int i = 0; i + wordLength <= length; ++i)
        {
            int k = 0;
            while (k < wordLength && lower (bytes[i + k]) == lower (word[k]))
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
        const auto end = text.indexOf ("qore");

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
        const auto folderStart = indexOfAsciiWordIgnoringCase (chunk, "Folder:");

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

        const auto start = chunk.indexOf ("qors");

        if (start < 0)
            continue;

        juce::String name;
        const auto fileStart = indexOfAsciiWordIgnoringCase (chunk, "File:");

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

        if (! datastring.contains ("qore"))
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
