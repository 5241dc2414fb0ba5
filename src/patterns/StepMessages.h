#pragma once

// The messages a step sends through its own broadcaster (StepData::sendGatedMessage). Listeners
// compare against these names, never against a spelled-out text: a typo there would silently
// stop a view from refreshing.
namespace StepMessages
{
    inline constexpr const char* setStopChange = "setStopChange";
    inline constexpr const char* setEmptyChange = "setEmptyChange";
    inline constexpr const char* setNoteChange = "setNoteChange";
    inline constexpr const char* noteValueChange = "noteValueChange";
    inline constexpr const char* octaveShiftChange = "octaveShiftChange";
    inline constexpr const char* velocityChange = "velocityChange";
    inline constexpr const char* strumChange = "strumChange";
    inline constexpr const char* activityLight = "activityLight";
    // Sent by a step after it was read from text, and by the step view after a drag.
    inline constexpr const char* completeChange = "completeChange";
    inline constexpr const char* extradataChange = "extradataChange";
    // Sent by a pattern through its chord-change step.
    inline constexpr const char* setStopNonChordNotesChange = "setStopNonChordNotesChange";
}
