#include "persistence/PackageImport.h"

#include "foundation/OutsideFile.h"

#include <vector>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
    // The archive's own directory, read from its bytes rather than through juce::ZipFile: that one
    // turns every entry name into a juce::String unchecked, and a name that is not UTF-8 then makes a
    // path whose parent never ends.
    struct Entry
    {
        juce::String name;            // with '/' separators; empty when rawName is not UTF-8
        juce::String shownName;       // for messages
        bool validName = false;
        bool isSymbolicLink = false;
        bool encrypted = false;
        int method = 0;               // 0 stored, 8 deflated
        juce::int64 compressedSize = 0;
        juce::int64 uncompressedSize = 0;
        juce::int64 localHeaderOffset = 0;
        bool leftOut = false;         // would write one of the product's own files
    };

    enum class Directory { read, notAZip, tooManyEntries };

    juce::uint16 le16 (const juce::uint8* p) noexcept { return (juce::uint16) (p[0] | (p[1] << 8)); }
    juce::uint32 le32 (const juce::uint8* p) noexcept
    {
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
    }

    bool readAt (juce::InputStream& in, juce::int64 position, juce::MemoryBlock& block, size_t size)
    {
        block.setSize (size, false);
        return in.setPosition (position) && (size == 0 || in.read (block.getData(), (int) size) == (int) size);
    }

    Directory readDirectory (juce::InputStream& in, int maximumEntries, std::vector<Entry>& entries)
    {
        const auto length = in.getTotalLength();
        constexpr juce::int64 endRecordSize = 22;
        if (length < endRecordSize)
            return Directory::notAZip;

        // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
        const auto tailSize = juce::jmin (length, endRecordSize + 65535);
        juce::MemoryBlock tail;
        if (! readAt (in, length - tailSize, tail, (size_t) tailSize))
            return Directory::notAZip;

        const auto* t = static_cast<const juce::uint8*> (tail.getData());
        const juce::uint8* end = nullptr;
        for (auto i = tailSize - endRecordSize; i >= 0 && end == nullptr; --i)
            if (le32 (t + i) == 0x06054b50)
                end = t + i;

        if (end == nullptr)
            return Directory::notAZip;

        const int count = le16 (end + 10);
        const auto directorySize = (juce::int64) le32 (end + 12);
        const auto directoryOffset = (juce::int64) le32 (end + 16);

        if (count > maximumEntries)
            return Directory::tooManyEntries;
        if (count == 0)
            return Directory::read;
        if (directoryOffset + directorySize > length)
            return Directory::notAZip;

        juce::MemoryBlock directory;
        if (! readAt (in, directoryOffset, directory, (size_t) directorySize))
            return Directory::notAZip;

        const auto* d = static_cast<const juce::uint8*> (directory.getData());
        size_t position = 0;

        for (int i = 0; i < count; ++i)
        {
            if (position + 46 > (size_t) directorySize || le32 (d + position) != 0x02014b50)
                return Directory::notAZip;

            const auto* h = d + position;
            const size_t nameLength = le16 (h + 28);
            const size_t recordSize = 46 + nameLength + le16 (h + 30) + le16 (h + 32);
            if (position + recordSize > (size_t) directorySize)
                return Directory::notAZip;

            Entry entry;
            entry.encrypted = (le16 (h + 8) & 1) != 0;
            entry.method = le16 (h + 10);
            entry.compressedSize = le32 (h + 20);
            entry.uncompressedSize = le32 (h + 24);
            entry.localHeaderOffset = le32 (h + 42);
            entry.isSymbolicLink = ((le32 (h + 38) >> 28) & 0xf) == 0xa;

            const auto* name = reinterpret_cast<const char*> (h + 46);
            entry.validName = OutsideFile::isValidName (name, nameLength);
            if (entry.validName)
            {
                entry.name = juce::String::fromUTF8 (name, (int) nameLength).replaceCharacter ('\\', '/');
                entry.shownName = entry.name;
            }
            else
            {
                entry.shownName = OutsideFile::describeInvalidName (name, nameLength);
            }

            entries.push_back (std::move (entry));
            position += recordSize;
        }

        return Directory::read;
    }

    bool isDirectoryEntry (const juce::String& name) { return name.endsWithChar ('/'); }

    // A relative path that stays inside the folder: no root, no drive, no step up.
    bool staysInside (const juce::String& name)
    {
        if (name.isEmpty() || name.startsWithChar ('/') || name.containsChar (':'))
            return false;

        for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
            if (part == "..")
                return false;

        for (auto c : name)
            if (c < 0x20)
                return false;

        return true;
    }

    // A link inside the preset folder would carry the files it leads to elsewhere.
    bool leadsThroughLink (const juce::File& folder, const juce::File& target)
    {
        for (auto p = target.getParentDirectory(); p != folder && p.isAChildOf (folder); p = p.getParentDirectory())
            if (p.isSymbolicLink())
                return true;
        return false;
    }

    enum class Unpacked { ok, failed, tooLarge, writeFailed };

    // Inflates one entry into a hidden file beside the target and moves it into place only when it
    // came out whole: exactly the size the headers claim, within the limits as counted while writing.
    Unpacked unpack (juce::InputStream& archive, const Entry& entry, const juce::File& target,
                     juce::int64 maximumBytes, juce::int64& archiveBytesLeft, juce::String& writeFailure)
    {
        if (entry.encrypted || (entry.method != 0 && entry.method != 8))
            return Unpacked::failed;

        juce::MemoryBlock header;
        if (! readAt (archive, entry.localHeaderOffset, header, 30))
            return Unpacked::failed;

        const auto* h = static_cast<const juce::uint8*> (header.getData());
        if (le32 (h) != 0x04034b50)
            return Unpacked::failed;

        const auto dataStart = entry.localHeaderOffset + 30 + le16 (h + 26) + le16 (h + 28);
        if (dataStart + entry.compressedSize > archive.getTotalLength())
            return Unpacked::failed;

        juce::SubregionStream compressed (&archive, dataStart, entry.compressedSize, false);
        std::unique_ptr<juce::InputStream> inflating;
        juce::InputStream* source = &compressed;
        if (entry.method == 8)
        {
            inflating = std::make_unique<juce::GZIPDecompressorInputStream> (&compressed, false,
                                                                             juce::GZIPDecompressorInputStream::deflateFormat,
                                                                             entry.uncompressedSize);
            source = inflating.get();
        }

        juce::TemporaryFile partial (target, juce::TemporaryFile::useHiddenFile);
        {
            // Unbuffered: every chunk is written as it comes, so a failed write shows in the status
            // without a flush, which would also sync the file to the disk (see flushFileSystemOf).
            juce::FileOutputStream out (partial.getFile(), 0);
            // A full disk or a folder that refuses is no fault of the archive's, and is told apart.
            const auto refused = [&]
            {
                writeFailure = target.getFullPathName() + ": "
                             + (out.getStatus().failed() ? out.getStatus().getErrorMessage() : juce::String ("not every byte could be written"));
                return Unpacked::writeFailed;
            };
            if (out.failedToOpen())
                return refused();

            juce::HeapBlock<char> buffer (65536);
            juce::int64 written = 0;

            for (;;)
            {
                const auto got = source->read (buffer.get(), 65536);
                if (got <= 0)
                    break;

                written += got;
                archiveBytesLeft -= got;
                // More than the headers claim (which is within the entry's limit) is a damaged or
                // hostile entry; reading on only costs.
                if (written > entry.uncompressedSize)
                    return Unpacked::failed;
                if (written > maximumBytes || archiveBytesLeft < 0)
                    return Unpacked::tooLarge;
                if (! out.write (buffer.get(), (size_t) got))
                    return refused();
            }

            if (! out.getStatus().wasOk())
                return refused();
            if (written != entry.uncompressedSize)
                return Unpacked::failed;
        }

        if (partial.overwriteTargetFileWithTemporary())
            return Unpacked::ok;
        writeFailure = target.getFullPathName();
        return Unpacked::writeFailed;
    }

    juce::String byteCount (juce::int64 bytes) { return juce::String (bytes) + " bytes"; }

    // Whether the entry would write one of the product's own files, or something below its name.
    bool isReserved (const juce::File& presetFolder, const juce::File& target)
    {
        const auto top = target.getRelativePathFrom (presetFolder).replaceCharacter ('\\', '/').upToFirstOccurrenceOf ("/", false, false);
        for (const auto& name : PackageImport::getReservedNames())
            if (top.equalsIgnoreCase (name))
                return true;
        return false;
    }

    // One flush for a whole import, in place of one per entry (which made 10,000 entries take most
    // of a minute). Each entry still lands whole or not at all, being written beside its target and
    // renamed into place; what the flush adds is that an import reported as done survives a power
    // loss. A power loss before it may lose files of this import (as a loss half-way through an
    // import did before), never files it did not touch.
    void flushFileSystemOf (const juce::File& folder)
    {
       #if JUCE_LINUX
        const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0)
        {
            ::syncfs (descriptor);
            ::close (descriptor);
        }
       #elif JUCE_MAC || JUCE_BSD
        juce::ignoreUnused (folder);
        ::sync();
       #else
        juce::ignoreUnused (folder);
       #endif
    }
}

