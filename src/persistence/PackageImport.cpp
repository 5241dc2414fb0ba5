#include "persistence/PackageImport.h"

namespace
{
    // An empty archive is only its end record; a file without one is no archive at all.
    bool hasEndOfCentralDirectory (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data) || data.getSize() < 22)
            return false;

        const auto* bytes = static_cast<const unsigned char*> (data.getData());
        for (size_t i = data.getSize() - 22 + 1; i-- > 0;)
            if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 5 && bytes[i + 3] == 6)
                return true;
        return false;
    }

    bool isDirectoryEntry (const juce::String& name) { return name.endsWithChar ('/') || name.endsWithChar ('\\'); }
}

PackageImport::Result PackageImport::importArchive (const juce::File& archive, const juce::File& presetFolder,
                                                    const OverwriteQuestion& askToReplace)
{
    Result result;
    juce::ZipFile zip (archive);

    if (zip.getNumEntries() == 0)
    {
        const bool zipWithoutEntries = hasEndOfCentralDirectory (archive);
        result.status = zipWithoutEntries ? Status::empty : Status::notAZip;
        result.message = zipWithoutEntries ? emptyMessage : notAZipMessage;
        return result;
    }

    // Every entry is checked before the first byte is written.
    juce::StringArray unsafe, existing;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto name = entry->filename.replaceCharacter ('\\', '/');
        const auto target = presetFolder.getChildFile (name);

        if (entry->isSymbolicLink || name.isEmpty() || name.startsWithChar ('/') || name.containsChar (':')
            || ! target.isAChildOf (presetFolder))
            unsafe.add (entry->filename);
        else if (! isDirectoryEntry (name) && target.exists())
            existing.add (name);
    }

    if (! unsafe.isEmpty())
    {
        result.status = Status::unsafeEntry;
        result.message = juce::String (uncompressFailedMessage)
                         + "\n\nThe archive holds entries that would land outside the preset folder or are links, so nothing was unpacked:\n"
                         + unsafe.joinIntoString ("\n");
        return result;
    }

    if (! existing.isEmpty() && ! (askToReplace && askToReplace (existing)))
    {
        result.status = Status::declined;
        return result;
    }

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto name = entry->filename.replaceCharacter ('\\', '/');
        const auto target = presetFolder.getChildFile (name);

        if (isDirectoryEntry (name))
        {
            if (! target.createDirectory())
            {
                result.status = Status::writeFailed;
                result.message = uncompressFailedMessage;
                return result;
            }
            continue;
        }

        // A folder standing where a file goes cannot be replaced.
        const bool written = ! target.isDirectory() && target.getParentDirectory().createDirectory()
                             && zip.uncompressEntry (i, presetFolder, true).wasOk() && target.existsAsFile()
                             && target.getSize() == entry->uncompressedSize;
        if (target.existsAsFile())
            result.written.add (name);

        if (! written)
        {
            result.status = Status::writeFailed;
            result.message = uncompressFailedMessage;
            return result;
        }
    }

    result.status = Status::imported;
    return result;
}
