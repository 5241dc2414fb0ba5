/*
 * Checks how raw MIDI bytes become synthesizer calls, and that leaving out redundant modulation
 * wheel messages does not alter the sound. The first two tests pass messages to the dispatch
 * template with a recording target in place of a synthesizer, then compare the call log as text,
 * so both the calls and their order count. The last test renders one event stream through two
 * separately loaded sources and compares the samples exactly. The recorder keeps controller values
 * between calls, because the dispatch decides from them whether a note needs a wheel message
 * first.
 */
#include "PreviewTestSupport.h"
#include "preview/PreviewMidiDispatch.h"

#include <string>
#include <vector>

using namespace previewtest;

namespace
{
    // Records the synthesizer calls and keeps the controller values as a channel would.
    struct RecordingTarget
    {
        std::vector<std::string> calls;
        // Starts with all values at 0, so a first note that wants modulation 0 finds the wheel
        // already there.
        int controllers[128] = {};

        void noteOn (int key, int velocity) { calls.push_back ("on " + std::to_string (key) + " " + std::to_string (velocity)); }
        void noteOff (int key) { calls.push_back ("off " + std::to_string (key)); }
        void controller (int number, int value)
        {
            // Stored as well as logged: the next note-on compares against this value. Without it,
            // a wheel moved to 90 would still read 0 and never be brought back.
            controllers[number] = value;
            calls.push_back ("cc " + std::to_string (number) + " " + std::to_string (value));
        }
        int controllerValue (int number) const { return controllers[number]; }
        void pitchBend (int value) { calls.push_back ("bend " + std::to_string (value)); }
        void channelPressure (int value) { calls.push_back ("pressure " + std::to_string (value)); }
    };

    // The modulation is handed over as a callable that returns the wheel position wanted for a
    // note. It refers to this function's parameter, so it must not be called after the function
    // returns.
    void send (RecordingTarget& target, const juce::MidiMessage& message, int modulation = 0)
    {
        previewmidi::dispatch (target, message.getRawData(), message.getRawDataSize(), [&] { return modulation; });
    }
}

TEST (PreviewMidiDispatch, ANoteOnMovesTheModulationWheelOnlyWhenItStandsElsewhere)
{
    RecordingTarget target;
    using M = juce::MidiMessage;

    // the wheel already at 0: a chord is three note-ons and nothing else
    for (int key : { 60, 64, 67 })
        send (target, M::noteOn (1, key, (juce::uint8) 100));
    EXPECT_EQ (target.calls, (std::vector<std::string> { "on 60 100", "on 64 100", "on 67 100" }));

    // the clip moved the wheel: the next note brings it back once, the one after does not
    target.calls.clear();
    send (target, M::controllerEvent (2, 1, 90));
    send (target, M::noteOn (2, 62, (juce::uint8) 80));
    send (target, M::noteOn (2, 65, (juce::uint8) 80));
    EXPECT_EQ (target.calls, (std::vector<std::string> { "cc 1 90", "cc 1 0", "on 62 80", "on 65 80" }));

    // a random position per note: sent when it differs from the one before
    target.calls.clear();
    // The wheel stands at 0 from the part before, so 17 is sent, the second 17 is not, and 40 and
    // 0 are: three wheel messages for four notes.
    for (int modulation : { 17, 17, 40, 0 })
        send (target, M::noteOn (1, 60, (juce::uint8) 100), modulation);
    EXPECT_EQ (target.calls, (std::vector<std::string> { "cc 1 17", "on 60 100", "on 60 100", "cc 1 40", "on 60 100",
                                                         "cc 1 0", "on 60 100" }));
}

TEST (PreviewMidiDispatch, OtherMessagesMapOneToOneAndChannelSixteenIsIgnored)
{
    RecordingTarget target;
    using M = juce::MidiMessage;

    // None of these four may reach the target: two are on channel 16, and the program change and
    // the per-key aftertouch are dropped on channel 1 too.
    send (target, M::noteOn (16, 60, (juce::uint8) 100));
    send (target, M::controllerEvent (16, 7, 3));
    send (target, M::programChange (1, 5));
    send (target, M::aftertouchChange (1, 60, 30));
    EXPECT_TRUE (target.calls.empty());

    // A note-on with velocity 0 is a note-off in MIDI, so it is logged as "off 60".
    send (target, M::noteOn (3, 60, (juce::uint8) 0));
    send (target, M::noteOff (1, 61));
    send (target, M::controllerEvent (4, 7, 99));
    send (target, M::pitchWheel (5, 9000));
    send (target, M::channelPressureChange (1, 44));
    EXPECT_EQ (target.calls, (std::vector<std::string> { "off 60", "off 61", "cc 7 99", "bend 9000", "pressure 44" }));
}

