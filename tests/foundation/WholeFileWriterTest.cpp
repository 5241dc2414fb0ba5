#include "TestSupport.h"
#include "FileSizeLimit.h"
#include "WriterClockAhead.h"
#include "foundation/WholeFileWriter.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }
}

// Whatever step fails (a write on a full disk, the rename over something that is no file), the
// target keeps its bytes, nothing is left beside it, and the result names the file.
TEST (WholeFileWriter, AFailedWriteLeavesTheTargetAndNothingBesideIt)
{
    testsupport::TemporaryFolder folder;
    const auto target = folder.get().getChildFile ("kept.txt");
    ASSERT_TRUE (target.replaceWithText ("old"));

    {
        const testsupport::FileSizeLimit full (8);
        ASSERT_TRUE (full.isActive());
        const auto result = WholeFileWriter::replaceWithText (target, "far more than eight bytes", nullptr);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName())) << result.getErrorMessage();
    }
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray ({ "kept.txt" }));

    // A folder where the file should go is not replaced.
    const auto occupied = folder.get().getChildFile ("occupied");
    ASSERT_TRUE (occupied.getChildFile ("inside").create());
    EXPECT_TRUE (WholeFileWriter::replaceWithText (occupied, "text", nullptr).failed());
    EXPECT_TRUE (occupied.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray ({ "kept.txt", "occupied" }));

    // And a whole write replaces the file.
    ASSERT_TRUE (WholeFileWriter::replaceWithText (target, "new\nline", "\r\n").wasOk());
    EXPECT_EQ (target.loadFileAsString(), "new\r\nline");
}

// Taking a new name never replaces a file that stands there, and leaves nothing aside either way.
TEST (WholeFileWriter, ANewFileNeverReplacesOne)
{
    testsupport::TemporaryFolder folder;
    const auto target = folder.get().getChildFile ("new.tvs");

    for (const auto* text : { "first", "second" })
    {
        WholeFileWriter writer (target);
        writer.writeText (text, false, false, nullptr);
        juce::Result failure = juce::Result::ok();
        const auto outcome = writer.commitAsNew (failure);
        EXPECT_EQ (outcome, juce::String (text) == "first" ? WholeFileWriter::NewFile::written : WholeFileWriter::NewFile::alreadyExists);
    }
    EXPECT_EQ (target.loadFileAsString(), "first");
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray ({ "new.tvs" }));
}

namespace
{
    // A process of its own that holds a lock on file until it is let go: record locks of this
    // process's own are never in its way. Only calls that allocate nothing run in the child.
    class LockInAnotherProcess
    {
    public:
        enum Kind { posixRecordLock, flockLock };

        LockInAnotherProcess (const juce::File& file, Kind kind)
        {
            const std::string path = file.getFullPathName().toStdString();
            if (::pipe (ready) != 0 || ::pipe (release) != 0)
                return;
            child = ::fork();
            if (child == 0)
            {
                ::close (release[1]);
                const int descriptor = ::open (path.c_str(), O_RDWR | O_CLOEXEC);
                struct flock whole {};
                whole.l_type = F_WRLCK;
                whole.l_whence = SEEK_SET;
                const bool locked = descriptor >= 0 && (kind == flockLock ? ::flock (descriptor, LOCK_EX) == 0
                                                                          : ::fcntl (descriptor, F_SETLK, &whole) == 0);
                const char answer = locked ? 'y' : 'n';
                if (::write (ready[1], &answer, 1) != 1)
                    ::_exit (1);
                char nothing = 0;
                while (::read (release[0], &nothing, 1) < 0 && errno == EINTR) {}
                ::_exit (0);
            }
            char answer = 0;
            while (child > 0 && ::read (ready[0], &answer, 1) < 0 && errno == EINTR) {}
            holding = answer == 'y';
        }

        ~LockInAnotherProcess()
        {
            for (const int end : { ready[0], ready[1], release[0], release[1] })
                if (end >= 0)
                    ::close (end);   // the child reads the end of the pipe and lets go
            if (child > 0)
                ::waitpid (child, nullptr, 0);
        }

        bool holding = false;

    private:
        int ready[2] { -1, -1 };
        int release[2] { -1, -1 };
        pid_t child = -1;
    };
}

