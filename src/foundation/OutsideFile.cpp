/*
 * Looks at names, folders and file contents through POSIX calls and hands the results on as JUCE
 * objects. Opening checks the descriptor it has just obtained and wraps it in a stream; reading
 * bytes and loading images build on that stream, and a version is taken through the same
 * descriptor. A folder search fills one walk object: real folders are entered by recursion, while
 * links to folders are queued and worked off afterwards, both against one set of folder
 * identities. The access hook and the set of names already logged are shared by the whole process,
 * the first atomic, the second under a mutex.
 */
#include "foundation/OutsideFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
    bool isContinuationByte (unsigned char c) noexcept { return (c & 0xc0) == 0x80; }

    // Owns the descriptor it is given and closes it on destruction. The position is kept here and
    // handed to pread, so the descriptor's own offset is neither used nor moved.
    class RegularFileStream final : public juce::InputStream
    {
    public:
        RegularFileStream (int fileDescriptor, juce::int64 size) : fd (fileDescriptor), totalLength (size) {}
        ~RegularFileStream() override { ::close (fd); }

        int descriptor() const noexcept { return fd; }

        juce::int64 getTotalLength() override { return totalLength; }
        bool isExhausted() override { return exhausted; }
        juce::int64 getPosition() override { return position; }

        // Negative positions become 0. A position past the end is accepted; the next read there
        // gets nothing and marks the stream exhausted again.
        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jmax ((juce::int64) 0, newPosition);
            exhausted = false;
            return true;
        }

        // Returns after one successful pread, which may give fewer bytes than asked for, so a
        // caller that wants the whole file has to loop until it gets 0.
        int read (void* destination, int maxBytes) override
        {
            if (maxBytes <= 0)
                return 0;

            for (;;)
            {
                const auto got = ::pread (fd, destination, (size_t) maxBytes, (off_t) position);
                // A signal that arrives before any data is no failure, so the same read is tried
                // again.
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                {
                    exhausted = true;
                    return 0;
                }
                position += got;
                return (int) got;
            }
        }

    private:
        int fd;
        // The size at the time of opening; it does not follow a file that grows or shrinks later.
        juce::int64 totalLength;
        juce::int64 position = 0;
        bool exhausted = false;
    };

    std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

    // Identifies a folder whatever path led to it. Inode numbers are unique only within one file
    // system, so the device is compared first.
    struct FolderId
    {
        dev_t device;
        ino_t inode;
        bool operator< (const FolderId& other) const noexcept
        {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };

    // Settings, bookkeeping and results of one search. It must not be reused for a second one,
    // because visited would keep folders from being entered again.
    struct Walk
    {
        int whatToLookFor;
        bool recursive;
        bool enterLinkedFolders = true;
        // Levels of folders entered below the given one; negative for no limit.
        int maximumDepth = -1;
        std::function<bool()> shouldStop;
        juce::uint64 entriesVisited = 0;
        juce::StringArray wildcards;
        std::set<FolderId> visited;
        // Links to folders, entered after every real folder so that a folder is listed under its
        // own path whenever it has one inside the walk.
        std::vector<std::pair<std::string, int>> linkedFolders;
        OutsideFile::Listing listing;

        // One matching wildcard is enough; with an empty list nothing matches, so nothing is
        // listed.
        bool matches (const juce::String& name) const
        {
            for (const auto& wildcard : wildcards)
                if (name.matchesWildcard (wildcard, false))
                    return true;
            return false;
        }

        // Takes the depth of the folder being read, where the given folder is 0. With a
        // maximumDepth of 1 its subfolders are entered (0 < 1), but theirs are not (1 < 1 fails);
        // with 0 only the given folder is read.
        bool entersBelow (int depth) const
        {
            return recursive && (maximumDepth < 0 || depth < maximumDepth);
        }

        // Lists one folder and recurses into its real subfolders. The caller must already have put
        // the folder into visited.
        void walk (const std::string& folderPath, int depth)
        {
            if (shouldStop != nullptr && shouldStop())
                return;

            // The names are read whole before any subfolder is entered, so a deep tree never holds
            // more than one folder open.
            std::vector<std::string> names;
            OutsideFile::beforeAccess (folderPath.c_str());
            // A folder that cannot be opened leaves names empty and so counts as an empty one; the
            // walk goes on with its neighbours.
            if (auto* dir = ::opendir (folderPath.c_str()))
            {
                while (auto* entry = ::readdir (dir))
                    if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                        names.emplace_back (entry->d_name);
                ::closedir (dir);
            }

            // Counts every name that was read, including those refused or unmatched below, since
            // the count measures work and not results.
            entriesVisited += names.size();
            for (const auto& name : names)
            {
                // Adds a slash only where one is missing, so "/" and "tmp" give "/tmp" and not
                // "//tmp".
                const auto fullPath = folderPath + (folderPath.empty() || folderPath.back() != '/' ? "/" : "") + name;

                // This has to come before any juce::String is made from the raw name. A refused
                // entry is neither examined further nor entered, even if it is a folder.
                if (! OutsideFile::isValidName (name.data(), name.size()))
                {
                    const auto described = juce::String::fromUTF8 (folderPath.data(), (int) folderPath.size()) + "/"
                                           + OutsideFile::describeInvalidName (name.data(), name.size());
                    listing.refusedNames.add (described);
                    OutsideFile::reportRefusedNameOnce (described);
                    continue;
                }

                // lstat describes the entry itself and tells whether it is a link; stat describes
                // what the link leads to and decides between file and folder.
                struct stat linkStatus {}, status {};
                OutsideFile::beforeAccess (fullPath.c_str());
                if (::lstat (fullPath.c_str(), &linkStatus) != 0 || ::stat (fullPath.c_str(), &status) != 0)
                    continue;   // a dangling link or a link loop such as "a -> a"

                const auto juceName = juce::String::fromUTF8 (name.data(), (int) name.size());
                const juce::File file (juce::String::fromUTF8 (fullPath.data(), (int) fullPath.size()));

                // Entries that are neither folders nor regular files, such as pipes, sockets and
                // devices, match neither branch and are left out.
                if (S_ISDIR (status.st_mode))
                {
                    if (S_ISLNK (linkStatus.st_mode) && ! enterLinkedFolders)
                        continue;

                    // Listing does not depend on entering: a link to a folder that was already
                    // visited is still listed here under its own name.
                    if ((whatToLookFor & juce::File::findDirectories) != 0 && matches (juceName))
                        listing.found.add (file);

                    // Links are not put into visited yet. If they were, a link read before its
                    // target would claim the folder, and the real path would then be skipped.
                    if (entersBelow (depth) && S_ISLNK (linkStatus.st_mode))
                        linkedFolders.emplace_back (fullPath, depth + 1);
                    else if (entersBelow (depth) && visited.insert ({ status.st_dev, status.st_ino }).second)
                        walk (fullPath, depth + 1);
                }
                else if (S_ISREG (status.st_mode))
                {
                    if ((whatToLookFor & juce::File::findFiles) != 0 && matches (juceName))
                        listing.found.add (file);
                }
            }
        }
    };
}

