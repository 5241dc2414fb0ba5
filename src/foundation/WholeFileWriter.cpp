#include "foundation/WholeFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    const char* const partEnding = ".part";
    const char* const cannotCreateText = "couldn't be created";
    const char* const cannotWriteText = "couldn't be written";
    const char* const cannotReplaceText = "couldn't be put in place";
    constexpr size_t bufferSize = 65536;

    juce::String describeErrno (int error)
    {
        return juce::String (std::strerror (error));
    }

    // "." + the target's name + "." + eight hex digits + ".part". Writers on several threads take
    // numbers here (the system's juce::Random is not for that); O_EXCL settles any clash with
    // another process.
    juce::File partBeside (const juce::File& target)
    {
        static std::atomic<juce::uint32> next { (juce::uint32) juce::Time::getHighResolutionTicks() ^ ((juce::uint32) ::getpid() << 16) };
        const auto value = next.fetch_add (1) * 2654435761u;
        return target.getSiblingFile ("." + target.getFileName() + "."
                                      + juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 8) + partEnding);
    }

    // Makes the rename itself last through a power loss; a folder that refuses is no write failure.
    void syncFolderOf (const juce::File& file)
    {
        const int folder = ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0)
        {
            ::fsync (folder);
            ::close (folder);
        }
    }

    // Puts part under the target's name only when that name is free, in one step.
    int linkWithoutReplacing (const juce::File& part, const juce::File& target)
    {
        if (::link (part.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return 0;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
            return errno;

        // A file system without hard links.
       #if defined (SYS_renameat2) && defined (AT_FDCWD)
        constexpr unsigned int renameNoReplace = 1;
        if (::syscall (SYS_renameat2, AT_FDCWD, part.getFullPathName().toRawUTF8(), AT_FDCWD,
                       target.getFullPathName().toRawUTF8(), renameNoReplace) == 0)
            return 0;
       #endif
        return errno;
    }
}

WholeFileWriter::WholeFileWriter (const juce::File& targetFile) : target (targetFile)
{
    buffer.reserve (bufferSize);

    // A fresh name of our own: O_EXCL keeps two writers (of this process or another) apart.
    for (int attempt = 0; attempt < 20 && descriptor < 0; ++attempt)
    {
        part = partBeside (target);
        descriptor = ::open (part.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }

    if (descriptor < 0)
    {
        const int error = errno;
        part = juce::File();
        status = juce::Result::fail (target.getFullPathName() + " " + cannotCreateText + ": " + describeErrno (error));
    }
}

WholeFileWriter::~WholeFileWriter()
{
    if (descriptor >= 0)
        ::close (descriptor);
    if (! committed && part != juce::File())
        ::unlink (part.getFullPathName().toRawUTF8());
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
    if (status.wasOk())
        flushBuffer();
}

juce::Result WholeFileWriter::syncAndClose()
{
    flush();

    if (status.wasOk() && ::fsync (descriptor) != 0)
        fail (juce::String (cannotWriteText) + ": " + describeErrno (errno));

    // close reports what a network file system kept back until now
    if (descriptor >= 0 && ::close (descriptor) != 0 && errno != EINTR)
        fail (juce::String (cannotWriteText) + ": " + describeErrno (errno));
    descriptor = -1;

    return status;
}

juce::Result WholeFileWriter::commit()
{
    if (committed || syncAndClose().failed())
        return status;

    if (std::rename (part.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        fail (juce::String (cannotReplaceText) + ": " + describeErrno (errno));
        return status;
    }

    committed = true;
    syncFolderOf (target);
    return status;
}

WholeFileWriter::NewFile WholeFileWriter::commitAsNew (juce::Result& failure)
{
    failure = committed ? juce::Result::fail (target.getFullPathName() + " " + cannotReplaceText) : syncAndClose();
    if (failure.failed())
        return NewFile::failed;

    const int error = linkWithoutReplacing (part, target);
    if (error == EEXIST)
        return NewFile::alreadyExists;
    if (error != 0)
    {
        fail (juce::String (cannotReplaceText) + ": " + describeErrno (error));
        failure = status;
        return NewFile::failed;
    }

    // the name under which it was written goes; the file stays under the target's name
    ::unlink (part.getFullPathName().toRawUTF8());
    committed = true;
    syncFolderOf (target);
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

bool WholeFileWriter::isLeftOverPart (const juce::String& fileName)
{
    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (partEnding))
        return false;
    const auto stem = fileName.dropLastCharacters ((int) std::strlen (partEnding));
    const auto digits = stem.fromLastOccurrenceOf (".", false, false);
    return digits.length() == 8 && digits.containsOnly ("0123456789abcdef") && stem.length() > 10;
}

void WholeFileWriter::removeLeftOverPartsOf (const juce::File& folder, const juce::String& targetFileName)
{
    const auto prefix = "." + targetFileName + ".";
    const int length = prefix.length() + 8 + (int) std::strlen (partEnding);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        if (name.length() == length && name.startsWith (prefix) && isLeftOverPart (name))
            entry.getFile().deleteFile();
    }
}
