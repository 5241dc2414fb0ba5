#include "plugin/PluginModel.h"
#include "foundation/BuildIdentity.h"
#include "plugin/SettingsHelper.h"
#include "foundation/LeftOverFileSweep.h"
#include "foundation/VersionManager.h"
#include "foundation/WholeFileWriter.h"
#include "persistence/LoadSave.h"

namespace
{
    const char* const supportAddress = "https://lanternfold.invalid/support";
    const char* const factoryDataFailedText = "The factory data (sounds and chord progressions) couldn't be installed;"
                                              " it is tried again at the next start.";
    const char* const projectFolderText = "Project folder:";
    // What the write test writes: a few bytes, so that a full disk fails it as it fails every save.
    const char* const testWriteContent = "This file shows that the settings folder can be written.";

    // Every folder of the product's own that it saves into, as deep as it saves there: settings
    // and the write test, installed sounds and factory progressions, pages, patterns and pasted or
    // imported presets, recent and own progressions. A folder the user chose (an export's) is
    // cleaned only when the product writes there again (WholeFileBatch), never here.
    void sweepLeftOverFiles()
    {
        std::vector<LeftOverFileSweep::Place> places {
            { LoadSave::settingsDirectory, 0 },        { LoadSave::baseDirectory, 0 },
            { LoadSave::dataDirectory, 3 },            { LoadSave::presetsDirectory, 2 },
            { LoadSave::presetsNewDirectory, 1 },      { LoadSave::patternsDirectory, 1 },
            { LoadSave::baseDirectoryShared, 0 },      { LoadSave::lastChordProgressionsDirectoryShared, 0 },
            { LoadSave::ownChordProgressionsDirectoryShared, 1 },
        };
        // The standalone application's session file, which the framework's settings writer saved
        // before the product's writer did.
        const auto sessionFile = juce::File ("~/.config").getChildFile (juce::String (BuildIdentity::projectName()) + ".settings");

        LeftOverFileSweep::start (std::move (places), sessionFile);
    }
}

void PluginModel::chooseStartingPreviewSound()
{
    if (! BuildIdentity::variantIs ("2"))
        return;

    // A host waits for the constructor, also while it only scans its plug-ins, and a sounds folder
    // may lie on a mount that stopped answering: the SoundFont is looked for and read on the
    // synthesizer's own thread (the sine sound when there is none), and the preview is silent until
    // it is ready.
    synthAudioSource.setUsingSoundFontSoundInBackground();
}

void PluginModel::registerWithSettingsHelper()
{
    SettingsHelper::registerListener (this);
}

void PluginModel::unregisterFromSettingsHelper()
{
    SettingsHelper::unregisterListener (this);
}

void PluginModel::createBaseDirectories()
{
    // A folder that cannot be created shows up later, in the write test and where it is used.
    for (auto* folder : { &LoadSave::baseDirectory, &LoadSave::patternsDirectory, &LoadSave::presetsNewDirectory,
                          &LoadSave::presetsDirectory, &LoadSave::settingsDirectory, &LoadSave::dataDirectory,
                          &LoadSave::baseDirectoryShared, &LoadSave::lastChordProgressionsDirectoryShared,
                          &LoadSave::ownChordProgressionsDirectoryShared })
        if (! folder->isDirectory())
            folder->createDirectory();
}

void PluginModel::readDeveloperMode()
{
    developerMode = LoadSave::settingsDirectory.getChildFile ("devMode.txt").existsAsFile();
}

void PluginModel::installFactoryDataWhenDue()
{
    versionManager = std::make_unique<VersionManager> (LoadSave::baseDirectory, this);

    // Under variant "0" the editor's own check installs it.
    if (BuildIdentity::variantIs ("0"))
        return;

    // A host waits for the constructor, also while it only scans its plug-ins, and the project's
    // sounds folder may be a link to a disk that stopped answering: the files are written on a
    // thread of their own, and what needs them is told when they are there.
    if (versionManager->shouldWork (true) && versionManager->shouldWork (false))
        versionManager->installInBackground ([this] (bool installed) { factoryDataInstallationEnded (installed); });
}

void PluginModel::factoryDataInstallationEnded (bool installed)
{
    noteHowTheFactoryDataInstallationWent (installed);

    // The sound list may have been made before the installation: an upgrade over a folder that
    // already held sounds would list only those.
    synthAudioSource.refreshAvailableSoundFontNames();

    // On the very first start the preview sound was chosen before any SoundFont was installed:
    // without this the first instance would preview every clip with the sine sound.
    if (synthAudioSource.soundType.load() != SynthAudioSource::soundFontSound)
        chooseStartingPreviewSound();

    if (factoryDataReportWanted)
    {
        factoryDataReportWanted = false;
        if (factoryDataErrorText.isNotEmpty())
            showAttentionMessage (factoryDataErrorText);
    }

    // The onboarding shows a picture of the factory data.
    if (rootView != nullptr && uiShownOnce)
        showOnboardingWhenDue();
}

void PluginModel::noteHowTheFactoryDataInstallationWent (bool installed)
{
    factoryDataErrorText.clear();
    if (! installed && versionManager != nullptr && versionManager->lastFailure.isNotEmpty())
        factoryDataErrorText << factoryDataFailedText << "\n\n" << versionManager->lastFailure << "\n\n"
                             << projectFolderText << "\n" << LoadSave::baseDirectory.getFullPathName();
}

void PluginModel::reportFactoryDataInstallation()
{
    noteHowTheFactoryDataInstallationWent (versionManager == nullptr || versionManager->lastFailure.isEmpty());
    if (factoryDataErrorText.isNotEmpty())
        showAttentionMessage (factoryDataErrorText);
}

void PluginModel::testThatTheSettingsFolderIsWritable()
{
    settingsFolderErrorText.clear();

    // Written at every start, as every save writes: a file left from an earlier start proves
    // nothing about the folder today, and an empty file can be made on a full disk.
    const auto testFile = LoadSave::settingsDirectory.getChildFile ("testWrite");
    const auto written = WholeFileWriter::replaceWithText (testFile, testWriteContent, nullptr);

    // What saves killed half-way left behind; off this thread, and once per process.
    sweepLeftOverFiles();

    if (written.wasOk())
        return;

    settingsFolderNotWritable = true;
    settingsFolderErrorText << "Error: It is not possible to write to the settings directory." << "\n"
                            << "This is a severe error that means that the product won't work properly." << "\n\n"
                            << "Settings directory:" << "\n"
                            << LoadSave::settingsDirectory.getFullPathName() << "\n"
                            << written.getErrorMessage() << "\n\n"
                            << "You can contact the " << HALVORSINE_MAKER_NAME << " support here:" << "\n"
                            << supportAddress;
}
