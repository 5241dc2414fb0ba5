#include "foundation/WholeFileWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    const char* const partEnding = ".part";
    const char* const cannotCreateText = "couldn't be created";
    const char* const cannotWriteText = "couldn't be written";
    const char* const cannotReplaceText = "couldn't be put in place";
    const char* const refusedLinkText = "is a symbolic link that another user made in a folder that every user may write;"
                                        " it is not followed, and nothing was written";
    constexpr size_t bufferSize = 65536;
    // "." before the name, "." and sixteen hex digits and ".part" after it.
    constexpr size_t partNameExtraBytes = 23;
    // Links leading to links; more is a loop, and the link itself is replaced as any file is.
    constexpr int maximumLinksFollowed = 40;

    juce::String describeErrno (int error)
    {
        return juce::String (std::strerror (error));
    }

    //==============================================================================================
    int systemLink (const char* from, const char* to)
    {
        return ::link (from, to);
    }

    int systemRenameWithoutReplacing (const char* from, const char* to)
    {
       #if defined (SYS_renameat2) && defined (AT_FDCWD)
        constexpr unsigned int renameNoReplace = 1;
        return (int) ::syscall (SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, renameNoReplace);
       #else
        juce::ignoreUnused (from, to);
        errno = ENOSYS;
        return -1;
       #endif
    }

    std::atomic<WholeFileWriter::NewNameCall> linkCall { nullptr };
    std::atomic<WholeFileWriter::NewNameCall> renameWithoutReplacingCall { nullptr };
    std::atomic<WholeFileWriter::Clock> clockCall { nullptr };
    std::atomic<bool> unnamedFilesRefused { false };

    //==============================================================================================
    // The check digits of a hidden file's name: a hash of the name and its own digits, mixed with
    // a key of this writer's, so that a name of the same shape from anywhere else fails it.
    juce::uint32 checkOf (const juce::String& name, const juce::String& ownDigits)
    {
        juce::uint32 hash = 0x811c9dc5u;
        const auto add = [&hash] (const char* text)
        {
            for (; *text != 0; ++text)
                hash = (hash ^ (juce::uint8) *text) * 0x01000193u;
        };
        add ("whole file writer: part of ");
        add (name.toRawUTF8());
        add ("/");
        add (ownDigits.toRawUTF8());
        hash ^= hash >> 16;
        hash *= 0x7feb352du;
        hash ^= hash >> 15;
        return hash;
    }

    juce::String eightHexDigits (juce::uint32 value)
    {
        return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 8);
    }

    //==============================================================================================
    // The parts this process's writers hold. Locks alone do not keep them apart everywhere: where a
    // network file system turns flock into a record lock, two descriptors of one process share it.
    std::mutex& heldPartsLock()
    {
        static std::mutex lock;
        return lock;
    }

    std::set<std::string>& heldParts()
    {
        static std::set<std::string> parts;
        return parts;
    }

    void hold (const juce::File& part)
    {
        const std::lock_guard<std::mutex> lock (heldPartsLock());
        heldParts().insert (part.getFullPathName().toStdString());
    }

    void letGo (const juce::File& part)
    {
        const std::lock_guard<std::mutex> lock (heldPartsLock());
        heldParts().erase (part.getFullPathName().toStdString());
    }

    bool isHeldHere (const juce::String& path)
    {
        const std::lock_guard<std::mutex> lock (heldPartsLock());
        return heldParts().count (path.toStdString()) != 0;
    }

    bool isSameFile (const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    //==============================================================================================
    // Whether the kernel would follow the link described by link that lies in folder
    // (fs.protected_symlinks): in a folder that every user may write and that has the sticky bit,
    // only a link of this user's or of the folder's owner; anywhere else any link.
    bool mayFollow (const struct stat& link, const juce::File& folder)
    {
        struct stat info {};
        if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
            return false;
        if ((info.st_mode & S_ISVTX) == 0 || (info.st_mode & S_IWOTH) == 0)
            return true;
        return link.st_uid == ::geteuid() || link.st_uid == info.st_uid;
    }

    // The file a chain of symbolic links ends at (which need not exist yet); the target itself when
    // it is no link, or when the chain is a loop. What the last look found stays in found (a file
    // that is there, or none), so that the writer need not look again. A link that may not be
    // followed ends the chain as refused, and is returned.
    enum class Found { file, nothing, unknown, refused };
    juce::File followLinks (const juce::File& target, struct stat& info, Found& found)
    {
        auto current = target;
        found = Found::unknown;
        for (int step = 0; step < maximumLinksFollowed; ++step)
        {
            if (::lstat (current.getFullPathName().toRawUTF8(), &info) != 0)
            {
                found = errno == ENOENT ? Found::nothing : Found::unknown;
                return current;
            }
            if (! S_ISLNK (info.st_mode))
            {
                found = Found::file;
                return current;
            }
            if (! mayFollow (info, current.getParentDirectory()))
            {
                found = Found::refused;
                return current;
            }

            char leadsTo[PATH_MAX];
            const auto length = ::readlink (current.getFullPathName().toRawUTF8(), leadsTo, sizeof (leadsTo));
            if (length <= 0 || (size_t) length >= sizeof (leadsTo))
                return target;

            const auto path = juce::String::fromUTF8 (leadsTo, (int) length);
            current = path.startsWithChar ('/') ? juce::File (path) : current.getParentDirectory().getChildFile (path);
        }
        return target;
    }

    // The longest start of name that fits in maximumBytes of UTF-8, cut between characters.
    juce::String firstBytesOf (const juce::String& name, size_t maximumBytes)
    {
        auto end = name.getCharPointer();
        for (auto next = end; ! next.isEmpty(); end = next)
        {
            ++next;
            if ((size_t) (next.getAddress() - name.getCharPointer().getAddress()) > maximumBytes)
                break;
        }
        return juce::String (name.getCharPointer(), end);
    }

    // "." + the target's name + "." + eight hex digits + ".part". A name too long for that is cut,
    // so that a target with a name of the folder's longest length can be written too. Writers on
    // several threads take numbers here (the system's juce::Random is not for that); O_EXCL
    // settles any clash with another process. The folder's own limit is asked only when the name
    // is long or the folder refused it (fitToFolder): asking costs a call per file.
    juce::File partBeside (const juce::File& target, bool fitToFolder)
    {
        static std::atomic<juce::uint32> next { (juce::uint32) juce::Time::getHighResolutionTicks() ^ ((juce::uint32) ::getpid() << 16) };
        const auto value = next.fetch_add (1) * 2654435761u;

        auto name = target.getFileName();
        if (fitToFolder || name.getNumBytesAsUTF8() + partNameExtraBytes > NAME_MAX)
        {
            const auto folderLimit = ::pathconf (target.getParentDirectory().getFullPathName().toRawUTF8(), _PC_NAME_MAX);
            const auto limit = folderLimit > (long) partNameExtraBytes + 8 ? (size_t) folderLimit : (size_t) NAME_MAX;
            if (name.getNumBytesAsUTF8() + partNameExtraBytes > limit)
                name = firstBytesOf (name, limit - partNameExtraBytes);
        }

        return target.getSiblingFile (WholeFileWriter::partNameFor (name, value));
    }

    // Makes the renames in a folder last through a power loss; a folder that refuses is no write
    // failure.
    void syncFolder (const juce::File& folder)
    {
        const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0)
        {
            ::fsync (descriptor);
            ::close (descriptor);
        }
    }

    // File systems without hard links, or without renameat2's flag, say so in these ways.
    bool refusesTheCall (int error)
    {
        return error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
    }

    // Puts part under the target's name only when that name is free: 0, EEXIST or the error. Where
    // the part is linked, it stays under its own name too (partStays).
    int putInPlaceAsNew (const juce::File& part, const juce::File& target, bool& partStays)
    {
        const auto* from = part.getFullPathName().toRawUTF8();
        const auto* to = target.getFullPathName().toRawUTF8();
        partStays = false;

        auto* link = linkCall.load();
        if ((link != nullptr ? link : systemLink) (from, to) == 0)
        {
            partStays = true;
            return 0;
        }
        if (! refusesTheCall (errno))
            return errno;

        auto* renameWithoutReplacing = renameWithoutReplacingCall.load();
        if ((renameWithoutReplacing != nullptr ? renameWithoutReplacing : systemRenameWithoutReplacing) (from, to) == 0)
            return 0;
        if (! refusesTheCall (errno))
            return errno;

        // Neither: the name is taken by an empty file first, which only one writer can make, and
        // the whole file is renamed over it. A reader may meet the empty file for that moment.
        const int reserved = ::open (to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (reserved < 0)
            return errno;
        struct stat made {};
        const bool known = ::fstat (reserved, &made) == 0;
        ::close (reserved);

        if (std::rename (from, to) == 0)
            return 0;
        const int error = errno;

        // The empty file goes again, if it is still the one made here.
        struct stat now {};
        if (known && ::lstat (to, &now) == 0 && isSameFile (now, made) && now.st_size == 0)
            ::unlink (to);
        return error;
    }

    // Whether this system lets linkat take the descriptor itself (AT_EMPTY_PATH): older kernels
    // allow it to privileged processes only, and the path in /proc then stands in for it.
    std::atomic<bool> descriptorLinksRefused { false };

    // Gives the file behind descriptor, made without a name (O_TMPFILE), the name to; never
    // replaces. A test's stand-in for link(2) stands in here too: a disk without hard links
    // refuses this as well.
    int linkUnnamed (int descriptor, const char* to)
    {
        auto* link = linkCall.load();
       #ifdef AT_EMPTY_PATH
        if (link == nullptr && ! descriptorLinksRefused.load (std::memory_order_relaxed))
        {
            if (::linkat (descriptor, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0)
                return 0;
            if (errno != ENOENT)
                return -1;
        }
       #endif

        char from[40];
        std::snprintf (from, sizeof (from), "/proc/self/fd/%d", descriptor);
        if (link != nullptr)
            return link (from, to);
        if (::linkat (AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW) != 0)
            return -1;
        descriptorLinksRefused = true;
        return 0;
    }

    void takeModeAndOwner (int file, const struct stat& from)
    {
        ::fchmod (file, from.st_mode & 07777);
        if (::geteuid() == 0 && ::fchown (file, from.st_uid, from.st_gid) == 0)
            ::fchmod (file, from.st_mode & 07777);   // a change of owner drops set-id bits
    }

    // The file a new one replaces keeps who may read it: a private file stays private.
    void takeModeOfOld (int file, const juce::File& old, struct stat& info, Found found)
    {
        if (found == Found::unknown && ::stat (old.getFullPathName().toRawUTF8(), &info) == 0)
            found = Found::file;
        if (found == Found::file && S_ISREG (info.st_mode))
            takeModeAndOwner (file, info);
    }

    bool isJustDotOrDotDot (const char* name)
    {
        return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
    }
}

//==================================================================================================
WholeFileWriter::WholeFileWriter (const juce::File& targetFile) : target (targetFile)
{
    destination = targetFile;
    buffer.reserve (bufferSize);

    // What stands under the target's name (a link to follow, a file whose permissions to keep)
    // matters only when the name is taken: a file without a name learns that when it is named,
    // so that a new file costs no look.
    if (openUnnamed())
        return;

    lookAtTarget (-1);
    openNamedPart();
    if (descriptor >= 0 && refusedLink.isEmpty())
    {
        struct stat old {};
        takeModeOfOld (descriptor, destination, old, Found::unknown);
    }
}

void WholeFileWriter::lookAtTarget (int file)
{
    struct stat old {};
    auto found = Found::unknown;
    const auto end = followLinks (target, old, found);
    lookedAtTarget = true;
    targetWasFree = found == Found::nothing;
    if (found == Found::refused)
    {
        // Written nowhere: the name stays taken by the link, and commit fails with the reason.
        destination = target;
        refusedLink = juce::String (refusedLinkText) + (end != target ? " (" + end.getFullPathName() + ")" : juce::String());
        return;
    }
    destination = end;
    if (file >= 0)
        takeModeOfOld (file, end, old, found);
}

// A file without a name, where the file system makes one: nothing stands beside the target while
// it is written, a kill leaves nothing behind, and no clean-up can ever take it. It gets its name
// whole, in one step, once it is synced.
bool WholeFileWriter::openUnnamed()
{
   #ifdef O_TMPFILE
    if (unnamedFilesRefused.load())
        return false;
    const int made = ::open (destination.getParentDirectory().getFullPathName().toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (made < 0)
        return false;
    struct stat opened {};
    if (::fstat (made, &opened) == 0)
        device = (juce::uint64) opened.st_dev;
    descriptor = made;
    unnamed = true;
    return true;
   #else
    return false;
   #endif
}

void WholeFileWriter::openNamedPart()
{
    bool fitToFolder = false;

    // A fresh name of our own: O_EXCL keeps two writers (of this process or another) apart. Known
    // to this process before it exists, and locked at once for the others; a clean-up that took
    // the lock in between has the file, and the next name is tried.
    for (int attempt = 0; attempt < 20 && descriptor < 0; ++attempt)
    {
        part = partBeside (destination, fitToFolder);
        hold (part);
        descriptor = ::open (part.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0)
        {
            const int error = errno;
            letGo (part);
            if (error == ENAMETOOLONG && ! fitToFolder)
            {
                fitToFolder = true;
                continue;
            }
            if (error != EEXIST)
            {
                errno = error;
                break;
            }
            continue;
        }

        // A clean-up holds a file it looks at for a moment only: wait for it, then see whether it
        // took the file away. A clean-up only ever unlinks a part, so a part still linked is still
        // ours under its name, and the descriptor tells without a second look up of the path.
        int locked = -1;
        do
            locked = ::flock (descriptor, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        struct stat opened {};
        const bool knownFile = ::fstat (descriptor, &opened) == 0;
        const bool takenAway = knownFile && opened.st_nlink == 0;
        if (takenAway)
        {
            ::close (descriptor);
            descriptor = -1;
            letGo (part);
            errno = EEXIST;
            continue;
        }
        if (knownFile)
            device = (juce::uint64) opened.st_dev;
    }

    if (descriptor < 0)
    {
        const int error = errno;
        part = juce::File();
        status = juce::Result::fail (target.getFullPathName() + " " + cannotCreateText + ": " + describeErrno (error));
    }
}

// Names the synced unnamed file: under the target's name when that is free; else, as a file
// replaces another, under a part name of its own first (locked before it is there, so that no
// clean-up takes it) and then renamed over the destination, since a link never replaces. A target
// that is a link leads to the destination, which may lie in another folder: the bytes then move
// there by name (needsNamedPart).
WholeFileWriter::Naming WholeFileWriter::nameUnnamed (bool replace)
{
    const int file = lockDescriptor;
    if (refusedLink.isNotEmpty())
        return { Naming::linkRefused, 0 };
    if (destination.getParentDirectory() != target.getParentDirectory())
        return { Naming::needsNamedPart, EXDEV };
    int error = linkUnnamed (file, destination.getFullPathName().toRawUTF8()) == 0 ? 0 : errno;

    // Taken since the look before the sync (by another writer, or a link made meanwhile): what
    // stands there now says where the bytes go, and with which permissions.
    if (error == EEXIST && replace && targetWasFree)
    {
        lookAtTarget (file);
        if (refusedLink.isNotEmpty())
            return { Naming::linkRefused, 0 };
        if (destination.getParentDirectory() != target.getParentDirectory())
            return { Naming::needsNamedPart, EXDEV };
        if (destination != target)
            error = linkUnnamed (file, destination.getFullPathName().toRawUTF8()) == 0 ? 0 : errno;
    }

    if (error == 0)
        return { Naming::named, 0 };
    if (error != EEXIST)
        return { Naming::needsNamedPart, error };
    if (! replace)
        return { Naming::nameTaken, error };

    int locked = -1;
    do
        locked = ::flock (file, LOCK_EX);
    while (locked != 0 && errno == EINTR);

    bool fitToFolder = false;
    juce::File aside;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        aside = partBeside (destination, fitToFolder);
        hold (aside);
        if (linkUnnamed (file, aside.getFullPathName().toRawUTF8()) == 0)
            break;
        error = errno;
        letGo (aside);
        aside = juce::File();
        if (error == ENAMETOOLONG && ! fitToFolder)
            fitToFolder = true;
        else if (error != EEXIST)
            return { Naming::needsNamedPart, error };
    }
    if (aside == juce::File())
        return { Naming::needsNamedPart, EEXIST };

    if (std::rename (aside.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
    {
        error = errno;
        ::unlink (aside.getFullPathName().toRawUTF8());
        letGo (aside);
        return { Naming::renameFailed, error };
    }
    letGo (aside);
    return { Naming::named, 0 };
}

// Where an unnamed file cannot be given a name (no hard links, no /proc) or its destination lies in
// another folder, its bytes go into a named part beside the destination as every file's did
// before, synced there, and the file is put in place by name.
bool WholeFileWriter::moveIntoNamedPart()
{
    const int file = lockDescriptor;
    lockDescriptor = -1;
    unnamed = false;

    openNamedPart();
    struct stat made {};
    if (descriptor >= 0 && ::fstat (file, &made) == 0)
        takeModeAndOwner (descriptor, made);

    buffer.resize (bufferSize);
    for (off_t offset = 0; descriptor >= 0 && status.wasOk();)
    {
        const auto got = ::pread (file, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail (juce::String (cannotWriteText) + ": " + describeErrno (errno));
        if (got <= 0)
            break;
        buffer.resize ((size_t) got);
        offset += got;
        flushBuffer();
        buffer.resize (bufferSize);
    }
    buffer.clear();
    ::close (file);

    return syncAndClose().wasOk();
}

juce::Result WholeFileWriter::replaceDestination()
{
    if (refusedLink.isNotEmpty())
    {
        fail (refusedLink);
        return status;
    }

    if (unnamed)
    {
        const auto naming = nameUnnamed (true);
        if (naming.outcome == Naming::linkRefused)
        {
            fail (refusedLink);
            return status;
        }
        if (naming.outcome == Naming::named)
        {
            committed = true;
            release();
            return status;
        }
        if (naming.outcome == Naming::renameFailed)
        {
            fail (juce::String (cannotReplaceText) + ": " + describeErrno (naming.error));
            return status;
        }
        if (! moveIntoNamedPart())
            return status;
    }

    if (std::rename (part.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
    {
        fail (juce::String (cannotReplaceText) + ": " + describeErrno (errno));
        return status;
    }
    committed = true;
    release();
    return status;
}

WholeFileWriter::~WholeFileWriter()
{
    if (descriptor >= 0)
        ::close (descriptor);
    if (! committed && part != juce::File())
        ::unlink (part.getFullPathName().toRawUTF8());
    release();
}

void WholeFileWriter::release()
{
    if (lockDescriptor >= 0)
        ::close (lockDescriptor);
    lockDescriptor = -1;
    if (part != juce::File())
        letGo (part);
}

void WholeFileWriter::fail (const juce::String& what)
{
    if (status.wasOk())
        status = juce::Result::fail (target.getFullPathName() + " " + what);
}

bool WholeFileWriter::write (const void* data, size_t numBytes)
{
    if (status.failed())
        return false;

    if (buffer.size() + numBytes > bufferSize && ! flushBuffer())
        return false;

    const auto* bytes = static_cast<const char*> (data);
    if (numBytes >= bufferSize)
    {
        // Straight through; the buffer is empty here.
        buffer.assign (bytes, bytes + numBytes);
        position += (juce::int64) numBytes;
        return flushBuffer();
    }

    buffer.insert (buffer.end(), bytes, bytes + numBytes);
    position += (juce::int64) numBytes;
    return true;
}

bool WholeFileWriter::flushBuffer()
{
    size_t done = 0;
    while (done < buffer.size() && status.wasOk())
    {
        const auto written = ::write (descriptor, buffer.data() + done, buffer.size() - done);
        if (written > 0)
            done += (size_t) written;
        else if (written < 0 && errno == EINTR)
            continue;
        else
            fail (juce::String (cannotWriteText) + ": " + describeErrno (written < 0 ? errno : ENOSPC));
    }
    buffer.clear();
    return status.wasOk();
}

void WholeFileWriter::flush()
{
    if (status.wasOk() && descriptor >= 0)
        flushBuffer();
}

juce::Result WholeFileWriter::closeWithoutSync()
{
    flush();

    // Closing a file without a name would remove it: its descriptor stays until it is named.
    if (unnamed)
    {
        if (descriptor >= 0 && lockDescriptor < 0)
            lockDescriptor = descriptor;
        descriptor = -1;
        std::vector<char>().swap (buffer);
        return status;
    }

    // close reports what a network file system kept back until now; the lock stays with a second
    // descriptor until the part is renamed or removed
    if (descriptor >= 0 && ! committed && lockDescriptor < 0)
        lockDescriptor = ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor >= 0 && ::close (descriptor) != 0 && errno != EINTR)
        fail (juce::String (cannotWriteText) + ": " + describeErrno (errno));
    descriptor = -1;
    std::vector<char>().swap (buffer);

    return status;
}

juce::Result WholeFileWriter::syncAndClose()
{
    flush();

    // What is synced is the final file, its permissions included.
    if (unnamed && ! lookedAtTarget && descriptor >= 0 && status.wasOk())
        lookAtTarget (descriptor);

    if (status.wasOk() && descriptor >= 0 && ::fsync (descriptor) != 0)
        fail (juce::String (cannotWriteText) + ": " + describeErrno (errno));

    return closeWithoutSync();
}

juce::Result WholeFileWriter::commit()
{
    if (committed || syncAndClose().failed())
        return status;

    if (replaceDestination().wasOk())
        syncFolder (destination.getParentDirectory());
    return status;
}

WholeFileWriter::NewFile WholeFileWriter::commitAsNew (juce::Result& failure)
{
    failure = committed ? juce::Result::fail (target.getFullPathName() + " " + cannotReplaceText) : syncAndClose();
    if (failure.failed())
        return NewFile::failed;

    // A link under the name is something that stands there, followed or not.
    if (destination != target || refusedLink.isNotEmpty())
        return NewFile::alreadyExists;

    if (unnamed)
    {
        const auto naming = nameUnnamed (false);
        if (naming.outcome == Naming::nameTaken || naming.outcome == Naming::linkRefused)
            return NewFile::alreadyExists;
        if (naming.outcome == Naming::named)
        {
            committed = true;
            release();
            syncFolder (target.getParentDirectory());
            return NewFile::written;
        }
        if (! moveIntoNamedPart())
        {
            failure = status;
            return NewFile::failed;
        }
    }

    bool partStays = false;
    const int error = putInPlaceAsNew (part, target, partStays);
    if (error == EEXIST)
        return NewFile::alreadyExists;
    if (error != 0)
    {
        fail (juce::String (cannotReplaceText) + ": " + describeErrno (error));
        failure = status;
        return NewFile::failed;
    }

    // the name under which it was written goes; the file stays under the target's name
    if (partStays)
        ::unlink (part.getFullPathName().toRawUTF8());
    committed = true;
    release();
    syncFolder (target.getParentDirectory());
    return NewFile::written;
}

juce::Result WholeFileWriter::replaceWithText (const juce::File& file, const juce::String& text, const char* lineEnd)
{
    WholeFileWriter writer (file);
    writer.writeText (text, false, false, lineEnd);
    return writer.commit();
}

juce::Result WholeFileWriter::replaceWithData (const juce::File& file, const void* data, size_t numBytes)
{
    WholeFileWriter writer (file);
    writer.write (data, numBytes);
    return writer.commit();
}

void WholeFileWriter::setNewNameCallsForTests (NewNameCall link, NewNameCall renameWithoutReplacing)
{
    linkCall = link;
    renameWithoutReplacingCall = renameWithoutReplacing;
}

void WholeFileWriter::setUnnamedFilesForTests (bool made)
{
    unnamedFilesRefused = ! made;
}

//==================================================================================================
juce::String WholeFileWriter::partNameFor (const juce::String& targetFileName, juce::uint32 number)
{
    const auto own = eightHexDigits (number);
    return "." + targetFileName + "." + own + eightHexDigits (checkOf (targetFileName, own)) + partEnding;
}

bool WholeFileWriter::isLeftOverPart (const juce::String& fileName)
{
    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (partEnding))
        return false;
    const auto stem = fileName.dropLastCharacters ((int) std::strlen (partEnding));
    const auto digits = stem.fromLastOccurrenceOf (".", false, false);
    const auto name = stem.substring (1, stem.length() - digits.length() - 1);
    return digits.length() == 16 && digits.containsOnly ("0123456789abcdef") && name.isNotEmpty()
        && digits.substring (8) == eightHexDigits (checkOf (name, digits.substring (0, 8)));
}

std::int64_t WholeFileWriter::now()
{
    if (auto* clock = clockCall.load())
        return clock();
    return (std::int64_t) ::time (nullptr);
}

void WholeFileWriter::setClockForTests (Clock clock)
{
    clockCall = clock;
}

namespace
{
    // Whether a process holds a POSIX (fcntl) or open file description lock on the file: a lock of
    // this process's own is not seen, but this process's writers hold none.
    bool heldByARecordLock (int descriptor)
    {
        struct flock question {};
        question.l_type = F_WRLCK;
        question.l_whence = SEEK_SET;
        question.l_start = 0;
        question.l_len = 0;
       #ifdef F_OFD_GETLK
        if (::fcntl (descriptor, F_OFD_GETLK, &question) == 0)
            return question.l_type != F_UNLCK;
        question = {};
        question.l_type = F_WRLCK;
        question.l_whence = SEEK_SET;
       #endif
        return ::fcntl (descriptor, F_GETLK, &question) != 0 || question.l_type != F_UNLCK;
    }

    // The file name in the folder open as folderDescriptor, if no writer holds it and it has not
    // changed since changedBefore. path: its whole path, for this process's list.
    bool removeIfNobodyHoldsIn (int folderDescriptor, const char* name, const juce::String& path, std::int64_t changedBefore)
    {
        if (isHeldHere (path))
            return false;

        // Without following a link, and without waiting on a pipe or a device.
        int descriptor = ::openat (folderDescriptor, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0 && errno == EACCES)
            descriptor = ::openat (folderDescriptor, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            return false;

        // A writer holds its lock from the moment it made the file until it is renamed or removed;
        // a file system that cannot lock leaves every file where it is.
        bool removed = false;
        struct stat locked {}, named {};
        if (::fstat (descriptor, &locked) == 0 && S_ISREG (locked.st_mode) && (std::int64_t) locked.st_ctime < changedBefore
            && ::flock (descriptor, LOCK_EX | LOCK_NB) == 0 && ! heldByARecordLock (descriptor)
            && ::fstatat (folderDescriptor, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile (locked, named)
            && ! isHeldHere (path))
            removed = ::unlinkat (folderDescriptor, name, 0) == 0;

        ::close (descriptor);
        return removed;
    }

    int removeLeftOverPartsIn (int folderDescriptor, const juce::String& folderPath, int levelsBelow, int& entryBudget,
                               std::int64_t changedBefore, const std::function<bool()>& shouldStop)
    {
        DIR* listing = ::fdopendir (folderDescriptor);
        if (listing == nullptr)
        {
            ::close (folderDescriptor);
            return 0;
        }

        int removed = 0;
        std::vector<std::string> subfolders;
        while (entryBudget > 0 && ! (shouldStop && shouldStop()))
        {
            const auto* entry = ::readdir (listing);
            if (entry == nullptr)
                break;
            --entryBudget;
            if (isJustDotOrDotDot (entry->d_name))
                continue;

            if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && levelsBelow > 0))
            {
                if (levelsBelow > 0)
                    subfolders.emplace_back (entry->d_name);
                if (entry->d_type == DT_DIR)
                    continue;
            }
            if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
                continue;
            const auto name = juce::String::fromUTF8 (entry->d_name);
            if (WholeFileWriter::isLeftOverPart (name)
                && removeIfNobodyHoldsIn (folderDescriptor, entry->d_name, folderPath + "/" + name, changedBefore))
                ++removed;
        }

        // Entered by name without following a link: a subfolder swapped for a link meanwhile leads
        // nowhere else.
        for (const auto& name : subfolders)
        {
            if (entryBudget <= 0 || (shouldStop && shouldStop()))
                break;
            const int below = ::openat (::dirfd (listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (below >= 0)
                removed += removeLeftOverPartsIn (below, folderPath + "/" + juce::String::fromUTF8 (name.c_str()), levelsBelow - 1,
                                                  entryBudget, changedBefore, shouldStop);
        }
        ::closedir (listing);
        return removed;
    }
}

bool WholeFileWriter::removeIfNobodyHolds (const juce::File& file, std::int64_t changedBefore)
{
    const int folder = ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool removed = removeIfNobodyHoldsIn (folder, file.getFileName().toRawUTF8(), file.getFullPathName(), changedBefore);
    ::close (folder);
    return removed;
}

int WholeFileWriter::removeLeftOverParts (const juce::File& folder, int levelsBelow, int& entryBudget,
                                          const std::function<bool()>& shouldStop)
{
    const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    return removeLeftOverPartsIn (descriptor, folder.getFullPathName(), levelsBelow, entryBudget, now() - leftOverPartSeconds,
                                  shouldStop);
}

//==================================================================================================
namespace
{
    // Half of the descriptors the process may still open: the rest stays for the host, the other
    // plug-ins and this process's other work. The limit itself is never raised.
    int batchCapacity()
    {
        struct rlimit limit {};
        if (::getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return WholeFileBatch::mostFilesWaiting;

        long open = 0;
        if (DIR* listing = ::opendir ("/proc/self/fd"))
        {
            while (const auto* entry = ::readdir (listing))
                open += isJustDotOrDotDot (entry->d_name) ? 0 : 1;
            ::closedir (listing);
        }
        const auto spare = juce::jmax (0L, (long) juce::jmin (limit.rlim_cur, (rlim_t) LONG_MAX) - open);
        return (int) juce::jlimit ((long) WholeFileBatch::fewestFilesWaiting, (long) WholeFileBatch::mostFilesWaiting, spare / 2);
    }
}

WholeFileBatch::WholeFileBatch() : maximumFiles (batchCapacity())
{
}

WholeFileBatch::~WholeFileBatch()
{
    writers.clear();
    syncRenamedFolders();
    closeFileSystems();
}

void WholeFileBatch::closeFileSystems()
{
    for (const auto& fileSystem : fileSystems)
        ::close (fileSystem.second);
    fileSystems.clear();
}

juce::Result WholeFileBatch::add (std::unique_ptr<WholeFileWriter> writer)
{
    if (writer->committed)
        return juce::Result::fail (writer->target.getFullPathName() + " " + cannotReplaceText);

    // What a killed batch left in this folder (an export into it, an installation) goes before the
    // first file waits there: those are the only folders a user chose that a clean-up looks into.
    const auto writtenInto = writer->target.getParentDirectory();
    if (! cleanedFolders.contains (writtenInto))
    {
        cleanedFolders.add (writtenInto);
        int budget = entriesCleanedPerFolder;
        WholeFileWriter::removeLeftOverParts (writtenInto, 0, budget);
    }

    // The final permissions before the sync pass.
    if (writer->unnamed && ! writer->lookedAtTarget && writer->descriptor >= 0 && writer->status.wasOk())
        writer->lookAtTarget (writer->descriptor);

    // Before its bytes can reach the disk: see fileSystems.
    if (writer->descriptor >= 0 && writer->device.has_value())
    {
        const auto device = *writer->device;
        const bool known = std::any_of (fileSystems.begin(), fileSystems.end(), [device] (const auto& f) { return f.first == device; });
        if (! known)
        {
            // where the file is now: a link's destination may lie on another disk
            const auto besideIt = writer->unnamed ? writer->target : writer->part;
            const int folder = ::open (besideIt.getParentDirectory().getFullPathName().toRawUTF8(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0)
                fileSystems.emplace_back (device, folder);
        }
    }

    // The descriptor that wrote the file keeps its lock until the rename: the batch's sync pass
    // reports what a close would (syncfs, or fsync where that is not to be had).
    writer->flush();
    if (writer->status.failed())
        return writer->status;
    writer->lockDescriptor = writer->descriptor;
    writer->descriptor = -1;
    std::vector<char>().swap (writer->buffer);
    writers.push_back (std::move (writer));
    return juce::Result::ok();
}

juce::Result WholeFileBatch::putInPlace()
{
    // The sync pass. syncfs writes every file of the file system out at once, with one journal
    // commit, where a sync per file pays a commit (and a flush of the disk's cache) each; it also
    // writes what other programs left unwritten there. It reports any write-back error on that
    // file system since its folder was opened, without saying whose: only then is each file synced
    // on its own, to find the one that failed. Without syncfs each file is synced.
    bool syncEachFile = true;
   #if JUCE_LINUX
    syncEachFile = false;
    for (const auto& fileSystem : fileSystems)
        syncEachFile = ::syncfs (fileSystem.second) != 0 || syncEachFile;
    for (const auto& writer : writers)
    {
        const auto device = writer->device;
        const bool covered = writer->lockDescriptor >= 0 && device.has_value()
                          && std::any_of (fileSystems.begin(), fileSystems.end(),
                                          [device] (const auto& f) { return f.first == *device; });
        syncEachFile = syncEachFile || ! covered;
    }
   #endif
    closeFileSystems();

    if (syncEachFile)
    {
        for (const auto& writer : writers)
        {
            if (::fsync (writer->lockDescriptor) != 0)
            {
                writer->fail (juce::String (cannotWriteText) + ": " + describeErrno (errno));
                const auto failure = writer->status;
                writers.clear();
                return failure;
            }
        }
    }

    juce::Result result = juce::Result::ok();
    for (const auto& writer : writers)
    {
        if (writer->replaceDestination().failed())
        {
            result = writer->status;
            break;
        }
        committed.add (writer->target);
        const auto folder = writer->destination.getParentDirectory();
        if (renamedFolders.isEmpty() || renamedFolders.getLast() != folder)
            renamedFolders.addIfNotAlreadyThere (folder);
    }

    writers.clear();
    return result;
}

juce::Result WholeFileBatch::commit()
{
    const auto result = putInPlace();
    syncRenamedFolders();
    return result;
}

// The renames of every folder on a file system take one syncfs (one journal commit) where there
// is one; else, or where it fails, each folder is synced. A folder that refuses is no write
// failure: its files are whole under either name.
void WholeFileBatch::syncRenamedFolders()
{
    juce::Array<juce::File> eachOnItsOwn;
   #if JUCE_LINUX
    std::vector<dev_t> synced;
    for (const auto& folder : renamedFolders)
    {
        struct stat info {};
        if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
            continue;
        if (std::find (synced.begin(), synced.end(), info.st_dev) != synced.end())
            continue;
        const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool done = descriptor >= 0 && ::syncfs (descriptor) == 0;
        if (descriptor >= 0)
            ::close (descriptor);
        if (done)
            synced.push_back (info.st_dev);
        else
            eachOnItsOwn.add (folder);
    }
   #else
    eachOnItsOwn = renamedFolders;
   #endif
    for (const auto& folder : eachOnItsOwn)
        syncFolder (folder);
    renamedFolders.clear();
}
