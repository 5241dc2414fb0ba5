#include "EngineTestSupport.h"
#include "plugin/CcTickManager.h"

#include <algorithm>
#include <cmath>
#include <map>

using namespace enginetest;

namespace
{
    // One output event of the engine with the tick during which it was sent.
    struct Sent
    {
        juce::int64 tick;
        juce::MidiMessage message;
    };

    class BlockEngineTest : public EngineFixture
    {
    protected:
        // Live blocks of one sample each, without a host transport, so that every output event
        // can be given the tick that was current when it was sent. input: sample offset -> events.
        std::vector<Sent> runLive (int samples, const std::multimap<int, juce::MidiMessage>& input = {})
        {
            std::vector<Sent> sent;
            for (int s = 0; s < samples; ++s)
            {
                juce::MidiBuffer block;
                const auto range = input.equal_range (s);
                for (auto it = range.first; it != range.second; ++it)
                    block.addEvent (it->second, 0);

                for (const auto metadata : liveBlock (1, block))
                    sent.push_back ({ model.currentTick, metadata.getMessage() });
            }
            return sent;
        }

        // The note events of note 60, as (tick, on) pairs.
        static std::vector<std::pair<juce::int64, bool>> noteEventsOf (const std::vector<Sent>& sent, int note)
        {
            std::vector<std::pair<juce::int64, bool>> events;
            for (const auto& s : sent)
                if ((s.message.isNoteOn() || s.message.isNoteOff()) && s.message.getNoteNumber() == note)
                    events.emplace_back (s.tick, s.message.isNoteOn());
            return events;
        }

        // Samples that hold n ticks.
        int ticks (int n) const { return (int) (n * model.samplesPerTick) + 1; }

        static std::multimap<int, juce::MidiMessage> chordAt (int sample, const std::vector<int>& notes)
        {
            std::multimap<int, juce::MidiMessage> input;
            for (auto note : notes)
                input.insert ({ sample, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) });
            return input;
        }
    };

    std::vector<int> heldNotes (PluginModel& model)
    {
        std::vector<int> notes;
        model.heldInputNotes.forEach ([&notes] (int note, const InputNote&) { notes.push_back (note); });
        std::sort (notes.begin(), notes.end());
        return notes;
    }
}

TEST_F (BlockEngineTest, InputNotesAreFilteredAtTheirPosition)
{
    using M = juce::MidiMessage;
    struct Case
    {
        const char* name;
        std::vector<M> events;
        std::vector<int> held;
        int page;
    };
    const Case cases[] = {
        { "a note on", { M::noteOn (1, 60, (juce::uint8) 100) }, { 60 }, 0 },
        { "on and off at one position never sounded", { M::noteOn (1, 60, (juce::uint8) 100), M::noteOff (1, 60) }, {}, 0 },
        { "off before on: the note is held", { M::noteOff (1, 60), M::noteOn (1, 60, (juce::uint8) 100) }, { 60 }, 0 },
        { "the end of another note leaves the new one held", { M::noteOn (1, 60, (juce::uint8) 100), M::noteOff (1, 64) }, { 60 }, 0 },
        { "a note-on of velocity 0 ends the note", { M::noteOn (1, 60, (juce::uint8) 100), M::noteOn (1, 60, (juce::uint8) 0) }, {}, 0 },
        { "velocity 1 is ignored", { M::noteOn (1, 60, (juce::uint8) 1), M::noteOn (1, 62, (juce::uint8) 2) }, { 62 }, 0 },
        { "notes 0 to 11 switch pages", { M::noteOn (1, 5, (juce::uint8) 100), M::noteOn (1, 64, (juce::uint8) 90) }, { 64 }, 5 },
        { "a page note that never sounded switches nothing", { M::noteOn (1, 7, (juce::uint8) 100), M::noteOff (1, 7) }, {}, 0 },
        { "all notes off empties the input", { M::noteOn (1, 60, (juce::uint8) 100), M::controllerEvent (1, 123, 0) }, {}, 0 },
    };

    for (const auto& c : cases)
    {
        model.removeAllInputNotesFromRunningSequencers (true);
        model.setCurrentPageNumber (0, true);

        juce::MidiBuffer block;
        block.addEvent (M::controllerEvent (1, 7, 99), 3);
        for (const auto& event : c.events)
            block.addEvent (event, 10);

        const auto output = model.processBlock (64, block, nullptr, nullptr, nullptr);
        EXPECT_EQ (heldNotes (model), c.held) << c.name;
        EXPECT_EQ (model.currentPageNumber, c.page) << c.name;
        EXPECT_TRUE (block.isEmpty()) << c.name;

        // Controllers pass through at their own position.
        bool volumeFound = false;
        for (const auto metadata : output)
            if (metadata.getMessage().isController() && metadata.getMessage().getControllerNumber() == 7)
                volumeFound = metadata.samplePosition == 3;
        EXPECT_TRUE (volumeFound) << c.name;
    }
}

