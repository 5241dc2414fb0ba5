/*
 * Drives the preview player by single ticks and through the plugin's output path, and compares
 * what it plays with exact ticks and sample positions. The first two tests use a bare player:
 * setMidiFile fixes the clip and its loop length, play starts it, and each getMessagesForNewTick
 * call gives the messages of one tick. The last test lets processBlockOutput advance the clock in
 * blocks of 4096 samples, starts the player between two blocks and stops it with a controller in
 * the input.
 */
#include "RenderTestSupport.h"
#include "generator/GeneratorMidiPlayer.h"

using namespace rendertest;

namespace
{
    juce::MidiFile clipEndingAt (double last, int channel = 1)
    {
        // A single note from tick 0 to `last`, so the note-off alone decides where the clip ends.
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 100).withTimeStamp (0.0));
        track.addEvent (juce::MidiMessage::noteOff (channel, 60).withTimeStamp (last));
        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        file.addTrack (track);
        return file;
    }

    // Ticks until the player has played `ticks` ticks; every message with its tick.
    std::vector<std::pair<int, juce::String>> run (GeneratorMidiPlayer& player, int ticks)
    {
        // Descriptions name the note, velocity and channel, so a message on the wrong channel
        // shows up as a mismatch.
        std::vector<std::pair<int, juce::String>> played;
        juce::Array<juce::MidiMessage> messages;
        for (int t = 0; t < ticks; ++t)
        {
            // The array is not cleared here, so the player has to replace its contents on each
            // call; otherwise the note-on of tick 0 would be recorded again on tick 1.
            player.getMessagesForNewTick (messages);
            for (const auto& m : messages)
                played.emplace_back (t, m.getDescription());
        }
        return played;
    }
}

TEST (GeneratorMidiPlayerTest, LoopLengthsFollowTheClipAndTheRequestedLength)
{
    juce::MidiFile emptyTrack;
    // This file sets no time format, yet its one empty track must still give a full bar of 384
    // ticks.
    emptyTrack.addTrack (juce::MidiMessageSequence());

    struct Case { const char* name; juce::MidiFile file; int loopLength; int expected; };
    // Lengths are rounded up to whole units. A clip of 1700 ticks needs two loops of 1536, so
    // 3072; without a set loop, 1537 is one tick past four bars of 384, so a fifth bar makes 1920.
    // A loop of 100 comes out as two quarter notes of 96.
    const Case cases[] = {
        { "set loop, clip within it", clipEndingAt (1536), 1536, 1536 },
        { "set loop, clip longer", clipEndingAt (1700), 1536, 3072 },
        { "set loop raised to a quarter note", clipEndingAt (100), 100, 192 },
        { "no loop: whole 4/4 bars", clipEndingAt (1537), -1, 1920 },
        { "no loop, an empty track: one bar", emptyTrack, -1, 384 },
        { "no track at all", juce::MidiFile(), -1, 0 },
    };

    // One player takes all cases in turn, so each setMidiFile must replace the previous length;
    // the last case has to bring 384 down to 0.
    GeneratorMidiPlayer player (nullptr, nullptr, nullptr);
    for (const auto& c : cases)
    {
        player.setMidiFile (c.file, c.loopLength);
        EXPECT_EQ (player.lengthInTicks.load(), c.expected) << c.name;
    }
}

TEST (GeneratorMidiPlayerTest, PlaysOnChannelOneLoopsAndReleasesButNeverPlaysChannelTen)
{
    juce::MidiMessageSequence track;
    auto add = [&] (juce::MidiMessage m, double t) { track.addEvent (m.withTimeStamp (t)); };
    // Channels 3 and 2 must both come out on channel 1, while neither message of channel 10
    // appears in the expected list.
    add (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 0);
    add (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 0);
    add (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 1);
    add (juce::MidiMessage::noteOff (3, 60), 2);
    add (juce::MidiMessage::noteOff (10, 36), 2);
    add (juce::MidiMessage::noteOff (1, 70), 2);   // never started: not sent
    juce::MidiFile file;
    file.addTrack (track);

    GeneratorMidiPlayer player (nullptr, nullptr, nullptr);
    player.setMidiFile (file, 4);   // a loop of 96 ticks
    player.play (nullptr);
    // Covers ticks 0 to 97: one whole loop of 96 and the first two ticks of the next.
    const auto played = run (player, 98);

    const std::vector<std::pair<int, juce::String>> expected {
        { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).getDescription() },
        { 1, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90).getDescription() },
        { 2, juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0).getDescription() },
        // The loop ends: the note still sounding is released before the clip starts again.
        { 96, juce::MidiMessage::noteOff (1, 64, (juce::uint8) 0).getDescription() },
        { 96, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).getDescription() },
        { 97, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90).getDescription() },
    };
    EXPECT_EQ (played, expected);

    player.stop();
    // Notes 60 and 64 started again on ticks 96 and 97, and the release of 60 was due only on tick
    // 98, so both still sound and two note-offs are expected.
    const auto stopped = run (player, 3);
    ASSERT_EQ (stopped.size(), 2u) << "the stop releases the sounding notes, then nothing";
    EXPECT_EQ (player.playState.load(), 2);
}