// The clean-up takes this writer's own hidden files that nobody holds once they are old, and
// nothing else: no file of the same shape that another program or the user made, none that any
// process holds by a lock of either kind, none below the folders it was asked to look into, and no
// link or folder of such a name.
TEST (WholeFileWriter, TheCleanUpTakesOnlyItsOwnOldPartsThatNobodyHolds)
{
    testsupport::TemporaryFolder folder;
    const auto here = folder.get();
    const auto own = [] (const char* name, juce::uint32 number) { return WholeFileWriter::partNameFor (name, number); };
    auto tampered = own ("clip.mid", 7);
    tampered = tampered.replaceSection (tampered.length() - 6, 1, tampered[tampered.length() - 6] == '0' ? "1" : "0");

    struct Entry
    {
        juce::String name;
        bool goesWhenOld;
    };
    const Entry entries[] = {
        { own ("clip.mid", 1), true },
        { own ("settings.xml", 0xdeadbeef), true },
        { ".mysong.mid.20261216.part", false },
        { ".notes.txt.deadbeef.part", false },
        { ".other.settings.0badf00d.part", false },
        { ".film.mkv.a1b2c3d4e5f60718.part", false },
        { tampered, false },
        { own ("held by flock.mid", 2), false },
        { own ("held by an OFD lock.mid", 3), false },
        { own ("held by another process.mid", 4), false },
        { own ("flocked by another process.mid", 5), false },
        { "sub/" + own ("one level below.mid", 6), false },
    };
    for (const auto& entry : entries)
    {
        const auto file = here.getChildFile (entry.name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText ("half a file"));
    }
    const auto linkName = own ("a link.mid", 8);
    ASSERT_EQ (::symlink (here.getChildFile (entries[0].name).getFullPathName().toRawUTF8(),
                          here.getChildFile (linkName).getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (here.getChildFile (own ("a folder.mid", 9)).createDirectory().wasOk());

    const auto pathOf = [&] (const char* name, juce::uint32 number) { return here.getChildFile (own (name, number)).getFullPathName(); };
    const int flocked = ::open (pathOf ("held by flock.mid", 2).toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ (::flock (flocked, LOCK_EX | LOCK_NB), 0);
    const int ofdLocked = ::open (pathOf ("held by an OFD lock.mid", 3).toRawUTF8(), O_RDWR | O_CLOEXEC);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ (::fcntl (ofdLocked, F_OFD_SETLK, &whole), 0);
    const LockInAnotherProcess recordLock (here.getChildFile (own ("held by another process.mid", 4)), LockInAnotherProcess::posixRecordLock);
    const LockInAnotherProcess otherFlock (here.getChildFile (own ("flocked by another process.mid", 5)), LockInAnotherProcess::flockLock);
    ASSERT_TRUE (recordLock.holding && otherFlock.holding);

    const auto present = [&]
    {
        juce::StringArray names;
        for (const auto& entry : entries)
            if (here.getChildFile (entry.name).existsAsFile())
                names.add (entry.name);
        return names;
    };
    juce::StringArray all, kept;
    for (const auto& entry : entries)
    {
        all.add (entry.name);
        if (! entry.goesWhenOld)
            kept.add (entry.name);
    }

    // Made just now: a writer may still own each of them.
    {
        const testsupport::WriterClockAhead justNow (0);
        int budget = 1000;
        EXPECT_EQ (WholeFileWriter::removeLeftOverParts (here, 1, budget), 0);
        EXPECT_EQ (present(), all);
    }
    {
        const testsupport::WriterClockAhead later;
        int budget = 1000;
        EXPECT_EQ (WholeFileWriter::removeLeftOverParts (here, 0, budget), 2);
        EXPECT_EQ (present(), kept);
        EXPECT_TRUE (here.getChildFile (linkName).isSymbolicLink());
        EXPECT_TRUE (here.getChildFile (own ("a folder.mid", 9)).isDirectory());

        // Asked to look one level below, it takes what it finds there.
        budget = 1000;
        EXPECT_EQ (WholeFileWriter::removeLeftOverParts (here, 1, budget), 1);
        EXPECT_FALSE (here.getChildFile (entries[11].name).exists());
    }
    ::close (flocked);
    ::close (ofdLocked);

    // The writer's own names pass its check; a name too short for the check does not.
    EXPECT_TRUE (WholeFileWriter::isLeftOverPart (own ("x", 0)));
    EXPECT_FALSE (WholeFileWriter::isLeftOverPart (own ("x", 0).substring (1)));
    EXPECT_FALSE (WholeFileWriter::isLeftOverPart ("." + own ("x", 0).substring (3)));
}

// A batch puts every file in place after one sync; a file that cannot be put in place stops it and
// is named, the files before it stand whole, and the files after it leave their targets alone and
// nothing beside them.
TEST (WholeFileWriter, ABatchPutsFilesInPlaceUpToTheFirstThatFails)
{
    testsupport::TemporaryFolder folder;
    const auto sub = folder.get().getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory().wasOk());
    const auto blocked = folder.get().getChildFile ("blocked");
    ASSERT_TRUE (blocked.getChildFile ("inside").create().wasOk());
    const auto last = sub.getChildFile ("last.mid");
    ASSERT_TRUE (last.replaceWithText ("old"));

    const juce::File targets[] = { folder.get().getChildFile ("first.mid"), sub.getChildFile ("second.mid"), blocked, last };
    {
        WholeFileBatch batch;
        for (const auto& target : targets)
        {
            auto writer = std::make_unique<WholeFileWriter> (target);
            writer->writeText ("new " + target.getFileName(), false, false, nullptr);
            ASSERT_TRUE (batch.add (std::move (writer)).wasOk());
        }
        // Nothing stands under a target's name before the commit.
        EXPECT_FALSE (targets[0].exists());
        EXPECT_EQ (last.loadFileAsString(), "old");

        const auto result = batch.commit();
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (blocked.getFullPathName())) << result.getErrorMessage();
        EXPECT_EQ (batch.committedFiles(), juce::Array<juce::File> ({ targets[0], targets[1] }));
    }

    EXPECT_EQ (targets[0].loadFileAsString(), "new first.mid");
    EXPECT_EQ (targets[1].loadFileAsString(), "new second.mid");
    EXPECT_TRUE (blocked.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (last.loadFileAsString(), "old");
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray ({ "blocked", "first.mid", "sub" }));
    EXPECT_EQ (namesIn (sub), juce::StringArray ({ "last.mid", "second.mid" }));

    // A writer that failed is refused with its reason, and leaves nothing.
    WholeFileBatch batch;
    auto refused = std::make_unique<WholeFileWriter> (folder.get().getChildFile ("no folder").getChildFile ("x.mid"));
    EXPECT_TRUE (batch.add (std::move (refused)).failed());
    EXPECT_EQ (batch.waiting(), 0);
}

namespace
{
    mode_t modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    int refuseLink (const char*, const char*) { errno = EPERM; return -1; }

    std::vector<mode_t>& seenModes()
    {
        static std::vector<mode_t> modes;
        return modes;
    }
    int refuseFlag (const char*, const char*) { errno = EINVAL; return -1; }
}

// Each way a file can stand under its name (none yet, a private file, a link to a file beside it or
// in another folder, one that leads nowhere yet), written alone and in a batch, on a disk that
// links files and on one that does not: the new bytes end up in the file the name leads to, a
// link stays a link, a private file stays private, and nothing is left beside any of them.
TEST (WholeFileWriter, EveryKindOfTargetIsReplacedWholeAloneAndInABatch)
{
    struct Target
    {
        const char* name;
        // Makes what stands under the name; returns the file that must hold the new bytes.
        std::function<juce::File (const juce::File& name, const juce::File& elsewhere)> make;
    };
    const Target kinds[] = {
        { "a new file", [] (const juce::File& name, const juce::File&) { return name; } },
        { "a private file", [] (const juce::File& name, const juce::File&)
          {
              name.replaceWithText ("old");
              ::chmod (name.getFullPathName().toRawUTF8(), 0600);
              return name;
          } },
        { "a link to a file beside it", [] (const juce::File& name, const juce::File&)
          {
              const auto behind = name.getSiblingFile ("behind " + name.getFileName());
              behind.replaceWithText ("old");
              ::symlink (behind.getFileName().toRawUTF8(), name.getFullPathName().toRawUTF8());
              return behind;
          } },
        { "a link into another folder", [] (const juce::File& name, const juce::File& elsewhere)
          {
              const auto behind = elsewhere.getChildFile (name.getFileName());
              behind.replaceWithText ("old");
              ::chmod (behind.getFullPathName().toRawUTF8(), 0600);
              ::symlink (behind.getFullPathName().toRawUTF8(), name.getFullPathName().toRawUTF8());
              return behind;
          } },
        { "a link that leads nowhere yet", [] (const juce::File& name, const juce::File& elsewhere)
          {
              const auto behind = elsewhere.getChildFile ("later " + name.getFileName());
              ::symlink (behind.getFullPathName().toRawUTF8(), name.getFullPathName().toRawUTF8());
              return behind;
          } },
    };

    for (const bool withLinks : { true, false })
    {
        for (const bool inABatch : { false, true })
        {
            SCOPED_TRACE (juce::String (withLinks ? "a disk with links" : "a disk without links") + (inABatch ? ", in a batch" : ", alone"));
            testsupport::TemporaryFolder folder;
            const auto here = folder.get().getChildFile ("here");
            const auto elsewhere = folder.get().getChildFile ("elsewhere");
            ASSERT_TRUE (here.createDirectory().wasOk());
            ASSERT_TRUE (elsewhere.createDirectory().wasOk());

            std::vector<std::pair<juce::File, juce::File>> written;   // name, file behind it
            for (const auto& kind : kinds)
            {
                const auto name = here.getChildFile (juce::String (kind.name) + ".txt");
                written.emplace_back (name, kind.make (name, elsewhere));
            }
            std::vector<mode_t> modes;
            for (const auto& [name, behind] : written)
                modes.push_back (behind.existsAsFile() ? modeOf (behind) : (mode_t) 0);

            if (! withLinks)
                WholeFileWriter::setNewNameCallsForTests (refuseLink, refuseFlag);
            if (inABatch)
            {
                WholeFileBatch batch;
                for (const auto& entry : written)
                {
                    auto writer = std::make_unique<WholeFileWriter> (entry.first);
                    writer->writeText ("new", false, false, nullptr);
                    EXPECT_TRUE (batch.add (std::move (writer)).wasOk());
                }
                EXPECT_TRUE (batch.commit().wasOk());
                EXPECT_EQ (batch.committedFiles().size(), (int) written.size());
            }
            else
            {
                for (const auto& entry : written)
                {
                    const auto result = WholeFileWriter::replaceWithText (entry.first, "new", nullptr);
                    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
                }
            }
            WholeFileWriter::setNewNameCallsForTests (nullptr, nullptr);

            for (size_t i = 0; i < written.size(); ++i)
            {
                const auto& [name, behind] = written[i];
                SCOPED_TRACE (kinds[i].name);
                EXPECT_EQ (behind.loadFileAsString(), "new");
                EXPECT_EQ (name.loadFileAsString(), "new");
                EXPECT_EQ (name.isSymbolicLink(), name != behind) << "the link was replaced by a file";
                if (modes[i] != 0)
                {
                    EXPECT_EQ (modeOf (behind), modes[i]);
                }
            }
            const juce::StringArray expectedHere ({ "a link into another folder.txt", "a link that leads nowhere yet.txt",
                                                   "a link to a file beside it.txt", "a new file.txt", "a private file.txt",
                                                   "behind a link to a file beside it.txt" });
            EXPECT_EQ (namesIn (here), expectedHere);
            EXPECT_EQ (namesIn (elsewhere), juce::StringArray ({ "a link into another folder.txt", "later a link that leads nowhere yet.txt" }));
        }
    }
}

namespace
{
    int recordModeAndRefuse (const char* from, const char*)
    {
        struct stat info {};
        if (seenModes().empty() && ::stat (from, &info) == 0)
            seenModes().push_back (info.st_mode & 07777);
        errno = EPERM;
        return -1;
    }
}

// A new file takes the old file's permissions before its bytes are synced, so that what is synced
// is the file as it will stand: the first moment it can be named it already has them.
TEST (WholeFileWriter, TheOldPermissionsAreTakenBeforeTheSync)
{
    for (const bool inABatch : { false, true })
    {
        SCOPED_TRACE (inABatch ? "in a batch" : "alone");
        testsupport::TemporaryFolder folder;
        const auto target = folder.get().getChildFile ("private.txt");
        ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);

        seenModes().clear();
        WholeFileWriter::setNewNameCallsForTests (recordModeAndRefuse, refuseFlag);
        if (inABatch)
        {
            WholeFileBatch batch;
            auto writer = std::make_unique<WholeFileWriter> (target);
            writer->writeText ("new", false, false, nullptr);
            EXPECT_TRUE (batch.add (std::move (writer)).wasOk());
            EXPECT_TRUE (batch.commit().wasOk());
        }
        else
        {
            EXPECT_TRUE (WholeFileWriter::replaceWithText (target, "new", nullptr).wasOk());
        }
        WholeFileWriter::setNewNameCallsForTests (nullptr, nullptr);

        EXPECT_EQ (target.loadFileAsString(), "new");
        EXPECT_EQ (modeOf (target), (mode_t) 0600);
        ASSERT_EQ (seenModes().size(), (size_t) 1) << "the file without a name was never offered a name";
        EXPECT_EQ (seenModes()[0], (mode_t) 0600);
    }
}

