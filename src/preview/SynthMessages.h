#pragma once

// The messages sent through the preview synthesizer's broadcaster: its sound or state changed; a
// new list of the installed sounds has been made.
namespace SynthMessages
{
    inline constexpr const char* synthChange = "synthChange";
    inline constexpr const char* soundListChange = "soundListChange";
}

// Why a SoundFont was not loaded, as the log and the sound's problem text give it: notLoaded with
// the file's full path and one of the reasons below.
namespace SoundFontRefusals
{
    inline constexpr const char* notLoaded = "The SoundFont \"<file>\" was not loaded: <reason>.";
    inline constexpr const char* notRegular = "it is not a regular file";
    inline constexpr const char* tooLarge = "it is larger than <megabytes> MB";
    inline constexpr const char* notASoundFont = "it is not a SoundFont file";
    inline constexpr const char* tooMany = "it holds <count> <what>, more than the <limit> a preview sound may have";
    inline constexpr const char* unreadable = "FluidSynth could not read it";
    inline constexpr const char* changedWhileRead = "it was written to while it was read";
    inline constexpr const char* missingSample = "an instrument it plays refers to a sample it does not hold";
}

// What the user is told about the sound that plays.
namespace SoundNotices
{
    // A sound asked for is installed nowhere, also not after the sounds folders were looked
    // through again: the default sound plays in its place.
    inline constexpr const char* notInstalled = "The sound \"<sound>\" is not installed: \"<fallback>\" plays in its place.";
    // The sound's SoundFont is there but was not loaded (<problem>: SoundFontRefusals::notLoaded).
    inline constexpr const char* notLoaded = "The sound \"<sound>\" is silent. <problem>";
    // The generator's chosen sound has no installed SoundFont: each patch plays its own sound.
    inline constexpr const char* chosenNotInstalled = "The sound \"<sound>\" is not installed: each patch plays its own sound.";
    // A sound asked for that is not directly in a sounds folder while the list of the sounds in
    // their subfolders is still being made (a folder that stops answering holds it up for good):
    // what played goes on playing, or at the start the default sound.
    inline constexpr const char* lookedFor = "The sound \"<sound>\" is being looked for in the sounds folders: it plays once it is found;"
                                             " until then the sound before it, or \"<fallback>\", plays.";
}
