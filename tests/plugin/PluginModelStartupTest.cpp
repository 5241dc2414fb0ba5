#include "PluginInstanceTestSupport.h"
#include "../preview/PreviewTestSupport.h"
#include "OutsideFixtures.h"
#include "FileSizeLimit.h"
#include "WriterClockAhead.h"
#include "chords/ChordProgressionModel.h"
#include "converter/MidiConverterModel.h"
#include "foundation/LeftOverFileSweep.h"
#include "foundation/OutsideFile.h"
#include "foundation/VersionManager.h"
#include "foundation/WholeFileWriter.h"
#include "generator/GeneratorModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/TagBrowserDataModel.h"
#include "plugin/PluginModel.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SettingsHelper.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using instancetest::FreshDataFolder;
using instancetest::makerFolder;

namespace
{
    // The start as the plug-in makes it: the factory data is installed on a thread of its own.
    class PluginModelStartup : public FreshDataFolder
    {
    protected:
        instancetest::InstallationsInBackground installationsInBackground;

        static juce::File factoryProgression()
        {
            return LoadSave::dataDirectory.getChildFile ("chord progressions/4 bars Minor journey 01.tvs");
        }

        static juce::File versionMarker() { return LoadSave::settingsDirectory.getChildFile ("1.2.0"); }

        // The data folder removed, once no installation of an earlier instance writes into it.
        static void removeTheDataFolder()
        {
            ASSERT_TRUE (instancetest::awaitNoInstallation());
            makerFolder().deleteRecursively();
        }
    };

    // Runs the named worker test in a process of its own: it must end on its own, with status 0,
    // having said each of lines.
    void expectWorkerEndsCleanly (const std::string& worker, std::initializer_list<const char*> lines,
                                  const std::vector<std::string>& environment = {}, const std::string& replacedPrefix = {})
    {
        testsupport::TemporaryFolder folder;
        const auto run = testsupport::runTestInChild ("PluginModelStartup." + worker, environment, replacedPrefix,
                                                      folder.get().getChildFile ("worker.log"));
        EXPECT_TRUE (run.exited) << "ended by a signal (the hang guard's?):\n" << run.output;
        EXPECT_EQ (run.exitCode, 0) << run.output;
        for (const auto* line : lines)
            EXPECT_TRUE (run.output.contains (line)) << run.output;
    }
}

TEST_F (PluginModelStartup, CreatesTheFolderTreeAndInstallsTheFactoryDataOnce)
{
    {
        PluginModel model;
        ASSERT_TRUE (instancetest::awaitFactoryData (model));

        for (const auto* folder : { &LoadSave::baseDirectory, &LoadSave::patternsDirectory,
                                    &LoadSave::presetsNewDirectory, &LoadSave::presetsDirectory,
                                    &LoadSave::settingsDirectory, &LoadSave::dataDirectory,
                                    &LoadSave::baseDirectoryShared, &LoadSave::lastChordProgressionsDirectoryShared,
                                    &LoadSave::ownChordProgressionsDirectoryShared })
            EXPECT_TRUE (folder->isDirectory()) << folder->getFullPathName();

        EXPECT_TRUE (versionMarker().existsAsFile());
        EXPECT_TRUE (LoadSave::dataDirectory.getChildFile ("sounds/Grand Piano.sf2").existsAsFile());
        EXPECT_TRUE (factoryProgression().existsAsFile());
        EXPECT_TRUE (LoadSave::settingsDirectory.getChildFile ("testWrite").existsAsFile());
        EXPECT_FALSE (model.settingsFolderNotWritable);
        EXPECT_TRUE (model.settingsFolderErrorText.isEmpty());
    }

    // A second start of the same version leaves the installed files alone.
    ASSERT_TRUE (factoryProgression().replaceWithText ("edited by the user"));
    PluginModel second;
    EXPECT_EQ (factoryProgression().loadFileAsString(), "edited by the user");
}