namespace
{
    constexpr uid_t anotherUser = 54321;

    enum class Path { alone, aloneWithoutUnnamedFiles, inABatch, asNew };
    const char* nameOf (Path path)
    {
        switch (path)
        {
            case Path::alone: return "alone";
            case Path::aloneWithoutUnnamedFiles: return "alone, on a disk without unnamed files";
            case Path::inABatch: return "in a batch";
            case Path::asNew: return "as a new file";
        }
        return "";
    }

    juce::Result writeBy (Path path, const juce::File& target)
    {
        if (path == Path::inABatch)
        {
            WholeFileBatch batch;
            auto writer = std::make_unique<WholeFileWriter> (target);
            writer->writeText ("new", false, false, nullptr);
            if (const auto added = batch.add (std::move (writer)); added.failed())
                return added;
            return batch.commit();
        }
        if (path == Path::asNew)
        {
            WholeFileWriter writer (target);
            writer.writeText ("new", false, false, nullptr);
            juce::Result failure = juce::Result::ok();
            const auto outcome = writer.commitAsNew (failure);
            return outcome == WholeFileWriter::NewFile::written ? juce::Result::fail ("a file was written under a taken name") : failure;
        }
        WholeFileWriter::setUnnamedFilesForTests (path != Path::aloneWithoutUnnamedFiles);
        const auto result = WholeFileWriter::replaceWithText (target, "new", nullptr);
        WholeFileWriter::setUnnamedFilesForTests (true);
        return result;
    }
}

