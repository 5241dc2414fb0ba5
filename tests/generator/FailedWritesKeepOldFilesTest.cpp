#include "RenderTestSupport.h"
#include "FileSizeLimit.h"
#include "RecordingPlatformServices.h"
#include "WriterClockAhead.h"
#include "chords/ChordProgressionModel.h"
#include "chords/GeneratorMenu.h"
#include "foundation/BuildIdentity.h"
#include "foundation/LeftOverFileSweep.h"
#include "foundation/VersionManager.h"
#include "foundation/WholeFileWriter.h"
#include "persistence/DatastringImport.h"
#include "persistence/LoadSave.h"
#include "persistence/TagBrowserDataModel.h"

#include <fcntl.h>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rendertest;
using namespace generatortest;

namespace
{
    // Below every file the product writes, above none of the old files below.
    constexpr rlim_t fullDiskBytes = 12;
    const juce::String oldBytes = "old and good";

    class AnswersEverything : public DatastringImportDialogs
    {
    public:
        void showMessage (const juce::String&, const juce::String& text) override { texts.add (text); }
        void askToSaveAll (std::function<void (bool)> answer) override { answer (true); }
        void askHowToOverwrite (std::function<void (int)> answer) override { answer (1); }
        void chooseOverwriteTarget (const juce::File&, std::function<void (juce::File)> answer) override { answer ({}); }
        juce::StringArray texts;
    };

    mode_t modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    // The writers' hidden files in folder: what a save leaves when it goes wrong.
    juce::StringArray partsIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            if (WholeFileWriter::isLeftOverPart (file.getFileName()))
                names.add (file.getFileName());
        return names;
    }

    class FailedWritesKeepOldFilesTest : public RenderFixture
    {
    protected:
        void SetUp() override
        {
            setCurrentProgression ({ { { 48, 52, 55 }, 0, 768 }, { { 53, 57, 60 }, 768, 1536 } });
            LoadSave::initialiseDirectories();
        }

        void TearDown() override { generator.stopBackgroundJob(); }

        static juce::File writeOld (const juce::File& file)
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithText (oldBytes);
            return file;
        }

        juce::String lastBox() const { return platform.boxes.empty() ? juce::String() : platform.boxes.back().message; }

        testsupport::RecordingPlatformServices platform;
        testsupport::TemporaryFolder folder;
    };
}

