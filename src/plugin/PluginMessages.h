#pragma once

// The messages sent through the plug-in model's broadcaster.
namespace PluginModelMessages
{
    inline constexpr const char* internalChangeNumberChange = "internalChangeNumberChange";
    inline constexpr const char* mainScreenPageChange = "mainScreenPageChange";
    inline constexpr const char* pageChange = "pageChange";
    inline constexpr const char* scrollSequencerPageToTop = "scrollSequencerPageToTop";
    inline constexpr const char* repaintEverything = "repaintEverything";
    inline constexpr const char* pastePageIsPossibleNow = "pastePageIsPossibleNow";
    inline constexpr const char* pastePatternIsPossibleNow = "pastePatternIsPossibleNow";
    // Sent by the editor's full-screen component after each layout.
    inline constexpr const char* calledByFullscreenPaint = "calledByFullscreenPaint";
    // A state was refused whole; its notice waits for the editor (PentaloomAudioProcessor::reportRefusedState).
    inline constexpr const char* stateRefused = "stateRefused";
    inline constexpr const char* versionManagerTestWriteDidntWork = "versionManagerTestWriteDidntWork";
}
