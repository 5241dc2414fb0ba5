/*
 * Pins down which notes, velocities and waits come out when a sequencer plays a single step token.
 * Most tests set up a pattern, page or model, build a sequencer holding a chord, and pass a token
 * to the fixture's helpers, which parse it and collect the note-ons; strummed notes stay behind in
 * the sequencer's delayed list and are checked there. The last tests skip the tokens and look at
 * the note table itself, the list that step values index from its anchor. Settings on pattern,
 * page and model go in before the step is played or the table is calculated, since the result
 * depends on them.
 */
#include "SequencerTestSupport.h"

using namespace seqtest;

namespace
{
    // Each entry is the distance from the scale note before it, so the running sum gives 0, 2, 4,
    // 5, 7, 9, 11. The last semitone up to the octave is not listed.
    const juce::Array<int> cMajor { 0, 2, 2, 1, 2, 2, 2 };

    class StepNotesTest : public SequencerFixture
    {
    protected:
        // This override replaces the base class's SetUp, so the base version has to be called by
        // hand. The tests then start from C major on root 0, which the expected notes for mode 3
        // and for the move options rely on; a test that needs another scale sets it itself.
        void SetUp() override
        {
            SequencerFixture::SetUp();
            page.scaleModel.setRootNote (0);
            page.scaleModel.setScaleNoteJumpArray (cMajor);
        }

        // The note-ons one step makes, in order, and the strummed notes it leaves waiting.
        std::vector<Event> play (Sequencer& sequencer, PatternModel& pattern, const juce::String& token,
                                 bool lateWindow = false, std::function<void (StepData&)> adjust = {})
        {
            StepData step (token, 0, nullptr, true);
            // Runs after the token is parsed and before notes are made, so a test can overwrite a
            // parsed value and still see its effect in the output.
            if (adjust)
                adjust (step);

            juce::Array<MidiMessageOwner> out;
            // Only the notes that start now land in out. The rest of a strummed chord goes to
            // sequencer.delayedNoteOns, so a test of strumming has to look in both places.
            sequencer.getNewNotesFromStepDataNote (&pattern, pattern.id, 0, &step, &out, lateWindow, 0.0);

            std::vector<Event> events;
            for (const auto& record : out)
                events.push_back (toEvent (record, 0));
            return events;
        }

        // Builds a new sequencer on each call, so no table or waiting note carries over from one
        // table row to the next. The pattern's own step "0" is not what sounds: the token is
        // played in its place, and the pattern supplies the mode.
        std::vector<int> notesPlayed (int triggerType, std::initializer_list<int> chord, int mode, const juce::String& token)
        {
            auto& pattern = usePattern (0, "0", mode);
            auto sequencer = makeSequencer (triggerType, chord);
            return notesOf (play (*sequencer, pattern, token));
        }
    };

    using Notes = std::vector<int>;
}