TEST_F (PluginModelStartup, HoldsRegistryPagesAndDefaults)
{
    PluginModel model;

    ASSERT_EQ (model.pages.size(), 12);
    ASSERT_NE (model.clipboardPage, nullptr);
    EXPECT_EQ (model.clipboardPage->pageModel->patternIds.getFirst(), 0);
    EXPECT_EQ (model.pages[0]->patternIds.getFirst(), 30);
    EXPECT_EQ (model.pages[11]->patternIds.getLast(), 389);
    EXPECT_EQ (model.getPatternModelForId (390), nullptr);

    auto* first = model.getPatternModelForId (30);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->active, 1);
    EXPECT_EQ (first->getPatternStringForArea (0, first->length), "0|-|1|-|2|-");

    EXPECT_EQ (model.currentPageNumber, 0);
    EXPECT_EQ (model.mainScreenPage, 0);
    EXPECT_EQ (model.internalChangeNumber, 0);
    EXPECT_FALSE (model.developerMode);
    EXPECT_TRUE (model.pageSwitchingAllowed);

    for (const void* part : { (const void*) model.loadSave.get(), (const void*) model.tagBrowserDataModel.get(),
                              (const void*) model.midiFileRecorder.get(), (const void*) model.versionManager.get(),
                              (const void*) model.midiConverterModel.get(), (const void*) model.generatorModel.get() })
        EXPECT_NE (part, nullptr);
    EXPECT_EQ (model.subProject, nullptr);
    EXPECT_EQ (model.tagBrowserDataModel->databaseFolder, LoadSave::presetsDirectory);
    EXPECT_EQ (model.tagBrowserDataModel->fileWildcard, "*.pge");
    EXPECT_EQ (model.tagBrowserDataModel->generatorText, "newPresetSelected");
    EXPECT_EQ (model.tagBrowserDataModel->tagGenerator, model.loadSave.get());
    EXPECT_EQ (model.versionManager->baseFolder, LoadSave::baseDirectory);

    // the generator's tempo drives the tick arithmetic
    EXPECT_DOUBLE_EQ (model.bpmInUse, model.generatorModel->bpm);
    EXPECT_DOUBLE_EQ (model.samplesPerTick, 229.6875);
    EXPECT_DOUBLE_EQ (model.generatorSamplesPerTick, 229.6875);
    EXPECT_DOUBLE_EQ (model.quartersPerSample, 1.0 / 22050.0);
}

TEST_F (PluginModelStartup, ReadsTheVariables)
{
    PluginModel model;

    EXPECT_EQ (model.getIntVariable ("uiWidth", 0), 900);
    EXPECT_EQ (model.getIntVariable ("uiHeight", 0), 510);
    EXPECT_EQ (model.getIntVariable ("testDouble", -1), -1);
    EXPECT_DOUBLE_EQ (model.getDoubleVariable ("testDouble", 0.0), 4242.42);
    EXPECT_DOUBLE_EQ (model.getDoubleVariable ("uiScaleFactor", 1.0), 1.0);
    EXPECT_EQ (model.getColourVariable ("playButtonInactive").getARGB(), 0xFF4E4E4Eu);
    EXPECT_EQ (model.getColourVariable ("testColour").getAlpha(), 0);
    EXPECT_EQ (model.getColourVariable ("no such colour").getARGB(), 0xFF000000u);
    EXPECT_EQ (model.stringVariables["testString"], "hello world");
}

TEST_F (PluginModelStartup, ExampleChordProgressionIsAnInstalledFactoryProgression)
{
    PluginModel model;
    ASSERT_TRUE (instancetest::awaitFactoryData (model));

    const auto example = model.getExampleChordProgressionFile();
    EXPECT_EQ (example, factoryProgression());
    ASSERT_TRUE (example.existsAsFile());

    ASSERT_TRUE (model.loadExampleChordProgression());
    EXPECT_EQ (model.generatorModel->chordProgressionModel->getChordProgressionDataString(), example.loadFileAsString().trim());

    // A damaged example file (a byte that is no UTF-8) loads nothing and keeps the progression.
    const auto before = model.generatorModel->chordProgressionModel->getChordProgressionDataString();
    const std::string damaged = "bpm:120;\xc0\xaf" + example.loadFileAsString().trim().substring (8).toStdString();
    ASSERT_TRUE (example.replaceWithData (damaged.data(), damaged.size()));
    EXPECT_FALSE (model.loadExampleChordProgression());
    EXPECT_EQ (model.generatorModel->chordProgressionModel->getChordProgressionDataString(), before);

    model.stringVariables.set ("demoFileName", "");
    EXPECT_EQ (model.getExampleChordProgressionFile().getFileName(), "fileNotFound");
    EXPECT_FALSE (model.loadExampleChordProgression());
}

