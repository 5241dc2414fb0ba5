#include "RenderTestSupport.h"
#include "generator/GeneratorMidiPlayer.h"

using namespace rendertest;

namespace
{
    juce::MidiFile clipEndingAt (double last, int channel = 1)
    {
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
        std::vector<std::pair<int, juce::String>> played;
        juce::Array<juce::MidiMessage> messages;
        for (int t = 0; t < ticks; ++t)
        {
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
    emptyTrack.addTrack (juce::MidiMessageSequence());

    struct Case { const char* name; juce::MidiFile file; int loopLength; int expected; };
    const Case cases[] = {
        { "set loop, clip within it", clipEndingAt (1536), 1536, 1536 },
        { "set loop, clip longer", clipEndingAt (1700), 1536, 3072 },
        { "set loop raised to a quarter note", clipEndingAt (100), 100, 192 },
        { "no loop: whole 4/4 bars", clipEndingAt (1537), -1, 1920 },
        { "no loop, an empty track: one bar", emptyTrack, -1, 384 },
        { "no track at all", juce::MidiFile(), -1, 0 },
    };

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
    const auto stopped = run (player, 3);
    ASSERT_EQ (stopped.size(), 2u) << "the stop releases the sounding notes, then nothing";
    EXPECT_EQ (player.playState.load(), 2);
}

TEST_F (RenderFixture, ControllerOneTwentyThreeOnTheOutputPathStopsThePreviewPlayer)
{
    auto& player = *generator.generatorMidiPlayer;
    player.setMidiFile (clipEndingAt (384), -1);
    player.play (nullptr);

    plugin.calculateTickAdder (false);
    juce::AudioBuffer<float> audio (2, 4096);
    juce::MidiBuffer input;
    auto output = plugin.processBlockOutput (4096, input, audio);
    bool noteOn = false;
    for (const auto m : output)
        noteOn = noteOn || m.getMessage().isNoteOn();
    EXPECT_TRUE (noteOn) << "the player's ticks go out on the output path";
    EXPECT_EQ (player.playState.load(), 1);

    input.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 0);
    output = plugin.processBlockOutput (4096, input, audio);
    EXPECT_EQ (std::abs (player.playState.load()), 2);
}