TEST_F (StepNotesTest, NoteValuesIndexTheTableFromItsAnchorAndStopAtItsEnds)
{
    struct Case { const char* token; int mode; Notes expected; };
    // With C, E and G held, the table around the anchor runs 48, 52, 55, 60, 64, 67, 72, 76, 79,
    // 84. Value 3 is therefore 72, and B lifts it an octave to 84. A full chord takes three
    // neighbouring entries, so value 1 gives 64, 67, 72. Mode 3 steps through the scale, where one
    // above 60 is 62. Values of 40 and -40 run off the table and stop at 127 and 0.
    const Case cases[] = {
        { "0",    PatternModel::modeInput, { 60 } },
        { "1",    PatternModel::modeInput, { 64 } },
        { "-1",   PatternModel::modeInput, { 55 } },
        { "3B",   PatternModel::modeInput, { 84 } },
        { "40",   PatternModel::modeInput, { 127 } },
        { "-40",  PatternModel::modeInput, { 0 } },
        { "1",    3,                       { 62 } },
        { "0",    PatternModel::modeFullChord, { 60, 64, 67 } },
        { "1",    PatternModel::modeFullChord, { 64, 67, 72 } },
        { "-1",   PatternModel::modeFullChord, { 55, 60, 64 } },
        { "4",    PatternModel::modeFullChord, { 76, 79, 84 } },
        { "0B(-1)", PatternModel::modeFullChord, { 48, 52, 55 } },
        // Every inversion leaves the range: one note remains.
        { "40",   PatternModel::modeFullChord, { 127 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (notesPlayed (Sequencer::triggerPerChord, { 60, 64, 67 }, c.mode, c.token), c.expected) << c.token << " mode " << c.mode;
}

TEST_F (StepNotesTest, OctaveShiftsOfPageStepAndPatternAddUp)
{
    auto& pattern = usePattern (0, "0");
    // The shifts are summed as octaves: pattern +1, page -2 and a plain B +1 cancel out and leave
    // 60, while B(2) leaves one octave up, 72.
    pattern.setOctShift (1);
    page.setOctaveShift (-2);

    auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
    EXPECT_EQ (notesOf (play (*sequencer, pattern, "0B")), Notes ({ 60 }));
    EXPECT_EQ (notesOf (play (*sequencer, pattern, "0B(2)")), Notes ({ 72 }));

    // The step that opens the late-note window leaves its velocity and octave for the late notes.
    play (*sequencer, pattern, "0B(2)V(50)", true);
    // Half velocity is cut down to a whole number, as 63.5 becomes 63. The offset below is the net
    // shift of pattern, page and step, 1 - 2 + 2 = 1 octave or 12 semitones, not the step's own
    // two octaves.
    EXPECT_EQ (sequencer->lateVelocity, 63);
    EXPECT_EQ (sequencer->lateNoteOffset, 12);
}

TEST_F (StepNotesTest, StrummedChordsStartOneNoteNowAndDelayTheRest)
{
    struct Delayed { int wait; int note; };
    struct Case { const char* token; double bpm; int now; std::vector<Delayed> delayed; };
    // The waits are in ticks and share the spread evenly. Half a second is 96 ticks at 120 bpm, so
    // three waiting notes are 32 apart; at 60 bpm it is 48 ticks and they are 16 apart. A negative
    // strum starts with the top note, yet the waiting notes are still listed from the lowest up,
    // so their waits fall: 96, 64, 32.
    const Case cases[] = {
        { "0S(10)",  120.0, 60, { { 32, 64 }, { 64, 67 }, { 96, 71 } } },
        { "0S(5)",   120.0, 60, { { 3, 64 },  { 6, 67 },  { 9, 71 } } },
        { "0S(-10)", 120.0, 71, { { 96, 60 }, { 64, 64 }, { 32, 67 } } },
        { "0S(10)",  60.0,  60, { { 16, 64 }, { 32, 67 }, { 48, 71 } } },
        // A strum beyond 10 spreads no wider than half a second.
        { "0S(30)",  120.0, 60, { { 32, 64 }, { 64, 67 }, { 96, 71 } } },
    };

    auto& pattern = usePattern (0, "0", PatternModel::modeFullChord);

    for (const auto& c : cases)
    {
        model.bpmInUse = c.bpm;
        auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67, 71 }, 100);
        const auto now = play (*sequencer, pattern, c.token);

        EXPECT_EQ (notesOf (now), Notes ({ c.now })) << c.token << " at " << c.bpm;
        ASSERT_EQ (sequencer->delayedNoteOns.size(), (int) c.delayed.size()) << c.token;
        for (int i = 0; i < sequencer->delayedNoteOns.size(); ++i)
        {
            const auto& entry = sequencer->delayedNoteOns.getReference (i);
            // An entry holds four numbers in this order: pattern id, wait, note, velocity. The
            // velocity is the 100 the sequencer was made with, so a delayed note is as loud as one
            // played at once.
            EXPECT_EQ (juce::Array<int> (entry.data(), (int) entry.size()), juce::Array<int> ({ pattern.id, c.delayed[(size_t) i].wait, c.delayed[(size_t) i].note, 100 }))
                << c.token << " at " << c.bpm << " entry " << i;
        }
    }
    model.bpmInUse = 120.0;
}

TEST_F (StepNotesTest, DelayedStrumNotesStartAfterTheirWait)
{
    // Here the strum is the pattern's own first step and goes through run, so the waits really
    // count down. Waits of 3, 6 and 9 must turn into note-ons at those ticks, and 20 ticks are
    // enough to empty the list.
    usePattern (0, "0S(5)|-|-|-", PatternModel::modeFullChord);
    auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67, 71 });
    const auto ons = noteOns (run (*sequencer, 0, 20));

    EXPECT_EQ (notesOf (ons), Notes ({ 60, 64, 67, 71 }));
    EXPECT_EQ (recordedTicks (ons), std::vector<juce::int64> ({ 0, 3, 6, 9 }));
    EXPECT_TRUE (sequencer->delayedNoteOns.isEmpty());
}

