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

// A line of "names.txt" that was not taken, as the log and PatchSoundNames::refusedLines give it:
// refusedLine with the file's full path, the line's number (from 1) and one of the reasons below.
namespace NamesFileRefusals
{
    inline constexpr const char* refusedLine = "Skipped line <line> of \"<file>\": <reason>.";
    inline constexpr const char* notText = "it is not UTF-8 text or holds a control character";
    // The whole file, which is then not read: the sound menu offers "Automatic" alone.
    inline constexpr const char* tooLarge = "The sound names file \"<file>\" is larger than <kilobytes> KB and was not read.";
    inline constexpr const char* reservedName = "its display name is empty, \"Automatic\" or \"----\", which the sound menu shows itself";
}
