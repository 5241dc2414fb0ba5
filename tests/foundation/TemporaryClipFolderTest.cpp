/*
 * Checks the life of the folders that hold temporary clip files: created with the first clip,
 * emptied of clips when their owner goes, and cleared later if the owning process ended without
 * doing so. Clean-up goes by name, taking the process id from the folder name and recognising
 * clips by their file names, so foreign files and folders must survive it. The tests work below
 * temporary parent folders of their own.
 */
#include "TestSupport.h"
#include "foundation/TemporaryClipFolder.h"

#include <unistd.h>

TEST (TemporaryClipFolder, EachInstanceWritesIntoItsOwnFolderAndTakesOnlyItsClipsWithIt)
{
    testsupport::TemporaryFolder parent;
    // Declared outside the block so the folder can still be examined after both instances have
    // been destroyed.
    juce::File firstFolder;
    {
        TemporaryClipFolder first (parent.get());
        TemporaryClipFolder second (parent.get());
        firstFolder = first.getFolder();
        EXPECT_NE (first.getFolder(), second.getFolder());
        EXPECT_EQ (first.getFolder().getParentDirectory(), parent.get());
        EXPECT_FALSE (first.getFolder().exists()) << "nothing is made before the first clip";

        // Asking for a clip file only reserves a path; the caller writes the file, which is why it
        // does not exist yet.
        const auto clip = first.createClipFile();
        ASSERT_NE (clip, juce::File());
        EXPECT_EQ (clip.getParentDirectory(), first.getFolder());
        EXPECT_FALSE (clip.exists());
        EXPECT_TRUE (TemporaryClipFolder::isClipFileName (clip.getFileName())) << clip.getFileName();
        ASSERT_TRUE (clip.replaceWithText ("clip"));
        EXPECT_NE (first.createClipFile(), clip) << "a new name every time";

        // a file somebody else put into the folder is not ours to delete
        ASSERT_TRUE (first.getFolder().getChildFile ("notes.txt").replaceWithText ("keep"));
        ASSERT_TRUE (second.createClipFile().replaceWithText ("clip"));
    }
    // The foreign file keeps the first folder alive, with its clip gone, so exactly one of the two
    // folders remains below the parent.
    EXPECT_TRUE (firstFolder.getChildFile ("notes.txt").existsAsFile());
    EXPECT_EQ (firstFolder.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (parent.get().getNumberOfChildFiles (juce::File::findDirectories), 1) << "the second folder went with its clips";
}

TEST (TemporaryClipFolder, StaleFoldersOfEndedProcessesAreClearedAndLiveOnesKept)
{
    testsupport::TemporaryFolder parent;
    const auto makeFolder = [&] (const juce::String& name, const juce::StringArray& files)
    {
        const auto folder = parent.get().getChildFile (name);
        // EXPECT is used because the lambda returns a value, and a failing ASSERT needs a function
        // returning void.
        EXPECT_TRUE (folder.createDirectory().wasOk());
        for (const auto& file : files)
            EXPECT_TRUE (folder.getChildFile (file).replaceWithText ("x"));
        return folder;
    };

    // pid 999999999 lies above every system's pid limit: that process has ended
    const auto crashed = makeFolder ("halvorsine-clips-999999999-1", { "midi-1a2b3c.mid", "midi-ffffffff.mid" });
    const auto crashedWithForeignFile = makeFolder ("halvorsine-clips-999999999-2", { "midi-12.mid", "mine.mid" });
    // The parent process is still running, so its id stands for a live owner other than this
    // process.
    const auto running = makeFolder ("halvorsine-clips-" + juce::String ((int) getppid()) + "-1", { "midi-12.mid" });
    // With x where the process id belongs, the name does not match, and even the clip inside must
    // stay.
    const auto notOurs = makeFolder ("halvorsine-clips-x-1", { "midi-12.mid" });

    TemporaryClipFolder::removeStaleFolders (parent.get());

    EXPECT_FALSE (crashed.exists());
    EXPECT_TRUE (crashedWithForeignFile.getChildFile ("mine.mid").existsAsFile());
    EXPECT_FALSE (crashedWithForeignFile.getChildFile ("midi-12.mid").exists());
    EXPECT_TRUE (running.getChildFile ("midi-12.mid").existsAsFile());
    EXPECT_TRUE (notOurs.getChildFile ("midi-12.mid").existsAsFile());

    // the first folder of a process clears them by itself
    const auto crashedAgain = makeFolder ("halvorsine-clips-999999999-3", { "midi-abc.mid" });
    testsupport::TemporaryFolder otherParent;
    const auto elsewhere = otherParent.get().getChildFile ("halvorsine-clips-999999999-1");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.getChildFile ("midi-abc.mid").replaceWithText ("x"));
    // Constructing the instance is enough to clear its parent; no clip has been requested.
    TemporaryClipFolder fresh (otherParent.get());
    EXPECT_FALSE (elsewhere.exists());
    EXPECT_TRUE (crashedAgain.exists()) << "only the parent of the new folder is looked at";
}