TEST_F (StepNotesTest, StrumNeedsAFullChordOfSeveralNotes)
{
    struct Case { std::initializer_list<int> chord; int mode; Notes expected; };
    // A strum needs at least two different notes to spread. The same key held twice counts as one,
    // and the modes that pick a single note from the table have nothing left to delay.
    const Case cases[] = {
        { { 60 },         PatternModel::modeFullChord, { 60 } },
        { { 60, 60 },     PatternModel::modeFullChord, { 60 } },
        { { 60, 64, 67 }, PatternModel::modeInput,     { 60 } },
        { { 60, 64, 67 }, 3,                           { 60 } },
    };

    for (const auto& c : cases)
    {
        auto& pattern = usePattern (0, "0", c.mode);
        auto sequencer = makeSequencer (Sequencer::triggerPerChord, c.chord);
        EXPECT_EQ (notesOf (play (*sequencer, pattern, "0S(10)")), c.expected);
        EXPECT_TRUE (sequencer->delayedNoteOns.isEmpty());
    }
}

TEST_F (StepNotesTest, VelocityIsTheStepsShareOfTheTriggerVelocity)
{
    struct Case { const char* name; int trigger; double velocity; const char* extra; int expected; };
    // Trigger velocity times the step's share is cut down, not rounded: 100 * 0.4995 = 49.95 plays
    // at 49, and the extra 0.001 makes it 50.05, so 50. The last row uses a trigger of 255 because
    // the lower limit of 0.01 then gives 2.55, so 2; with a trigger of 100 it would give 1, the
    // same as the floor for zero velocity.
    const Case cases[] = {
        { "full",                      100, 1.0,    "",            100 },
        { "half",                      100, 0.5,    "",            50 },
        { "zero plays at 1",           100, 0.0,    "",            1 },
        { "v option 6 adds 0.001",     100, 0.4995, "{v(100,6)}",  50 },
        { "v option -6 changes nothing", 100, 0.4995, "{v(100,-6)}", 49 },
        { "v without a chance",        100, 0.4995, "{v(0,6)}",    49 },
        { "v with a single value",     100, 0.4995, "{v(100)}",    49 },
        { "v at most full",            100, 1.0,    "{v(100,1)}",  100 },
        { "v at least 0.01",           255, 0.0,    "{v(100,-1)}", 2 },
    };

    for (const auto& c : cases)
    {
        auto& pattern = usePattern (0, "0");
        auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 }, (juce::uint8) c.trigger);
        const auto events = play (*sequencer, pattern, juce::String ("0") + c.extra, false,
                                  [&c] (StepData& step) { step.velocity = c.velocity; });

        ASSERT_EQ (events.size(), 1u) << c.name;
        EXPECT_EQ (events[0].velocity, juce::jmin (127, c.expected)) << c.name;
        EXPECT_EQ (events[0].note, 60) << c.name;
    }
}

TEST_F (StepNotesTest, StrumOptionIsLimitedToTen)
{
    auto& pattern = usePattern (0, "0", PatternModel::modeFullChord);

    // "s" option 0 adds 1 (strum 6); option 1 on strum 10 would exceed 10.
    const std::pair<const char*, juce::Array<int>> cases[] = {
        { "0S(5){s(100,0)}",  { 5, 11, 16 } },
        { "0S(10){s(100,1)}", { 32, 64, 96 } },
    };

    // Strum 6 spreads over 16 ticks, and the thirds are rounded to the nearest tick: 5.33, 10.67
    // and 16 become 5, 11 and 16. Cutting them down would give 10 for the middle one.
    for (const auto& [token, waits] : cases)
    {
        auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67, 71 });
        play (*sequencer, pattern, token);

        juce::Array<int> seen;
        for (const auto& entry : sequencer->delayedNoteOns)
            seen.add (entry[1]);
        EXPECT_EQ (seen, waits) << token;
    }
}

