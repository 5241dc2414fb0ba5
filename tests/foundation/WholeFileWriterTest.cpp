#include "TestSupport.h"
#include "FileSizeLimit.h"
#include "foundation/WholeFileWriter.h"

#include <cerrno>
#include <functional>
#include <sys/stat.h>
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

// What a kill during a save leaves is recognised and removed, and nothing else is.
TEST (WholeFileWriter, LeftOverPartsOfAFileAreRemoved)
{
    testsupport::TemporaryFolder folder;
    for (const auto* name : { ".settings.xml.0123abcd.part", ".settings.xml.01234567.part", "settings.xml",
                              ".other.xml.0123abcd.part", ".settings.xml.part", "settings.xml.0123abcd.part" })
        ASSERT_TRUE (folder.get().getChildFile (name).create());

    WholeFileWriter::removeLeftOverPartsOf (folder.get(), "settings.xml");
    EXPECT_EQ (namesIn (folder.get()),
               juce::StringArray ({ ".other.xml.0123abcd.part", ".settings.xml.part", "settings.xml", "settings.xml.0123abcd.part" }));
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
