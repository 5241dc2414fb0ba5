#include "ClockTestSupport.h"
#include "plugin/DawSyncedMidiFilePlayer.h"

#include <map>
#include <string>

namespace
{
    juce::MidiMessage timeSignatureBytes (int numerator, int exponent)
    {
        const juce::uint8 data[] = { 0xff, 0x58, 0x04, (juce::uint8) numerator, (juce::uint8) exponent, 24, 8 };
        return juce::MidiMessage (data, (int) sizeof (data), 0.0);
    }

    juce::MidiFile fileWith (std::initializer_list<juce::MidiMessage> events)
    {
        juce::MidiMessageSequence track;
        for (const auto& event : events)
            track.addEvent (event);
        track.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        file.addTrack (track);
        return file;
    }

    juce::MidiMessage at (const juce::MidiMessage& message, double tick) { return message.withTimeStamp (tick); }
    juce::MidiMessage on (int note, int channel = 1, int velocity = 100) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity); }
    juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }

    // The messages of one tick, written as "on 60 100", "off 60" or "bend 0 64"; every message must
    // be a three-byte channel-1 message with a time stamp of 0. The tick's number is the counter,
    // as under a host that never skips, unless one is given.
    std::vector<std::string> tick (DawSyncedMidiFilePlayer& player, long long counter, bool playing = true, long long number = -1)
    {
        juce::Array<juce::MidiMessage> messages;
        player.newTickHasHappened (number >= 0 ? number : counter, counter, playing, nullptr, 0.0, -1000, messages);

        std::vector<std::string> result;
        for (const auto& m : messages)
        {
            EXPECT_EQ (m.getRawDataSize(), 3);
            EXPECT_EQ (m.getChannel(), 1);
            EXPECT_EQ (m.getTimeStamp(), 0.0);
            const auto* d = m.getRawData();
            if (m.isNoteOn())
                result.push_back ("on " + std::to_string (d[1]) + " " + std::to_string (d[2]));
            else if ((d[0] & 0xf0) == 0x80)
                result.push_back ("off " + std::to_string (d[1]) + (d[2] != 0 ? " velocity!" : ""));
            else if (m.isPitchWheel())
                result.push_back ("bend " + std::to_string (d[1]) + " " + std::to_string (d[2]));
            else
                result.push_back ("other");
        }
        return result;
    }

    using Messages = std::vector<std::string>;

    // Runs the counters from..to and returns the messages keyed by the counter that produced them.
    std::map<long long, Messages> play (DawSyncedMidiFilePlayer& player, long long from, long long to, bool playing = true)
    {
        std::map<long long, Messages> result;
        for (auto counter = from; counter <= to; ++counter)
        {
            auto messages = tick (player, counter, playing);
            if (! messages.empty())
                result[counter] = messages;
        }
        return result;
    }
}

TEST (DawSyncedMidiFilePlayer, LoopLengthFromTheClipAndItsHint)
{
    struct Case { const char* what; juce::MidiFile file; int hint; int expected; };

    juce::MidiFile twoTracks = fileWith ({ at (on (60), 0), at (off (60), 100) });
    juce::MidiMessageSequence longTrack;
    longTrack.addEvent (at (juce::MidiMessage::controllerEvent (1, 1, 1), 500));
    twoTracks.addTrack (longTrack);

    juce::MidiFile emptyTrack;
    emptyTrack.addTrack (juce::MidiMessageSequence());

    const Case cases[] = {
        { "one 4/4 bar", fileWith ({ at (on (60), 0), at (off (60), 384) }), -1, 384 },
        { "one tick over", fileWith ({ at (on (60), 0), at (off (60), 385) }), -1, 768 },
        { "hint 0 counts as bars", fileWith ({ at (on (60), 0), at (off (60), 385) }), 0, 768 },
        { "hint rounded up to quarters", fileWith ({ at (on (60), 0), at (off (60), 90) }), 100, 192 },
        { "hint shorter than the clip", fileWith ({ at (on (60), 0), at (off (60), 400) }), 96, 480 },
        { "hint longer than the clip", fileWith ({ at (on (60), 0), at (off (60), 200) }), 384, 384 },
        { "3/4", fileWith ({ timeSignatureBytes (3, 2), at (on (60), 0), at (off (60), 300) }), -1, 576 },
        { "6/8", fileWith ({ timeSignatureBytes (6, 3), at (on (60), 0), at (off (60), 288) }), -1, 288 },
        { "numerator 0", fileWith ({ timeSignatureBytes (0, 2), at (on (60), 0), at (off (60), 400) }), -1, 768 },
        { "denominator 2^40", fileWith ({ timeSignatureBytes (3, 40), at (on (60), 0), at (off (60), 100) }), -1, 384 },
        { "bar under a tick", fileWith ({ timeSignatureBytes (1, 9), at (on (60), 0), at (off (60), 100) }), -1, 384 },
        { "longest track decides", twoTracks, -1, 768 },
        { "empty track", emptyTrack, -1, 384 },
        { "no track", juce::MidiFile(), -1, 0 },
        { "no track with hint", juce::MidiFile(), 384, 0 },
    };

    for (const auto& c : cases)
    {
        DawSyncedMidiFilePlayer player;
        player.setMidiFileForDawPlay (c.file, c.hint);
        EXPECT_EQ (player.loopLength.load(), c.expected) << c.what;

        // The audio thread plays with the same length: the clip wraps after it.
        tick (player, 0);
        for (int counter = 1; counter <= c.expected; ++counter)
            tick (player, counter);
        EXPECT_EQ (player.position.load(), c.expected) << c.what;
        tick (player, c.expected + 1);
        EXPECT_EQ (player.position.load(), c.expected > 0 ? 1 : 0) << c.what;
    }
}

