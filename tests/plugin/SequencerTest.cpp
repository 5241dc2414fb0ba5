/*
 * Drives a Sequencer through chosen ranges of ticks and compares the note and pitch bend output
 * with worked-out ticks, where a sixteenth is 24 ticks and a quarter note 96. A test writes a
 * pattern as text and sets page and model values, then makes a sequencer over them with a held
 * chord, and run returns the events of an inclusive tick range. An event has two times: sent, the
 * tick it came out in, and recorded, the musical tick it belongs to. Pattern, page and model
 * outlive a single sequencer, so table-driven tests set the values they depend on again for each
 * row. Consecutive calls of run must continue at the next tick, and input added between them
 * counts from there.
 */
#include "SequencerTestSupport.h"
#include "plugin/CcTickManager.h"

#include <set>

using namespace seqtest;

namespace
{
    using Ticks = std::vector<juce::int64>;

    // The bound is inclusive and applies to the recorded tick, so a note that starts exactly at
    // last is kept. The order of the events is kept too, which lets callers compare the result
    // directly with an ascending list.
    Ticks ticksUpTo (const std::vector<Event>& events, juce::int64 last)
    {
        Ticks ticks;
        for (const auto& e : events)
            if (e.recorded <= last)
                ticks.push_back (e.recorded);
        return ticks;
    }

    class SequencerTest : public SequencerFixture {};
}

TEST_F (SequencerTest, StepsStartOnTheSwingGrid)
{
    // The swing places the middle of a pair of grid units at that fraction of the pair, cut to
    // whole ticks. On the 16 grid a pair is 48 ticks, so 0.66 gives 31.68, hence 31, and 48 + 31 =
    // 79 for the next pair. On the 8 grid a pair is 96 ticks, so the middle lands at 63.36, hence
    // 63. Steps shorter than the grid unit divide the stretched halves evenly: half of 31.68 is
    // 15.84, hence 15, and halfway from 31.68 to 48 is 39.84, hence 39.
    struct Case { const char* name; int noteLength; double swing; int swingType; Ticks starts; };
    const Case cases[] = {
        { "straight sixteenths",         24, 0.5,  16, { 0, 24, 48, 72, 96 } },
        { "swung sixteenths",            24, 0.66, 16, { 0, 31, 48, 79, 96 } },
        { "sixteenths on a swung 8 grid", 24, 0.66, 8, { 0, 31, 63, 79, 96 } },
        { "straight thirty-seconds",     12, 0.5,  16, { 0, 12, 24, 36, 48, 60, 72, 84, 96 } },
        { "swung thirty-seconds",        12, 0.66, 16, { 0, 15, 31, 39, 48, 63, 79, 87, 96 } },
    };

    for (const auto& c : cases)
    {
        auto& pattern = usePattern (0, "0|1|0|1|0|1|0|1|0|1|0|1|0|1|0|1");
        pattern.setNoteLength (c.noteLength);
        page.setSwing (c.swing);
        page.setSwingType (c.swingType);

        // The sequencer is made after the pattern and page are set, so its first tick already sees
        // this row's length and swing.
        auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
        const auto ons = noteOns (run (*sequencer, 0, 100));

        EXPECT_EQ (ticksUpTo (ons, 100), c.starts) << c.name;
        // Without a wait for more chord notes, a note-on comes out in the very tick it belongs to;
        // only note-offs run ahead of their recorded time here.
        for (const auto& e : ons)
            EXPECT_EQ (e.sent, e.recorded) << c.name;
    }
}

TEST_F (SequencerTest, EachNoteEndsOneTickBeforeTheNextNoteOfItsPattern)
{
    // A digit picks a chord note counted from the lowest, so 0, 1 and 2 play 60, 64 and 67, and a
    // dash holds. Four steps of 24 ticks make a cycle of 96, which is why 60 returns at tick 96.
    usePattern (0, "0|1|2|-");
    auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
    const auto events = run (*sequencer, 0, 100);

    const auto ons = noteOns (events);
    EXPECT_EQ (notesOf (ons), std::vector<int> ({ 60, 64, 67, 60 }));
    EXPECT_EQ (recordedTicks (ons), Ticks ({ 0, 24, 48, 96 }));

    // Sent on the tick before the next note, recorded at the step boundary; the hold step 3
    // lets 67 sound on.
    const auto offs = noteOffs (events);
    // Four notes start but only three end: the 60 of tick 96 has no following note within the 100
    // ticks that are run. The size is asserted because the loop below indexes expected with it.
    ASSERT_EQ (offs.size(), 3u);
    const std::tuple<int, juce::int64, juce::int64> expected[] = { { 60, 23, 24 }, { 64, 47, 48 }, { 67, 95, 96 } };
    for (size_t i = 0; i < offs.size(); ++i)
    {
        EXPECT_EQ (offs[i].note, std::get<0> (expected[i]));
        EXPECT_EQ (offs[i].sent, std::get<1> (expected[i]));
        EXPECT_EQ (offs[i].recorded, std::get<2> (expected[i]));
        EXPECT_EQ (offs[i].patternId, idAt (0));
    }
}

