#pragma once

#include "JuceIncludes.h"

#include <functional>

// What a SoundFont file may hold before FluidSynth is given it. FluidSynth takes time that grows
// faster than the number of presets (65,535 presets took minutes), so a file beyond these limits is
// refused unread. The counts come from the sizes of the file's record lists, read from a few chunk
// headers; only a file within the limits has its preset and instrument lists read, which are small
// beside its samples. The size and the sample and instrument counts go as far as the format itself
// reaches: banks of a gigabyte and more are common, and they are read on a thread of their own.
namespace SoundFontCheck
{
    struct Limits
    {
        // A RIFF file's 32-bit size field and its 8-byte header: no SoundFont is larger.
        juce::int64 maximumFileBytes = 0xffffffffLL + 8;
        // Counted without the closing record of each list.
        int maximumPresets = 2048;
        // Zones name instruments and samples by 16-bit indices; FluidSynth reads a file with this
        // many of both in about 7 s.
        int maximumInstruments = 65536;
        int maximumSamples = 65536;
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

    // Where a SoundFont's samples lie (the body of its "smpl" chunk; empty when it has none) and
    // whether they are compressed (a version 3 file, whose samples FluidSynth decodes).
    struct SampleData
    {
        juce::int64 start = 0, end = 0;
        bool compressed = false;
    };
    SampleData locateSampleData (juce::int64 fileSize, const ReadAt& readAt);

    // The message the user sees for a SoundFont that was not loaded.
    juce::String describeRefusal (const juce::String& path, const juce::String& reason);
}