// Every file the product saves, written over a good file on a disk that is full: the good file
// keeps its bytes, and the failure is returned or shown with the file it concerns.
TEST_F (FailedWritesKeepOldFilesTest, AWriteThatFailsKeepsTheOldFileAndSaysWhatFailed)
{
    struct Writer
    {
        const char* name;
        // Writes the good file, then saves over it while the disk is full; returns the good file
        // and what the product said (or returned) about the failure.
        std::function<std::pair<juce::File, juce::String>()> saveOnAFullDisk;
    };

    const Writer writers[] = {
        { "chord-progression file", [&]
          {
              const auto file = writeOld (folder.get().getChildFile ("mine.tvs"));
              platform.fileAnswers.push_back ({ file });
              platform.okCancelAnswers.push_back (true);   // yes, replace it
              const testsupport::FileSizeLimit full (fullDiskBytes);
              auto& progressions = *generator.chordProgressionModel;
              GeneratorMenu::build (progressions, false, true).perform (progressions, GeneratorMenu::saveNumber);
              return std::make_pair (file, lastBox());
          } },
        { "page preset", [&]
          {
              const auto file = writeOld (LoadSave::presetsDirectory.getChildFile ("mine.pge"));
              std::unique_ptr<juce::XmlElement> page (plugin.loadSave->getXmlForPageModel (plugin.pages[0], 0, false));
              const testsupport::FileSizeLimit full (fullDiskBytes);
              plugin.writePageFile (plugin.pages[0], file.getFullPathName(), page->toString());
              return std::make_pair (file, lastBox());
          } },
        { "clip export", [&]
          {
              std::vector<std::unique_ptr<PatchModel>> patches;
              patches.push_back (makePatch ("Name: Solo", { "0|1|2|1" }));
              useOnlyPatches (std::move (patches));
              generator.exportIntoSubfolders = false;
              const auto file = writeOld (folder.get().getChildFile ("export").getChildFile ("Solo.mid"));
              const testsupport::FileSizeLimit full (fullDiskBytes);
              generator.generatePatchesOutput (true, false, true, file.getParentDirectory().getFullPathName());
              return std::make_pair (file, lastBox());
          } },
        { "recent progression", [&]
          {
              auto& progressions = *generator.chordProgressionModel;
              const auto recent = ChordProgressionModel::getRecentChordProgressionsDirectory();
              recent.deleteRecursively();
              const auto file = writeOld (recent.getChildFile ("2020-01-01 00##00 C Major (1 chord).tvs"));
              const testsupport::FileSizeLimit full (fullDiskBytes);
              progressions.storeCurrentChordProgressionInLastChordProgressionsDirectory();
              // No entry is better than an empty one; the user hears that none was added.
              const auto names = progressions.getListOfLastChordProgressions();
              return std::make_pair (file, names.size() == 1 ? lastBox() : juce::String());
          } },
        { "preset database", [&]
          {
              const auto presets = folder.get().getChildFile ("presets");
              writeOld (presets.getChildFile ("a.pge"));
              TagBrowserDataModel database (presets, "*.pge", {}, nullptr);
              database.scanBaseDirectoryNonThreaded (nullptr);
              const auto file = writeOld (presets.getChildFile (TagBrowserDataModel::databaseFileName));
              writeOld (presets.getChildFile ("b.pge"));
              const testsupport::FileSizeLimit full (fullDiskBytes);
              database.scanBaseDirectoryNonThreaded (nullptr);
              const auto result = database.getLastWriteResult();
              return std::make_pair (file, result.failed() ? result.getErrorMessage() : juce::String());
          } },
        { "pasted presets", [&]
          {
              const auto file = writeOld (LoadSave::presetsDirectory.getChildFile ("pasted.pge"));
              std::unique_ptr<juce::XmlElement> page (plugin.loadSave->getXmlForPageModel (plugin.pages[0], 0, true));
              // Two files: a single one would be applied to the page instead of saved.
              const auto datastring = LoadSave::convertStringToDatastring (page->toString(), "wdp1");
              const auto bundle = "File: pasted.pge\n" + datastring + "\nFile: other.pge\n" + datastring + "\n";
              auto dialogs = std::make_shared<AnswersEverything>();
              DatastringImport::SaveSummary summary;
              const testsupport::FileSizeLimit full (fullDiskBytes);
              DatastringImport::importText (plugin.pages[2], bundle, true, dialogs,
                                            [&] (const DatastringImport::SaveSummary& s) { summary = s; });
              return std::make_pair (file, summary.failed == 2 && summary.written == 0 ? dialogs->texts.joinIntoString ("\n")
                                                                                        : juce::String());
          } },
        { "factory-data installer", [&]
          {
              const auto progressions = ChordProgressionModel::getFactoryChordProgressionFiles();
              if (progressions.isEmpty())
                  return std::make_pair (juce::File(), juce::String ("no factory progression installed"));
              const auto file = writeOld (progressions.getFirst());
              plugin.versionManager->versionMarkerFile.deleteRecursively();
              const testsupport::FileSizeLimit full (fullDiskBytes);
              PluginModel second;
              return std::make_pair (file, second.factoryDataErrorText);
          } },
    };

    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.name);
        platform.boxes.clear();
        const auto [file, said] = writer.saveOnAFullDisk();
        ASSERT_NE (file, juce::File());
        EXPECT_EQ (file.loadFileAsString(), oldBytes) << "the good file was replaced by what could be written";
        EXPECT_TRUE (said.isNotEmpty()) << "the failure went unnoticed";
        // The installer names the first file it could not write, which may be another one.
        const auto where = juce::String (writer.name) == "factory-data installer" ? LoadSave::baseDirectory.getFullPathName()
                                                                                : file.getParentDirectory().getFullPathName();
        EXPECT_TRUE (said.contains (where)) << "the failure does not say where: " << said;
    }
}