TEST (DawSyncedMidiFilePlayer, PlaysTheClipOneTickAfterTheCounterLooped)
{
    DawSyncedMidiFilePlayer player;
    player.setMidiFileForDawPlay (fileWith ({ at (on (60), 0), at (off (60), 96), at (on (67, 1, 90), 200), at (off (67), 383) }), -1);
    EXPECT_TRUE (player.isNewClipPending());

    const auto output = play (player, 0, 800);
    EXPECT_FALSE (player.isNewClipPending());

    const std::map<long long, Messages> expected {
        { 1, { "on 60 100" } }, { 97, { "off 60" } }, { 201, { "on 67 90" } }, { 384, { "off 67" } },
        { 385, { "on 60 100" } }, { 481, { "off 60" } }, { 585, { "on 67 90" } }, { 768, { "off 67" } },
        { 769, { "on 60 100" } },
    };
    EXPECT_EQ (output, expected);
    EXPECT_TRUE (player.isPlaying.load());
}

TEST (DawSyncedMidiFilePlayer, StopSilencesHeldNotesOnce)
{
    DawSyncedMidiFilePlayer player;
    player.setMidiFileForDawPlay (fileWith ({ at (on (60), 0), at (on (64), 0), at (off (60), 300), at (off (64), 300) }), -1);
    play (player, 0, 10);

    EXPECT_EQ (tick (player, 11, false), (Messages { "off 60", "off 64" }));
    EXPECT_FALSE (player.isPlaying.load());
    EXPECT_TRUE (play (player, 12, 400, false).empty());
    EXPECT_EQ (player.position.load(), 0);

    // Starting again (the clock restarts its counter) plays from the clip's start.
    EXPECT_TRUE (tick (player, 0).empty());
    EXPECT_EQ (tick (player, 1), (Messages { "on 60 100", "on 64 100" }));
}

TEST (DawSyncedMidiFilePlayer, RepeatedNoteOnsAreEndedOneByOne)
{
    DawSyncedMidiFilePlayer player;
    juce::MidiMessageSequence track;
    track.addEvent (at (on (60), 0));
    track.addEvent (at (on (60, 1, 80), 10));
    track.addEvent (at (off (60), 20));
    juce::MidiFile file;
    file.addTrack (track);   // pairs deliberately not matched: the player does not rely on them
    player.setMidiFileForDawPlay (file, 96);

    const std::map<long long, Messages> expected {
        { 1, { "on 60 100" } }, { 11, { "on 60 80" } }, { 21, { "off 60" } },
        { 97, { "off 60", "on 60 100" } },   // the loop end flushes the other one
    };
    EXPECT_EQ (play (player, 0, 100), expected);
}

TEST (DawSyncedMidiFilePlayer, OnlyChannelOneComesOutAndTheDrumChannelStaysSilent)
{
    DawSyncedMidiFilePlayer player;
    player.setMidiFileForDawPlay (fileWith ({
        at (on (36, 10), 0), at (on (62, 3, 127), 0), at (juce::MidiMessage::pitchWheel (5, 0x2000 + 5), 0),
        at (juce::MidiMessage::pitchWheel (10, 100), 0),
        at (juce::MidiMessage::controllerEvent (3, 7, 50), 2), at (juce::MidiMessage::aftertouchChange (3, 62, 40), 2),
        at (juce::MidiMessage::programChange (3, 4), 2), at (juce::MidiMessage::tempoMetaEvent (500000), 2),
        at (off (36, 10), 5), at (off (62, 3), 5), at (off (70, 3), 6), at (juce::MidiMessage (0x94, 62, 0), 7) }), -1);

    const std::map<long long, Messages> expected {
        { 1, { "on 62 127", "bend 5 64" } },
        { 6, { "off 62" } },
    };
    EXPECT_EQ (play (player, 0, 383), expected);
}