TEST_F (PluginModelStartup, DeveloperModeNeedsAFileNamedDevMode)
{
    for (bool asFolder : { false, true })
    {
        removeTheDataFolder();
        const auto marker = LoadSave::settingsDirectory.getChildFile ("devMode.txt");
        ASSERT_TRUE (asFolder ? marker.createDirectory().wasOk() : marker.create().wasOk());

        PluginModel model;
        EXPECT_EQ (model.developerMode, ! asFolder);
    }
}

TEST_F (PluginModelStartup, SettingsFolderWriteTest)
{
    const auto testWrite = LoadSave::settingsDirectory.getChildFile ("testWrite");
    ASSERT_TRUE (LoadSave::settingsDirectory.createDirectory());

    // A file left from an earlier start proves nothing about the folder today, and an empty file
    // can be made on a full disk: the test writes, and a full disk fails it with or without one.
    for (const bool leftFromEarlier : { true, false })
    {
        testWrite.deleteFile();
        if (leftFromEarlier)
        {
            ASSERT_TRUE (testWrite.replaceWithText ("left"));
        }

        const testsupport::FileSizeLimit full (8);
        ASSERT_TRUE (full.isActive());
        PluginModel model;
        EXPECT_TRUE (model.settingsFolderNotWritable) << leftFromEarlier;
        EXPECT_TRUE (model.settingsFolderErrorText.contains (LoadSave::settingsDirectory.getFullPathName())) << leftFromEarlier;
    }

    {
        // What a kill during a save of the settings left is cleaned up; the settings file stays.
        const auto settings = LoadSave::settingsDirectory.getChildFile ("settings.xml");
        const auto leftOver = LoadSave::settingsDirectory.getChildFile (WholeFileWriter::partNameFor ("settings.xml", 0x0123abcd));
        ASSERT_TRUE (leftOver.replaceWithText ("<settings"));
        ASSERT_TRUE (settings.replaceWithText ("<settings/>"));
        LeftOverFileSweep::waitForAll();
        const testsupport::WriterClockAhead later;
        PluginModel model;
        EXPECT_FALSE (model.settingsFolderNotWritable);
        EXPECT_TRUE (model.settingsFolderErrorText.isEmpty());
        EXPECT_TRUE (testWrite.existsAsFile());
        // The clean-up runs on a thread of its own, so that no start waits for a folder's walk.
        LeftOverFileSweep::waitForAll();
        EXPECT_FALSE (leftOver.exists());
        EXPECT_EQ (settings.loadFileAsString(), "<settings/>");
    }

    // A folder of that name, which is not replaced.
    removeTheDataFolder();
    ASSERT_TRUE (testWrite.getChildFile ("inside").create());
    {
        PluginModel model;
        EXPECT_TRUE (model.settingsFolderNotWritable);
        const auto& text = model.settingsFolderErrorText;
        EXPECT_TRUE (text.startsWith ("Error: It is not possible to write to the settings directory.\n"
                                      "This is a severe error that means that the product won't work properly.\n\n"
                                      "Settings directory:\n" + LoadSave::settingsDirectory.getFullPathName() + "\n"
                                      + testWrite.getFullPathName() + " "))
            << text;
        EXPECT_TRUE (text.endsWith ("\n\nYou can contact the Lanternfold support here:\nhttps://lanternfold.invalid/support")) << text;
        // the rest of the start-up still ran
        EXPECT_EQ (model.pages.size(), 12);
        EXPECT_NE (model.generatorModel, nullptr);
    }

    // a file where the settings folder belongs: nothing can be written below it
    removeTheDataFolder();
    ASSERT_TRUE (LoadSave::baseDirectory.createDirectory());
    ASSERT_TRUE (LoadSave::settingsDirectory.replaceWithText ("not a folder"));
    {
        PluginModel model;
        EXPECT_TRUE (model.settingsFolderNotWritable);
        EXPECT_TRUE (model.settingsFolderErrorText.contains (LoadSave::settingsDirectory.getFullPathName()));
    }
}