TEST_F (SequencerTest, ASpeedFactorAboveTheStepLengthStepsEveryTick)
{
    // The step length is divided by the speed but never falls below one tick: 12 / 24 would be
    // half a tick and 12 / 1000 less still, so both step on each of the 13 ticks from 0 to 12. A
    // speed of 2 gives 12 / 2 = 6.
    struct Case { double speed; Ticks starts; };
    const Case cases[] = {
        { 24.0,   { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        { 1000.0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        // No speed at all cannot divide a step; the steps keep their own length.
        { 0.0,    { 0, 12 } },
        { -2.0,   { 0, 12 } },
        { 2.0,    { 0, 6, 12 } },
    };

    for (const auto& c : cases)
    {
        // The second step also starts a pitch bend ramp one step long. Its increment is the
        // inverse of a length in ticks, so a step length that reached zero would make it infinite.
        auto& pattern = usePattern (0, "0|1{p(100,50,1,0,6)}");
        pattern.setNoteLength (12);
        page.setSpeedModificator (c.speed);
        // The ramps belong to the model and outlive the sequencer. A ramp left by the previous row
        // would be restarted instead of added to, so the count of one below would not show that
        // this row started its own.
        model.ccTickManager.records.clear();

        auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
        const auto events = run (*sequencer, 0, 12);

        // A note ends because the next one follows it, so the last start in the range has no
        // note-off yet.
        EXPECT_EQ (recordedTicks (noteOns (events)), c.starts) << c.speed;
        // Every note but the last has ended again.
        EXPECT_EQ (noteOffs (events).size(), c.starts.size() - 1) << c.speed;

        // At the high speeds the second step comes round several times within the 12 ticks, yet
        // the count stays at one because a ramp on the same channel is restarted.
        ASSERT_EQ (model.ccTickManager.records.size(), 1) << c.speed;
        EXPECT_TRUE (std::isfinite (model.ccTickManager.records[0]->increment)) << c.speed;
        EXPECT_GT (model.ccTickManager.records[0]->increment, 0.0) << c.speed;
    }
}

TEST_F (SequencerTest, APatternThatPlaysOnceKeepsItsLastNote)
{
    auto& pattern = usePattern (0, "0|1");
    // A repeat of -1 means a single pass: after the steps at 0 and 24 nothing starts any more,
    // although the run goes on to tick 300.
    pattern.setRepeat (-1);

    auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
    const auto events = run (*sequencer, 0, 300);

    EXPECT_EQ (recordedTicks (noteOns (events)), Ticks ({ 0, 24 }));
    const auto offs = noteOffs (events);
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].note, 60);
    // The 64 gets no note-off because no later note of the pattern arrives to end it. It must stay
    // in the table of playing notes, otherwise nothing would be left that knows it still sounds.
    EXPECT_EQ (sequencer->playingNotesByPattern[idAt (0)], juce::Array<int> ({ 64 }));
}

TEST_F (SequencerTest, TheGroupIsChosenAgainAfterItsRepeats)
{
    // A is the start pattern; afterwards only B has weight, so the second choice is B.
    struct Case { int repeat; Ticks aStarts; juce::int64 bStart; };
    // The repeat counts the extra passes: A is two steps of 24 ticks, so it lasts 48 ticks with
    // repeat 0, 96 with repeat 1 and 144 with repeat 2, and B begins at that tick.
    const Case cases[] = { { 0, { 0 }, 48 }, { 1, { 0, 48 }, 96 }, { 2, { 0, 48, 96 }, 144 } };

    for (const auto& c : cases)
    {
        auto& a = usePattern (0, "0|-");
        // The start mark puts A first in spite of its weight of 0; the weight only matters for the
        // choice after its passes are done.
        a.setStartHere (1);
        a.setWeight (0);
        a.setRepeat (c.repeat);
        auto& b = usePattern (1, "2|-|-|-");
        b.setWeight (10);

        auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
        const auto events = run (*sequencer, 0, 160);

        Ticks aStarts;
        juce::int64 bStart = -1;
        // Each group plays its own steps: A the chord's lowest note, B its third.
        std::set<int> aNotes, bNotes;
        for (const auto& e : noteOns (events))
        {
            if (e.patternId == idAt (0))
            {
                aStarts.push_back (e.recorded);
                aNotes.insert (e.note);
            }
            else if (e.patternId == idAt (1))
            {
                // Only the first start counts. With repeat 0, B begins at 48, lasts 96 ticks and
                // comes round again at 144, still inside the run.
                if (bStart < 0)
                    bStart = e.recorded;
                bNotes.insert (e.note);
            }
        }

        EXPECT_EQ (aStarts, c.aStarts) << "repeat " << c.repeat;
        EXPECT_EQ (bStart, c.bStart) << "repeat " << c.repeat;
        EXPECT_EQ (aNotes, std::set<int> { 60 }) << "repeat " << c.repeat;
        EXPECT_EQ (bNotes, std::set<int> { 67 }) << "repeat " << c.repeat;
        EXPECT_EQ (sequencer->topLevelPatternId, idAt (1));

        // A's note ended when B took over.
        for (const auto& e : noteOffs (events))
            if (e.patternId == idAt (0))
            {
                EXPECT_LE (e.recorded, c.bStart);
            }
        // Ending the note must also remove the pattern's entry, so that a pattern no longer
        // playing leaves nothing behind in the table.
        EXPECT_FALSE (sequencer->playingNotesByPattern.contains (idAt (0)));
    }
}

TEST_F (SequencerTest, TheTopLevelChoiceFollowsTheDeterministicFactorAndTheWeights)
{
    // (factor x lowest note x 9337) mod total picks by running weight, or mod count without weight.
    struct Case { int factor; int lowest; int weightA; int weightB; int expected; };
    // With weights 10 and 10 the running sums are 10 and 20, so a remainder of 0 picks the first
    // pattern and 11 the second. The factor -1 stands apart from other negative values: it
    // switches the calculation off and leaves the choice to a weighted draw.
    const Case cases[] = {
        { 3,  60, 10, 10, 0 },    // 1680660 mod 20 = 0
        { 3,  61, 10, 10, 1 },    // 1708671 mod 20 = 11
        { 3,  60, 0,  0,  0 },    // even
        { 3,  61, 0,  0,  1 },    // odd
        { -3, 61, 0,  0,  1 },    // -1708671 mod 2 = -1, counted from the end
        { -3, 61, 10, 10, 0 },    // a negative value is below every running sum
        { -1, 60, 0,  10, 1 },    // no factor: a pattern of weight 0 is never drawn
        { -1, 60, 10, 0,  0 },
    };

    for (const auto& c : cases)
    {
        usePattern (0, "0|-").setWeight (c.weightA);
        usePattern (1, "1|-").setWeight (c.weightB);
        page.setDeterministicFactor (c.factor);

        // A fresh sequencer makes the choice anew in its first tick. Five attempts show that the
        // calculated choice repeats, and give the weighted draw several chances to pick a pattern
        // of weight 0.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            auto sequencer = makeSequencer (Sequencer::triggerPerChord, { c.lowest, c.lowest + 7 });
            run (*sequencer, 0, 0);
            EXPECT_EQ (sequencer->topLevelPatternId, idAt (c.expected))
                << "factor " << c.factor << " note " << c.lowest << " weights " << c.weightA << "/" << c.weightB;
        }
    }
}

