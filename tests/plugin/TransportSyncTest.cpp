/*
 * Tests how the engine places its tempo, ticks and recorded takes, both with a playing host and
 * with live notes alone. Host tests feed blocks whose ppq position moves on by the samples played;
 * live tests move the model's last input time back to stand for silence. The timer's check and the
 * next block share the work of ending a live take, so their order matters. Checks read the model's
 * counters, its running sequencers and the recorder, whose take is finished on the message thread.
 */
#include "EngineTestSupport.h"
#include "ManualClock.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace enginetest;

namespace
{
    class TransportSyncTest : public EngineFixture
    {
    protected:
        // Blocks of a playing host from ppq `from` on, each starting where the last one ended.
        double playHost (double from, int blocks, int blockSize, juce::MidiBuffer first = {})
        {
            double ppq = from;
            for (int b = 0; b < blocks; ++b)
            {
                hostBlock (ppq, blockSize, b == 0 ? first : juce::MidiBuffer());
                ppq += blockSize * model.quartersPerSample;
            }
            return ppq;
        }

        static juce::MidiBuffer chord (const std::vector<int>& notes, int position = 0)
        {
            juce::MidiBuffer midi;
            for (auto note : notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
            return midi;
        }

        static juce::MidiBuffer release (const std::vector<int>& notes)
        {
            juce::MidiBuffer midi;
            for (auto note : notes)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            return midi;
        }
    };
}

TEST_F (TransportSyncTest, TheTempoComesFromTheGeneratorOrTheHostAndIsAlwaysUsable)
{
    // The raw pointer stays valid while ownership moves between the model and setAside, so bpm can
    // be set in both states.
    auto* generator = model.generatorModel.get();
    std::unique_ptr<GeneratorModel> setAside;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { const char* name; double hostBpm; bool withGenerator; double generatorBpm; double expected; };
    const Case cases[] = {
        { "host tempo",                90.0,    false, 0.0,   90.0 },
        { "host tempo 0 reads as 120",  0.0,    false, 0.0,   120.0 },
        { "broken host tempo",         nan,     false, 0.0,   120.0 },
        { "absurd host tempo",         50000.0, false, 0.0,   PluginModel::highestUsableBpm },
        { "the generator's tempo wins", 90.0,   true,  140.0, 140.0 },
        { "generator tempo 0",          90.0,   true,  0.0,   120.0 },
    };

    model.sampleRate = 48000.0;
    for (const auto& c : cases)
    {
        if (c.withGenerator && model.generatorModel == nullptr)
            model.generatorModel = std::move (setAside);
        else if (! c.withGenerator && model.generatorModel != nullptr)
            setAside = std::move (model.generatorModel);
        generator->bpm = c.generatorBpm;
        model.hostPosition.bpm = c.hostBpm;
        model.calculateTickAdder (false);

        EXPECT_EQ (model.bpmInUse, c.expected) << c.name;
        // A quarter has 96 ticks: at 48000 Hz and 120 bpm a tick lasts 48000 * 60 / 120 / 96 = 250
        // samples, and one sample is 1/24000 of a quarter.
        EXPECT_DOUBLE_EQ (model.samplesPerTick, 48000.0 * 60.0 / c.expected / 96.0) << c.name;
        EXPECT_DOUBLE_EQ (model.quartersPerSample, c.expected / (48000.0 * 60.0)) << c.name;
        EXPECT_EQ (model.generatorSamplesPerTick, c.withGenerator ? model.samplesPerTick : 0.0) << c.name;
    }
    if (setAside != nullptr)
        model.generatorModel = std::move (setAside);
}

TEST_F (TransportSyncTest, TheHostStartPositionPlacesTickZero)
{
    struct Case { double ppq; double startPpq; bool offBeat; juce::int64 firstTick; };
    // The starts at 0 and 2 are tick 0 themselves. An off-beat start counts up to one tick (1/96
    // of a quarter) past a coming quarter: from 3.5 that is 4 + 1/96, and (3.5 - 4 - 1/96) * 96 =
    // -49. The start at -1 aims for 1/96, which gives -97, though -1 is a whole quarter.
    const Case cases[] = {
        { 0.0,  0.0,                     false, 0 },
        { 2.0,  2.0,                     false, 0 },
        { 3.5,  4.0 + 0.010416666666666666, true, -49 },
        { -1.0, 0.010416666666666666,    true, -97 },
    };

    for (const auto& c : cases)
    {
        // Each case needs a transport that starts afresh. startOffBeat is cleared by hand so that
        // a value from the case before cannot pass for this one's.
        model.hostStopsPlaying();
        model.applyTimingRestart();
        model.startOffBeat = false;

        hostBlock (c.ppq, 1);
        EXPECT_EQ (model.startPpq, c.startPpq) << c.ppq;
        EXPECT_EQ (model.startOffBeat, c.offBeat) << c.ppq;
        EXPECT_EQ (model.currentTick, c.firstTick) << c.ppq;
        EXPECT_TRUE (model.playbackStarted);
        EXPECT_TRUE (model.midiFileRecorder->recording);
        EXPECT_TRUE (model.midiFileRecorder->trackTimeSignature);
    }
}

TEST_F (TransportSyncTest, NegativeTicksBeforeAnOffBeatStartPlayNothing)
{
    usePattern (0, "0|1|2|-");

    // Starts at ppq 3.5 with the chord held from the start; tick 0 comes at ppq 4 + 1/96. Blocks
    // shorter than a tick tell which tick every note-on was sent in.
    double ppq = 3.5;
    // -1000 lies below the first tick of this start, -49, so it can stand for "no note yet". An
    // engine that stays silent ends the loop after 200 blocks and fails the check.
    juce::int64 firstNoteTick = -1000;
    for (int b = 0; b < 200 && firstNoteTick == -1000; ++b)
    {
        const auto output = hostBlock (ppq, 64, b == 0 ? chord ({ 60, 64, 67 }) : juce::MidiBuffer());
        ppq += 64 * model.quartersPerSample;

        for (const auto metadata : output)
            if (metadata.getMessage().isNoteOn())
                firstNoteTick = model.currentTick;
    }

    EXPECT_EQ (firstNoteTick, 0);
    EXPECT_TRUE (model.startOffBeat);
    // ppq has already moved past the block with tick 0, hence a tolerance of about two ticks (0.02
    // * 96 = 1.92).
    EXPECT_NEAR (ppq, 4.0 + 1.0 / 96.0, 0.02) << "the first note came with tick 0";
}

TEST_F (TransportSyncTest, AHostLoopBackRestartsTheTimingAndCountsARestart)
{
    usePattern (0, "0|1|2|-");
    playHost (0.0, 360, 512, chord ({ 60, 64, 67 }));
    ASSERT_GT (model.currentTick, 8 * 96 - 1);
    ASSERT_EQ (model.restartCount, 0);

    hostBlock (0.0, 512);
    EXPECT_EQ (model.restartCount, 1);
    EXPECT_EQ (model.startPpq, 0.0);
    // One block spans few ticks, so a value below 4 shows that counting began again at 0 instead
    // of going on past 768.
    EXPECT_GE (model.currentTick, 0);
    EXPECT_LT (model.currentTick, 4);
    EXPECT_TRUE (model.playbackStarted);

    // A small jitter backwards is no loop.
    hostBlock (0.0 + 512 * model.quartersPerSample - 0.2, 512);
    // That block began 0.2 quarters, about 19 ticks, before it was due, which is too little to
    // count as a restart.
    EXPECT_EQ (model.restartCount, 1);
}

TEST_F (TransportSyncTest, TheHostStoppingEndsPlaybackAndFinalisesTheRecording)
{
    usePattern (0, "0|1|2|-");
    playHost (0.0, 100, 512, chord ({ 60, 64, 67 }));
    ASSERT_FALSE (model.runningSequencers.isEmpty());

    model.hostPosition.isPlaying = false;
    juce::MidiBuffer none;
    // The stop takes effect in the block that first sees isPlaying as false. No note-offs came for
    // the chord, so its held notes have to be dropped here too.
    model.processBlock (512, none, nullptr, nullptr, nullptr);

    EXPECT_FALSE (model.playbackStarted);
    EXPECT_FALSE (model.midiFileRecorder->recording);
    EXPECT_EQ (model.heldInputNotes.size(), 0);
    EXPECT_EQ (model.ticksSinceInputNote, -1);
    // The message thread finishes the take.
    model.midiFileRecorder->sendPendingMessages();
    EXPECT_TRUE (model.midiFileRecorder->hasRecording);
    ASSERT_EQ (model.midiFileRecorder->getFile().getNumTracks(), 1);
    const auto notes = notesOf (*model.midiFileRecorder->getFile().getTrack (0));
    ASSERT_GE (notes.size(), 3u);
    // Times are in ticks from the start of the take; the steps lie 24 ticks apart, a quarter of a
    // beat.
    EXPECT_EQ (notes[0].on, 0.0);
    EXPECT_EQ (notes[1].on, 24.0);
    EXPECT_EQ (notes[2].on, 48.0);
}

TEST_F (TransportSyncTest, TheHostStoppingForgetsTheChordsThatEveryTransformerRemembers)
{
    // The model's own, a page's that is not shown and a pattern's on another page again: the stop
    // reaches them all, however few transformers remember anything.
    auto* page = model.pages[3];
    auto* pattern = model.getPatternModelForId (model.pages[7]->patternIds[5]);
    ASSERT_NE (pattern, nullptr);
    InputTransformer* const transformers[] = { &model.inputTransformer, &page->inputTransformer, &pattern->inputTransformer };

    // Each pass fills one more transformer: the model's, then the page's as well, then the
    // pattern's too. The stop in the pass before has emptied them, so none starts with an old
    // chord.
    for (int remembering = 1; remembering <= 3; ++remembering)
    {
        for (int t = 0; t < remembering; ++t)
            transformers[t]->transformChord ({ 60, 64, 67 }, nullptr);
        for (int t = 0; t < remembering; ++t)
            ASSERT_FALSE (transformers[t]->previousInputChord.isEmpty()) << remembering;

        model.hostStopsPlaying();

        for (int t = 0; t < remembering; ++t)
        {
            EXPECT_TRUE (transformers[t]->previousInputChord.isEmpty()) << remembering << " remembering, transformer " << t;
            EXPECT_TRUE (transformers[t]->firstOutputChord.isEmpty()) << remembering << " remembering, transformer " << t;
        }
    }
}

TEST_F (TransportSyncTest, LiveNotesKeepOneTakeUntilAPauseOfMoreThanOneAndAHalfSeconds)
{
    usePattern (0, "0|1|2|-");
    const int block = 512;

    liveBlock (block, chord ({ 60, 64, 67 }));
    ASSERT_TRUE (model.midiFileRecorder->recording) << "the first note starts a take";
    for (int b = 0; b < 20; ++b)
        liveBlock (block);
    liveBlock (block, release ({ 60, 64, 67 }));
    const auto tickBeforePause = model.currentTick;

    // A pause of a second: the next chord continues the take.
    model.lastInputEventMs -= 1000.0;
    // Moving lastInputEventMs back ages the silence without waiting. The timer finds one second,
    // short of the 1.5 s limit, so the block after it must not end the take.
    model.timerCallback();
    liveBlock (block);
    EXPECT_TRUE (model.midiFileRecorder->recording);
    liveBlock (block, chord ({ 62, 65, 69 }));
    EXPECT_GT (model.currentTick, tickBeforePause) << "no restart";
    liveBlock (block, release ({ 62, 65, 69 }));

    // More than 1.5 s without a note and none held: the next block ends the take.
    model.lastInputEventMs -= 2000.0;
    model.timerCallback();
    EXPECT_TRUE (model.midiFileRecorder->recording) << "blocks are coming in: the engine stops itself";
    // The timer left the stop to this block: recording ends here, on the engine's side, and
    // sendPendingMessages then does the message thread's part.
    liveBlock (block);
    EXPECT_FALSE (model.midiFileRecorder->recording);
    model.midiFileRecorder->sendPendingMessages();
    EXPECT_TRUE (model.midiFileRecorder->hasRecording);
    ASSERT_EQ (model.midiFileRecorder->getFile().getNumTracks(), 1);
    EXPECT_EQ (notesOf (*model.midiFileRecorder->getFile().getTrack (0)).front().on, 0.0);

    // The next note starts a new take at tick 0.
    liveBlock (block, chord ({ 60 }));
    EXPECT_TRUE (model.midiFileRecorder->recording);
    EXPECT_FALSE (model.midiFileRecorder->hasRecording);
    EXPECT_LT (model.currentTick, 3);
}

TEST_F (TransportSyncTest, WithoutBlocksTheStopDetectionEndsTheTakeItself)
{
    testsupport::ManualClock clock;
    model.clock = &clock;
    usePattern (0, "0|1|2|-");
    liveBlock (512, chord ({ 60, 64, 67 }));
    liveBlock (512, release ({ 60, 64, 67 }));

    // A held note keeps the take going.
    liveBlock (512, chord ({ 72 }));
    model.lastInputEventMs -= 5000.0;
    clock.advance (300.0);   // no block for longer than the engine counts as running
    model.timerCallback();
    EXPECT_TRUE (model.midiFileRecorder->recording);

    liveBlock (512, release ({ 72 }));
    model.lastInputEventMs -= 5000.0;
    clock.advance (300.0);   // no block for longer than the engine counts as running
    model.timerCallback();
    // With no key held and no recent block, the timer callback ends and finishes the take in one
    // go, so no sendPendingMessages is needed.
    EXPECT_FALSE (model.midiFileRecorder->recording);
    EXPECT_TRUE (model.midiFileRecorder->hasRecording);

    // A host transport ends its takes itself, not the stop detection.
    model.midiFileRecorder->reset();
    hostBlock (0.0, 512, chord ({ 60 }));
    hostBlock (512 * model.quartersPerSample, 512, release ({ 60 }));
    model.lastInputEventMs -= 5000.0;
    // Called directly after five seconds of silence with no key held, so the host transport is
    // what must prevent the stop.
    model.nonHostStopsPlaying();
    EXPECT_TRUE (model.midiFileRecorder->recording);
}

TEST_F (TransportSyncTest, APageSwitchWhileKeysAreHeldCarriesTheNotesToTheNewPage)
{
    usePattern (0, "0|1|2|-");
    usePattern (0, "2|1|0|-", 1);
    page (1).setPatternTriggerType (Sequencer::triggerPerChord);

    liveBlock (512, chord ({ 60, 64, 67 }));
    for (int b = 0; b < 4; ++b)
        liveBlock (512);
    ASSERT_EQ (model.runningSequencers.size(), 1);
    ASSERT_EQ (model.runningSequencers[0]->pageModel, &page (0));

    juce::MidiBuffer pageNote;
    pageNote.addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 100), 0);
    // Note 1 works as the switch to page 1 and not as music: heldInputNotes still has three
    // entries afterwards. One more block runs before the checks, so the new page's sequencer can
    // take over the held chord.
    liveBlock (512, pageNote);
    liveBlock (512);

    EXPECT_EQ (model.currentPageNumber, 1);
    ASSERT_EQ (model.runningSequencers.size(), 1);
    EXPECT_EQ (model.runningSequencers[0]->pageModel, &page (1));
    EXPECT_EQ (model.runningSequencers[0]->inputNotes, juce::Array<int> ({ 60, 64, 67 }));
    EXPECT_EQ (model.heldInputNotes.size(), 3);
}

TEST_F (TransportSyncTest, ATimingRestartRightAfterANoteRestartsTheSequencersForTheHeldNotes)
{
    usePattern (0, "0|1|2|-");
    liveBlock (512, chord ({ 60, 64, 67 }));
    ASSERT_EQ (model.runningSequencers.size(), 1);
    // The restart has to come within 4 ticks of the chord, while it still counts as just played,
    // for the held notes to go to a new sequencer.
    ASSERT_GE (model.ticksSinceInputNote, 0);
    ASSERT_LE (model.ticksSinceInputNote, 4);

    model.applyTimingRestart();
    EXPECT_TRUE (model.runningSequencers[0]->inputNotes.isEmpty()) << "the old sequencer is emptied";
    EXPECT_TRUE (model.unassignedInputNotes);
    EXPECT_EQ (model.heldInputNotes.size(), 3);
    // -1 is the tick before 0. The held notes wait as unassigned until a block runs, which is why
    // the new sequencer is looked for after liveBlock.
    EXPECT_EQ (model.currentTick, -1);

    liveBlock (512);
    ASSERT_EQ (model.runningSequencers.size(), 1);
    EXPECT_EQ (model.runningSequencers[0]->inputNotes, juce::Array<int> ({ 60, 64, 67 }));
}
