// An offline render passes by the ticks in which nothing but time passes. Each page below is
// rendered that way and once more tick by tick, as the live engine runs: the clips must be the
// same, byte for byte. The pages put work on the ticks that are easy to miss: swung and uneven
// step grids, steps shorter than the swing unit, strummed notes that wait, pitch-bend ramps, the
// wait for the rest of a chord, patterns that end or hand over to the next one, odd speeds, and
// the ticks before steps that are rests, stops or notes with nothing sounding, where a chord change
// or the end of a cycle still has work.
#include "EngineTestSupport.h"
#include "GoldenHashes.h"

#include <functional>

using namespace enginetest;

namespace
{
    struct QuietTicksCase
    {
        const char* name;
        std::function<void (PageModel&, std::function<PatternModel& (int, const char*, int, int, int)>)> setUp;
        std::vector<Chord> chords;
        int lengthInTicks;
    };

    std::vector<Chord> fourBars()
    {
        return { { { 48, 60, 64, 67 }, 0, 384 },      { { 45, 57, 60, 64 }, 384, 576 },
                 { { 41, 53, 57, 60 }, 576, 768 },    { { 43, 55, 59, 62 }, 768, 1100 },
                 { { 48, 52, 55 }, 1100, 1536 } };
    }

    class OfflineQuietTicksTest : public EngineFixture
    {
    protected:
        juce::MidiFile render (const QuietTicksCase& c, bool passQuietTicks)
        {
            model.passQuietTicks = passQuietTicks;
            return renderOffline (c.chords, c.lengthInTicks);
        }
    };
}