TEST_F (PluginModelStartup, PreviewSoundFollowsTheInstalledSoundFonts)
{
    // The preview synthesizer looks for SoundFonts before the factory data is installed; the very
    // first instance looks again after installing, so it previews through what it installed.
    {
        PluginModel first;
        ASSERT_TRUE (instancetest::awaitFactoryData (first));
        previewtest::awaitSoundList();
        EXPECT_TRUE (first.synthAudioSource.getAvailableSoundFontNames().contains ("Grand Piano"));
        EXPECT_TRUE (first.synthAudioSource.getAvailableSoundFontNames().contains ("qor_303_5"));
        EXPECT_EQ (first.synthAudioSource.soundType, SynthAudioSource::soundFontSound);
        EXPECT_EQ (first.synthAudioSource.soundName, "Grand Piano");

        PluginModel second;
        EXPECT_EQ (second.synthAudioSource.getAvailableSoundFontNames(), first.synthAudioSource.getAvailableSoundFontNames());
        EXPECT_EQ (second.synthAudioSource.soundType, SynthAudioSource::soundFontSound);
        EXPECT_EQ (second.synthAudioSource.soundName, "Grand Piano");
    }

    // installed before, and no SoundFont left: the sine sound
    removeTheDataFolder();
    ASSERT_TRUE (versionMarker().create());
    PluginModel withoutSounds;
    // looked for on the synthesizer's own thread, once the host prepares for playing
    withoutSounds.synthAudioSource.prepareToPlay (512, 44100.0);
    ASSERT_TRUE (withoutSounds.synthAudioSource.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (withoutSounds.synthAudioSource.soundType, SynthAudioSource::sineSound);
    previewtest::awaitSoundList();
    EXPECT_TRUE (withoutSounds.synthAudioSource.getAvailableSoundFontNames().isEmpty());
}

// A sounds folder may be a link to a big tree (a sample library, a whole disk): an instance's
// construction reads none of it. The starting sound is looked for where it can lie directly; the
// list of sounds is made on its own thread, shared by the instances.
TEST_F (PluginModelStartup, ConstructionWaitsForNoWalkThroughTheSoundsFolders)
{
    ASSERT_TRUE (versionMarker().create());
    const auto user = SynthAudioSource::getUserSoundsFolder();
    const auto piano = previewtest::linkSoundFont (previewtest::generalMidiSf2(), user.getChildFile ("Grand Piano.sf2"));

    previewtest::HeldWalks held;
    const auto number = SoundList::shared().refresh();
    ASSERT_TRUE (held.awaitBegin());
    previewtest::writeDummy (user.getChildFile ("more/Started While Walking.sf2"));

    // returns while the walk is held, having found the starting sound without it
    auto model = testsupport::withinHangGuard ("the plug-in model's constructor", [] { return std::make_unique<PluginModel>(); });
    auto& synth = model->synthAudioSource;
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::soundFontSound);
    EXPECT_FALSE (synth.getAvailableSoundFontNames().contains ("Started While Walking"));

    synth.prepareToPlay (512, 44100.0);
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (synth.soundfontSource.getSoundFontPath(), piano.getFullPathName());

    held.release();
    ASSERT_TRUE (SoundList::shared().waitForListing (number, testsupport::hangGuardMilliseconds));
    EXPECT_TRUE (synth.getAvailableSoundFontNames().contains ("Started While Walking"));
    testsupport::withinHangGuard ("the plug-in model's destructor", [&] { model.reset(); });
}

// Without an audio device (a Standalone with none) nothing prepares the synthesizer for playing:
// the starting sound was read on the first click that hands a clip to the player, on the message
// thread. The opened editor has it read on the synthesizer's own thread, before any click.
TEST_F (PluginModelStartup, AnOpenedEditorHasTheStartingSoundReadWithoutAnAudioDevice)
{
    ASSERT_TRUE (versionMarker().create());
    const auto piano = previewtest::linkSoundFont (previewtest::generalMidiSf2(),
                                                   SynthAudioSource::getUserSoundsFolder().getChildFile ("Grand Piano.sf2"));

    PentaloomAudioProcessor processor;
    auto& synth = processor.pluginModel.synthAudioSource;
    ASSERT_EQ (synth.soundType.load(), SynthAudioSource::soundFontSound);

    processor.editorOpened();
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (synth.soundfontSource.getSoundFontPath(), piano.getFullPathName());
    EXPECT_FALSE (synth.isMuted.load());
    processor.editorClosed();
}

