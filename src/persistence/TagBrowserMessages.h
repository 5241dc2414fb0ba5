#pragma once

// The messages sent through a preset database (TagBrowserDataModel) and by the preset browser
// that shows it.
namespace TagBrowserMessages
{
    inline constexpr const char* tagDataChange = "tagDataChange";
    inline constexpr const char* searchTagChange = "searchTagChange";
    inline constexpr const char* searchStringChange = "searchStringChange";
    inline constexpr const char* rescanPackageBrowser = "rescanPackageBrowser";
    inline constexpr const char* doubleClick = "tagBrowserDoubleclick";
    // The text the plug-in model gives its preset database to send when a preset is chosen.
    inline constexpr const char* newPresetSelected = "newPresetSelected";
}