TEST_F (BlockEngineTest, ANoteOnForASoundingNoteEndsTheOldNoteFirstInTheSameTick)
{
    usePattern (0, "0|-|-|-");

    // Note 60 on channel 1 is sounding already, started by something else.
    NoteStarter foreign;
    foreign.patternId = 999;
    model.playingNotes.set ({ 1, 60 }, foreign);
    model.soundingNoteCount = 1;

    const auto sent = runLive (ticks (2), chordAt (0, { 60, 64, 67 }));
    const auto events = noteEventsOf (sent, 60);

    ASSERT_GE (events.size(), 2u);
    EXPECT_EQ (events[0], std::make_pair (juce::int64 { 0 }, false));
    EXPECT_EQ (events[1], std::make_pair (juce::int64 { 0 }, true));
    EXPECT_EQ (model.soundingNoteCount, 1) << "the old note ended, the new one sounds";
    const ChannelNotePair pair { 1, 60 };
    EXPECT_EQ (model.playingNotes[pair].patternId, page().patternIds[0]);
}

TEST_F (BlockEngineTest, PatternsSharingANoteEndItOnlyThroughThePatternThatStartedItLast)
{
    // A group: a top-level pattern and a child pattern on the same channel, both playing 60.
    usePattern (0, "0|-|-|-|0|-|-|-");
    auto& child = usePattern (1, "-|-|0|-");
    child.setInputSource (-1);

    juce::MidiBuffer returned;
    renderOffline ({ { { 60, 64, 67 }, 0, 384 } }, 384, &returned);

    std::map<int, juce::int64> tickAtPosition;
    for (juce::int64 k = 0; k < 384; ++k)
        tickAtPosition[(int) (k * model.samplesPerTick)] = k;

    std::vector<std::pair<juce::int64, bool>> events;
    for (const auto metadata : returned)
    {
        const auto m = metadata.getMessage();
        if ((m.isNoteOn() || m.isNoteOff()) && m.getNoteNumber() == 60)
            events.emplace_back (tickAtPosition.at (metadata.samplePosition), m.isNoteOn());
    }

    // Each start of the other pattern ends the note and starts it again; the end that the
    // pattern which lost the note asks for (one tick before its next step) is dropped.
    std::vector<std::pair<juce::int64, bool>> expected { { 0, true } };
    for (juce::int64 t = 48; t <= 336; t += 48)
    {
        expected.emplace_back (t, false);
        expected.emplace_back (t, true);
    }
    expected.emplace_back (383, false);
    EXPECT_EQ (events, expected);
}

TEST_F (BlockEngineTest, PatternsStartingTheSamePitchInOneTickStartOneNoteAndEndNothingFirst)
{
    // Both patterns of the group start 60 on channel 1 at every bar's first tick, the way a full
    // chord and a bass line an octave up meet.
    usePattern (0, "0|-|-|-|0|-|#|-");
    auto& child = usePattern (1, "0|-|-|-");
    child.setInputSource (-1);

    juce::MidiBuffer returned;
    const auto clip = renderOffline ({ { { 60, 64, 67 }, 0, 384 }, { { 60, 65, 69 }, 384, 768 } }, 768, &returned);

    // The output and the recorded clip: a note-off only for a note that sounds, and no note left.
    auto checkPairs = [] (const std::vector<std::pair<double, juce::MidiMessage>>& events, const char* what)
    {
        std::map<int, int> sounding;
        bool startedAtZero = false;
        for (const auto& [time, m] : events)
        {
            if (m.isNoteOn())
            {
                ++sounding[m.getNoteNumber()];
                startedAtZero = startedAtZero || (time == 0.0 && m.getNoteNumber() == 60);
            }
            else if (m.isNoteOff())
            {
                EXPECT_GT (sounding[m.getNoteNumber()], 0) << what << ": note-off of " << m.getNoteNumber() << " at " << time;
                --sounding[m.getNoteNumber()];
            }
        }
        EXPECT_TRUE (startedAtZero) << what;
        for (const auto& [note, count] : sounding)
            EXPECT_EQ (count, 0) << what << ": note " << note << " never ends";
    };

    std::vector<std::pair<double, juce::MidiMessage>> output;
    for (const auto metadata : returned)
        output.emplace_back ((double) metadata.samplePosition, metadata.getMessage());
    checkPairs (output, "output");

    ASSERT_EQ (clip.getNumTracks(), 1);
    std::vector<std::pair<double, juce::MidiMessage>> recorded;
    for (auto* event : *clip.getTrack (0))
        recorded.emplace_back (event->message.getTimeStamp(), event->message);
    checkPairs (recorded, "clip");
}