TEST_F (OfflineQuietTicksTest, PassingQuietTicksRecordsTheClipThatEveryTickRecords)
{
    const std::vector<QuietTicksCase> cases {
        { "straight sixteenths per chord",
          [] (PageModel& page, auto place)
          {
              page.setPatternTriggerType (Sequencer::triggerPerChord);
              place (0, "0|1|2|-|1|#|2|3", PatternModel::modeInput, 1, 0);
          },
          fourBars(), 1536 },
        { "swung sixteenths and an uneven step length",
          [] (PageModel& page, auto place)
          {
              page.setPatternTriggerType (Sequencer::triggerPerChord);
              page.setSwing (0.71);
              place (0, "0|1|2|1|0|2|#", PatternModel::modeInput, 1, 0);
              place (1, "0|-|1|#|2", PatternModel::modeInput, 2, -1).setNoteLength (36);
          },
          fourBars(), 1536 },
        { "steps shorter than a swung eighth",
          [] (PageModel& page, auto place)
          {
              page.setPatternTriggerType (Sequencer::triggerPerChord);
              page.setSwingType (8);
              page.setSwing (0.62);
              place (0, "0|1|2|1", PatternModel::modeInput, 1, 0).setNoteLength (18);
              place (1, "0|-|2|#", PatternModel::modeInput, 2, -1).setNoteLength (12);
          },
          fourBars(), 1536 },
        { "free-running strummed chords",
          [] (PageModel& page, auto place)
          {
              page.setPatternTriggerType (Sequencer::triggerFreeRunning);
              page.setSwing (0.58);
              place (0, "0S(5)|-|-|0S(-3)|-|#|0S(2)|-", PatternModel::modeFullChord, 1, 0);
          },
          fourBars(), 1536 },
        { "pitch-bend ramps",
          [] (PageModel& page, auto place)
          {
              page.setPatternTriggerType (Sequencer::triggerPerChord);
              place (0, "3{p(100,40,2,0,6)}|-|-|-|2|-|1{p(100,60,4,3,3)}|-", PatternModel::modeInput, 1, 0);
          },
          fourBars(), 1536 },
        { "ramps running while swung and strummed patterns step",
          [] (PageModel& page, auto place)
          {
              page.setPatternTriggerType (Sequencer::triggerPerChord);
              page.setSwing (0.64);
              place (0, "0|1|2|3|2|1", PatternModel::modeInput, 1, 0);
              place (1, "3{p(100,40,3,2,1)}|-|-|2|1{p(100,70,5,4,4)}|-|-", PatternModel::modeInput, 2, -1).setNoteLength (36);
              place (2, "0S(4)|-|#|0S(-6)|-", PatternModel::modeFullChord, 3, -1);
          },
          fourBars(), 1536 },
        { "one sequencer per note at an odd speed",
          [] (PageModel& page, auto place)
          {
              page.setPatternTriggerType (Sequencer::triggerPerNote);
              page.setSpeedModificator (0.75);
              place (0, "0|1V(50)|#|2|-|1", PatternModel::modeInput, 1, 0);
          },
          fourBars(), 1536 },
        { "single notes wait for the rest of a chord",
          [] (PageModel& page, auto place)
          {
              page.setPatternTriggerType (Sequencer::triggerPerChord);
              place (0, "0|0|1|-", PatternModel::modeInput, 1, 0);
          },
          { { { 60 }, 0, 200 }, { { 62 }, 300, 700 }, { { 55, 59 }, 701, 1536 } }, 1536 },
        { "patterns that end and hand over",
          [] (PageModel& page, auto place)
          {
              page.setPatternTriggerType (Sequencer::triggerPerChord);
              page.setDeterministicFactor (7);
              place (0, "0|1|2", PatternModel::modeInput, 1, 0).setRepeat (1);
              place (1, "2|-|1|-|0", PatternModel::modeInput, 1, 0).setRepeat (0);
              place (2, "0|-|-|#", PatternModel::modeFullChord, 2, -1).setRepeat (-1);
          },
          fourBars(), 1536 },
        { "rests and stops between notes",
          [] (PageModel& page, auto place)
          {
              page.setPatternTriggerType (Sequencer::triggerPerChord);
              page.setSwing (0.6);
              place (0, "0|-|-|1|-|#|2|#|-|3|#|-|1", PatternModel::modeInput, 1, 0);
              place (1, "#|2|-|0|#|#|1", PatternModel::modeInput, 2, -1).setNoteLength (18);
          },
          fourBars(), 1536 },
        { "patterns that hand over on a rest",
          [] (PageModel& page, auto place)
          {
              page.setPatternTriggerType (Sequencer::triggerPerChord);
              page.setDeterministicFactor (5);
              place (0, "0|1|-", PatternModel::modeInput, 1, 0).setRepeat (1);
              place (1, "2|#|-|-", PatternModel::modeInput, 1, 0).setRepeat (0);
          },
          fourBars(), 1536 },
        { "free running: chord changes stop notes, and cycles end on a rest",
          [] (PageModel& page, auto place)
          {
              page.setPatternTriggerType (Sequencer::triggerFreeRunning);
              page.inputTransformer.setChordChangeValue (1000);
              page.setDeterministicFactor (7);
              place (0, "0|#|-", PatternModel::modeInput, 1, 0).setRepeat (0);
              place (1, "2|-|1|-|-", PatternModel::modeInput, 1, 0).setRepeat (0);
          },
          fourBars(), 1536 },
    };

    ASSERT_LE (cases.size(), (size_t) model.pages.size());
    for (size_t index = 0; index < cases.size(); ++index)
    {
        // A page of its own for each case, with the settings of a new page.
        const auto& c = cases[index];
        const int pageIndex = (int) index;
        c.setUp (page (pageIndex), [this, pageIndex] (int position, const char* text, int mode, int channel, int inputSource) -> PatternModel&
        {
            auto& pattern = usePattern (position, text, pageIndex);
            pattern.setMode (mode);
            pattern.setChannel (channel);
            pattern.setInputSource (inputSource);
            return pattern;
        });
        model.setCurrentPageNumber (pageIndex, true);

        const auto everyTick = render (c, false);
        const auto passed = render (c, true);

        int notes = 0;
        for (int t = 0; t < everyTick.getNumTracks(); ++t)
            notes += (int) notesOf (*everyTick.getTrack (t)).size();
        EXPECT_GT (notes, 8) << c.name << ": the page plays";
        EXPECT_EQ (testsupport::md5Of (passed), testsupport::md5Of (everyTick)) << c.name;
    }
}

