/*
 * Renders scripted MIDI events through the sine sound of a SynthAudioSource and measures the
 * samples that come out. Each render gets a BareSine of its own, so no voice or filter state
 * carries over from one to the next, and event positions count samples from the start. One test
 * holds pitch, level and release against fixed figures; the other compares two renders sample by
 * sample.
 */
#include "PreviewTestSupport.h"

using namespace previewtest;

namespace
{
    // The sine sound with the high-pass off (cutoff 2 Hz) and unit gain, so the voice itself is heard.
    struct BareSine
    {
        explicit BareSine (double rate)
        {
            synth.prepareToPlay (512, rate);
            synth.setHighPass (2.0, 0.42);
            synth.setUsingSineWaveSound();
        }

        SynthAudioSource synth;
    };
}

TEST (SineVoice, PitchPeakAndReleaseAtTwoSampleRates)
{
    struct Case { int note; double hertz; };
    const Case notes[] = { { 69, 440.0 }, { 60, 261.6256 } };

    for (double rate : { 44100.0, 96000.0 })
        for (const auto& c : notes)
        {
            BareSine sine (rate);
            const int noteOff = (int) rate;   // one second of sound
            juce::MidiBuffer events;
            events.addEvent (juce::MidiMessage::noteOn (1, c.note, 1.0f), 0);
            events.addEvent (juce::MidiMessage::noteOff (1, c.note), noteOff);

            // The 4000 samples after the note-off leave room for the 528 of the release and for
            // silence behind it, which endOfSound needs to find a true end.
            const auto out = renderEvents (sine.synth, events, noteOff + 4000);
            const auto what = juce::String (c.note) + " at " + juce::String (rate);

            // The measured stretch leaves out both ends of the held note, so attack and release
            // cannot shift the pitch.
            EXPECT_NEAR (frequencyOf (out, 0, 1000, noteOff - 2000, rate), c.hertz, 0.01) << what;
            EXPECT_NEAR (peak (out, 0, 0, noteOff), 0.15f, 0.0002f) << what;
            EXPECT_GT (peak (out, 0, 0, noteOff), 0.1498f) << what;
            // both channels carry the same signal
            EXPECT_EQ (out.getSample (1, 777), out.getSample (0, 777)) << what;
            // the release lasts 528 samples whatever the rate
            EXPECT_EQ (endOfSound (out, 0.0f) - noteOff, 528) << what;
        }
}

TEST (SineVoice, PitchBendControllersAndASecondNoteOffChangeNothing)
{
    const double rate = 48000.0;
    juce::MidiBuffer plain;
    plain.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
    plain.addEvent (juce::MidiMessage::noteOff (1, 57), 10000);

    auto disturbed = plain;
    disturbed.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 100);
    disturbed.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 300);
    disturbed.addEvent (juce::MidiMessage::controllerEvent (1, 7, 10), 400);
    disturbed.addEvent (juce::MidiMessage::pitchWheel (1, 0), 5000);
    disturbed.addEvent (juce::MidiMessage::noteOff (1, 57), 10200);   // during the release

    BareSine first (rate), second (rate);
    const auto expected = renderEvents (first.synth, plain, 12000);
    const auto actual = renderEvents (second.synth, disturbed, 12000);

    // Two silent renders would also match sample for sample, so the plain one must be audible
    // first.
    ASSERT_GT (peak (expected, 0, 0, 10000), 0.1f);
    for (int i = 0; i < 12000; ++i)
        ASSERT_EQ (actual.getSample (0, i), expected.getSample (0, i)) << "sample " << i;
}