// The files a user keeps elsewhere and links in, keeps private, or names at length: each save path
// writes through the link into the file behind it, keeps the file's permissions, and takes a name
// of up to 250 bytes.
TEST_F (FailedWritesKeepOldFilesTest, ASaveWritesThroughLinksKeepsModesAndTakesLongNames)
{
    struct Saver
    {
        const char* name;
        juce::String extension;
        // Saves new content to file the way the product does; returns what it said about a failure.
        std::function<juce::String (const juce::File&)> save;
    };

    const Saver savers[] = {
        { "chord-progression file", ".tvs", [&] (const juce::File& file)
          {
              const auto written = ChordProgressionModel::writeChordProgressionFile (file, generator.chordProgressionModel->getChordProgressionDataString());
              return written.getErrorMessage();
          } },
        { "page preset", ".pge", [&] (const juce::File& file)
          {
              platform.boxes.clear();
              std::unique_ptr<juce::XmlElement> page (plugin.loadSave->getXmlForPageModel (plugin.pages[0], 0, false));
              plugin.writePageFile (plugin.pages[0], file.getFullPathName(), page->toString());
              return lastBox();
          } },
        { "settings", ".xml", [&] (const juce::File&)
          {
              plugin.stringVariables.set ("lastMidiImportFolder", "/a/folder/of/today");
              return plugin.loadSave->saveSettings() ? juce::String() : juce::String ("not saved");
          } },
    };

    for (const auto& saver : savers)
    {
        SCOPED_TRACE (saver.name);
        const bool isSettings = juce::String (saver.name) == "settings";
        const auto place = isSettings ? LoadSave::settingsDirectory : folder.get().getChildFile ("linked in");
        const auto versioned = folder.get().getChildFile ("versioned");
        ASSERT_TRUE (place.createDirectory().wasOk());
        ASSERT_TRUE (versioned.createDirectory().wasOk());
        platform.boxes.clear();

        // Behind a link (a relative one, as a user makes them).
        const auto linked = place.getChildFile (isSettings ? juce::String ("settings.xml") : "mine" + saver.extension);
        const auto behind = writeOld (versioned.getChildFile (linked.getFileName()));
        linked.deleteFile();
        const auto relative = behind.getRelativePathFrom (place);
        ASSERT_EQ (::symlink (relative.toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);
        EXPECT_EQ (saver.save (linked), juce::String());
        EXPECT_TRUE (linked.isSymbolicLink()) << "the link was replaced by a file";
        EXPECT_EQ (linked.getLinkedTarget(), behind);
        EXPECT_NE (behind.loadFileAsString(), oldBytes) << "the file behind the link keeps the old bytes";
        EXPECT_GT (behind.getSize(), 0);
        EXPECT_EQ (partsIn (place), juce::StringArray());
        EXPECT_EQ (partsIn (versioned), juce::StringArray());
        ASSERT_TRUE (linked.deleteFile());

        // A private file stays private.
        const auto privateFile = writeOld (linked);
        ASSERT_EQ (::chmod (privateFile.getFullPathName().toRawUTF8(), 0600), 0);
        EXPECT_EQ (saver.save (privateFile), juce::String());
        EXPECT_NE (privateFile.loadFileAsString(), oldBytes);
        EXPECT_EQ (modeOf (privateFile), (mode_t) 0600);

        // A long name (the settings file has a name of its own).
        if (! isSettings)
        {
            const auto longName = place.getChildFile (juce::String::repeatedString ("a", 250 - saver.extension.length()) + saver.extension);
            ASSERT_EQ (longName.getFileName().getNumBytesAsUTF8(), (size_t) 250);
            EXPECT_EQ (saver.save (longName), juce::String());
            EXPECT_GT (longName.getSize(), 0) << "a name of 250 bytes could not be saved";
            EXPECT_EQ (partsIn (place), juce::StringArray());
        }
        versioned.deleteRecursively();
    }
}

namespace
{
    // A disk without hard links, whose renameat2 knows no flags (FAT through FUSE, some network
    // and cloud mounts).
    struct DiskWithoutLinks
    {
        DiskWithoutLinks() { WholeFileWriter::setNewNameCallsForTests (refuseLink, refuseFlag); }
        ~DiskWithoutLinks() { WholeFileWriter::setNewNameCallsForTests (nullptr, nullptr); }

        static int refuseLink (const char*, const char*) { errno = EPERM; return -1; }
        static int refuseFlag (const char*, const char*) { errno = EINVAL; return -1; }
    };
}

// The recent progressions are stored on such a disk too, and two stores in one minute still get
// a name each.
TEST_F (FailedWritesKeepOldFilesTest, RecentProgressionsAreStoredOnADiskWithoutLinks)
{
    auto& progressions = *generator.chordProgressionModel;
    const auto recent = ChordProgressionModel::getRecentChordProgressionsDirectory();
    recent.deleteRecursively();
    ASSERT_TRUE (recent.createDirectory().wasOk());

    const DiskWithoutLinks disk;
    progressions.storeCurrentChordProgressionInLastChordProgressionsDirectory();
    EXPECT_EQ (lastBox(), juce::String());
    const auto names = progressions.getListOfLastChordProgressions();
    ASSERT_EQ (names.size(), 1);
    EXPECT_EQ (ChordProgressionModel::readChordProgressionFile (recent.getChildFile (names[0])), progressions.getChordProgressionDataString());

    // Whoever takes a name first keeps it; the second writer never replaces it.
    const auto target = folder.get().getChildFile ("taken.tvs");
    juce::StringArray outcomes;
    for (const auto* text : { "first", "second" })
    {
        WholeFileWriter writer (target);
        writer.writeText (text, false, false, nullptr);
        juce::Result failure = juce::Result::ok();
        const auto outcome = writer.commitAsNew (failure);
        outcomes.add (outcome == WholeFileWriter::NewFile::written ? "written"
                      : outcome == WholeFileWriter::NewFile::alreadyExists ? "already exists" : failure.getErrorMessage());
    }
    EXPECT_EQ (outcomes, juce::StringArray ({ "written", "already exists" }));
    EXPECT_EQ (target.loadFileAsString(), "first");
    EXPECT_EQ (partsIn (folder.get()), juce::StringArray());
}

// Instances that start while another one saves (a host starting several at once, each in its own
// process or all in one) never take the file that save is writing.
TEST_F (FailedWritesKeepOldFilesTest, AnInstanceStartingDuringASaveLeavesTheSaveWhole)
{
    const auto settings = LoadSave::settingsDirectory.getChildFile ("settings.xml");
    constexpr int rounds = 3;
    // Every file counts as old: only the locks keep the saves in flight.
    const testsupport::WriterClockAhead later;
    LeftOverFileSweep::waitForAll();
    juce::WaitableEvent inFlight, startDone;
    juce::StringArray failures;

    std::thread saving ([&]
    {
        for (int round = 0; round < rounds; ++round)
        {
            WholeFileWriter writer (settings);
            writer.writeText ("<settings round=\"" + juce::String (round) + "\"", false, false, nullptr);
            writer.flush();
            inFlight.signal();
            startDone.wait (testsupport::hangGuardMilliseconds);
            writer.writeText ("/>", false, false, nullptr);
            if (const auto committed = writer.commit(); committed.failed())
                failures.add (committed.getErrorMessage());
        }
    });

    for (int round = 0; round < rounds; ++round)
    {
        EXPECT_TRUE (inFlight.wait (testsupport::hangGuardMilliseconds));
        {
            PluginModel starting;
            LeftOverFileSweep::waitForAll();
        }
        startDone.signal();
    }
    saving.join();

    EXPECT_EQ (failures, juce::StringArray()) << "saves failed while instances started";
    EXPECT_EQ (settings.loadFileAsString(), "<settings round=\"" + juce::String (rounds - 1) + "\"/>");

    // Another process's save holds its file by a lock alone; the start leaves it as long as it
    // is held.
    const auto othersPart = LoadSave::settingsDirectory.getChildFile (WholeFileWriter::partNameFor ("settings.xml", 0x0badcafe));
    ASSERT_TRUE (othersPart.replaceWithText ("<settings"));
    const int held = ::open (othersPart.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (held, 0);
    ASSERT_EQ (::flock (held, LOCK_EX | LOCK_NB), 0);
    {
        PluginModel starting;
        LeftOverFileSweep::waitForAll();
    }
    EXPECT_TRUE (othersPart.existsAsFile()) << "a file another process is writing was removed";
    ::close (held);
    {
        PluginModel starting;
        LeftOverFileSweep::waitForAll();
    }
    EXPECT_FALSE (othersPart.existsAsFile()) << "a file nobody holds any more was kept";
}

// What saves killed half-way left in every folder of the product's own that it saves into goes at
// the next start, once it is old enough that no live writer can own it; the user's own files, a
// temporary file the framework may still be writing, another program's files in ~/.config and
// whatever lies in and below the folder the last export went to stay.
TEST_F (FailedWritesKeepOldFilesTest, WhatAKillLeftIsRemovedAtTheNextStart)
{
    // The fixture's own start has swept already; the next start sweeps again.
    LeftOverFileSweep::waitForAll();
    const auto exportFolder = folder.get().getChildFile ("exported clips");
    plugin.stringVariables.set ("lastMidiExportFolder", exportFolder.getFullPathName());
    ASSERT_TRUE (plugin.loadSave->saveSettings());

    const auto config = juce::File ("~/.config");
    const auto session = juce::String (BuildIdentity::projectName()) + ".settings";
    const auto part = [] (const juce::File& folderOfIt, const juce::String& name, juce::uint32 number)
    {
        return folderOfIt.getChildFile (WholeFileWriter::partNameFor (name, number));
    };
    const juce::File leftOver[] = {
        part (LoadSave::settingsDirectory, "settings.xml", 0x00c0ffee),
        part (LoadSave::settingsDirectory, "testWrite", 0x12345678),
        part (ChordProgressionModel::getRecentChordProgressionsDirectory(), "2024-01-01 10##00 C Major (4 chords).tvs", 1),
        part (ChordProgressionModel::getOwnChordProgressionsDirectory(), "mine.tvs", 2),
        part (LoadSave::presetsDirectory.getChildFile ("a package"), "page.pge", 3),
        part (LoadSave::presetsDirectory, "fileData.xml", 4),
        part (LoadSave::dataDirectory.getChildFile ("sounds"), "Grand Piano.sf2", 5),
        part (config, session, 7),
        config.getChildFile (juce::String (BuildIdentity::projectName()) + "_temp1a2b3c4d.settings"),
    };
    for (const auto& file : leftOver)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText ("half a file"));
    }
    // The framework's temporary file carries no lock: only an old one is known to be left over.
    const testsupport::WriterClockAhead later;
    const auto longAgo = juce::Time (2020, 0, 1, 12, 0);
    ASSERT_TRUE (leftOver[8].setLastModificationTime (longAgo));

    const juce::File kept[] = {
        LoadSave::presetsDirectory.getChildFile ("notes.part"),
        LoadSave::presetsDirectory.getChildFile (".hidden.pge"),
        LoadSave::presetsDirectory.getChildFile (".notes.txt.deadbeef.part"),
        exportFolder.getChildFile ("Solo.mid"),
        part (exportFolder, "Solo.mid", 6),
        part (exportFolder.getChildFile ("Bass"), "Bass 2.mid", 8),
        exportFolder.getChildFile ("Bass").getChildFile (".mysong.mid.20261216.part"),
        config.getChildFile (juce::String (BuildIdentity::projectName()) + "_temp5e6f7a8b.settings"),
        config.getChildFile (".other program.settings.abcdef08.part"),
        part (config, "other program.settings", 9),
    };
    for (const auto& file : kept)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText ("keep me"));
    }
    // Written by the framework a moment ago, by the clean-up's clock.
    ASSERT_TRUE (kept[7].setLastModificationTime (juce::Time (later.seconds() * 1000)));

    {
        PluginModel next;
        LeftOverFileSweep::waitForAll();
    }

    for (const auto& file : leftOver)
        EXPECT_FALSE (file.exists()) << "left behind: " << file.getFullPathName();
    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << "removed: " << file.getFullPathName();
}