TEST_F (BlockEngineTest, AStopAndAStartOfTheSameNoteInOneTickSendTheStartATickLater)
{
    // The top-level pattern stops its note at tick 48, where the child pattern starts the same note.
    usePattern (0, "0|-|#|-");
    auto& child = usePattern (1, "-|-|0|-");
    child.setInputSource (-1);

    juce::MidiBuffer returned;
    const auto clip = renderOffline ({ { { 60, 64, 67 }, 0, 96 } }, 96, &returned);

    std::map<int, juce::int64> tickAtPosition;
    for (juce::int64 k = 0; k < 96; ++k)
        tickAtPosition[(int) (k * model.samplesPerTick)] = k;

    std::vector<std::pair<juce::int64, bool>> events;
    for (const auto metadata : returned)
        if (metadata.getMessage().getNoteNumber() == 60)
            events.emplace_back (tickAtPosition.at (metadata.samplePosition), metadata.getMessage().isNoteOn());

    const std::vector<std::pair<juce::int64, bool>> expected { { 0, true }, { 48, false }, { 49, true }, { 95, false } };
    EXPECT_EQ (events, expected);

    // The recording keeps the note where the pattern put it.
    EXPECT_EQ (notesOf (*clip.getTrack (0)), (std::vector<Note> { { 0, 48, 60, 1, 100 }, { 48, 96, 60, 1, 100 } }));
}

TEST_F (BlockEngineTest, AFreeRunningSequencerStartsWithoutInputAndIsReplacedAfterAStop)
{
    page().setPatternTriggerType (Sequencer::triggerFreeRunning);
    usePattern (0, "0|1|2|3");

    runLive (ticks (1));
    ASSERT_EQ (model.runningSequencers.size(), 1);
    EXPECT_EQ (model.runningSequencers[0]->triggerType, Sequencer::triggerFreeRunning);
    EXPECT_TRUE (model.heldInputNotes.size() == 0);

    model.requestStopOfFreeRunningSequencers();
    ASSERT_TRUE (model.runningSequencers[0]->stopRequested);

    // The next tick starts a new one and removes the old one.
    const auto tick = model.currentTick;
    while (model.currentTick == tick)
        runLive (1);

    ASSERT_EQ (model.runningSequencers.size(), 1);
    EXPECT_FALSE (model.runningSequencers[0]->stopRequested);
    EXPECT_EQ (model.runningSequencers[0]->startTick, model.currentTick);
}

TEST_F (BlockEngineTest, PitchBendRampsRunOnlyWhileAnInputNoteIsHeldAndRecentreAfterAStop)
{
    usePattern (0, "0|-|-|-");
    auto* ramp = new CcTickRecord();
    ramp->channel = 2;
    ramp->mode = 6;
    ramp->amount = 1.0;
    ramp->increment = 1.0 / 96;
    model.ccTickManager.records.add (ramp);

    auto bendsOf = [] (const std::vector<Sent>& sent)
    {
        std::vector<std::pair<int, int>> bends;
        for (const auto& s : sent)
            if (s.message.isPitchWheel())
                bends.emplace_back (s.message.getChannel(), s.message.getPitchWheelValue());
        return bends;
    };

    EXPECT_TRUE (bendsOf (runLive (ticks (5))).empty()) << "no input note, no ramp";
    EXPECT_EQ (ramp->position, 0.0);

    // Three ticks with the chord held: three steps of the ramp.
    auto held = runLive (ticks (3), chordAt (0, { 60, 64, 67 }));
    const auto bends = bendsOf (held);
    ASSERT_GE (bends.size(), 3u);
    EXPECT_EQ (bends[0], std::make_pair (2, 8192));
    EXPECT_GT (bends[2].second, bends[1].second);

    // Stop while the ramp runs: nothing until a note is held again, then the centre once.
    model.stopRunningSequencers();
    EXPECT_TRUE (bendsOf (runLive (ticks (4))).empty());
    const auto after = bendsOf (runLive (ticks (2), chordAt (0, { 62 })));
    ASSERT_EQ (after.size(), 1u);
    EXPECT_EQ (after[0], std::make_pair (2, 8192));
}

