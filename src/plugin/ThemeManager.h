#pragma once

#include "JuceIncludes.h"

// The background themes: PNG files in the themes folder of the data folder. The theme the user
// chose is remembered in theme.xml of the settings folder, which every instance re-reads when the
// settings change.
class ThemeManager
{
public:
    ThemeManager();

    // Applies the theme that theme.xml names. True when the file named a theme (even when that
    // theme's image is missing and nothing changed).
    bool setThemeFromSettings();

    // Applies the theme when <themes folder>/<name>.png exists and decodes; with save, also
    // remembers it. Otherwise nothing changes.
    void setTheme (juce::String name, bool save);

    static juce::File getThemeSettingsFile();

    juce::File themesFolder;
    juce::File settingsFolder;
    juce::String themeName { "noTheme" };
    juce::Image themeImage;
    juce::StringArray themeNames;
};