const juce::StringArray& PackageImport::getReservedNames()
{
    // The preset database's own file (TagBrowserDataModel::databaseFileName, which includes this
    // unit's header and so cannot be included here).
    static const juce::StringArray names { "fileData.xml" };
    return names;
}

PackageImport::Result PackageImport::importArchive (const juce::File& archive, const juce::File& presetFolder,
                                                    const OverwriteQuestion& askToReplace, const Limits& limits,
                                                    const Progress& progress)
{
    Result result;

    std::vector<Entry> entries;
    auto in = OutsideFile::openRegularFile (archive);
    const auto directory = in != nullptr ? readDirectory (*in, limits.maximumEntries, entries) : Directory::notAZip;

    if (directory == Directory::tooManyEntries)
    {
        result.status = Status::tooLarge;
        result.message = juce::String (uncompressFailedMessage) + "\n\nThe archive holds more than "
                         + juce::String (limits.maximumEntries) + " entries, so nothing was unpacked.";
        return result;
    }

    if (entries.empty())
    {
        const bool zipWithoutEntries = directory == Directory::read;
        result.status = zipWithoutEntries ? Status::empty : Status::notAZip;
        result.message = zipWithoutEntries ? emptyMessage : notAZipMessage;
        return result;
    }

    // Every entry is checked before the first byte is written, and a name only once it is UTF-8.
    juce::StringArray unsafe, existing, reserved;
    for (auto& entry : entries)
    {
        if (! entry.validName || entry.isSymbolicLink || ! staysInside (entry.name))
        {
            unsafe.add (entry.shownName);
            continue;
        }

        const auto target = presetFolder.getChildFile (entry.name);
        if (! target.isAChildOf (presetFolder) || leadsThroughLink (presetFolder, target))
        {
            unsafe.add (entry.shownName);
        }
        else if (isReserved (presetFolder, target))
        {
            reserved.add (entry.shownName);
            entry.leftOut = true;
        }
        else if (! isDirectoryEntry (entry.name) && target.exists())
            existing.add (target.getRelativePathFrom (presetFolder));
    }

    if (! unsafe.isEmpty())
    {
        result.status = Status::unsafeEntry;
        result.message = juce::String (uncompressFailedMessage)
                         + "\n\nThe archive holds entries whose names are not UTF-8, that would land outside the preset folder"
                           " or are links, so nothing was unpacked:\n"
                         + unsafe.joinIntoString ("\n");
        return result;
    }

    if (! existing.isEmpty() && ! (askToReplace && askToReplace (existing)))
    {
        result.status = Status::declined;
        return result;
    }

    auto archiveBytesLeft = limits.maximumBytesPerArchive;
    const auto total = (double) entries.size();
    int done = 0;

    // Whatever landed is flushed to the disk once, on every way out below.
    const auto flushed = [&]() -> const Result&
    {
        if (! result.written.isEmpty())
            flushFileSystemOf (presetFolder);
        return result;
    };

    for (const auto& entry : entries)
    {
        if (progress)
            progress (done++ / total);

        if (entry.leftOut)
            continue;

        const auto target = presetFolder.getChildFile (entry.name);

        if (isDirectoryEntry (entry.name))
        {
            if (! target.createDirectory())
            {
                result.status = Status::writeFailed;
                result.message = uncompressFailedMessage;
                return flushed();
            }
            continue;
        }

        // A folder standing where a file goes cannot be replaced.
        auto unpacked = Unpacked::failed;
        juce::String writeFailure;
        if (entry.uncompressedSize > limits.maximumBytesPerEntry)
            unpacked = Unpacked::tooLarge;
        else if (! target.isDirectory() && target.getParentDirectory().createDirectory())
            unpacked = unpack (*in, entry, target, limits.maximumBytesPerEntry, archiveBytesLeft, writeFailure);

        if (unpacked == Unpacked::ok)
        {
            result.written.add (target.getRelativePathFrom (presetFolder));
            continue;
        }

        if (unpacked == Unpacked::tooLarge)
        {
            result.status = Status::tooLarge;
            result.message = juce::String (uncompressFailedMessage) + "\n\n"
                             + (archiveBytesLeft < 0 ? "The archive unpacks to more than " + byteCount (limits.maximumBytesPerArchive)
                                                     : entry.name + " unpacks to more than " + byteCount (limits.maximumBytesPerEntry))
                             + ", so " + entry.name + " and the entries after it were not unpacked.";
        }
        else if (unpacked == Unpacked::writeFailed)
        {
            result.status = Status::writeFailed;
            result.message = juce::String (writeFailedMessage) + "\n\n" + writeFailure;
        }
        else
        {
            result.status = Status::writeFailed;
            result.message = uncompressFailedMessage;
        }
        return flushed();
    }

    if (progress)
        progress (1.0);

    result.status = Status::imported;
    if (! reserved.isEmpty())
        result.message = juce::String (reservedEntriesMessage) + "\n" + reserved.joinIntoString ("\n");
    return flushed();
}