// The returned stream owns the descriptor; on each failure after the open it is closed here
// instead.
std::unique_ptr<juce::InputStream> OutsideFile::openRegularFile (const juce::File& file)
{
    const auto path = pathOf (file);
    if (path.empty())
        return nullptr;

    // Without O_NONBLOCK the open itself would wait for a pipe's writer.
    beforeAccess (path.c_str());
    // O_CLOEXEC keeps the descriptor from leaking into a program that another thread starts
    // meanwhile.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;

    struct stat status {};
    // Asks the descriptor and not the path, so the answer is about the very file that was opened.
    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        ::close (fd);
        return nullptr;
    }

    return std::make_unique<RegularFileStream> (fd, (juce::int64) status.st_size);
}

// The status change time is compared too, because a program can set the modification time back
// after writing, while that very call updates the status change time.
bool OutsideFile::Version::operator== (const Version& other) const noexcept
{
    return device == other.device && inode == other.inode && size == other.size
           && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds
           && changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
}

// Gives device-inode-size-modified-changed, for example "5-77-4096-1700000000.5-1700000000.9". The
// nanoseconds are not padded, so ".5" means 5 nanoseconds and not half a second.
juce::String OutsideFile::Version::toString() const
{
    return juce::String (device) + "-" + juce::String (inode) + "-" + juce::String (size) + "-"
           + juce::String (modifiedSeconds) + "." + juce::String (modifiedNanoseconds) + "-"
           + juce::String (changedSeconds) + "." + juce::String (changedNanoseconds);
}