// A link in a folder that every user may write and that has the sticky bit (as /tmp) is followed
// only as the kernel would follow it: when it is this user's or the folder owner's. Another user's
// link there, leading to this user's private file or to nowhere yet, is refused on every way of
// writing: the file behind it keeps its bytes, nothing new stands anywhere, and the result says
// which file and why. Needs a second user id, which only root can give a link.
TEST (WholeFileWriter, ALinkIsFollowedOnlyWhereTheKernelWouldFollowIt)
{
    {
        testsupport::TemporaryFolder probe;
        const auto link = probe.get().getChildFile ("probe");
        ASSERT_EQ (::symlink ("nowhere", link.getFullPathName().toRawUTF8()), 0);
        if (::lchown (link.getFullPathName().toRawUTF8(), anotherUser, anotherUser) != 0)
            GTEST_SKIP() << "a link of another user cannot be made here (needs root): " << std::strerror (errno);
    }

    struct Case
    {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool leadsToAFile;
        bool followed;
    };
    const auto me = ::geteuid();
    const Case cases[] = {
        { "another user's link in a sticky folder every user may write", 01777, me, anotherUser, true, false },
        { "another user's link to nowhere yet there", 01777, me, anotherUser, false, false },
        { "my own link there", 01777, anotherUser, me, true, true },
        { "the folder owner's link there", 01777, anotherUser, anotherUser, true, true },
        { "another user's link in a folder without the sticky bit", 0777, me, anotherUser, true, true },
        { "another user's link in a sticky folder only its group may write", 01775, me, anotherUser, true, true },
    };

    for (const auto& c : cases)
    {
        for (const auto path : { Path::alone, Path::aloneWithoutUnnamedFiles, Path::inABatch, Path::asNew })
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + nameOf (path));
            testsupport::TemporaryFolder folder;
            const auto shared = folder.get().getChildFile ("shared");
            const auto mine = folder.get().getChildFile ("mine");
            ASSERT_TRUE (shared.createDirectory().wasOk() && mine.createDirectory().wasOk());
            const auto behind = mine.getChildFile ("precious.txt");
            if (c.leadsToAFile)
            {
                ASSERT_TRUE (behind.replaceWithText ("precious"));
                ASSERT_EQ (::chmod (behind.getFullPathName().toRawUTF8(), 0600), 0);
            }
            const auto name = shared.getChildFile ("clip.tvs");
            ASSERT_EQ (::symlink (behind.getFullPathName().toRawUTF8(), name.getFullPathName().toRawUTF8()), 0);
            ASSERT_EQ (::lchown (name.getFullPathName().toRawUTF8(), c.linkOwner, c.linkOwner), 0);
            ASSERT_EQ (::chown (shared.getFullPathName().toRawUTF8(), c.folderOwner, c.folderOwner), 0);
            ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), c.folderMode), 0);

            const auto result = writeBy (path, name);
            const bool written = c.followed && path != Path::asNew;
            if (written)
            {
                EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
                EXPECT_EQ (behind.loadFileAsString(), "new");
            }
            else
            {
                // A new file never stands where a link does; the others fail and say why.
                EXPECT_TRUE (result.failed() || path == Path::asNew);
                if (! c.followed && path != Path::asNew)
                {
                    EXPECT_TRUE (result.getErrorMessage().contains (name.getFullPathName())) << result.getErrorMessage();
                    EXPECT_TRUE (result.getErrorMessage().contains ("another user")) << result.getErrorMessage();
                }
                EXPECT_EQ (behind.existsAsFile(), c.leadsToAFile);
                if (c.leadsToAFile)
                {
                    EXPECT_EQ (behind.loadFileAsString(), "precious");
                }
            }
            EXPECT_TRUE (name.isSymbolicLink());
            EXPECT_EQ (namesIn (shared), juce::StringArray ({ "clip.tvs" }));
            EXPECT_EQ (namesIn (mine), c.leadsToAFile || written ? juce::StringArray ({ "precious.txt" }) : juce::StringArray());
            ::chmod (shared.getFullPathName().toRawUTF8(), 0755);
        }
    }
}

