#include "EngineTestSupport.h"
#include "foundation/MidiFileRecorderMessages.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace enginetest;

namespace
{
    class OfflineRenderTest : public EngineFixture {};

    const std::vector<int> cMajor { 60, 64, 67 };

    // The arpeggio of page 0 over one C-E-G bar: 0|1|2|1 on 24-tick steps, each note ending where
    // the next begins, the last one at the end of the bar.
    std::vector<Note> arpeggioOverOneBar()
    {
        return evenNotes ({ 60, 64, 67, 64 }, 16, 24, 100);
    }

}

TEST_F (OfflineRenderTest, AnArpeggioOverOneBarWritesAFileThatAnIndependentReaderAccepts)
{
    const auto python = testsupport::findPythonWithMido();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with mido is not installed";

    usePattern (0, "0|1|2|1");
    const auto clip = renderOffline ({ { cMajor, 0, 384 } }, 384);

    testsupport::TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("clip.mid");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (clip.writeTo (out));
    }

    const auto script = juce::String (HALVORSINE_SOURCE_DIR) + "/tests/plugin/read_clip_with_mido.py";
    const auto reader = testsupport::runProcess ({ python, script, file.getFullPathName() });
    const auto& text = reader.output;
    ASSERT_TRUE (reader.started);
    ASSERT_EQ (reader.exitCode, 0u) << text;

    const auto json = juce::JSON::parse (text);
    EXPECT_EQ ((int) json["ticks_per_beat"], 96) << text;
    const auto* tracks = json["tracks"].getArray();
    ASSERT_NE (tracks, nullptr) << text;
    ASSERT_EQ (tracks->size(), 1) << text;

    const auto& track = tracks->getReference (0);
    EXPECT_EQ (track["name"].toString(), "Test patch");
    EXPECT_EQ ((int) track["unmatched_ons"], 0) << text;
    EXPECT_EQ ((int) track["unmatched_offs"], 0) << text;

    std::vector<Note> notes;
    for (const auto& n : *track["notes"].getArray())
        notes.push_back ({ (double) n[0], (double) n[1], (int) n[2], (int) n[3], (int) n[4] });
    EXPECT_EQ (notes, arpeggioOverOneBar());
}

TEST_F (OfflineRenderTest, EachChordOfAProgressionPlaysThePatternFromItsStart)
{
    usePattern (0, "0|1|2|1|0|1");
    const auto clip = renderOffline ({ { cMajor, 0, 384 }, { { 65, 69, 72 }, 384, 768 } }, 768);

    ASSERT_EQ (clip.getNumTracks(), 1);
    auto expected = evenNotes ({ 60, 64, 67, 64, 60, 64 }, 16, 24, 100);
    for (auto n : evenNotes ({ 65, 69, 72, 69, 65, 69 }, 16, 24, 100))
    {
        n.on += 384;
        n.off += 384;
        expected.push_back (n);
    }
    EXPECT_EQ (notesOf (*clip.getTrack (0)), expected);
    EXPECT_EQ (model.currentChordChangeInfo, nullptr) << "no pointer into the caller's array survives the call";
    EXPECT_TRUE (model.runningSequencers.isEmpty());
}

// Offline every tick has one sample position; input that falls between two of them (a time that
// is no whole tick, or rounding) belongs to the next tick instead of going unread.
TEST_F (OfflineRenderTest, InputBetweenTwoTickPositionsIsTakenAtTheNextTick)
{
    usePattern (0, "0|1|2|1|0|1");
    const std::vector<Chord> chords { { cMajor, 0, 384 }, { { 65, 69, 72 }, 384, 768 } };
    const auto onTicks = renderOffline (chords, 768);

    juce::MidiBuffer early;
    model.calculateTickAdder (false);
    for (const auto event : renderInput (chords))
        early.addEvent (event.getMessage(), juce::jmax (0, event.samplePosition - 1));
    const auto between = renderOfflineFrom (chords, early, 768);

    ASSERT_EQ (between.getNumTracks(), 1);
    EXPECT_EQ (notesOf (*between.getTrack (0)), notesOf (*onTicks.getTrack (0)));
}