// Works on the open descriptor, so the answer still concerns the file being read when its path has
// since been renamed or replaced.
std::optional<OutsideFile::Version> OutsideFile::versionOf (juce::InputStream& stream)
{
    auto* regular = dynamic_cast<RegularFileStream*> (&stream);
    struct stat status {};
    if (regular == nullptr || ::fstat (regular->descriptor(), &status) != 0)
        return std::nullopt;

    Version version;
    version.device = (juce::uint64) status.st_dev;
    version.inode = (juce::uint64) status.st_ino;
    version.size = (juce::int64) status.st_size;
   #if JUCE_MAC || JUCE_IOS
    // Apple's stat structure has its own names for the two time fields.
    const auto& modified = status.st_mtimespec;
    const auto& changed = status.st_ctimespec;
   #else
    const auto& modified = status.st_mtim;
    const auto& changed = status.st_ctim;
   #endif
    version.modifiedSeconds = (juce::int64) modified.tv_sec;
    version.modifiedNanoseconds = (juce::int64) modified.tv_nsec;
    version.changedSeconds = (juce::int64) changed.tv_sec;
    version.changedNanoseconds = (juce::int64) changed.tv_nsec;
    return version;
}

namespace
{
    std::atomic<OutsideFile::AccessHook> accessHook { nullptr };
}

void OutsideFile::setAccessHook (AccessHook hook)
{
    accessHook = hook;
}

void OutsideFile::beforeAccess (const char* path)
{
    // The hook is loaded once into a local, so that setting it to null from another thread between
    // the test and the call cannot lead to a call through null.
    if (auto hook = accessHook.load (std::memory_order_acquire))
        hook (path);
}

bool OutsideFile::isRegularFile (const juce::File& file)
{
    struct stat status {};
    const auto path = pathOf (file);
    // An empty path is answered before the hook runs, so the hook sees only paths that are really
    // looked up.
    if (path.empty())
        return false;
    beforeAccess (path.c_str());
    return ::stat (path.c_str(), &status) == 0 && S_ISREG (status.st_mode);
}

// Empties content first, so nothing from an earlier call remains. A file of exactly maximumBytes
// is accepted.
OutsideFile::Read OutsideFile::readBytes (const juce::File& file, size_t maximumBytes, juce::MemoryBlock& content)
{
    content.reset();

    struct stat status {};
    const auto path = pathOf (file);
    if (path.empty())
        return Read::missing;
    beforeAccess (path.c_str());
    // This look at the path serves to name the reason if the opening fails; whether the file may
    // be read is decided by openRegularFile.
    if (::stat (path.c_str(), &status) != 0)
        return Read::missing;

    auto in = openRegularFile (file);
    if (in == nullptr)
        return S_ISREG (status.st_mode) ? Read::failed : Read::notRegular;

    // Refuses by the size known at opening, before any byte is read.
    if (in->getTotalLength() > (juce::int64) maximumBytes)
        return Read::tooLarge;

    char buffer[65536];
    for (;;)
    {
        const auto got = in->read (buffer, (int) sizeof (buffer));
        if (got <= 0)
            break;
        // The file may have grown since its size was asked.
        if (content.getSize() + (size_t) got > maximumBytes)
        {
            content.reset();
            return Read::tooLarge;
        }
        content.append (buffer, (size_t) got);
    }

    return Read::read;
}

// The format is recognised from the bytes, not from the file's extension.
juce::Image OutsideFile::loadImage (const juce::File& file, size_t maximumBytes)
{
    juce::MemoryBlock content;
    if (readBytes (file, maximumBytes, content) != Read::read)
        return {};
    return juce::ImageFileFormat::loadFrom (content.getData(), content.getSize());
}

