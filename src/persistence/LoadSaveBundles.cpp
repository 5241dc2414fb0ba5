#include "persistence/LoadSave.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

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

    bool isAscii (const juce::String& text)
    {
        for (const auto* bytes = text.toRawUTF8(); *bytes != 0; ++bytes)
            if ((unsigned char) *bytes >= 0x80)
                return false;

        return true;
    }

    // indexOf or indexOfIgnoreCase of an ASCII word, comparing bytes instead of decoding and
    // converting every character on the way when the text is ASCII (textIsAscii, which the caller
    // found once for a text and all its parts): a patch script carries its page's whole
    // datastring, which is searched for each mark and label. In ASCII text a byte's index is its
    // character's; other text goes the long way, also because a few characters beyond ASCII read
    // as ASCII letters once upper-cased.
    int indexOfAsciiWord (const juce::String& text, const char* word, bool ignoringCase, bool textIsAscii)
    {
        if (! textIsAscii)
            return ignoringCase ? text.indexOfIgnoreCase (word) : text.indexOf (word);

        const std::string_view bytes (text.toRawUTF8());
        const std::string_view target (word);

        if (! ignoringCase)
        {
            const auto found = bytes.find (target);
            return found == std::string_view::npos ? -1 : (int) found;
        }

        if (target.size() > bytes.size())
            return -1;

        const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
        const auto upper = [] (char c) { return c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c; };
        const auto matchesAt = [&] (size_t i)
        {
            for (size_t k = 1; k < target.size(); ++k)
                if (lower (bytes[i + k]) != lower (target[k]))
                    return false;
            return true;
        };

        // Candidates are the places of the first letter in either case, each case found on its own.
        const size_t last = bytes.size() - target.size();
        const auto next = [&] (char c, size_t from)
        {
            if (from > last)
                return std::string_view::npos;
            const auto* found = static_cast<const char*> (std::memchr (bytes.data() + from, c, last - from + 1));
            return found != nullptr ? (size_t) (found - bytes.data()) : std::string_view::npos;
        };

        const char firstLower = lower (target.front());
        const char firstUpper = upper (target.front());
        auto atLower = next (firstLower, 0);
        auto atUpper = firstUpper != firstLower ? next (firstUpper, 0) : std::string_view::npos;

        while (atLower != std::string_view::npos || atUpper != std::string_view::npos)
        {
            const bool lowerFirst = atLower < atUpper;
            const auto i = lowerFirst ? atLower : atUpper;

            if (matchesAt (i))
                return (int) i;

            if (lowerFirst)
                atLower = next (firstLower, i + 1);
            else
                atUpper = next (firstUpper, i + 1);
        }

        return -1;
    }

    // The datastring from its start mark to the end of its chunk without blanks and line breaks
    // (";" by now), its end mark added when the chunk has none.
    juce::String datastringOfChunk (const juce::String& chunk, int start, bool chunkIsAscii)
    {
        if (! chunkIsAscii)
        {
            auto datastring = chunk.substring (start).removeCharacters (" ");

            if (indexOfAsciiWord (datastring, "qore", false, false) < 0)
                datastring << "qore";

            return datastring.removeCharacters (";");
        }

        // The same on the bytes: a datastring is a few kilobytes, and each page of a patch script
        // holds one.
        std::string withoutBlanks;
        const auto* bytes = chunk.toRawUTF8() + start;
        withoutBlanks.reserve (std::strlen (bytes) + 4);
        for (; *bytes != 0; ++bytes)
            if (*bytes != ' ')
                withoutBlanks.push_back (*bytes);

        if (withoutBlanks.find ("qore") == std::string::npos)
            withoutBlanks += "qore";

        withoutBlanks.erase (std::remove (withoutBlanks.begin(), withoutBlanks.end(), ';'), withoutBlanks.end());
        return juce::String (juce::CharPointer_ASCII (withoutBlanks.c_str()));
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

namespace
{
    // Walks the datastrings of a bundle text in order, each with the file it would be saved as,
    // until found returns true. Without names a record carries no file name: only whether the
    // name lies inside the base folder is worked out, and only when the text names a file or a
    // folder (a drawn name always does), so a single page import neither draws names nor builds
    // paths.
    template <typename Found>
    void forEachDatastringOfText (juce::String text, const juce::File& baseFolder, bool withNames, Found&& found)
    {
        const bool ascii = isAscii (text);
        if (ascii)
        {
            std::string bytes (text.toRawUTF8());
            std::replace (bytes.begin(), bytes.end(), '\n', ';');
            text = juce::String (juce::CharPointer_ASCII (bytes.c_str()));
        }
        else
        {
            text = text.replaceCharacter ('\n', ';');
        }

        juce::StringArray chunks;

        while (text.isNotEmpty())
        {
            const auto end = indexOfAsciiWord (text, "qore", false, ascii);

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
            const auto folderStart = indexOfAsciiWord (chunk, "Folder:", true, ascii);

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

            const auto start = indexOfAsciiWord (chunk, "qors", false, ascii);

            if (start < 0)
                continue;

            juce::String name;
            const auto fileStart = indexOfAsciiWord (chunk, "File:", true, ascii);

            // The line break before the datastring became ";" and may carry a "\r" in front of it;
            // both are cut off so that a CR LF bundle does not give names ending in a control character.
            if (fileStart >= 0 && start - (fileStart + 5) >= 1)
                name = juce::File::createLegalPathName (chunk.substring (fileStart + 5, start).trim()).trim();

            FilenameAndDatastring record;

            if (withNames || name.isNotEmpty() || folder.isNotEmpty())
            {
                if (name.isEmpty())
                    name = randomFileNameForChunk (chunk);

                const auto target = resolvePathInsideFolder (baseFolder, folder + name);

                if (target.isEmpty())
                    continue;

                record.filename = target;
            }

            record.datastring = datastringOfChunk (chunk, start, ascii);

            if (record.isValid() && found (record))
                return;
        }
    }
}

juce::Array<FilenameAndDatastring> LoadSave::getAllDatastringsAndFilenamesFromString (juce::String text, juce::File baseFolder)
{
    juce::Array<FilenameAndDatastring> result;
    forEachDatastringOfText (text, baseFolder, true, [&result] (FilenameAndDatastring& record)
    {
        result.add (record);
        return false;
    });
    return result;
}

juce::String LoadSave::getFirstDatastringOfAType (juce::String text, juce::File baseFolder, const juce::StringArray& typeIds)
{
    // A patch script names no folder or file: its page's datastring is cut out of the bytes
    // without the copies of the text that the walk makes. Line breaks need not become ";" first:
    // no mark matches across either, and both are dropped from the datastring.
    if (isAscii (text) && indexOfAsciiWord (text, "Folder:", true, true) < 0 && indexOfAsciiWord (text, "File:", true, true) < 0)
    {
        const std::string_view all (text.toRawUTF8());
        size_t position = 0;

        while (position < all.size())
        {
            const auto end = all.find ("qore", position);
            const auto chunkEnd = end == std::string_view::npos ? all.size() : end + 4;
            const auto chunk = all.substr (position, chunkEnd - position);
            position = chunkEnd;

            const auto start = chunk.find ("qors");
            if (start == std::string_view::npos)
                continue;

            std::string withoutBlanks;
            withoutBlanks.reserve (chunk.size() - start + 4);
            for (const char c : chunk.substr (start))
                if (c != ' ')
                    withoutBlanks.push_back (c);

            if (withoutBlanks.find ("qore") == std::string::npos)
                withoutBlanks += "qore";

            withoutBlanks.erase (std::remove_if (withoutBlanks.begin(), withoutBlanks.end(), [] (char c) { return c == ';' || c == '\n'; }),
                                 withoutBlanks.end());

            FilenameAndDatastring record;
            record.datastring = juce::String (juce::CharPointer_ASCII (withoutBlanks.c_str()));

            if (record.isValid() && typeIds.contains (record.getTypeId()))
                return record.datastring;
        }

        return {};
    }

    juce::String first;
    forEachDatastringOfText (text, baseFolder, false, [&] (FilenameAndDatastring& record)
    {
        if (! typeIds.contains (record.getTypeId()))
            return false;

        first = record.datastring;
        return true;
    });
    return first;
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
