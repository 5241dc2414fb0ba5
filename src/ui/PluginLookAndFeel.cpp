#include "ui/PluginLookAndFeel.h"

PluginLookAndFeel::PluginLookAndFeel()
{
    if (! themeManager.setThemeFromSettings())
        themeManager.setTheme ("Standard", true);
}

PluginLookAndFeel::~PluginLookAndFeel() = default;