TEST_F (SequencerTest, ASingleHandPlayedNoteHoldsTheFirstStepsBack)
{
    struct Case { const char* name; double bpm; bool hostPlaying; bool offline; int wait; };
    // The waits are the same span of real time: at 96 ticks a quarter note, 120 bpm is 192 ticks a
    // second and 12 ticks last 62.5 ms, while 80 bpm is 128 ticks a second and 8 ticks last 62.5
    // ms. A playing host transport removes the wait.
    const Case cases[] = {
        { "offline, fast",           120.0, false, true,  12 },
        { "offline, 80 bpm",         80.0,  false, true,  8 },
        { "live without transport",  120.0, false, false, 12 },
        { "host playing",            120.0, true,  false, 0 },
    };

    for (const auto& c : cases)
    {
        usePattern (0, "0|1|2|3", PatternModel::modeFullChord).setNoteLength (12);
        model.bpmInUse = c.bpm;
        model.hostPosition.isPlaying = c.hostPlaying;
        model.offlineRendering = c.offline;

        auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60 });
        // The run stops after tick 3, inside both the 8 and the 12 tick wait, so that the added
        // notes arrive before a held-back first step is sent.
        auto events = run (*sequencer, 0, 3);

        // The rest of the chord arrives during the wait and plays with the first step.
        sequencer->addInputNote (64, 127);
        sequencer->addInputNote (67, 127);
        const auto later = run (*sequencer, 4, 30);
        events.insert (events.end(), later.begin(), later.end());

        const auto ons = noteOns (events);
        ASSERT_FALSE (ons.empty()) << c.name;
        EXPECT_EQ (ons.front().sent, c.wait) << c.name;
        // The held-back step keeps its musical time: it comes out at tick 12 or 8 but is recorded
        // at 0, so the recorded rhythm does not show the wait.
        EXPECT_EQ (ons.front().recorded, 0) << c.name;

        std::vector<int> firstStep;
        for (const auto& e : ons)
            if (e.recorded == 0)
                firstStep.push_back (e.note);
        // Where the host plays, the 60 went out at tick 0 before the others arrived. Whatever 64
        // and 67 do later is not recorded at 0 and so stays out of this list.
        EXPECT_EQ (firstStep, c.wait > 0 ? std::vector<int> ({ 60, 64, 67 }) : std::vector<int> ({ 60 })) << c.name;

        // The second step keeps its time whether or not it was caught up.
        Ticks secondStep;
        // With a wait of 12 the first and second step both come out around tick 12, so they can
        // only be told apart by their recorded ticks.
        for (const auto& e : ons)
            if (e.recorded == 12)
                secondStep.push_back (e.recorded);
        EXPECT_FALSE (secondStep.empty()) << c.name;
    }
}