TEST_F (RenderFixture, ControllerOneTwentyThreeOnTheOutputPathStopsThePreviewPlayer)
{
    // Notes on ticks 0, 1 and 5 of the clip.
    juce::MidiMessageSequence track;
    for (const int tick : { 0, 1, 5 })
    {
        track.addEvent (juce::MidiMessage::noteOn (1, 60 + tick, (juce::uint8) 100).withTimeStamp (tick));
        // All three notes end far beyond the blocks rendered here, so they are still sounding when
        // the controller arrives.
        track.addEvent (juce::MidiMessage::noteOff (1, 60 + tick).withTimeStamp (300));
    }
    juce::MidiFile clip;
    clip.setTicksPerQuarterNote (96);
    clip.addTrack (track);

    auto& synth = plugin.synthAudioSource;
    synth.prepareToPlay (4096, plugin.sampleRate);
    synth.setUsingSineWaveSound();
    synth.setPatchGain (1.0f);

    auto& player = *generator.generatorMidiPlayer;
    player.setMidiFile (clip, -1);
    plugin.calculateTickAdder (false);
    // 120 beats per minute at 44.1 kHz: a quarter note of 22050 samples, 96 ticks
    const double samplesPerTick = plugin.generatorSamplesPerTick.load();
    ASSERT_DOUBLE_EQ (samplesPerTick, 22050.0 / 96.0);

    juce::AudioBuffer<float> audio (2, 4096);
    juce::MidiBuffer input;
    // Besides checking the silence, this block moves the clock on by 4096 samples, which the
    // expected positions below subtract again.
    plugin.processBlockOutput (4096, input, audio);
    EXPECT_EQ (audio.getMagnitude (0, 4096), 0.0f) << "a stopped player sends the synthesizer nothing";

    player.play (nullptr);
    auto output = plugin.processBlockOutput (4096, input, audio);

    // Each note-on goes out on the sample of its tick, counted from where the clock stood.
    const double firstTick = std::ceil (4096.0 / samplesPerTick);
    std::vector<std::pair<int, int>> noteOns;
    for (const auto m : output)
        if (m.getMessage().isNoteOn())
            noteOns.emplace_back (m.getMessage().getNoteNumber(), m.samplePosition);
    // A tick lasts 229.6875 samples, so the first tick after sample 4096 is number 18. It falls on
    // 4134.375, rounded up to 4135, which is sample 39 of the block; clip ticks 1 and 5 land on
    // samples 269 and 1187.
    const auto sampleOf = [&] (int tick) { return (int) std::ceil ((firstTick + tick) * samplesPerTick) - 4096; };
    const std::vector<std::pair<int, int>> expected { { 60, sampleOf (0) }, { 61, sampleOf (1) }, { 65, sampleOf (5) } };
    EXPECT_EQ (noteOns, expected);
    EXPECT_EQ (player.playState.load(), 1);
    // and the same notes reach the preview synthesizer, whose collector places them by the clock
    // of its own: they sound at the latest in the next block
    output = plugin.processBlockOutput (4096, input, audio);
    EXPECT_GT (audio.getMagnitude (0, 4096), 0.01f);

    input.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 17);
    output = plugin.processBlockOutput (4096, input, audio);
    // The sign is left open: 2 and -2 both count as stopped here.
    EXPECT_EQ (std::abs (player.playState.load()), 2);

    // The controller itself goes on to the output where it came; the stop ends the sounding notes.
    int controllers = 0, noteOffs = 0, laterNoteOns = 0;
    for (const auto m : output)
    {
        const auto message = m.getMessage();
        if (message.isControllerOfType (123))
        {
            ++controllers;
            EXPECT_EQ (m.samplePosition, 17);
        }
        noteOffs += message.isNoteOff() ? 1 : 0;
        laterNoteOns += message.isNoteOn() ? 1 : 0;
    }
    EXPECT_EQ (controllers, 1);
    // The clip's own note-offs lie on tick 300, but the three blocks since the start cover only
    // about 53 ticks, so these three can come from nothing but the stop.
    EXPECT_EQ (noteOffs, 3);
    EXPECT_EQ (laterNoteOns, 0);
}