TEST_F (OfflineRenderTest, TheLastTickEndsEverySequencerEvenWhileTheInputStillHoldsItsChord)
{
    for (int triggerType : { Sequencer::triggerPerNote, Sequencer::triggerPerChord, Sequencer::triggerFreeRunning })
    {
        page().setPatternTriggerType (triggerType);
        usePattern (0, "0|-|-|-|-|-|-|-");

        // The chord lasts a bar longer than the render.
        const auto clip = renderOffline ({ { cMajor, 0, 768 } }, 384);

        ASSERT_EQ (clip.getNumTracks(), 1) << triggerType;
        const auto notes = notesOf (*clip.getTrack (0));
        ASSERT_FALSE (notes.empty()) << triggerType;
        for (const auto& n : notes)
        {
            EXPECT_GE (n.off, 0.0) << "every note ends: " << n;
            EXPECT_LE (n.off, 384.0) << n;
        }
        EXPECT_EQ (notes.back().off, 384.0) << triggerType;
        EXPECT_TRUE (model.runningSequencers.isEmpty()) << triggerType;
    }
}

TEST_F (OfflineRenderTest, AnUnusableTempoRendersTheClipAtALimitedTempo)
{
    usePattern (0, "0|1|2|1");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case { const char* name; double generatorBpm; double samplesPerTickWritten; int numerator; double expectedBpm; };
    const Case cases[] = {
        { "tempo 0 from a restored state", 0.0,   -1.0, 4, 120.0 },
        { "negative tempo",                -60.0, -1.0, 4, 120.0 },
        { "not a number",                  nan,   -1.0, 4, 120.0 },
        { "infinite",                      inf,   -1.0, 4, 120.0 },
        { "absurdly fast",                 1.0e12, -1.0, 4, PluginModel::highestUsableBpm },
        { "absurdly slow",                 1.0e-9, -1.0, 4, PluginModel::lowestUsableBpm },
        { "clock written as zero",         120.0, 0.0,  4, 120.0 },
        { "time signature 0/4",            120.0, -1.0, 0, 120.0 },
    };

    for (const auto& c : cases)
    {
        model.generatorModel->bpm = c.generatorBpm;
        model.hostPosition.timeSigNumerator = c.numerator;
        model.calculateTickAdder (false);

        PatchModel patch (&model);
        juce::Array<ChordChangeInfo> changes;
        model.offlineRendering = true;
        model.applyTimingRestart();
        auto input = renderInput ({ { cMajor, 0, 384 } });
        const int numSamples = (int) model.samplesPerTick * 384;
        if (c.samplesPerTickWritten >= 0.0)
            model.samplesPerTick = c.samplesPerTickWritten;
        model.processBlock (numSamples, input, nullptr, &patch, &changes);
        model.hostStopsPlaying();
        model.offlineRendering = false;

        EXPECT_EQ (model.bpmInUse, c.expectedBpm) << c.name;
        EXPECT_TRUE (std::isfinite (model.samplesPerTick) && model.samplesPerTick >= 1.0) << c.name;
        ASSERT_EQ (model.midiFileRecorder->midiFile.getNumTracks(), 1) << c.name;
        EXPECT_EQ (notesOf (*model.midiFileRecorder->midiFile.getTrack (0)), arpeggioOverOneBar()) << c.name;
    }
}

TEST_F (OfflineRenderTest, AnAbortedRenderReturnsItsInputUnprocessed)
{
    usePattern (0, "0|1|2|1");
    model.offlineRendering = true;
    model.applyTimingRestart();

    constexpr int bars = 200;
    std::vector<Chord> chords;
    for (int bar = 0; bar < bars; bar += 100)
        chords.push_back ({ cMajor, bar * 384, (bar + 100) * 384 });
    auto input = renderInput (chords);
    const auto inputCopy = input;

    // Another thread raises the abort while the render waits in its middle for it.
    constexpr juce::int64 abortAt = 10 * 384;
    std::atomic<bool> reached { false };
    std::atomic<juce::int64> lastTick { -1 };
    model.offlineRenderCheckpoint = [&] (juce::int64 tick)
    {
        lastTick = tick;
        if (tick != abortAt)
            return;
        reached = true;
        while (! model.renderAbort.load())
            std::this_thread::yield();
    };
    std::thread aborter ([&]
    {
        while (! reached)
            std::this_thread::yield();
        model.renderAbort = true;
    });

    PatchModel patch (&model);
    const auto returned = model.processBlock ((int) model.samplesPerTick * bars * 384, input, nullptr, &patch, nullptr);
    aborter.join();
    model.offlineRenderCheckpoint = nullptr;

    EXPECT_EQ (lastTick.load(), abortAt) << "the render stopped at the abort";
    EXPECT_LT (model.currentTick, (juce::int64) bars * 384 - 1) << "the render stopped early";
    ASSERT_EQ (returned.getNumEvents(), inputCopy.getNumEvents());
    auto a = returned.cbegin();
    for (const auto expected : inputCopy)
    {
        EXPECT_EQ ((*a).samplePosition, expected.samplePosition);
        EXPECT_EQ ((*a).getMessage().getDescription(), expected.getMessage().getDescription());
        ++a;
    }

    model.hostStopsPlaying();
    model.offlineRendering = false;
}