// A named pipe under the starting sound's name, in either sounds folder, blocked every
// construction for good. The constructor reads no SoundFont itself, and the pipe is no SoundFont:
// with no regular "Grand Piano" the preview falls back to the sine sound.
TEST_F (PluginModelStartup, APipeUnderTheStartingSoundsNameBlocksNoConstruction)
{
    for (const bool shared : { true, false })
    {
        SCOPED_TRACE (shared ? "shared sounds folder" : "user sounds folder");
        removeTheDataFolder();
        LoadSave::initialiseDirectories();
        ASSERT_TRUE (versionMarker().create());
        const auto user = SynthAudioSource::getUserSoundsFolder();
        const auto folder = shared ? SynthAudioSource::getSharedSoundsFolder() : user;
        ASSERT_TRUE (user.createDirectory());
        ASSERT_TRUE (folder.createDirectory());
        // something regular to list, so that the constructor goes for a SoundFont
        ASSERT_TRUE (juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2").createSymbolicLink (user.getChildFile ("Other.sf2"), true));
        testsupport::makeNamedPipe (folder.getChildFile ("Grand Piano.sf2"));

        auto model = testsupport::withinHangGuard ("the plug-in model's constructor", [] { return std::make_unique<PluginModel>(); });
        // the starting sound is read once the host prepares for playing
        model->synthAudioSource.prepareToPlay (512, 44100.0);
        ASSERT_TRUE (model->synthAudioSource.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
        EXPECT_EQ (model->synthAudioSource.soundType.load(), SynthAudioSource::sineSound);
        testsupport::withinHangGuard ("the plug-in model's destructor", [&] { model.reset(); });
    }
}

TEST_F (PluginModelStartup, AnUpgradeOverAFolderWithASoundListsEveryInstalledSoundAtItsFirstStart)
{
    // An earlier version left Grand Piano alone in the sounds folder; this version's factory data
    // is not installed yet.
    {
        PluginModel installed;
        ASSERT_TRUE (instancetest::awaitFactoryData (installed));
    }
    const auto sounds = LoadSave::dataDirectory.getChildFile ("sounds");
    const auto piano = sounds.getChildFile ("Grand Piano.sf2");
    const auto keptPiano = juce::File::createTempFile ("sf2");
    ASSERT_TRUE (piano.copyFileTo (keptPiano));
    removeTheDataFolder();
    ASSERT_TRUE (sounds.createDirectory());
    ASSERT_TRUE (keptPiano.moveFileTo (piano));

    PluginModel upgraded;
    ASSERT_TRUE (instancetest::awaitFactoryData (upgraded));
    EXPECT_TRUE (versionMarker().existsAsFile());
    previewtest::awaitSoundList();
    EXPECT_TRUE (upgraded.synthAudioSource.getAvailableSoundFontNames().contains ("Grand Piano"));
    EXPECT_TRUE (upgraded.synthAudioSource.getAvailableSoundFontNames().contains ("qor_303_5"))
        << upgraded.synthAudioSource.getAvailableSoundFontNames().joinIntoString (", ");
    EXPECT_EQ (upgraded.synthAudioSource.soundName, "Grand Piano");
}

TEST_F (PluginModelStartup, InstancesShareOneSettingsHelper)
{
    ASSERT_EQ (SettingsHelper::settingsHelper, nullptr);

    for (bool firstGoesFirst : { true, false })
    {
        auto first = std::make_unique<PluginModel>();
        auto* helper = SettingsHelper::settingsHelper;
        ASSERT_NE (helper, nullptr);
        EXPECT_EQ (SettingsHelper::listenerCounter, 1);

        auto second = std::make_unique<PluginModel>();
        EXPECT_EQ (SettingsHelper::settingsHelper, helper);
        EXPECT_EQ (SettingsHelper::listenerCounter, 2);

        (firstGoesFirst ? first : second).reset();
        EXPECT_EQ (SettingsHelper::settingsHelper, helper);
        EXPECT_EQ (SettingsHelper::listenerCounter, 1);

        (firstGoesFirst ? second : first).reset();
        EXPECT_EQ (SettingsHelper::settingsHelper, nullptr);
        EXPECT_EQ (SettingsHelper::listenerCounter, 0);
    }

    PluginModel third;
    EXPECT_NE (SettingsHelper::settingsHelper, nullptr);
    EXPECT_EQ (SettingsHelper::listenerCounter, 1);
}

namespace
{
    std::atomic<bool> walkHeld { false };

    void holdTheWalkForEver (const juce::File&)
    {
        walkHeld = true;
        for (;;)
            ::pause();
    }

    void sayTheExitIsUnderWay()
    {
        const char text[] = "\nthe process's exit is under way\n";
        juce::ignoreUnused (::write (STDOUT_FILENO, text, sizeof (text) - 1));
    }
}

// Run by the test below in a process of its own: the clean-up's walk of the product's folders stops
// answering (as a folder on a network mount that hangs does) while instances start and go.
TEST_F (PluginModelStartup, DISABLED_WorkerWhoseWalkNeverReturns)
{
    // Registered before anything the start makes: runs after whatever the process's exit would
    // wait for there.
    std::atexit (sayTheExitIsUnderWay);
    LeftOverFileSweep::setWalkCallForTests (holdTheWalkForEver);
    const auto before = LeftOverFileSweep::sweepsStarted();
    {
        PluginModel first;
        while (! walkHeld.load())
            std::this_thread::yield();   // the hang guard ends the process if it never comes
        PluginModel second;
        auto processor = std::make_unique<PentaloomAudioProcessor>();
        processor.reset();
        EXPECT_EQ (LeftOverFileSweep::sweepsStarted() - before, 1) << "each start walked the same folders again";
    }
    std::printf ("every instance is gone\n");
}

// A walk that never returns costs its own thread and nothing else: the instances go, the process
// exits, and later starts start no walk of their own.
TEST_F (PluginModelStartup, AWalkThatNeverReturnsHoldsNoInstanceAndNotTheProcessExit)
{
    expectWorkerEndsCleanly ("DISABLED_WorkerWhoseWalkNeverReturns", { "every instance is gone\n", "the process's exit is under way" });
}

namespace
{
    // A folder on a mount that stopped answering: every look at it or below it never returns.
    std::string deadFolder;
    std::atomic<int> looksAtTheDeadFolder { 0 };

    void blockUnderTheDeadFolder (const char* path)
    {
        const std::string looked (path);
        if (looked.compare (0, deadFolder.size(), deadFolder) != 0
            || (looked.size() > deadFolder.size() && looked[deadFolder.size()] != '/'))
            return;
        ++looksAtTheDeadFolder;
        for (;;)
            ::pause();
    }

    const char* const deadFolderVariable = "HALVORSINE_TEST_DEAD_SOUNDS_FOLDER=";
}

// Run by the test below in a process of its own: a sounds folder, or a folder inside one, stops
// answering (a network disk or a FUSE folder gone away) while an instance is made, played, restored,
// opened and destroyed. At the first start the factory data is installed into the user's sounds
// folder.
TEST_F (PluginModelStartup, DISABLED_InstanceWithADeadSoundsFolder)
{
    std::atexit (sayTheExitIsUnderWay);
    const juce::String which (std::getenv ("HALVORSINE_TEST_DEAD_SOUNDS_FOLDER"));
    const bool firstStart = which == "user at the first start";
    if (! firstStart)
    {
        ASSERT_TRUE (versionMarker().create());
    }
    // The installation's thread stays in the dead folder for good, and the process ends with it.
    installationMayOutliveTheTest = firstStart;
    const auto user = SynthAudioSource::getUserSoundsFolder();
    previewtest::linkSoundFont (previewtest::generalMidiSf2(), user.getChildFile ("Grand Piano.sf2"));
    previewtest::writeDummy (user.getChildFile ("below/Below.sf2"));
    ASSERT_TRUE (SynthAudioSource::getSharedSoundsFolder().createDirectory());

    const auto dead = which == "user" || firstStart ? user : which == "shared" ? SynthAudioSource::getSharedSoundsFolder() : user.getChildFile ("below");
    deadFolder = dead.getFullPathName().toStdString();
    OutsideFile::setAccessHook (blockUnderTheDeadFolder);

    auto processor = testsupport::withinHangGuard ("the constructor", [] { return std::make_unique<PentaloomAudioProcessor>(); });
    auto& synth = processor->pluginModel.synthAudioSource;
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    testsupport::withinHangGuard ("prepareToPlay", [&] { processor->prepareToPlay (44100.0, 512); return true; });
    testsupport::withinHangGuard ("the state's restore", [&] { processor->setStateInformation (state.getData(), (int) state.getSize()); return true; });
    testsupport::withinHangGuard ("the editor's opening", [&] { processor->editorOpened(); processor->editorClosed(); return true; });

    // The folder is looked at, by work that nobody waits for.
    while (looksAtTheDeadFolder.load() == 0)
        std::this_thread::yield();   // the hang guard ends the process if it never comes

    if (which == "below")
    {
        // The list of the sounds in subfolders never comes: a sound that only it could find is not
        // played, and that is said. What played goes on.
        ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
        EXPECT_EQ (synth.soundfontSource.getSoundFontPath(), user.getChildFile ("Grand Piano.sf2").getFullPathName());
        synth.changeSound ("Below");
        while (! synth.getSoundNotice().contains ("\"Below\""))
            std::this_thread::yield();   // the hang guard ends the process if it is never said
        EXPECT_EQ (synth.soundfontSource.getSoundFontPath(), user.getChildFile ("Grand Piano.sf2").getFullPathName());
        EXPECT_FALSE (synth.isMuted.load());
    }

    testsupport::withinHangGuard ("the destructor", [&] { processor.reset(); return true; });
    std::printf ("every instance is gone\n");
}

// No thread that a host waits for looks at a sounds folder: an instance is made, prepared,
// restored, opened and destroyed whichever of them stops answering, and the process exits.
TEST_F (PluginModelStartup, ADeadSoundsFolderHoldsNoInstance)
{
    for (const char* which : { "user", "shared", "below", "user at the first start" })
    {
        SCOPED_TRACE (which);
        expectWorkerEndsCleanly ("DISABLED_InstanceWithADeadSoundsFolder", { "every instance is gone\n", "the process's exit is under way" },
                                 { std::string (deadFolderVariable) + which }, deadFolderVariable);
    }
}

namespace
{
    // An installation held before it writes the onboarding's picture (which nothing else looks at),
    // until the process's exit lets it go on.
    std::atomic<bool> installationHeld { false };
    std::atomic<bool> exitBegun { false };

    void holdUntilTheExit (const char* path)
    {
        if (! juce::String (juce::CharPointer_UTF8 (path)).endsWith ("/boardingInstructions.png"))
            return;
        installationHeld = true;
        while (! exitBegun.load())
            std::this_thread::yield();
    }

    // Runs after the static objects made during the test have been destroyed: the installation goes
    // on among what is left of the process.
    void letTheInstallationGoOnDuringTheExit()
    {
        const bool underWay = VersionManager::installationsUnderWay() > 0;
        exitBegun = true;
        while (VersionManager::installationsUnderWay() > 0)
            std::this_thread::yield();   // the hang guard ends the process if it never ends
        std::printf ("%s\n", underWay && VersionManager::installationsUnderWay() == 0 ? "the installation ended during the exit"
                                                                                 : "no installation ran during the exit");
        std::fflush (stdout);
    }
}

// Run by the test below in a process of its own: an instance goes while its first start's
// installation is held, and the process exits while the installation still writes.
TEST_F (PluginModelStartup, DISABLED_ExitWhileAnInstallationWrites)
{
    // Files under hidden names too, as on a file system without unnamed files.
    WholeFileWriter::setUnnamedFilesForTests (false);
    std::atexit (letTheInstallationGoOnDuringTheExit);
    installationMayOutliveTheTest = true;
    OutsideFile::setAccessHook (holdUntilTheExit);
    {
        PluginModel model;
        while (! installationHeld.load())
            std::this_thread::yield();   // the hang guard ends the process if it never comes
    }
    std::printf ("every instance is gone\n");
}

// A host may unload the plug-in and exit right after it has removed an instance whose installation
// still runs (a host that only scans its plug-ins): what that installation still uses is there
// until the very end.
TEST_F (PluginModelStartup, AnInstallationStillWritingAtTheExitEndsCleanly)
{
    expectWorkerEndsCleanly ("DISABLED_ExitWhileAnInstallationWrites", { "every instance is gone\n", "the installation ended during the exit" });
}