TEST_F (BlockEngineTest, LiveNotesReachThePreviewSynthesizerAndTheOutputCountsThem)
{
    usePattern (0, "0|1|2|-");
    const auto sent = runLive (ticks (60), chordAt (0, { 60, 64, 67 }));

    int ons = 0, offs = 0;
    for (const auto& s : sent)
    {
        ons += s.message.isNoteOn() ? 1 : 0;
        offs += s.message.isNoteOff() ? 1 : 0;
    }
    EXPECT_EQ (ons, 3);
    EXPECT_EQ (offs, 2);
    EXPECT_EQ (model.soundingNoteCount, 1);

    juce::MidiBuffer queued;
    model.synthAudioSource.midiCollector.removeNextBlockOfMessages (queued, 4096);
    EXPECT_EQ (queued.getNumEvents(), 5);
}

TEST_F (BlockEngineTest, ASequencerThatLostANoteToAnotherDoesNotEndIt)
{
    // One sequencer per held note, the same pattern for both: the one for 48 plays G2 (55) on its
    // second step and stops it on its third; the one for 55, started in between, takes G2 over.
    page().setPatternTriggerType (Sequencer::triggerPerNote);
    usePattern (0, "0|7|#|-");
    model.setCurrentPageNumber (0, true);
    model.calculateTickAdder (false);

    const double s = model.samplesPerTick;
    juce::MidiBuffer input;
    input.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    input.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100), (int) (36 * s));
    input.addEvent (juce::MidiMessage::noteOff (1, 48), (int) (95 * s));
    input.addEvent (juce::MidiMessage::noteOff (1, 55), (int) (95 * s));

    juce::MidiBuffer returned;
    const auto clip = renderOfflineFrom ({ { { 48 }, 0, 96 } }, input, 96, &returned);

    std::vector<std::pair<juce::int64, bool>> events;
    for (const auto metadata : returned)
    {
        const auto m = metadata.getMessage();
        if ((m.isNoteOn() || m.isNoteOff()) && m.getNoteNumber() == 55)
            events.emplace_back ((juce::int64) std::lround (metadata.samplePosition / s), m.isNoteOn());
    }

    // The stop of the first sequencer at tick 48 is not the note's end: the second one ends it
    // a tick before its own next step.
    const std::vector<std::pair<juce::int64, bool>> expected { { 24, true }, { 36, false }, { 36, true }, { 59, false } };
    EXPECT_EQ (events, expected);

    const auto recorded = notesOf (*clip.getTrack (0));
    const auto g2 = std::count_if (recorded.begin(), recorded.end(), [] (const Note& n) { return n.note == 55 && n.off > 48.0; });
    EXPECT_EQ (g2, 1) << "the recorded clip holds the second sequencer's G2 past the first one's stop";
}

// Without a host transport a sequencer that one note starts waits for the rest of a chord, then
// plays its first steps in one tick. A note that starts and stops among them ends there, at the
// host too: nothing else would end it once the held note is released.
TEST_F (BlockEngineTest, ANoteThatStartsAndStopsInOneTickEndsThere)
{
    page().setPatternTriggerType (Sequencer::triggerPerChord);
    usePattern (0, "[[ticksPerStep12]]0|#|-|-");

    std::multimap<int, juce::MidiMessage> input { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                                  { ticks (30), juce::MidiMessage::noteOff (1, 60) } };
    const auto sent = runLive (ticks (60), input);

    std::map<int, int> sounding;
    std::vector<std::pair<juce::int64, bool>> events;
    for (const auto& s : sent)
    {
        const auto& m = s.message;
        if (! m.isNoteOn() && ! m.isNoteOff())
            continue;
        events.emplace_back (s.tick, m.isNoteOn());
        if (m.isNoteOn())
            ++sounding[m.getNoteNumber()];
        else
            EXPECT_GT (sounding[m.getNoteNumber()]--, 0) << "a note-off for a note that sounds, tick " << s.tick;
    }

    // The first step's note starts and ends in the tick that plays the held-back steps.
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0], std::make_pair (juce::int64 { 12 }, true));
    EXPECT_EQ (events[1], std::make_pair (juce::int64 { 12 }, false));
    for (const auto& [note, count] : sounding)
        EXPECT_EQ (count, 0) << "note " << note << " never ends";
    EXPECT_EQ (model.soundingNoteCount, 0);
    EXPECT_EQ (model.playingNotes.size(), 0);

    // Offline the recording keeps every note where its steps put it: the first one, played with the
    // held-back steps, as long as every later one.
    const auto clip = renderOffline ({ { { 60 }, 0, 384 } }, 384);
    ASSERT_EQ (clip.getNumTracks(), 1);
    std::vector<Note> expected;
    for (int start = 0; start < 384; start += 48)
        expected.push_back ({ (double) start, (double) start + 13, 60, 1, 100 });
    EXPECT_EQ (notesOf (*clip.getTrack (0)), expected);
}