TEST_F (SequencerTest, StepDiceTurnNotesIntoHoldsStopsOrLetThemRing)
{
    struct Off { int note; juce::int64 sent; };
    struct Case { const char* pattern; Ticks onTicks; std::vector<Off> offs; };
    // The number in brackets is the chance in percent, and 100 and 0 make the outcome certain. A
    // step turned into a hold keeps 60 until 47, the tick before the next note at 48. A stop ends
    // it in its own tick, 24, not the tick before. With r the step still plays, but 60 rings on
    // beside 64 and both end at 47; at a chance of 0 the 60 ends at 23 as usual.
    const Case cases[] = {
        { "0|1{-(100)}|2|-", { 0, 48 },     { { 60, 47 } } },
        { "0|1{#(100)}|2|-", { 0, 48 },     { { 60, 24 } } },
        { "0|1{r(100)}|2|-", { 0, 24, 48 }, { { 60, 47 }, { 64, 47 } } },
        { "0|1{r(0)}|2|-",   { 0, 24, 48 }, { { 60, 23 }, { 64, 47 } } },
    };

    for (const auto& c : cases)
    {
        usePattern (0, c.pattern);
        auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
        // Tick 60 lies after the third step's start at 48 and before its note could end at 95, so
        // the 67 adds no note-off to the expected lists.
        const auto events = run (*sequencer, 0, 60);

        EXPECT_EQ (recordedTicks (noteOns (events)), c.onTicks) << c.pattern;

        const auto offs = noteOffs (events);
        ASSERT_EQ (offs.size(), c.offs.size()) << c.pattern;
        for (size_t i = 0; i < offs.size(); ++i)
        {
            EXPECT_EQ (offs[i].note, c.offs[i].note) << c.pattern;
            EXPECT_EQ (offs[i].sent, c.offs[i].sent) << c.pattern;
        }
    }
}

TEST_F (SequencerTest, NotesArrivingJustAfterAFullChordStartJoinIt)
{
    // The three holds keep later steps from starting notes within the 40 ticks run, so an extra
    // note-on can only come from the late input.
    usePattern (0, "0|-|-|-", PatternModel::modeFullChord);
    page.setOctaveShift (1);

    auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 48, 52, 55 }, 90);
    auto events = run (*sequencer, 0, 4);
    sequencer->addInputNote (58, 127);
    auto more = run (*sequencer, 5, 19);
    sequencer->addInputNote (62, 127);
    const auto last = run (*sequencer, 20, 40);
    events.insert (events.end(), more.begin(), more.end());
    events.insert (events.end(), last.begin(), last.end());

    const auto ons = noteOns (events);
    // The octave shift adds 12 to the late note as well: 58, played at tick 5, sounds as 70. The
    // 62 of tick 20 comes too late to join and would have shown up as 74.
    EXPECT_EQ (notesOf (ons), std::vector<int> ({ 60, 64, 67, 70 }));
    EXPECT_EQ (recordedTicks (ons), Ticks ({ 0, 0, 0, 5 }));
    for (const auto& e : ons)
    {
        // The joining note was played at 127 but takes the velocity 90 of the chord it joins.
        EXPECT_EQ (e.velocity, 90);
        EXPECT_EQ (e.patternId, idAt (0));
    }
}

