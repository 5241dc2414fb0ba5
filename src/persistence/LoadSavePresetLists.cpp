/*
 * Turns the preset files and package folders on disk into sorted name lists. A package is a direct
 * subfolder of presetsDirectory, and an empty package name means that directory itself. No list is
 * kept between calls, so each call searches the folders again. The directories are empty until
 * initialiseDirectories has run, so it must come first.
 */
#include "persistence/LoadSave.h"

#include "foundation/OutsideFile.h"

namespace
{
    const char* const presetWildcard = "*.pge";
    const char* const presetExtension = ".pge";

    juce::Array<juce::File> findPresetFiles (const juce::File& folder, bool recursive)
    {
        return OutsideFile::findChildFiles (folder, juce::File::findFiles, recursive, presetWildcard).found;
    }

    juce::File folderOfPackage (const juce::String& package)
    {
        return package.isEmpty() ? LoadSave::presetsDirectory : LoadSave::presetsDirectory.getChildFile (package);
    }

    bool holdsPresetFilesDirectly (const juce::File& folder)
    {
        return ! findPresetFiles (folder, false).isEmpty();
    }
}

juce::StringArray LoadSave::getPresetsNew()
{
    juce::StringArray names;

    for (const auto& file : findPresetFiles (presetsNewDirectory, true))
        names.add (file.getFileName().replace (presetExtension, {}));

    names.sort (false);
    return names;
}

juce::StringArray LoadSave::getPresetsList (PluginModel*, juce::String package)
{
    const auto folder = folderOfPackage (package);
    juce::StringArray names;

    for (const auto& file : findPresetFiles (folder, false))
        names.add (package.isEmpty() ? getPresetName (file, nullptr) : file.getFileNameWithoutExtension());

    names.sort (false);
    return names;
}

juce::String LoadSave::getPresetName (juce::File file, juce::File* folder)
{
    const auto base = folder != nullptr ? *folder : presetsDirectory;
    // With the default base, "<presets>/Bass/Deep.pge" becomes "/Bass/Deep" here and "Bass/Deep"
    // once the leading separator is cut.
    auto name = file.getFullPathName().replace (base.getFullPathName(), {}).replace (presetExtension, {});

    if (name.startsWithChar ('/') || name.startsWithChar ('\\'))
        name = name.substring (1);

    return name;
}

juce::String LoadSave::getPresetNameOfFirstPresetInPackage (juce::String package)
{
    auto names = getPresetsList (nullptr, package);
    // The list arrives sorted by case, with "Zoo" before "alpha"; sorting again without case makes
    // "alpha" the first candidate.
    names.sort (true);

    const auto folder = folderOfPackage (package);
    juce::String result;

    for (const auto& name : names)
    {
        // Set before the file check, so the last name is returned when none passes, and an empty
        // text when the package has no presets.
        result = name;

        // The name's own last dot counts as an extension here, so "Pad.old" is looked for as
        // "Pad.pge"; such a name is only chosen when no other has a file.
        if (folder.getChildFile (name).withFileExtension ("pge").existsAsFile())
            break;
    }

    return result;
}

juce::StringArray LoadSave::getPackagesList (PluginModel*)
{
    juce::StringArray names;

    // A folder whose presets all lie in deeper subfolders is left out, because the check does not
    // descend.
    for (const auto& folder : OutsideFile::findChildFiles (presetsDirectory, juce::File::findDirectories, false, "*").found)
        if (holdsPresetFilesDirectly (folder))
            names.add (folder.getFileName());

    names.sort (true);
    return names;
}