// What a killed export or installation left in a folder (on a disk that makes no file without a
// name, a batch waits under hidden names) goes when the next batch writes into that folder, once
// it is old enough that no live writer can own it; a folder below it that the batch does not write
// into is not looked at, and neither is a file of another's.
TEST (WholeFileWriter, AKilledBatchsFilesGoWhenTheNextBatchWritesIntoTheirFolder)
{
    testsupport::TemporaryFolder folder;
    const auto exported = folder.get();
    const auto below = exported.getChildFile ("Bass");
    ASSERT_TRUE (below.createDirectory().wasOk());

    // The kill: a process that wrote its batch under hidden names and ended before the renames.
    const pid_t child = ::fork();
    if (child == 0)
    {
        WholeFileWriter::setUnnamedFilesForTests (false);
        auto* batch = new WholeFileBatch();
        for (const auto& target : { exported.getChildFile ("Lead 1.mid"), exported.getChildFile ("Lead 2.mid"), below.getChildFile ("Bass 2.mid") })
        {
            auto writer = std::make_unique<WholeFileWriter> (target);
            writer->writeText ("half", false, false, nullptr);
            if (batch->add (std::move (writer)).failed())
                ::_exit (1);
        }
        ::kill (::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status));

    const auto partsIn = [] (const juce::File& where)
    {
        juce::StringArray parts;
        for (const auto& name : namesIn (where))
            if (WholeFileWriter::isLeftOverPart (name))
                parts.add (name);
        return parts;
    };
    ASSERT_EQ (partsIn (exported).size(), 2);
    ASSERT_EQ (partsIn (below).size(), 1);
    const auto usersFile = exported.getChildFile (".mysong.mid.20261216.part");
    ASSERT_TRUE (usersFile.replaceWithText ("mine"));

    for (const bool old : { false, true })
    {
        SCOPED_TRACE (old ? "old" : "just left");
        const testsupport::WriterClockAhead clock (old ? WholeFileWriter::leftOverPartSeconds + 60 : 0);
        WholeFileBatch next;
        auto writer = std::make_unique<WholeFileWriter> (exported.getChildFile ("Lead 1.mid"));
        writer->writeText ("whole", false, false, nullptr);
        ASSERT_TRUE (next.add (std::move (writer)).wasOk());
        ASSERT_TRUE (next.commit().wasOk());

        EXPECT_EQ (partsIn (exported).size(), old ? 0 : 2);
        EXPECT_EQ (partsIn (below).size(), 1);
        EXPECT_TRUE (usersFile.existsAsFile());
        EXPECT_EQ (exported.getChildFile ("Lead 1.mid").loadFileAsString(), "whole");
    }
}