TEST_F (SequencerTest, ChordChangeCodesOfAFreeRunningPage)
{
    // Under free running, a chord change turns the next hold step into the special step.
    struct Case { const char* name; int code; bool endsAt47; bool startsAt48; };
    const Case cases[] = {
        { "no code: the hold holds",  0,    false, false },
        { "1000: stop",               1000, true,  false },
        { "1001: new note",           1001, true,  true },
        { "1002: the special step plays", 1002, true, true },
    };

    for (const auto& c : cases)
    {
        page.setPatternTriggerType (2);
        // The transformer is reset before the code is set, so that a code from the previous row
        // cannot take part.
        page.inputTransformer.reset();
        page.inputTransformer.setChordChangeValue (c.code);
        usePattern (0, "0|-|-|-");

        auto sequencer = makeSequencer (Sequencer::triggerFreeRunning, { 60, 64, 67 });
        auto events = run (*sequencer, 0, 30);
        // The new note arrives at tick 31, in the middle of the second step. Its effect is due at
        // the next step start, 48, and a note ended for it goes out one tick earlier, at 47.
        sequencer->addInputNote (62, 127);
        const auto later = run (*sequencer, 31, 60);
        events.insert (events.end(), later.begin(), later.end());

        bool endsAt47 = false, startsAt48 = false;
        for (const auto& e : events)
        {
            endsAt47 = endsAt47 || (! e.on && e.note == 60 && e.sent == 47);
            startsAt48 = startsAt48 || (e.on && e.sent == 48);
        }
        EXPECT_EQ (endsAt47, c.endsAt47) << c.name;
        EXPECT_EQ (startsAt48, c.startsAt48) << c.name;
        // The step at 48 uses up the pending chord change even when the code is 0; one left
        // standing would affect a later step as well.
        EXPECT_EQ (sequencer->chordChanged, 0) << c.name;
    }
}

TEST_F (SequencerTest, PitchBendDiceStartOrRestartTheChannelsRamp)
{
    // The five values are the chance in percent, the amount in percent, the length in steps, the
    // curve and the mode. The first ramp lasts 2 x 24 = 48 ticks, so it moves by 1/48 a tick; the
    // second lasts 4 x 24 = 96 ticks.
    auto& pattern = usePattern (0, "0{p(100,50,2,3,6)}|-|1{p(100,25,4,2,5)}|-");
    pattern.setChannel (3);

    auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
    run (*sequencer, 0, 0);

    auto& records = model.ccTickManager.records;
    ASSERT_EQ (records.size(), 1);
    EXPECT_EQ (records[0]->channel, 3);
    EXPECT_EQ (records[0]->controller, CcTickRecord::pitchBend);
    EXPECT_DOUBLE_EQ (records[0]->amount, 0.5);
    EXPECT_DOUBLE_EQ (records[0]->increment, 1.0 / 48.0);
    EXPECT_EQ (records[0]->curve, 3);
    EXPECT_EQ (records[0]->mode, 6);

    // The position is moved by hand so that the return to 0 at tick 48, when the second ramp
    // starts, shows a restart of the same record and not merely a ramp that never moved.
    records[0]->position = 0.7;
    run (*sequencer, 1, 48);

    ASSERT_EQ (records.size(), 1);
    EXPECT_DOUBLE_EQ (records[0]->position, 0.0);
    EXPECT_DOUBLE_EQ (records[0]->amount, 0.25);
    EXPECT_DOUBLE_EQ (records[0]->increment, 1.0 / 96.0);
    EXPECT_EQ (records[0]->mode, 5);

    // Fewer than five values, or no chance, start nothing.
    records.clear();
    usePattern (1, "0{p(100,50,2,3)}|1{p(0,50,2,3,6)}");
    // The first pattern is switched off because its own valid ramps would otherwise fill the
    // records that must stay empty.
    pattern.setActive (0, true);
    auto other = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
    run (*other, 0, 60);
    EXPECT_EQ (records.size(), 0);
}

