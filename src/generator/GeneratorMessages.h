#pragma once

// The generator model's own messages; the filter's are PatchFilterMessages, a patch's PatchMessages.
namespace GeneratorMessages
{
    inline constexpr const char* pageIndex = "gmPageIndex";
    inline constexpr const char* scrollToCurrentPatchIfPossible = "gmScrollToCurrentPatchIfPossible";
    inline constexpr const char* setModelFromXml = "gmSetModelFromXml";
    inline constexpr const char* activePatchModelChanged = "gmActivePatchModelChanged";
    inline constexpr const char* hashCodeForChordsAndScaleChange = "gmHashCodeForChordsAndScaleChange";
    inline constexpr const char* octShiftChange = "gmOctShiftChange";
    inline constexpr const char* setMidiFileForDawPlay = "gmSetMidiFileForDawPlay";
    inline constexpr const char* soundNameChange = "gmSoundNameChange";
    inline constexpr const char* speedModificatorChange = "gmSpeedModificatorChange";
    inline constexpr const char* swingChange = "gmSwingChange";
    inline constexpr const char* swingTypeChange = "gmSwingTypeChange";
}
