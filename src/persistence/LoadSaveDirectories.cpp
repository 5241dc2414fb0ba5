#include "persistence/LoadSave.h"
#include "foundation/BuildIdentity.h"
#include "foundation/JuceTools.h"

#include <mutex>

// Left empty until initialiseDirectories: the documents folder must not be looked up while the
// program's static data is being built (the framework is not running yet, and a test runner moves
// HOME before anything else happens).
juce::File LoadSave::baseDirectory;
juce::File LoadSave::patternsDirectory;
juce::File LoadSave::presetsNewDirectory;
juce::File LoadSave::presetsDirectory;
juce::File LoadSave::dataDirectory;
juce::File LoadSave::lastPresetsDirectory;
juce::File LoadSave::settingsDirectory;
juce::File LoadSave::baseDirectoryShared;
juce::File LoadSave::lastChordProgressionsDirectoryShared;
juce::File LoadSave::ownChordProgressionsDirectoryShared;
juce::StringArray LoadSave::explicitPresetList;

void LoadSave::initialiseDirectories()
{
    // Hosts may create the first instances on several threads at once.
    static std::once_flag once;

    std::call_once (once, []
    {
        baseDirectory = Tools::getBaseDirectory (BuildIdentity::projectName(), false);
        patternsDirectory = baseDirectory.getChildFile ("patterns");
        presetsNewDirectory = baseDirectory.getChildFile ("presets_new");
        presetsDirectory = baseDirectory.getChildFile ("presets");
        dataDirectory = baseDirectory.getChildFile ("data");
        lastPresetsDirectory = presetsDirectory;
        settingsDirectory = baseDirectory.getChildFile ("settings");
        baseDirectoryShared = Tools::getBaseDirectory ("Shared", false);
        lastChordProgressionsDirectoryShared = baseDirectoryShared.getChildFile ("lastChordProgressions");
        ownChordProgressionsDirectoryShared = baseDirectoryShared.getChildFile ("own chord progressions");
    });
}