TEST_F (SequencerTest, TheStepPlayingIsLitUntilTheSequencerEnds)
{
    auto& pattern = usePattern (0, "0|1|2|3");
    for (bool shuttingDown : { false, true })
    {
        model.shuttingDown = shuttingDown;
        auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
        run (*sequencer, 0, 30);

        // By tick 30 the second step, which started at 24, is playing; the light has moved on from
        // the first step rather than being added to.
        EXPECT_EQ (pattern.steps[0]->activityLight, 0);
        EXPECT_EQ (pattern.steps[1]->activityLight, 1);

        sequencer.reset();
        // Destroying the sequencer puts the light out, except while the model is shutting down,
        // when it leaves the steps untouched.
        EXPECT_EQ (pattern.steps[1]->activityLight, shuttingDown ? 1 : 0);
        // The pass with shutdown leaves the step lit, so the light is cleared by hand.
        pattern.steps[1]->activityLight = 0;
    }
    model.shuttingDown = false;
}

TEST_F (SequencerTest, NoteMessagesUseThePatternsChannel)
{
    struct Case { int channel; int noteOnStatus; int noteOffStatus; };
    // The low half of the status byte is the channel minus one: channel 10 gives 0x99 and 0x89.
    // Channels outside 1 to 16 are brought to the nearest end, so 20 plays on 16 and 0 on 1.
    const Case cases[] = { { 1, 0x90, 0x80 }, { 10, 0x99, 0x89 }, { 16, 0x9f, 0x8f }, { 20, 0x9f, 0x8f }, { 0, 0x90, 0x80 } };

    for (const auto& c : cases)
    {
        auto& pattern = patternAt (2);
        // The field is written directly, so the out-of-range values reach the sequencer whatever
        // the setter would make of them.
        pattern.channel = c.channel;
        auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });

        juce::Array<MidiMessageOwner> out;
        // Note and velocity are both 200, beyond what a MIDI data byte can carry, and are limited
        // to 127 before the message is built.
        sequencer->createNoteOnMessage (idAt (2), 200, 200, &out, 2.0);
        sequencer->stopAllNotesForPatternId (idAt (2), &out, 0.0, false);

        ASSERT_EQ (out.size(), 2);
        EXPECT_EQ (out[0].message.getRawData()[0], c.noteOnStatus) << c.channel;
        EXPECT_EQ (out[0].message.getNoteNumber(), 127);
        EXPECT_EQ (out[0].message.getVelocity(), 127);
        EXPECT_DOUBLE_EQ (out[0].message.getTimeStamp(), 2.0);
        EXPECT_EQ (out[1].message.getRawData()[0], c.noteOffStatus) << c.channel;
        // A note-off is stamped one tick before the time handed in, so 0.0 gives -1.0; the note-on
        // above keeps its time of 2.0.
        EXPECT_DOUBLE_EQ (out[1].message.getTimeStamp(), -1.0);
    }

    // Within a playing group of two patterns, each note goes out on the channel of its own pattern.
    {
        auto& lead = usePattern (0, "0|1");
        lead.channel = 3;
        auto& follower = usePattern (1, "2|1");
        // An input source of -1 makes the second pattern play along in the first one's group, so
        // both sound at once from one sequencer.
        follower.setInputSource (-1);
        follower.channel = 7;
        auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
        const auto events = run (*sequencer, 0, 100);

        int leadNotes = 0, followerNotes = 0;
        for (const auto& e : events)
        {
            EXPECT_EQ (e.channel, e.patternId == idAt (0) ? 3 : 7) << e.patternId;
            (e.patternId == idAt (0) ? leadNotes : followerNotes) += 1;
        }
        EXPECT_GT (leadNotes, 0);
        EXPECT_GT (followerNotes, 0);
    }

    // An id without a pattern plays on channel 1.
    auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60 });
    juce::Array<MidiMessageOwner> out;
    sequencer->createNoteOnMessage (999999, 60, 100, &out, 0.0);
    EXPECT_EQ (out[0].message.getRawData()[0], 0x90);
}

