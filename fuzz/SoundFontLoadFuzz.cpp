// A SoundFont file through the preview's own reader: the file check and its limits, then
// FluidSynth behind our loader; a loaded sound then plays a few notes. The limits are lowered so
// that inputs beyond them are found within the fuzzer's input sizes.
#include "FuzzSupport.h"
#include "preview/SoundfontAudioSource.h"

#include <cmath>
#include <fluidsynth.h>

namespace
{
    juce::File folder;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    // FluidSynth's complaints about broken files would flood the log.
    for (int level = 0; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function (level, nullptr, nullptr);

    folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("soundfont-fuzz", {}, false);
    folder.createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto selector = fuzzsupport::takeSelector (data, size);
    const auto file = folder.getChildFile ((selector & 1) != 0 ? "Sound.sf3" : "Sound.sf2");
    folder.deleteRecursively();
    folder.createDirectory();
    // The framework's write of nothing deletes the file; an empty input is an empty file.
    if (! (size == 0 ? file.create().wasOk() : file.replaceWithData (data, size)))
        return 0;

    SoundfontAudioSource source;
    source.limits.maximumPresets = 64;
    source.limits.maximumInstruments = 64;
    source.limits.maximumSamples = 64;
    source.limits.maximumZones = 512;
    source.limits.maximumGenerators = 4096;
    source.prepareToPlay (256, 44100.0);
    source.loadSoundfont (file);

    auto* synth = source.getCurrentSynth();
    fuzzsupport::check (synth != nullptr, "every load leaves a synthesizer current");
    fuzzsupport::check ((fluid_synth_sfcount (synth) == 1) == source.getLoadProblem().isEmpty(),
                        "a sound that did not load says why, and only then", source.getLoadProblem());
    fuzzsupport::check (source.getLoadProblem().isEmpty() || source.getLoadProblem().contains (file.getFullPathName()),
                        "the problem names the file", source.getLoadProblem());

    source.setProgram (selector >> 1);
    source.setGain (1.0f);
    juce::AudioBuffer<float> audio (2, 256);
    for (int block = 0; block < 4; ++block)
    {
        auto* instrument = source.beginBlock();
        if (block == 0)
            for (auto note : { 36, 60, 64, 67, 96 })
            {
                const auto on = juce::MidiMessage::noteOn (1, note, (juce::uint8) 100);
                source.processMidi (instrument, on.getRawData(), on.getRawDataSize());
            }
        audio.clear();
        SoundfontAudioSource::render (instrument, audio, 0, 256);
        for (int channel = 0; channel < 2; ++channel)
            fuzzsupport::check (std::isfinite (audio.getMagnitude (channel, 0, 256)), "the samples are finite");
    }
    return 0;
}
