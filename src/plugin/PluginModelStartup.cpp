#include "plugin/PluginModel.h"
#include "foundation/BuildIdentity.h"
#include "plugin/SettingsHelper.h"
#include "foundation/VersionManager.h"
#include "persistence/LoadSave.h"

namespace
{
    const char* const supportAddress = "https://lanternfold.invalid/support";
}

void PluginModel::chooseStartingPreviewSound()
{
    if (! BuildIdentity::variantIs ("2"))
        return;

    // A host waits for the constructor, also while it only scans its plug-ins: the SoundFont is
    // read on the synthesizer's own thread, and the preview is silent until it is ready.
    if (synthAudioSource.availableSoundFontNames.isEmpty())
        synthAudioSource.setUsingSineWaveSound();
    else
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

    if (versionManager->shouldWork (true) && versionManager->shouldWork (false))
    {
        versionManager->copyFiles (nullptr);

        // The preview's sound list was made before the installation: an upgrade over a folder that
        // already held sounds would list only those until the next start.
        const bool hadNoSoundFont = synthAudioSource.availableSoundFontNames.isEmpty();
        synthAudioSource.availableSoundFontNames.clear();   // else the list made before is given back
        synthAudioSource.availableSoundFontNames = synthAudioSource.getAvailableSoundFontNames();

        // On the very first start the preview sound was chosen before any SoundFont was installed:
        // without this the first instance would preview every clip with the sine sound.
        if (hadNoSoundFont)
            chooseStartingPreviewSound();
    }
}

void PluginModel::testThatTheSettingsFolderIsWritable()
{
    settingsFolderErrorText.clear();

    const auto testFile = LoadSave::settingsDirectory.getChildFile ("testWrite");
    if (! testFile.existsAsFile())
        testFile.replaceWithText ({});

    if (testFile.existsAsFile())
        return;

    settingsFolderNotWritable = true;
    settingsFolderErrorText << "Error: It is not possible to write to the settings directory." << "\n"
                            << "This is a severe error that means that the product won't work properly." << "\n\n"
                            << "Settings directory:" << "\n"
                            << LoadSave::settingsDirectory.getFullPathName() << "\n\n"
                            << "You can contact the " << HALVORSINE_MAKER_NAME << " support here:" << "\n"
                            << supportAddress;
}