TEST_F (SequencerTest, EndingNotesKeepsChordNotesWhenAskedAndDropsTheirWaitingStrums)
{
    auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
    juce::Array<MidiMessageOwner> out;
    for (int note : { 48, 62, 76 })
        sequencer->createNoteOnMessage (idAt (0), note, 100, &out, 0.0);
    // In a waiting entry the first value is the pattern id and the third the note. The entries
    // differ in one of these at a time, to show that both must match before an entry is dropped.
    sequencer->delayedNoteOns.add ({ idAt (0), 5, 62, 100 });
    sequencer->delayedNoteOns.add ({ idAt (0), 5, 71, 100 });
    sequencer->delayedNoteOns.add ({ idAt (1), 5, 62, 100 });

    out.clearQuick();
    sequencer->stopAllNotesForPatternId (idAt (0), &out, 0.0, true);

    // 48 and 76 share pitch classes with the chord C E G; 62 does not.
    ASSERT_EQ (out.size(), 1);
    EXPECT_TRUE (out[0].message.isNoteOff());
    EXPECT_EQ (out[0].message.getNoteNumber(), 62);
    // The chord notes 48 and 76 got no note-off, yet the pattern's whole entry is gone: the kept
    // notes sound on without being tracked under it.
    EXPECT_FALSE (sequencer->playingNotesByPattern.contains (idAt (0)));

    // The waiting 62 of the same pattern goes; 71 and the other pattern's 62 stay.
    ASSERT_EQ (sequencer->delayedNoteOns.size(), 2);
    EXPECT_EQ (sequencer->delayedNoteOns[0][2], 71);
    EXPECT_EQ (sequencer->delayedNoteOns[1][0], idAt (1));

    // Starting a note drops a waiting copy of it on the same channel.
    out.clearQuick();
    sequencer->createNoteOnMessage (idAt (0), 71, 100, &out, 0.0);
    ASSERT_EQ (sequencer->delayedNoteOns.size(), 1);
    EXPECT_EQ (sequencer->delayedNoteOns[0][2], 62);
}