TEST_F (StepNotesTest, RandomNoteAndOctaveOptions)
{
    struct Case { const char* token; int expected; };
    // A chance of 100 makes the random options certain, so the results can be compared exactly.
    // Note options move along the table (60 to 64 or 55), octave options by 12 semitones, and both
    // together add up: 64 + 12 = 76.
    const Case cases[] = {
        { "0{n(100,0)}",   64 },    // up by 1
        { "0{n(100,-1)}",  55 },
        { "0{n(100,100)}", 64 },    // 100 means up or down by 0, which counts as 1
        { "0{n(100)}",     60 },    // a chance alone is ignored
        { "0{o(100,0)}",   72 },
        { "0{o(100,-1)}",  48 },
        { "0{n(100,0)o(100,0)}", 76 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (notesPlayed (Sequencer::triggerPerChord, { 60, 64, 67 }, PatternModel::modeInput, c.token), Notes ({ c.expected }))
            << c.token;
}

TEST_F (StepNotesTest, NoteMovesAimAtChordScaleAndKeyNotes)
{
    // x = D (62): the C major scale table, one step above C.
    struct Case { int option; int expected; };
    // Options 67 and 70 go one and four scale steps up (62 to 64 and 69), 77 and 80 one and four
    // down (62 to 60 and 55). Option 99 leaves the note alone.
    const Case fromD[] = {
        { 1, 63 }, { 2, 61 }, { 3, 64 }, { 4, 60 },
        { 30, 60 }, { 31, 60 }, { 32, 67 }, { 33, 60 }, { 34, 62 }, { 35, 60 }, { 36, 60 },
        { 60, 72 }, { 61, 72 }, { 62, 67 }, { 63, 67 }, { 64, 64 }, { 65, 64 }, { 66, 64 },
        { 67, 64 }, { 70, 69 }, { 77, 60 }, { 80, 55 }, { 99, 62 },
    };

    for (const auto& c : fromD)
    {
        const auto token = "1{m(100," + juce::String (c.option) + ")}";
        EXPECT_EQ (notesPlayed (Sequencer::triggerPerChord, { 60, 64, 67 }, 3, token), Notes ({ c.expected }))
            << "option " << c.option;
    }

    // Other starting notes: ties of six semitones stay in x's octave; scale steps run past the
    // MIDI range and are then limited.
    struct Other { int x; int option; int expected; };
    // From 66, C lies six semitones away both at 60 and 72, and 60 wins as it shares x's octave;
    // from 61, G at 67 wins over 55 in the same way. Four scale steps above 124 would be 131,
    // which is limited to 127, and ten below 2 falls under 0 and is limited to 0.
    const Other others[] = {
        { 66, 31, 60 }, { 61, 32, 67 }, { 72, 86, 55 }, { 60, 70, 67 }, { 124, 70, 127 }, { 2, 86, 0 },
    };

    for (const auto& c : others)
    {
        const auto token = "0{m(100," + juce::String (c.option) + ")}";
        EXPECT_EQ (notesPlayed (Sequencer::triggerPerChord, { c.x }, PatternModel::modeInput, token), Notes ({ c.expected }))
            << c.x << " option " << c.option;
    }

    // Without a chance, and for one sequencer per note, nothing moves.
    EXPECT_EQ (notesPlayed (Sequencer::triggerPerChord, { 60, 64, 67 }, 3, "1{m(0,1)}"), Notes ({ 62 }));
    EXPECT_EQ (notesPlayed (Sequencer::triggerPerNote, { 60 }, 3, "1{m(100,1)}"), Notes ({ 62 }));
}

TEST_F (StepNotesTest, DisharmonicMoveInHarmonicMinor)
{
    page.scaleModel.setRootNote (9);
    // Counted from A, the running sum is 0, 2, 3, 5, 7, 8, 11: A, B, C, D, E, F, G sharp. The held
    // F (53) is expected to move to B (59), six semitones up.
    page.scaleModel.setScaleNoteJumpArray ({ 0, 2, 1, 2, 2, 1, 3 });

    EXPECT_EQ (notesPlayed (Sequencer::triggerPerChord, { 53 }, PatternModel::modeInput, "0{m(100,66)}"), Notes ({ 59 }));
}

TEST_F (StepNotesTest, AddedNotesComeFromTheTable)
{
    struct Case { int triggerType; int mode; const char* token; Notes expected; };
    // The added note is counted from the step's own place in the table, so option 2 gives 64 for
    // value 0 but 67 for value 1. A full chord gets one extra note, not one for each of its notes,
    // and it comes last. Trigger type 0 adds none.
    const Case cases[] = {
        { 1, PatternModel::modeInput,     "0{a(100,2)}",  { 60, 64 } },
        { 1, PatternModel::modeInput,     "0{a(100,21)}", { 60, 55 } },
        { 1, PatternModel::modeInput,     "0{a(100,40)}", { 60, 72 } },
        { 1, PatternModel::modeInput,     "0{a(100,47)}", { 60, 100 } },
        { 1, PatternModel::modeInput,     "0{a(100,61)}", { 60, 67 } },
        { 1, PatternModel::modeInput,     "0{a(100,99)}", { 60, 60 } },
        { 1, PatternModel::modeInput,     "0{a(0,2)}",    { 60 } },
        { 1, PatternModel::modeFullChord, "0{a(100,2)}",  { 60, 64, 67, 64 } },
        { 2, PatternModel::modeInput,     "1{a(100,2)}",  { 64, 67 } },
        // The added note uses the table note, not the moved one.
        { 1, PatternModel::modeInput,     "0{m(100,1)a(100,2)}", { 61, 64 } },
        { 0, PatternModel::modeInput,     "0{a(100,2)}",  { 60 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (notesPlayed (c.triggerType, { 60, 64, 67 }, c.mode, c.token), c.expected) << c.token << " trigger " << c.triggerType;
}

TEST_F (StepNotesTest, AnEmptyChordPlaysNothing)
{
    auto& pattern = usePattern (0, "0");
    auto sequencer = makeSequencer (Sequencer::triggerPerChord, {});
    // A marker value: the step below is played with the late window open, which would overwrite it
    // if the step had any note to play.
    sequencer->lateVelocity = 7;

    EXPECT_TRUE (play (*sequencer, pattern, "0{a(100,2)}", true).empty());
    EXPECT_EQ (sequencer->lateVelocity, 7);
}

TEST_F (StepNotesTest, TheFirstTransformerThatIsSetRewritesTheChord)
{
    // Codes: 10 raises every note an octave, 1 drops the bass, 3 keeps the bass alone.
    struct Case { const char* name; int patternCode; int pageCode; int pluginCode; int triggerType; int value; int expected; };
    // The codes differ so that the result tells which transformer acted. The plug-in row reads one
    // place above the anchor, because with the bass alone the anchor is still 60, as with no
    // transformer at all; the next entry is 72 then, where the plain chord has 64.
    const Case cases[] = {
        { "none",                              0,  0, 0, 1, 0, 60 },
        { "pattern first",                     10, 1, 3, 1, 0, 72 },
        { "then the page",                     0,  1, 3, 1, 0, 64 },
        { "then the plug-in model",            0,  0, 3, 1, 1, 72 },
        { "trigger type 0 switches them off",  10, 1, 3, 0, 0, 60 },
    };

    auto& pattern = usePattern (0, "0");

    for (const auto& c : cases)
    {
        // The transformers outlive a row, so each starts without the codes and the remembered
        // chord of the row before.
        for (auto* transformer : { &pattern.inputTransformer, &page.inputTransformer, &model.inputTransformer })
        {
            transformer->reset();
            transformer->clearPreviousChord();
        }
        if (c.patternCode != 0) pattern.inputTransformer.setFxValue (0, c.patternCode);
        if (c.pageCode != 0)    page.inputTransformer.setFxValue (0, c.pageCode);
        if (c.pluginCode != 0)  model.inputTransformer.setFxValue (0, c.pluginCode);
        // It is the page's trigger type that varies here; the sequencer is made per chord in every
        // row.
        page.setPatternTriggerType (c.triggerType);

        auto sequencer = makeSequencer (Sequencer::triggerPerChord, { 60, 64, 67 });
        sequencer->calculateNoteArrayIfNeeded (&pattern);
        const auto& table = sequencer->noteArray;

        ASSERT_FALSE (table.notes.isEmpty()) << c.name;
        const int index = juce::jlimit (0, table.notes.size() - 1, table.anchorIndex + c.value);
        EXPECT_EQ (table.notes[index], c.expected) << c.name;
    }

    for (auto* transformer : { &pattern.inputTransformer, &page.inputTransformer, &model.inputTransformer })
        transformer->reset();
}

TEST_F (StepNotesTest, TheSequencersTableFollowsItsChordAndIsEmptyWithoutOne)
{
    auto& pattern = usePattern (0, "0");
    auto sequencer = makeSequencer (Sequencer::triggerPerChord, {});

    // A leftover entry put in by hand, so that an empty table afterwards proves it was cleared and
    // not merely left unfilled.
    sequencer->noteArray.notes.add (5);
    sequencer->calculateNoteArrayIfNeeded (&pattern);
    EXPECT_TRUE (sequencer->noteArray.notes.isEmpty());
    EXPECT_EQ (sequencer->noteArray.anchorIndex, 0);

    sequencer->addInputNote (64, 127);
    sequencer->calculateNoteArrayIfNeeded (&pattern);
    EXPECT_EQ (sequencer->noteArray.notes[sequencer->noteArray.anchorIndex], 64);

    // With this arp type the table lists the whole chord from its lowest note and then repeats it
    // an octave higher, so it is not sorted by pitch: 40, 64, then 52. Note 40 becomes the anchor
    // although it was added after 64.
    page.setArpType (1);
    sequencer->addInputNote (40, 127);
    sequencer->calculateNoteArrayIfNeeded (&pattern);
    EXPECT_EQ (sequencer->noteArray.notes[sequencer->noteArray.anchorIndex], 40);
    EXPECT_EQ (sequencer->noteArray.notes[sequencer->noteArray.anchorIndex + 1], 64);
    EXPECT_EQ (sequencer->noteArray.notes[sequencer->noteArray.anchorIndex + 2], 52);
}

// A sequencer keeps the table it has while its chord and pattern ask for the same one; whatever
// came in between (another chord, no chord and so no table), the table is the one a new sequencer
// makes for the same chord.
TEST_F (StepNotesTest, TheTableAskedForAgainIsTheOneANewSequencerMakes)
{
    auto& pattern = usePattern (0, "0");
    page.setArpType (1);

    // The order covers the cases where a kept table could be wrong: the same chord after a gap, a
    // new chord with and without a gap before it, and the same chord twice running.
    const std::vector<std::vector<int>> chords {
        { 60, 64, 67 }, {}, { 60, 64, 67 }, {}, { 60, 64, 67 }, { 62, 65, 69 }, {}, { 62, 65, 69 }, { 60, 64, 67 }, { 60, 64, 67 },
    };

    auto sequencer = makeSequencer (Sequencer::triggerPerChord, {});
    for (size_t i = 0; i < chords.size(); ++i)
    {
        // The notes are swapped directly in the one sequencer that lives through the whole loop,
        // so whatever it kept from the round before is still there when the table is asked for.
        sequencer->inputNotes.clearQuick();
        for (auto note : chords[i])
            sequencer->inputNotes.add (note);
        sequencer->calculateNoteArrayIfNeeded (&pattern);

        // Has no earlier table to keep, so its result serves as the reference for this chord.
        auto fresh = makeSequencer (Sequencer::triggerPerChord, {});
        for (auto note : chords[i])
            fresh->inputNotes.add (note);
        fresh->calculateNoteArrayIfNeeded (&pattern);

        // Ties an empty table to an empty chord, so the comparisons below cannot pass for a held
        // chord just because both tables are empty.
        EXPECT_EQ (chords[i].empty(), fresh->noteArray.notes.isEmpty()) << i;
        EXPECT_EQ (sequencer->noteArray.notes, fresh->noteArray.notes) << i;
        EXPECT_EQ (sequencer->noteArray.anchorIndex, fresh->noteArray.anchorIndex) << i;
    }
}
