#pragma once

// The messages sent through a page's broadcaster: its setters' (PageModel::sendGatedMessage), the
// plug-in model's about the preset list, and the page header's request that every view of the
// page shows the model again.
namespace PageMessages
{
    inline constexpr const char* swingChange = "swingChange";
    inline constexpr const char* swingTypeChange = "swingTypeChange";
    inline constexpr const char* speedModificatorChange = "speedModificatorChange";
    inline constexpr const char* octShiftChange = "octShiftChange";
    inline constexpr const char* presetNameChange = "presetNameChange";
    inline constexpr const char* deterministicFactorChange = "deterministicFactorChange";
    inline constexpr const char* tagsChange = "tagsChange";
    inline constexpr const char* arpTypeChange = "arpTypeChange";
    inline constexpr const char* patternTriggerTypeChange = "patternTriggerTypeChange";
    inline constexpr const char* thePresetListHasChanged = "thePresetListHasChanged";
    inline constexpr const char* pageModelSetDisplayFromModel = "pageModelSetDisplayFromModel";
}
