/*
 * Checks the installation of the factory files from an embedded zip archive into a project folder.
 * shouldWork() tells whether an installation is due, copyFiles() does it, and a marker named after
 * the version in the settings folder ends it: no marker means the work is still to be done. The
 * fixture keeps all this in a temporary folder. Later tests use extractionCheckpoint to stop or
 * hold the extraction at a chosen entry, in the calling thread or in the background, and then look
 * at what lies on disk. One test by itself checks the base directories.
 */
#include "TestSupport.h"
#include "OutsideFixtures.h"
#include "PluginInstanceTestSupport.h"
#include "foundation/JuceTools.h"
#include "foundation/VersionManager.h"
#include "persistence/LoadSave.h"

#include <BinaryData.h>
#include <map>

namespace
{
    // The order of the members matters: the project path is made from the folder and the manager
    // from the path, and they go in reverse, the manager before its folder. GoogleTest builds a
    // new fixture for each test.
    class VersionManagerTest : public ::testing::Test
    {
    protected:
        testsupport::TemporaryFolder folder;
        juce::File project = folder.get().getChildFile ("Halvorsine");
        VersionManager manager { project, nullptr };

        juce::File marker() const { return project.getChildFile ("settings").getChildFile ("1.2.0"); }
        juce::File soundFont() const { return project.getChildFile ("data/sounds/Grand Piano.sf2"); }
    };

    // Every file entry of the embedded archive with its size.
    std::map<juce::String, juce::int64> entrySizesOfTheArchive()
    {
        // getNamedResource() sets the size along with the data. If there is no such resource the
        // map stays empty, and the test that uses it stops at its count() check.
        int size = 0;
        const auto* data = BinaryData::getNamedResource (VersionManager::getArchiveResourceName ("2").toRawUTF8(), size);
        std::map<juce::String, juce::int64> sizes;
        if (data == nullptr)
            return sizes;
        // The stream reads the embedded data in place, and the archive does not own the stream, so
        // the stream must be declared first to outlive it.
        juce::MemoryInputStream stream (data, (size_t) size, false);
        juce::ZipFile archive (&stream, false);
        // A name that ends in "/" is a folder entry and has no content to compare.
        for (int i = 0; i < archive.getNumEntries(); ++i)
            if (! archive.getEntry (i)->filename.endsWithChar ('/'))
                sizes[archive.getEntry (i)->filename] = archive.getEntry (i)->uncompressedSize;
        return sizes;
    }

    juce::int64 defaultSoundFontSize()
    {
        // The installed SoundFont is measured against the system's copy, so the machine that runs
        // the tests must have this file; getSize() gives 0 for a missing one.
        return juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2").getSize();
    }
}

TEST (BaseDirectories, FoldersBelowTheMakerFolder)
{
    // Sets the static directories of LoadSave that the rest of the test reads.
    LoadSave::initialiseDirectories();

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Makes sure that the documents folder is the test's own and not that of the user who runs it.
    EXPECT_TRUE (documents.isAChildOf (testsupport::testHome()));

    const auto maker = documents.getChildFile ("Lanternfold");
    EXPECT_EQ (Tools::getBaseDirectory ("Halvorsine", false), maker.getChildFile ("Halvorsine"));
    EXPECT_EQ (LoadSave::baseDirectory, Tools::getBaseDirectory ("Halvorsine", false));

    // The common documents folder (/opt) is not writable on Linux: the maker's "Shared" folder
    // in the user's documents takes its place.
    EXPECT_EQ (Tools::getBaseDirectory ("Halvorsine", true), maker.getChildFile ("Shared/Halvorsine"));

    const std::pair<const juce::File*, juce::File> expected[] = {
        { &LoadSave::patternsDirectory, maker.getChildFile ("Halvorsine/patterns") },
        { &LoadSave::presetsNewDirectory, maker.getChildFile ("Halvorsine/presets_new") },
        { &LoadSave::presetsDirectory, maker.getChildFile ("Halvorsine/presets") },
        { &LoadSave::dataDirectory, maker.getChildFile ("Halvorsine/data") },
        { &LoadSave::lastPresetsDirectory, maker.getChildFile ("Halvorsine/presets") },
        { &LoadSave::settingsDirectory, maker.getChildFile ("Halvorsine/settings") },
        { &LoadSave::baseDirectoryShared, maker.getChildFile ("Shared") },
        { &LoadSave::lastChordProgressionsDirectoryShared, maker.getChildFile ("Shared/lastChordProgressions") },
        { &LoadSave::ownChordProgressionsDirectoryShared, maker.getChildFile ("Shared/own chord progressions") },
    };
    for (const auto& [folder, path] : expected)
        EXPECT_EQ (*folder, path) << path.getFullPathName();

    EXPECT_TRUE (LoadSave::explicitPresetList.isEmpty());
}