TEST (DawSyncedMidiFilePlayer, NewClipContinuesInTheRunningBar)
{
    DawSyncedMidiFilePlayer player;
    player.setMidiFileForDawPlay (fileWith ({ at (on (61), 0), at (off (61), 383) }), -1);
    play (player, 0, 999);

    player.setMidiFileForDawPlay (fileWith ({ at (on (64), 232), at (off (64), 300) }), -1);
    EXPECT_EQ (player.loopLength.load(), 384);   // visible to the views at once
    EXPECT_TRUE (player.isNewClipPending());

    // The old clip's held note ends, and the new clip starts at 1000 modulo 384.
    EXPECT_EQ (tick (player, 1000), (Messages { "off 61", "on 64 100" }));
    EXPECT_EQ (player.position.load(), 233);
    EXPECT_FALSE (player.isNewClipPending());
    EXPECT_EQ (play (player, 1001, 1100), (std::map<long long, Messages> { { 1068, { "off 64" } } }));
}

TEST (DawSyncedMidiFilePlayer, ATickNumberPastTheNextOneMovesTheClipOnByTheTicksSkipped)
{
    // The clock's counter grows by one per delivered tick; its tick number follows the host. Ticks
    // 0 to 50 arrive in turn (note 60 sounds from counter 1 to 201), then the host skips some. A
    // skip within the clip's pass leaves note 60 sounding until its own note-off; a skip past the
    // clip's end ends it as the loop restart would have.
    struct Case { const char* what; long long number; Messages messages; int position; bool sixtyHeld; };
    const Case cases[] {
        { "one tick skipped", 52, {}, 52, true },
        { "up to the next note", 100, { "on 64 100" }, 100, true },
        { "past the loop end", 384 + 100, { "off 60", "on 64 100" }, 100, false },
        { "many loops on", 384 * 1000 + 100, { "off 60", "on 64 100" }, 100, false },
    };

    for (const auto& c : cases)
    {
        DawSyncedMidiFilePlayer player;
        player.setMidiFileForDawPlay (fileWith ({ at (on (60), 0), at (off (60), 200), at (on (64), 99), at (off (64), 150) }), -1);
        play (player, 0, 50);

        // The clip plays on from the host's tick: its clip tick is the tick number less one, as for
        // every tick since the start.
        EXPECT_EQ (tick (player, 51, true, c.number), c.messages) << c.what;
        EXPECT_EQ (player.position.load(), c.position) << c.what;
        for (long long counter = 52, number = c.number + 1; counter < 52 + 384; ++counter, ++number)
        {
            const auto messages = tick (player, counter, true, number);
            if (number % 384 == 151)
                EXPECT_EQ (messages, (Messages { "off 64" })) << c.what;
            else if (number % 384 == 1)
                EXPECT_EQ (messages, (Messages { "on 60 100" })) << c.what;
            else if (number % 384 == 100)
                EXPECT_EQ (messages, (Messages { "on 64 100" })) << c.what;
            else if (number == 201 && c.sixtyHeld)
                EXPECT_EQ (messages, (Messages { "off 60" })) << c.what;
            else
                EXPECT_TRUE (messages.empty()) << c.what << ", tick " << number;
        }
    }
}

TEST (DawSyncedMidiFilePlayer, AHeldChordSoundsOnAcrossASkipAndOnlyNotesEndingInTheSkipEnd)
{
    // A bar-long chord (48, 52, 55 over clip ticks 0 to 383) and a short note 60 from 10 to 40. The
    // host skips from clip tick 29 to 60: the chord sounds on, note 60 ends at once; the chord ends
    // at its own note-off and starts again at the loop.
    DawSyncedMidiFilePlayer player;
    player.setMidiFileForDawPlay (fileWith ({ at (on (48), 0), at (on (52), 0), at (on (55), 0), at (on (60), 10),
                                              at (off (60), 40), at (off (48), 383), at (off (52), 383), at (off (55), 383) }), -1);
    const auto before = play (player, 0, 30);
    EXPECT_EQ (before.at (1), (Messages { "on 48 100", "on 52 100", "on 55 100" }));
    EXPECT_EQ (before.at (11), (Messages { "on 60 100" }));

    EXPECT_EQ (tick (player, 31, true, 61), (Messages { "off 60" }));

    std::map<long long, Messages> after;
    for (long long counter = 32, number = 62; number <= 386; ++counter, ++number)
        if (auto messages = tick (player, counter, true, number); ! messages.empty())
            after[number] = messages;

    const std::map<long long, Messages> expected {
        { 384, { "off 48", "off 52", "off 55" } },
        { 385, { "on 48 100", "on 52 100", "on 55 100" } },
    };
    EXPECT_EQ (after, expected);
}