// The skipped wheel messages change nothing that is heard: the same dense stream rendered through
// the source and through a bare synthesizer that gets the wheel before every note-on gives the same
// samples.
TEST (PreviewMidiDispatch, SkippingTheUnchangedWheelSoundsTheSameAsSendingItEveryNote)
{
    testsupport::TemporaryFolder folder;
    const auto sf2 = linkSoundFont (generalMidiSf2(), folder.get().getChildFile ("Piano.sf2"));

    SoundfontAudioSource source, reference;
    for (auto* s : { &source, &reference })
    {
        s->prepareToPlay (256, 44100.0);
        s->loadSoundfont (sf2);
    }
    auto* referenceSynth = reference.getCurrentSynth();
    ASSERT_NE (source.getCurrentSynth(), nullptr);
    ASSERT_NE (referenceSynth, nullptr);
    // With one shared synthesizer both streams would play into it and the comparison would prove
    // nothing.
    ASSERT_NE (referenceSynth, source.getCurrentSynth());

    // Overlapping chords, so that voices sound while later notes start; the wheel moved by the
    // clip now and then, a bend and a controller reset among them.
    std::vector<std::vector<juce::MidiMessage>> blocks (400);
    for (int b = 0; b < (int) blocks.size(); ++b)
    {
        auto& events = blocks[(size_t) b];
        for (int i = 0; i < 4; ++i)
        {
            // Releases the key started three blocks earlier, as 21 is 3 * 7: block 3 releases key
            // 40 from block 0. In the first blocks the remainder can be negative, which gives keys
            // down to 19, still valid and not sounding.
            events.push_back (juce::MidiMessage::noteOff (1, 40 + (b * 7 + i * 5 - 21) % 48));
            events.push_back (juce::MidiMessage::noteOn (1, 40 + (b * 7 + i * 5) % 48, (juce::uint8) (60 + i * 15)));
        }
        // Position 3 lies between the second note-off and the second note-on, so a note in the
        // same block has to bring the wheel back. The value is at least 20, never 0.
        if (b % 37 == 5)
            events.insert (events.begin() + 3, juce::MidiMessage::controllerEvent (1, 1, 20 + b % 100));
        // The largest bend is 8192 + 10 * 300 = 11192, within the 14-bit range.
        if (b % 53 == 9)
            events.push_back (juce::MidiMessage::pitchWheel (1, 8192 + (b % 11) * 300));
        if (b % 97 == 50)
            events.push_back (juce::MidiMessage::controllerEvent (1, 121, 0));
    }

    const int blockSize = 256;
    juce::AudioBuffer<float> played (2, blockSize * (int) blocks.size());
    juce::AudioBuffer<float> expected (2, played.getNumSamples());
    played.clear();
    expected.clear();

    int wheelMessagesSkipped = 0;
    for (int b = 0; b < (int) blocks.size(); ++b)
    {
        auto* instrument = source.beginBlock();
        auto* referenceInstrument = reference.beginBlock();
        for (const auto& message : blocks[(size_t) b])
        {
            source.processMidi (instrument, message.getRawData(), message.getRawDataSize());

            if (message.isNoteOn())
            {
                int wheel = -1;
                fluid_synth_get_cc (referenceSynth, SoundfontAudioSource::channel, 1, &wheel);
                // Counts the note-ons that find the wheel at 0 already. A failed read leaves -1
                // and is not counted.
                wheelMessagesSkipped += wheel == 0 ? 1 : 0;
                fluid_synth_cc (referenceSynth, SoundfontAudioSource::channel, 1, 0);
                fluid_synth_noteon (referenceSynth, SoundfontAudioSource::channel, message.getNoteNumber(), message.getVelocity());
            }
            else
            {
                // Everything but note-ons takes the same path in both sources, so only the wheel
                // handling can make the samples differ.
                reference.processMidi (referenceInstrument, message.getRawData(), message.getRawDataSize());
            }
        }
        SoundfontAudioSource::render (instrument, played, b * blockSize, blockSize);
        SoundfontAudioSource::render (referenceInstrument, expected, b * blockSize, blockSize);
    }

    // Of the 1600 note-ons only 11 directly follow a wheel move by the clip, so a low count means
    // the stream hardly exercised the skipping.
    EXPECT_GT (wheelMessagesSkipped, 1000);
    // Two silent buffers would also be equal.
    EXPECT_GT (expected.getMagnitude (0, 0, expected.getNumSamples()), 0.05f);
    for (int channel = 0; channel < 2; ++channel)
    {
        int firstDifference = -1;
        for (int i = 0; i < played.getNumSamples() && firstDifference < 0; ++i)
            if (played.getSample (channel, i) != expected.getSample (channel, i))
                firstDifference = i;
        EXPECT_EQ (firstDifference, -1) << "channel " << channel;
    }
}