TEST_F (VersionManagerTest, InstallsOnceAndWritesTheMarkerLast)
{
    // With no marker both forms of the question say yes; once the marker is there, both say no.
    EXPECT_TRUE (manager.shouldWork (true));
    EXPECT_TRUE (manager.shouldWork (false));

    ASSERT_TRUE (manager.copyFiles (nullptr));

    EXPECT_EQ (soundFont().getSize(), defaultSoundFontSize());
    EXPECT_TRUE (project.getChildFile ("data/boardingInstructions.png").existsAsFile());
    EXPECT_TRUE (project.getChildFile ("data/chord progressions/4 bars Minor journey 01.tvs").existsAsFile());
    for (auto* name : { "patterns", "presets", "presets_new", "settings", "themes" })
        EXPECT_TRUE (project.getChildFile (name).isDirectory()) << name;

    ASSERT_TRUE (marker().existsAsFile());
    EXPECT_EQ (marker().loadFileAsString(), "true");
    EXPECT_FALSE (manager.shouldWork (true));
    EXPECT_FALSE (manager.shouldWork (false));
}

TEST_F (VersionManagerTest, ExistingMarkerLeavesEveryFileAlone)
{
    for (bool markerIsFolder : { false, true })
    {
        project.deleteRecursively();
        // The marker counts by its mere existence, be it an empty file or a folder. The project is
        // deleted before each round, since the file of the first would stand in the way of the
        // folder of the second.
        if (markerIsFolder)
            ASSERT_TRUE (marker().createDirectory());
        else
            ASSERT_TRUE (marker().create());

        EXPECT_FALSE (manager.shouldWork (true));
        EXPECT_FALSE (manager.shouldWork (false));
        // Nothing to do is a success, not a failure.
        EXPECT_TRUE (manager.copyFiles (nullptr));

        // only the settings folder with the marker
        EXPECT_EQ (project.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_FALSE (soundFont().exists());
    }
}

TEST_F (VersionManagerTest, NewVersionOverwritesFactoryFilesAndKeepsTheUsersOwn)
{
    const auto factoryProgression = project.getChildFile ("data/chord progressions/4 bars Minor journey 01.tvs");
    const auto ownFile = project.getChildFile ("data/chord progressions/mine.tvs");
    ASSERT_TRUE (factoryProgression.getParentDirectory().createDirectory());
    ASSERT_TRUE (factoryProgression.replaceWithText ("edited"));
    ASSERT_TRUE (ownFile.replaceWithText ("own"));
    // the marker of an older version does not count
    ASSERT_TRUE (project.getChildFile ("settings/1.1.0").create());

    ASSERT_TRUE (manager.copyFiles (nullptr));
    // The archive holds a file of this name, so the edited text is replaced; it holds no
    // "mine.tvs", so that one is left as it was.
    EXPECT_NE (factoryProgression.loadFileAsString(), "edited");
    EXPECT_EQ (ownFile.loadFileAsString(), "own");
}

TEST_F (VersionManagerTest, FailedExtractionWritesNoMarkerAndIsRepairedLater)
{
    // A file where the data folder belongs: nothing below it can be extracted.
    ASSERT_TRUE (project.createDirectory());
    ASSERT_TRUE (project.getChildFile ("data").replaceWithText ("in the way"));

    EXPECT_FALSE (manager.copyFiles (nullptr));
    EXPECT_FALSE (marker().exists());
    EXPECT_FALSE (soundFont().exists());
    // The missing marker is what makes the repair possible: the installation stays due until one
    // has gone through.
    EXPECT_TRUE (manager.shouldWork (true));

    ASSERT_TRUE (project.getChildFile ("data").deleteFile());
    // The same manager tries again, so a failed attempt must leave nothing in it that blocks the
    // next.
    EXPECT_TRUE (manager.copyFiles (nullptr));
    EXPECT_EQ (soundFont().getSize(), defaultSoundFontSize());
    EXPECT_TRUE (marker().existsAsFile());
}

TEST_F (VersionManagerTest, VariantZeroInstallsOnlyFromTheEditorAndNamesNoProject)
{
    EXPECT_EQ (VersionManager::getArchiveResourceName ("2"), "factorydataHalvorsine_zip");
    EXPECT_EQ (VersionManager::getArchiveResourceName ("1"), "factorydataHalvorsine_zip");
    EXPECT_EQ (VersionManager::getArchiveResourceName ("0"), "factorydata_zip");

    // Changed on a manager that already exists: the calls below go by the new value.
    manager.productVariantCode = "0";
    EXPECT_FALSE (manager.shouldWork (true));
    // this build embeds no archive under the variant-"0" name
    EXPECT_FALSE (manager.shouldWork (false));
    EXPECT_FALSE (manager.copyFiles (nullptr));
    // The refused installation does not even create the project folder.
    EXPECT_FALSE (project.exists());

    ASSERT_TRUE (marker().create());
    EXPECT_FALSE (manager.shouldWork (true));
}

TEST_F (VersionManagerTest, RegistersItsListenerForItsLifetime)
{
    // Declared before the manager that gets its address, so it is still there when the manager
    // goes.
    struct Listener : juce::ActionListener
    {
        juce::StringArray received;
        void actionListenerCallback (const juce::String& m) override { received.add (m); }
    } listener;

    {
        VersionManager withListener (project, &listener);
        withListener.sendActionMessage ("probe");
        // Action messages are delivered later through the message loop, so the loop must run while
        // the manager is alive; a message whose sender has gone is dropped.
        testsupport::pumpUntil ([&] { return listener.received.size() == 1; });
    }
    EXPECT_EQ (listener.received, juce::StringArray ("probe"));
}

TEST_F (VersionManagerTest, InterruptedExtractionLeavesNoPartialFileUnderTheFinalName)
{
    // The SoundFont is far larger than one piece of the extraction, so the stop falls inside it.
    const juce::String entryName ("data/sounds/Grand Piano.sf2");
    const auto archiveSizes = entrySizesOfTheArchive();
    // If the name were not in the archive, the checkpoint below would never match and nothing
    // would be interrupted.
    ASSERT_EQ (archiveSizes.count (entryName), 1u);
    const auto sounds = soundFont().getParentDirectory();

    // Once into an empty project and once over an older SoundFont, as an update would find it.
    for (const bool oldFileThere : { false, true })
    {
        project.deleteRecursively();
        if (oldFileThere)
        {
            ASSERT_TRUE (sounds.createDirectory());
            ASSERT_TRUE (soundFont().replaceWithText ("the previous version's SoundFont"));
        }

        juce::int64 stoppedAt = 0;
        // Called with the entry's name and the bytes written so far; returning false stops the
        // extraction. Other entries pass, so the stop falls in the SoundFont. The function refers
        // to variables of this round and is taken out again before the next installation.
        manager.extractionCheckpoint = [&] (const juce::String& name, juce::int64 written)
        {
            if (name != entryName)
                return true;
            stoppedAt = written;
            return false;
        };

        EXPECT_FALSE (manager.copyFiles (nullptr)) << oldFileThere;
        ASSERT_GT (stoppedAt, 0) << oldFileThere;
        // Together with the check above this proves that the stop fell inside the file: some bytes
        // were written, but not all.
        ASSERT_LT (stoppedAt, defaultSoundFontSize()) << oldFileThere;
        EXPECT_FALSE (marker().exists()) << oldFileThere;

        // the previous file whole, or none at all; and nothing half-written left beside it
        if (oldFileThere)
            EXPECT_EQ (soundFont().loadFileAsString(), "the previous version's SoundFont");
        else
            EXPECT_FALSE (soundFont().exists());
        // Other entries may have been extracted before the stop. Each file found must bear the
        // name of an archive entry and have its full size, so a temporary file shows by its name
        // and a cut one by its size.
        for (const auto& file : sounds.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        {
            if (file == soundFont())
                continue;
            const auto relative = "data/sounds/" + file.getFileName();
            // An ASSERT, because at() below throws for a name that is not in the map.
            ASSERT_TRUE (archiveSizes.count (relative) == 1) << oldFileThere << " left behind: " << file.getFileName();
            EXPECT_EQ (file.getSize(), archiveSizes.at (relative)) << oldFileThere << " " << file.getFileName();
        }

        // the next installation completes it
        manager.extractionCheckpoint = nullptr;
        EXPECT_TRUE (manager.copyFiles (nullptr)) << oldFileThere;
        EXPECT_EQ (soundFont().getSize(), defaultSoundFontSize()) << oldFileThere;
        ASSERT_TRUE (marker().deleteFile());
    }
}

// The start's installation runs on a thread that nobody waits for: its end is told on the message
// thread, and a manager that goes meanwhile returns at once, hears nothing, and its installation
// stops at the next file and marks nothing.
TEST_F (VersionManagerTest, ABackgroundInstallationIsToldOnTheMessageThreadAndLeftByAManagerThatGoes)
{
    // What the test and the installation's thread share. The event is of the manual-reset kind:
    // once signalled it stays so, and a wait that begins late returns at once.
    struct Hold
    {
        std::atomic<bool> reached { false };
        juce::WaitableEvent released { true };
        std::atomic<int> piecesAfterRelease { 0 };
    };

    instancetest::InstallationsInBackground asThePlugInDoes;
    for (const bool managerGoes : { false, true })
    {
        SCOPED_TRACE (managerGoes ? "the manager goes while the installation is held" : "the manager stays");
        project.deleteRecursively();
        // Shared, and copied into the checkpoint, because the installation can outlast the manager
        // that began it.
        auto hold = std::make_shared<Hold>();
        auto owner = std::make_unique<VersionManager> (project, nullptr);
        owner->extractionCheckpoint = [hold] (const juce::String& name, juce::int64)
        {
            // exchange() gives the old value, so only the first call for the SoundFont waits, with
            // no time limit. Each call after it finds "reached" set and is counted instead.
            if (name == "data/sounds/Grand Piano.sf2" && ! hold->reached.exchange (true))
                hold->released.wait (-1);
            else if (hold->reached.load())
                ++hold->piecesAfterRelease;
            return true;
        };

        std::vector<bool> told;
        owner->installInBackground ([&told] (bool installed) { told.push_back (installed); });
        EXPECT_TRUE (owner->isInstallingInBackground());
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return hold->reached.load(); }));
        // Messages were pumped up to here, so an end told too early would have arrived.
        EXPECT_TRUE (told.empty());
        // a second call while it runs begins nothing
        owner->installInBackground ([&told] (bool installed) { told.push_back (! installed); });

        // The installation is still held here and is released only afterwards, so a destructor
        // that waited for its thread would never return; the guard is there for that case.
        if (managerGoes)
            testsupport::withinHangGuard ("the manager's destructor", [&] { owner.reset(); return true; });
        hold->released.signal();

        // The count is static and can be asked when the manager has gone.
        ASSERT_TRUE (testsupport::pumpUntil ([] { return VersionManager::installationsUnderWay() == 0; }));
        // A message already posted is delivered now, so an empty "told" below means that nothing
        // was sent, not that it is still on its way.
        ASSERT_TRUE (testsupport::flushMessages());
        if (managerGoes)
        {
            EXPECT_TRUE (told.empty());
            EXPECT_FALSE (marker().exists());
            // One more piece is allowed, as the thread may reach the checkpoint once more before
            // it sees that the manager has gone.
            EXPECT_LE (hold->piecesAfterRelease.load(), 1) << "the installation went on after its manager had gone";
        }
        else
        {
            // Exactly one call, with success: neither a repeated message nor one from the second
            // call.
            EXPECT_EQ (told, std::vector<bool> { true });
            EXPECT_FALSE (owner->isInstallingInBackground());
            EXPECT_TRUE (marker().existsAsFile());
            EXPECT_EQ (soundFont().getSize(), defaultSoundFontSize());
        }
    }
}