TEST_F (OfflineRenderTest, APitchBendStepRecordsItsRampIntoTheClip)
{
    // A rising bend over one step on the first note of every cycle.
    usePattern (0, "0{p(100,100,1,0,6)}|1|2|1");
    const auto clip = renderOffline ({ { cMajor, 0, 384 } }, 384);
    ASSERT_EQ (clip.getNumTracks(), 1);

    std::vector<std::pair<double, int>> bends;
    for (auto* event : *clip.getTrack (0))
        if (event->message.isPitchWheel() && event->message.getTimeStamp() < 96.0)
            bends.emplace_back (event->message.getTimeStamp(), event->message.getPitchWheelValue());

    ASSERT_GE (bends.size(), 24u);
    for (int k = 0; k < 23; ++k)
        EXPECT_EQ (bends[(size_t) k], std::make_pair ((double) k, (int) (8192 + k * 8191.0 / 24))) << k;
    EXPECT_EQ (bends.back().second, 8192);
    EXPECT_EQ (notesOf (*clip.getTrack (0)), arpeggioOverOneBar()) << "the bend leaves the notes alone";
}

TEST_F (OfflineRenderTest, PatternsOnTwoChannelsGiveATrackPerChannel)
{
    usePattern (0, "0|-|-|-");
    auto& child = usePattern (1, "-|-|2|-");
    child.setInputSource (-1);
    child.setChannel (3);

    const auto clip = renderOffline ({ { cMajor, 0, 96 } }, 96);
    ASSERT_EQ (clip.getNumTracks(), 2);

    EXPECT_EQ (notesOf (*clip.getTrack (0)), (std::vector<Note> { { 0, 96, 60, 1, 100 } }));
    EXPECT_EQ (notesOf (*clip.getTrack (1)), (std::vector<Note> { { 48, 96, 67, 3, 100 } }));

    for (int t = 0; t < 2; ++t)
    {
        juce::String name;
        for (auto* event : *clip.getTrack (t))
            if (event->message.isTrackNameEvent())
                name = event->message.getTextFromTextMetaEvent();
        EXPECT_EQ (name, t == 0 ? "Ch. 1" : "Ch. 3");
    }
}

// Nobody watches an offline take grow: its notes and bends go into the clip without a message
// each, and listeners hear of the take when it starts and when its clip is done.
TEST_F (OfflineRenderTest, AnOfflineRenderAnnouncesItsTakeOnlyWhenItStartsAndWhenItEnds)
{
    usePattern (0, "0{p(100,100,1,0,6)}|1|2|1");
    testsupport::ActionRecorder listener (*model.midiFileRecorder);
    listener.collect();
    listener.clear();

    const auto clip = renderOffline ({ { cMajor, 0, 384 } }, 384);
    ASSERT_EQ (clip.getNumTracks(), 1);
    EXPECT_EQ (notesOf (*clip.getTrack (0)), arpeggioOverOneBar());

    const auto heard = listener.collect();
    EXPECT_FALSE (heard.contains (MidiFileRecorderMessages::noteChange)) << heard.joinIntoString (", ").toStdString();
    EXPECT_FALSE (heard.contains (MidiFileRecorderMessages::addMessage)) << heard.joinIntoString (", ").toStdString();
    ASSERT_FALSE (heard.isEmpty());
    EXPECT_EQ (heard[heard.size() - 1], MidiFileRecorderMessages::finalize);
}