TEST (DawSyncedMidiFilePlayer, ANewClipAfterSkippedTicksContinuesInTheHostsBarUntilTheTransportRestarts)
{
    DawSyncedMidiFilePlayer player;
    player.setMidiFileForDawPlay (fileWith ({ at (on (61), 0), at (off (61), 383) }), -1);
    play (player, 0, 50);
    tick (player, 51, true, 100);   // 49 ticks skipped
    for (long long counter = 52; counter < 1000; ++counter)
        tick (player, counter, true, counter + 49);

    // The host is at tick 1049: the new clip starts at 1049 modulo 384, not at the counter's 232.
    player.setMidiFileForDawPlay (fileWith ({ at (on (64), 281), at (off (64), 300), at (on (65), 232), at (off (65), 240) }), -1);
    EXPECT_EQ (tick (player, 1000, true, 1049), (Messages { "off 61", "on 64 100" }));
    EXPECT_EQ (player.position.load(), 282);

    // A stop and a start count afresh: a clip set then starts at the counter again.
    EXPECT_EQ (tick (player, 1001, false, 1050), (Messages { "off 64" }));
    play (player, 0, 999);
    player.setMidiFileForDawPlay (fileWith ({ at (on (64), 281), at (off (64), 300), at (on (65), 232), at (off (65), 240) }), -1);
    EXPECT_EQ (tick (player, 1000), (Messages { "on 65 100" }));
}

TEST (DawSyncedMidiFilePlayer, HostLoopRestartsTheClip)
{
    DawSyncedMidiFilePlayer player;
    player.setMidiFileForDawPlay (fileWith ({ at (on (60), 0), at (off (60), 48) }), -1);
    play (player, 0, 30);

    // The new numbering's first delivered tick is its tick 1, which plays the clip's tick 0.
    player.loopRestartHasHappened();
    EXPECT_EQ (player.position.load(), 0);
    EXPECT_EQ (tick (player, 31, true, 1), (Messages { "off 60", "on 60 100" }));

    // A restart whose first ticks lay before the block: the clip goes on from the tick the number
    // names, not from its start.
    tick (player, 32, true, 2);
    player.loopRestartHasHappened();
    EXPECT_EQ (tick (player, 33, true, 40), (Messages { "off 60" }));
    EXPECT_EQ (player.position.load(), 40);
}

TEST (DawSyncedMidiFilePlayer, EmptyFileClearsTheClip)
{
    DawSyncedMidiFilePlayer player;
    player.setMidiFileForDawPlay (fileWith ({ at (on (60), 0), at (off (60), 200) }), -1);
    play (player, 0, 5);

    player.setMidiFileForDawPlay (juce::MidiFile(), -1);
    EXPECT_EQ (player.loopLength.load(), 0);
    EXPECT_EQ (tick (player, 6), (Messages { "off 60" }));
    EXPECT_TRUE (play (player, 7, 500).empty());
    EXPECT_EQ (player.position.load(), 0);
}

TEST (DawSyncedMidiFilePlayer, PlaysThroughTheClockAtTheTickSamples)
{
    clocktest::Rig rig;
    DawSyncedMidiFilePlayer player;
    rig.clock.addClockTickSubscriber (&player);
    player.setMidiFileForDawPlay (fileWith ({ at (on (60, 4), 0), at (off (60, 4), 1) }), -1);
    rig.head.playing = true;

    const auto output = rig.block (512);
    std::vector<std::pair<int, juce::String>> events;
    for (const auto metadata : output)
        events.emplace_back (metadata.samplePosition, metadata.getMessage().getDescription());

    // Counter 0 at sample 0 aligns, clip tick 0 plays at counter 1 (sample 230), tick 1 at 460.
    const std::vector<std::pair<int, juce::String>> expected {
        { 230, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).getDescription() },
        { 460, juce::MidiMessage::noteOff (1, 60).getDescription() },
    };
    EXPECT_EQ (events, expected);
}
