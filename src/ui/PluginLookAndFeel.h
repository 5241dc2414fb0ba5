#pragma once

#include "JuceIncludes.h"
#include "plugin/ThemeManager.h"

// Stand-in for the plug-in's look and feel until the editor is built: the framework's look with
// the theme manager, which applies the remembered theme or else "Standard".
class PluginLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PluginLookAndFeel();
    ~PluginLookAndFeel() override;

    ThemeManager themeManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLookAndFeel)
};
