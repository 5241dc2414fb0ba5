/*
 * Gives each instance its own folder name for temporary MIDI clips and deletes the clips when the
 * instance ends. The constructor settles just the name, after clearing what ended processes left
 * in the same parent; the folder itself appears with the first createClipFile. The process ID in
 * the folder name tells a later run whether the owner is still alive, and the strict clip name
 * pattern decides which files may be deleted.
 */
#include "foundation/TemporaryClipFolder.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace
{
    std::atomic<int> instanceCounter { 0 };

    bool processHasEnded (int pid)
    {
        // For kill, zero and negative numbers address process groups, not one process. Signal 0
        // below sends nothing and just tests whether the process exists.
        if (pid <= 0)
            return false;
        // EPERM means the process exists under another user
        return kill ((pid_t) pid, 0) != 0 && errno == ESRCH;
    }

    juce::File defaultParent()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory);
    }
}

TemporaryClipFolder::TemporaryClipFolder() : TemporaryClipFolder (defaultParent())
{
}

TemporaryClipFolder::TemporaryClipFolder (const juce::File& parent)
{
    // once per process and parent folder is enough; later instances find nothing stale
    static juce::CriticalSection staleLock;
    static juce::StringArray clearedParents;
    {
        const juce::ScopedLock lock (staleLock);
        if (! clearedParents.contains (parent.getFullPathName()))
        {
            clearedParents.add (parent.getFullPathName());
            removeStaleFolders (parent);
        }
    }

    folder = parent.getChildFile (juce::String (folderPrefix) + juce::String ((int) getpid()) + "-"
                                  + juce::String (++instanceCounter));
}

TemporaryClipFolder::~TemporaryClipFolder()
{
    removeClipsAndFolder (folder);
}

// Returns an unused name without creating the file, or an empty File if the folder cannot be made
// or 100 tries all collide.
juce::File TemporaryClipFolder::createClipFile()
{
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return {};

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // The unsigned step matters: -1 becomes "ffffffff", while widening it directly would give
        // sixteen digits, which isClipFileName rejects, and the clip would never be removed.
        const auto value = (juce::uint32) juce::Random::getSystemRandom().nextInt();
        const auto file = folder.getChildFile ("midi-" + juce::String::toHexString ((juce::int64) value) + ".mid");
        if (! file.exists())
            return file;
    }
    return {};
}

bool TemporaryClipFolder::isClipFileName (const juce::String& fileName)
{
    if (! fileName.startsWith ("midi-") || ! fileName.endsWith (".mid"))
        return false;
    const auto digits = fileName.fromFirstOccurrenceOf ("midi-", false, false).upToLastOccurrenceOf (".mid", false, false);
    return digits.isNotEmpty() && digits.length() <= 8 && digits.containsOnly ("0123456789abcdef");
}

void TemporaryClipFolder::removeClipsAndFolder (const juce::File& clipFolder)
{
    if (! clipFolder.isDirectory())
        return;

    // Looks at this folder's own files, not at subfolders.
    for (const auto& entry : juce::RangedDirectoryIterator (clipFolder, false, "*", juce::File::findFiles))
        if (isClipFileName (entry.getFile().getFileName()))
            entry.getFile().deleteFile();

    // a folder that still holds something not ours stays
    if (clipFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        clipFolder.deleteFile();
}

void TemporaryClipFolder::removeStaleFolders (const juce::File& parent)
{
    if (! parent.isDirectory())
        return;

    for (const auto& entry : juce::RangedDirectoryIterator (parent, false, juce::String (folderPrefix) + "*",
                                                            juce::File::findDirectories))
    {
        const auto rest = entry.getFile().getFileName().fromFirstOccurrenceOf (folderPrefix, false, false);
        const auto pidText = rest.upToFirstOccurrenceOf ("-", false, false);
        // Nine digits at most keep the number within an int.
        if (! pidText.containsOnly ("0123456789") || pidText.isEmpty() || pidText.length() > 9)
            continue;
        // If a running process has that ID, this one included, the folder stays.
        if (processHasEnded (pidText.getIntValue()))
            removeClipsAndFolder (entry.getFile());
    }
}
