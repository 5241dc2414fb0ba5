#pragma once

// The messages a pattern sends through its own broadcaster (PatternModel::sendGatedMessage), and
// the page's messages it passes on to its patterns (PageModel::sendNewMessageToAllPatterns).
namespace PatternMessages
{
    inline constexpr const char* lengthChange = "lengthChange";
    inline constexpr const char* activeChange = "activeChange";
    inline constexpr const char* inputSourceChange = "inputSourceChange";
    inline constexpr const char* displayStepOffsetChange = "displayStepOffsetChange";
    inline constexpr const char* weightChange = "weightChange";
    inline constexpr const char* startHereChange = "startHereChange";
    inline constexpr const char* repeatChange = "repeatChange";
    inline constexpr const char* octShiftChange = "octShiftChange";
    inline constexpr const char* gateChange = "gateChange";
    inline constexpr const char* modeChange = "modeChange";
    inline constexpr const char* noteLengthChange = "noteLengthChange";
    inline constexpr const char* doReset = "doReset";
    // Passed on from the page when its trigger type changes.
    inline constexpr const char* patternTriggerTypeChange = "patternTriggerTypeChange";
}