bool OutsideFile::isValidUtf8 (const void* data, size_t numBytes, size_t* firstBadByte) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    size_t i = 0;

    // Captures i by reference, so the offset reported is that of the sequence's first byte: for
    // 'a', 0xc3, '(' it is 1, although the byte at 2 breaks the sequence.
    const auto bad = [&] { if (firstBadByte != nullptr) *firstBadByte = i; return false; };

    while (i < numBytes)
    {
        const auto c = bytes[i];

        if (c < 0x80) { ++i; continue; }

        int extra;
        juce::uint32 lowest;
        juce::uint32 value;

        // lowest is the smallest value that needs this length. 0xc0 and 0xc1 could only start
        // overlong forms, and 0xf5 upwards only values above U+10FFFF, so they are refused as lead
        // bytes.
        if (c >= 0xc2 && c <= 0xdf)      { extra = 1; lowest = 0x80;    value = c & 0x1fu; }
        else if (c >= 0xe0 && c <= 0xef) { extra = 2; lowest = 0x800;   value = c & 0x0fu; }
        else if (c >= 0xf0 && c <= 0xf4) { extra = 3; lowest = 0x10000; value = c & 0x07u; }
        else return bad();

        // numBytes - i still counts the lead byte, so a sequence with extra 2 needs at least 3
        // left. The check keeps the loop below inside the data.
        if (numBytes - i <= (size_t) extra)
            return bad();

        for (int k = 1; k <= extra; ++k)
        {
            if (! isContinuationByte (bytes[i + (size_t) k]))
                return bad();

            // Each byte adds six bits: 0xe2 0x82 0xac gives 2, then 130, then 8364, which is
            // U+20AC.
            value = (value << 6) | (bytes[i + (size_t) k] & 0x3fu);
        }

        // Catches what the lead byte alone does not show: 0xe0 0x80 0xaf decodes to 0x2f, below
        // 0x800, and 0xed 0xa0 0x80 to the surrogate 0xd800.
        if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return bad();

        i += (size_t) extra + 1;
    }

    return true;
}

namespace
{
    // XML 1.0 cannot hold these even as references, so a name with one would be stored in the
    // preset database and the host state as another name, and lose its tags on every rescan.
    bool holdsControlCharacter (const char* bytes, size_t numBytes) noexcept
    {
        for (size_t i = 0; i < numBytes; ++i)
        {
            // Without the unsigned cast, bytes from 0x80 up would be negative where char is
            // signed, and every accented name would count as holding a control character.
            const auto byte = (juce::uint8) bytes[i];
            if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f)
                return true;
        }

        return false;
    }
}

bool OutsideFile::isValidName (const char* bytes, size_t numBytes) noexcept
{
    if (std::memchr (bytes, 0, numBytes) != nullptr || holdsControlCharacter (bytes, numBytes))
        return false;

    return isValidUtf8 (bytes, numBytes);
}

// Each pass takes either a valid run or one single byte, so it always moves on. The bytes "caf"
// and 0xe9 become "café (not UTF-8)".
juce::String OutsideFile::describeInvalidName (const char* bytes, size_t numBytes)
{
    juce::String text;
    size_t i = 0;

    while (i < numBytes)
    {
        // The longest valid run from here, as UTF-8; a byte that starts none is shown as Latin-1.
        size_t bad = 0;
        if (isValidUtf8 (bytes + i, numBytes - i, &bad))
            bad = numBytes - i;

        if (bad > 0)
        {
            text += juce::String::fromUTF8 (bytes + i, (int) bad);
            i += bad;
            continue;
        }

        const auto byte = (juce::uint8) bytes[i++];
        text += juce::String::charToString (byte == 0 ? (juce::juce_wchar) 0xfffd : (juce::juce_wchar) byte);
    }

    // A name that is also malformed keeps the other label, because that is tested over the whole
    // name first.
    if (isValidUtf8 (bytes, numBytes) && holdsControlCharacter (bytes, numBytes))
    {
        juce::String shown;
        for (auto c : text)
            shown += (c < 0x20 || c == 0x7f) ? juce::String::charToString ((juce::juce_wchar) 0xfffd) : juce::String::charToString (c);
        return shown + " (control character)";
    }

    return text + " (not UTF-8)";
}