// At most tempos and sample rates the tick is no whole number of samples, and the clock's running
// sum drifts from tick times samples per tick: a position may then start no tick, which the ticks
// that go by must not step over. Where the tick is an exact binary fraction the quiet ticks pass
// in one step. Both must give the clip of every tick.
TEST_F (OfflineQuietTicksTest, PassingQuietTicksKeepsTheClockOfEveryTickAtAnyTempo)
{
    struct Tempo { double bpm; double sampleRate; };
    // At 65 and 60.9 bpm the sum passes a whole sample just before the position does, in tick 26
    // and tick 29.
    const Tempo tempos[] = { { 120.0, 44100.0 }, { 97.3, 44100.0 }, { 65.0, 44100.0 }, { 60.9, 44100.0 }, { 133.0, 48000.0 } };

    page().setPatternTriggerType (Sequencer::triggerPerChord);
    page().setSwing (0.64);
    usePattern (0, "0|1|2|-|1|#").setNoteLength (36);
    usePattern (1, "0S(4)|-|#|0S(-6)|-").setMode (PatternModel::modeFullChord);
    patternAt (1).setInputSource (-1);
    patternAt (1).setChannel (2);
    model.setCurrentPageNumber (0, true);

    const QuietTicksCase c { "swung and strummed", {}, fourBars(), 1536 };
    for (const auto& tempo : tempos)
    {
        model.generatorModel->bpm = tempo.bpm;
        model.sampleRate = tempo.sampleRate;

        const auto everyTick = render (c, false);
        const auto passed = render (c, true);

        EXPECT_GT (notesOf (*everyTick.getTrack (0)).size(), 8u) << tempo.bpm << " bpm: the page plays";
        EXPECT_EQ (testsupport::md5Of (passed), testsupport::md5Of (everyTick)) << tempo.bpm << " bpm at " << tempo.sampleRate;
    }
}

// The ticks that go by still count: the clock, the ticks since the last input note (which decide
// whether a timing restart takes the held notes along) and the recorder's tick stand where every
// tick leaves them.
TEST_F (OfflineQuietTicksTest, PassingQuietTicksLeavesTheClockAndTheInputCounterWhereEveryTickLeavesThem)
{
    page().setPatternTriggerType (Sequencer::triggerPerChord);
    usePattern (0, "0|-|-|1|-|#|2|-").setNoteLength (36);
    model.setCurrentPageNumber (0, true);

    struct EngineClock
    {
        juce::int64 tick, ticksSinceInputNote, recorderTick;
        double nextTickSample;
    };

    const auto chords = fourBars();
    auto runBlock = [&] (bool passQuietTicks)
    {
        model.passQuietTicks = passQuietTicks;
        model.calculateTickAdder (false);
        auto input = renderInput (chords);
        PatchModel patch (&model);
        juce::Array<ChordChangeInfo> changes;

        model.offlineRendering = true;
        model.applyTimingRestart();
        model.processBlock ((int) model.samplesPerTick * 1536, input, nullptr, &patch, &changes);
        const EngineClock clock { model.currentTick, model.ticksSinceInputNote, model.midiFileRecorder->lastTick, model.nextTickSample };
        model.hostStopsPlaying();
        model.offlineRendering = false;
        return clock;
    };

    const auto everyTick = runBlock (false);
    const auto passed = runBlock (true);

    EXPECT_EQ (everyTick.tick, 1535);
    // The last chord came at tick 1100, which counts as the first.
    EXPECT_EQ (everyTick.ticksSinceInputNote, 1535 - 1100 + 1);
    EXPECT_EQ (passed.tick, everyTick.tick);
    EXPECT_EQ (passed.ticksSinceInputNote, everyTick.ticksSinceInputNote);
    EXPECT_EQ (passed.recorderTick, everyTick.recorderTick);
    EXPECT_EQ (passed.nextTickSample, everyTick.nextTickSample);
}