// An offline render runs a sequencer only at the ticks that nextTickWithWork names and at ticks with
// input; every tick in between must leave it as it is. Here one sequencer runs every tick and a
// second one only at those ticks; both must send the same records at the same ticks. The cases put
// work on the ticks before step starts that look idle: rests and stops, a note step with nothing
// sounding that ends a cycle and hands over to the next pattern, and a chord change on a
// free-running page, which ends notes in the tick before the next step.
TEST_F (SequencerTest, RunningOnlyAtTheTicksWithWorkSendsWhatEveryTickSends)
{
    struct Input { juce::int64 tick; int note; bool on; };
    struct Case
    {
        const char* name;
        int triggerType;
        int chordChangeCode;
        const char* a;
        const char* b;
        int noteLength;
        std::vector<Input> inputs;
        // A pattern that plays along with A in its group, and how often A repeats.
        const char* follower = nullptr;
        int repeatOfA = 0;
    };
    const Case cases[] = {
        { "rests and stops between notes", Sequencer::triggerPerChord, 0, "0|-|#|1|#|-|-|2|#", nullptr, 24, {} },
        { "short steps with rests", Sequencer::triggerPerChord, 0, "#|1|-|#|0|#|-|2", nullptr, 18, {} },
        { "a cycle that ends after a stop hands over", Sequencer::triggerPerChord, 0, "0|#", "2|-|-|-", 24, {} },
        { "a chord change stops the notes on a free-running page", Sequencer::triggerFreeRunning, 1000, "0|-|-|-|-|#",
          nullptr, 24, { { 31, 62, true }, { 75, 60, false }, { 75, 57, true } } },
        { "runs of rests and stops, one at a cycle's start", Sequencer::triggerPerChord, 0, "-|-|0|#|#|-|-|1|-|#|-|-", "2|-|#|-",
          24, {} },
        { "short swung steps with runs of rests", Sequencer::triggerPerChord, 0, "0|-|-|-|#|-|1|-|-", nullptr, 18, {} },
        { "rests that a chord change on a free-running page reaches", Sequencer::triggerFreeRunning, 1000, "0|-|-|-|-|-|-|#",
          nullptr, 12, { { 50, 62, true }, { 130, 60, false }, { 130, 57, true } } },
        // The follower's rests pass by while A, ahead of it in the group, has played its last step:
        // counting the follower's steps by A's length would stop its counter.
        { "a follower with runs of rests behind a pattern that plays once", Sequencer::triggerPerChord, 0, "0|1", nullptr, 12,
          {}, "-|-|-|0|-|-|#|-", -1 },
    };

    // A patch render also passes by the step starts that only move the step counter on.
    int ticksRunIn[2] = { 0, 0 };
    // The outer pass repeats all the cases with patch rendering switched on, so the first case of
    // the second pass follows the last one of the first and must undo its settings.
    for (const int renderingPatch : { 0, 1 })
    for (const auto& c : cases)
    {
        model.renderingPatch = renderingPatch;
        page.setPatternTriggerType (c.triggerType);
        page.inputTransformer.reset();
        page.inputTransformer.setChordChangeValue (c.chordChangeCode);

        // A starts; when its cycle ends only B has weight.
        auto& a = usePattern (0, c.a);
        a.setNoteLength (c.noteLength);
        a.setStartHere (1);
        a.setWeight (c.b != nullptr ? 0 : 10);
        a.setRepeat (c.repeatOfA);
        auto& b = patternAt (1);
        // The follower case leaves the second pattern's input source at -1, which would tie it to
        // A's group in the cases after it.
        b.setInputSource (0);
        if (c.b != nullptr)
        {
            usePattern (1, c.b).setWeight (10);
            b.setRepeat (0);
        }
        else if (c.follower != nullptr)
        {
            usePattern (1, c.follower).setInputSource (-1);
            b.setNoteLength (c.noteLength);
            b.setRepeat (0);
        }
        else
        {
            b.setActive (0, true);
        }

        // The two sequencers share page and patterns but keep their own counters, chord and
        // playing notes. Input is therefore applied to each separately, before the tick it belongs
        // to.
        auto everyTick = makeSequencer (c.triggerType, { 60, 64, 67 });
        auto atWork = makeSequencer (c.triggerType, { 60, 64, 67 });

        const juce::int64 last = 960;
        auto applyInput = [&c] (Sequencer& sequencer, juce::int64 tick)
        {
            for (const auto& input : c.inputs)
                if (input.tick == tick)
                {
                    if (input.on)
                        sequencer.addInputNote (input.note, 127);
                    else
                        sequencer.inputNotes.removeAllInstancesOf (input.note);
                }
        };

        std::vector<Event> expected, passed;
        for (juce::int64 tick = 0; tick <= last; ++tick)
        {
            applyInput (*everyTick, tick);
            const auto events = run (*everyTick, tick, tick);
            expected.insert (expected.end(), events.begin(), events.end());
        }

        int ticksRun = 0;
        // The loop header only counts the ticks run; the tick itself moves on in the body, and
        // last + 1 ends the loop after the final tick.
        for (juce::int64 tick = 0; tick <= last; ++ticksRun)
        {
            applyInput (*atWork, tick);
            const auto events = run (*atWork, tick, tick);
            passed.insert (passed.end(), events.begin(), events.end());

            // As a render, the last tick runs whatever comes before it.
            auto next = tick < last ? std::min (atWork->nextTickWithWork (tick), last) : last + 1;
            // The sequencer cannot foresee input, so a jump is cut short at the next input tick;
            // passing over it would lose the chord change.
            for (const auto& input : c.inputs)
                if (input.tick > tick)
                    next = std::min (next, input.tick);
            // A next tick that did not lie ahead would keep the loop running forever.
            ASSERT_GT (next, tick) << c.name;
            tick = next;
        }

        // Every pattern ends on the same step, visited in the same order, under the same leader.
        auto countersOf = [] (const Sequencer& sequencer)
        {
            juce::Array<int> ids;
            sequencer.stepCounters.appendKeys (ids);
            std::vector<std::pair<int, int>> counters;
            for (auto id : ids)
                counters.emplace_back (id, sequencer.stepCounters[id]);
            return counters;
        };
        EXPECT_EQ (countersOf (*atWork), countersOf (*everyTick)) << c.name << ", patch render " << renderingPatch;
        EXPECT_EQ (atWork->topLevelPatternId, everyTick->topLevelPatternId) << c.name;
        ticksRunIn[renderingPatch] += ticksRun;

        // Two empty or nearly empty lists would also be equal, so the case must play enough notes
        // for the comparison to mean something.
        EXPECT_GE (noteOns (expected).size(), 5u) << c.name;
        // The limit is 960 / 8 = 120 ticks. Steps of 12 ticks start 80 times up to tick 960, so
        // running each start and the tick before it would take about 160; rests have to pass by to
        // stay below.
        EXPECT_LT (ticksRun, (int) last / 8) << c.name << ": ticks pass by";
        ASSERT_EQ (passed.size(), expected.size()) << c.name << ", patch render " << renderingPatch;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& e = expected[i];
            const auto& p = passed[i];
            EXPECT_TRUE (p.sent == e.sent && p.recorded == e.recorded && p.on == e.on && p.note == e.note
                         && p.velocity == e.velocity && p.channel == e.channel && p.patternId == e.patternId)
                << c.name << ": record " << i << " at tick " << e.sent << " (passing: " << p.sent << ")";
        }
    }

    // The sums over all cases are compared, since a single case need not have a quiet step start
    // to pass by.
    EXPECT_LT (ticksRunIn[1], ticksRunIn[0]) << "a patch render passes by quiet step starts";
}