// May be called from several threads. The texts are kept until the process ends.
void OutsideFile::reportRefusedNameOnce (const juce::String& where)
{
    static std::mutex lock;
    static std::set<juce::String> reported;

    {
        // The lock covers the set only; it is released before the log is written, so a slow logger
        // does not hold up other callers.
        const std::lock_guard<std::mutex> guard (lock);
        if (! reported.insert (where).second)
            return;
    }

    juce::Logger::writeToLog ("Skipped a name that is not valid UTF-8 or holds a control character: " + where);
}

namespace OutsideFile
{
    // Declared for its callers in OutsideFileWalk.h.
    Listing findChildFiles (const juce::File& folder, int whatToLookFor, bool recursive, const juce::String& wildcards,
                            LinkedFolders linkedFolders, juce::uint64& entriesVisited, int maximumDepth,
                            const std::function<bool()>& shouldStop);
}

OutsideFile::Listing OutsideFile::findChildFiles (const juce::File& folder, int whatToLookFor, bool recursive,
                                                  const juce::String& wildcards)
{
    juce::uint64 entriesVisited = 0;
    return findChildFiles (folder, whatToLookFor, recursive, wildcards, LinkedFolders::enter, entriesVisited);
}

OutsideFile::Listing OutsideFile::findChildFiles (const juce::File& folder, int whatToLookFor, bool recursive,
                                                  const juce::String& wildcards, LinkedFolders linkedFolders,
                                                  juce::uint64& entriesVisited)
{
    // -1 means no depth limit, and the null function is never asked.
    return findChildFiles (folder, whatToLookFor, recursive, wildcards, linkedFolders, entriesVisited, -1, nullptr);
}

OutsideFile::Listing OutsideFile::findChildFiles (const juce::File& folder, int whatToLookFor, bool recursive,
                                                  const juce::String& wildcards, LinkedFolders linkedFolders,
                                                  juce::uint64& entriesVisited, int maximumDepth,
                                                  const std::function<bool()>& shouldStop)
{
    Walk walk;
    walk.maximumDepth = maximumDepth;
    walk.shouldStop = shouldStop;
    walk.whatToLookFor = whatToLookFor;
    walk.recursive = recursive;
    walk.enterLinkedFolders = linkedFolders == LinkedFolders::enter;
    // Commas separate wildcards as well as semicolons: "*.wav; *.aif," yields "*.wav" and "*.aif"
    // once trimmed and rid of empty entries.
    walk.wildcards.addTokens (wildcards, ";,", "\"'");
    walk.wildcards.trim();
    walk.wildcards.removeEmptyStrings();

    const auto path = pathOf (folder);
    struct stat status {};
    if (! path.empty())
        beforeAccess (path.c_str());
    if (path.empty() || ::stat (path.c_str(), &status) != 0 || ! S_ISDIR (status.st_mode))
        return {};

    // The given folder counts as entered, so a link leading back to it is not followed.
    walk.visited.insert ({ status.st_dev, status.st_ino });
    walk.walk (path, 0);

    // Entering a linked folder may find further links; each is entered once at most.
    for (size_t i = 0; i < walk.linkedFolders.size(); ++i)
    {
        // Copied, not referenced: the walk below may append to linkedFolders and move its
        // elements. The loop uses an index for the same reason.
        const auto [linked, depth] = walk.linkedFolders[i];
        beforeAccess (linked.c_str());
        if (::stat (linked.c_str(), &status) == 0 && walk.visited.insert ({ status.st_dev, status.st_ino }).second)
            walk.walk (linked, depth);
    }

    // Added to the caller's number, not stored over it, so one counter can sum up several
    // searches.
    entriesVisited += walk.entriesVisited;
    return std::move (walk.listing);
}