TEST_F (OfflineRenderTest, APatchRenderLeavesEveryStepDarkAndUnchanged)
{
    auto& arpeggio = usePattern (0, "0|1|2|1");
    auto& chords = usePattern (1, "0|-|#|0");
    chords.setMode (PatternModel::modeFullChord);
    chords.setInputSource (-1);

    const auto clip = renderOffline ({ { cMajor, 0, 192 }, { { 57, 60, 64 }, 192, 384 } }, 384);
    ASSERT_GT (clip.getNumTracks(), 0) << "the page plays";

    // The views poll the changed flag: a step lit and put out again in a render is still a change.
    for (auto* pattern : { &arpeggio, &chords })
        for (auto* step : pattern->steps)
        {
            EXPECT_EQ (step->activityLight.load(), 0) << "step " << step->stepIndex;
            EXPECT_FALSE (step->activityLightChanged.load()) << "step " << step->stepIndex;
        }
}

// A patch render keeps only its recording and does not build the block's events. Leaving them out
// must not change the recording: notes that restart within a tick, a ramp and the last tick's
// endings all go to both.
TEST_F (OfflineRenderTest, ARenderThatKeepsOnlyItsRecordingRecordsTheSameClip)
{
    usePattern (0, "0|1{p(100,40,2,0,6)}|0|2|-|1|1|#");
    const std::vector<Chord> chords { { cMajor, 0, 384 }, { { 65, 69, 72 }, 384, 700 }, { cMajor, 700, 1000 } };

    juce::MidiBuffer kept;
    const auto withOutput = renderOffline (chords, 960, &kept);

    model.offlineOutputKept = false;
    juce::MidiBuffer left;
    const auto recordingOnly = renderOffline (chords, 960, &left);
    model.offlineOutputKept = true;

    EXPECT_GT (kept.getNumEvents(), 20);
    EXPECT_TRUE (left.isEmpty());
    ASSERT_EQ (recordingOnly.getNumTracks(), withOutput.getNumTracks());
    ASSERT_EQ (withOutput.getNumTracks(), 1);
    EXPECT_EQ (notesOf (*recordingOnly.getTrack (0)), notesOf (*withOutput.getTrack (0)));

    juce::MemoryOutputStream a, b;
    withOutput.writeTo (a);
    recordingOnly.writeTo (b);
    EXPECT_TRUE (a.getMemoryBlock() == b.getMemoryBlock());
}

// While a render runs, the engine holds the chord change of the tick it reached: the last one at
// or before it, whether the tick had work or only passed, and whether the change came with input
// or between two inputs. The hook sees what the ticks before it left wherever the render asks
// whether to end: at every tick that runs, and at every 32nd tick of a stretch that passes at once.
TEST_F (OfflineRenderTest, TheRenderFollowsTheChordChangesTickByTick)
{
    usePattern (0, "0|1|2|1");
    model.calculateTickAdder (false);

    // One chord held through the render; the changes at 200 and 500 come without input.
    const std::vector<Chord> changes { { cMajor, 0, 200 }, { { 62, 65, 69 }, 200, 384 }, { { 65, 69, 72 }, 384, 500 },
                                       { { 67, 71, 74 }, 500, 768 } };

    for (const bool passQuietTicks : { false, true })
    {
        model.passQuietTicks = passQuietTicks;
        std::vector<int> seen (768, -2);
        model.offlineRenderCheckpoint = [&] (juce::int64 tick)
        {
            // Called before the tick's own steps: what the ticks before it left.
            if (juce::isPositiveAndBelow (tick, (juce::int64) seen.size()))
                seen[(size_t) tick] = model.currentChordChangeInfo != nullptr ? model.currentChordChangeInfo->position : -1;
        };
        renderOfflineFrom (changes, renderInput ({ { cMajor, 0, 768 } }), 768);
        model.offlineRenderCheckpoint = nullptr;

        int asked = 0;
        for (int tick = 0; tick < 768; ++tick)
        {
            // Each tick runs in full without the passing; with it, the 32nd ticks still ask.
            if (! passQuietTicks || tick % 32 == 0)
            {
                ASSERT_NE (seen[(size_t) tick], -2) << "tick " << tick << " did not ask";
            }
            if (seen[(size_t) tick] == -2)
                continue;

            ++asked;
            int expected = -1;
            for (const auto& change : changes)
                if (change.start <= tick - 1)
                    expected = change.start;
            ASSERT_EQ (seen[(size_t) tick], expected) << "tick " << tick << (passQuietTicks ? " passing quiet ticks" : "");
        }

        if (passQuietTicks)
        {
            EXPECT_LT (asked, 768 / 2) << "the quiet ticks passed at once";
        }
    }
    model.passQuietTicks = true;
}
