#pragma once

#include "JuceIncludes.h"

#include <functional>

// What a SoundFont file may hold before FluidSynth is given it. FluidSynth reads a file of any size
// into memory and takes time that grows faster than the number of presets, instruments or samples
// (65,535 presets took minutes), so a file beyond these limits is refused unread. The counts come
// from the sizes of the file's record lists, read from a few chunk headers; only a file within the
// limits has its preset and instrument lists read, which are small beside its samples.
namespace SoundFontCheck
{
    struct Limits
    {
        // The largest General MIDI sets come to about 150 MB.
        juce::int64 maximumFileBytes = 256 * 1024 * 1024;
        // Counted without the closing record of each list.
        int maximumPresets = 2048;
        int maximumInstruments = 8192;
        int maximumSamples = 16384;
        // Preset and instrument zones, each list on its own.
        int maximumZones = 262144;
        // Generators and modulators of presets and instruments, each list on its own.
        int maximumGenerators = 1048576;
    };

    // Reads count bytes at offset into destination; false when the file has no such bytes.
    using ReadAt = std::function<bool (juce::int64 offset, void* destination, int count)>;

    // Why the file is refused, as the end of a sentence ("it is not a SoundFont file"), or the empty
    // text when it may be loaded. Checked are the limits, the outer form (a RIFF "sfbk" file) and
    // one fault inside: a preset whose instrument refers to a sample the file lacks. FluidSynth
    // refuses such a file too, but loses memory on every attempt, so it never gets it. Whatever
    // else is wrong inside is left to FluidSynth, which refuses it.
    juce::String check (juce::int64 fileSize, const ReadAt& readAt, const Limits& limits = {});

    // The message the user sees for a SoundFont that was not loaded.
    juce::String describeRefusal (const juce::String& path, const juce::String& reason);
}
