/*
 * Checks how the converter model rounds and limits its tick range, which actions it announces for
 * a change, and how notes, groups and pedal points take their settings. The range tests start from
 * RangeFixture; the others build a model and fill it with addNote and addPoint. An ActionRecorder
 * listens to the model, and the action names it collects are compared in order, so an extra or
 * missing announcement fails a test. Where a test writes a field directly, it sets up a state
 * without the rules and announcements of the setter.
 */
#include "ConverterTestSupport.h"

using convertertest::addNote;
using convertertest::addPoint;

namespace
{
    // A model with an imported length and a range, and a recorder of what it sends from now on.
    struct RangeFixture
    {
        RangeFixture (int length, int start, int end)
        {
            // The recorder is already attached when this runs, since members are built before the
            // constructor body. The exact action lists in the tests below therefore rely on
            // setRange sending nothing.
            convertertest::setRange (model, length, start, end);
        }

        MidiConverterModel model { nullptr };
        testsupport::ActionRecorder recorder { model };
    };
}

TEST (ConverterRange, EndRuleRoundsAddsTwoStepsAndLimits)
{
    const struct
    {
        // Half a step less one tick is added before the division: 11 at 24 ticks per step, 5 at
        // 12. The four-step minimum outranks the length, so a 40-tick file still ends at 96. In
        // the last row adding 11 would overflow an int, yet the result must be the length.
        int length, start, ticksPerStep, requested, expected;
    } cases[] = {
        { 1536, 0, 24, 100, 144 },         // 111 / 24 = 4, (4 + 2) x 24
        { 1536, 0, 24, 0, 96 },            // at least 4 steps after the start
        { 1536, 96, 24, 100, 192 },
        { 1536, 0, 24, 5000, 1536 },       // not beyond the length
        { 15360, 0, 24, 15360, 12288 },    // at most 512 steps
        { 15360, 0, 12, 15360, 6144 },
        { 1536, 0, 12, 100, 120 },         // 105 / 12 = 8, (8 + 2) x 12
        { 40, 0, 24, 40, 96 },             // a file shorter than 4 steps
        { 1536, 0, 24, -500, 96 },
        { 1536, 0, 24, std::numeric_limits<int>::max(), 1536 },
    };

    for (const auto& c : cases)
    {
        RangeFixture f (c.length, c.start, 0);
        // Written to the field, because setTicksPerStep would already reapply the start and end
        // rules and change the case.
        f.model.ticksPerStep = c.ticksPerStep;
        f.model.setEndPositionInTicks (c.requested);
        EXPECT_EQ (f.model.endPositionInTicks, c.expected) << c.requested;
    }
}

TEST (ConverterRange, StartRuleSnapsToTheNearestStepAndKeepsFourSteps)
{
    const struct
    {
        // 35 + 11 = 46 and 36 + 11 = 47 give step 1, 37 + 11 = 48 gives step 2, so the exact
        // middle goes down. 400 is held to the end less four steps, 384 - 96 = 288, and negative
        // requests become 0.
        int requested, expected;
    } cases[] = { { 35, 24 }, { 36, 24 }, { 37, 48 }, { 400, 288 }, { 0, 0 }, { -50, 0 }, { std::numeric_limits<int>::min(), 0 } };

    for (const auto& c : cases)
    {
        RangeFixture f (1536, 0, 384);
        f.model.setStartPositionInTicks (c.requested);
        EXPECT_EQ (f.model.startPositionInTicks, c.expected) << c.requested;
    }
}

TEST (ConverterRange, RangeSettersSendOnlyWhenTheValueMoves)
{
    RangeFixture f (1536, 0, 384);
    f.model.setEndPositionInTicks (370);    // 381 / 24 = 15, + 2 steps = 408
    f.model.setEndPositionInTicks (360);    // 408 again
    f.model.setStartPositionInTicks (5);    // 0 again
    f.model.setStartPositionInTicks (30);
    EXPECT_EQ (f.model.endPositionInTicks, 408);
    EXPECT_EQ (f.model.startPositionInTicks, 24);
    EXPECT_EQ (f.recorder.collect().joinIntoString (" "), "mcmSetEndPositionInTicks mcmSetStartPositionInTicks");
}

TEST (ConverterRange, TicksPerStepReappliesStartAndEndThenAnnounces)
{
    RangeFixture f (1536, 36, 200);
    f.model.ticksPerStep = 12;
    f.model.setTicksPerStep (24);
    // start: 36 + 11 = 47 -> 24; end: 211 / 24 = 8, + 2 = 240
    EXPECT_EQ (f.model.startPositionInTicks, 24);
    EXPECT_EQ (f.model.endPositionInTicks, 240);
    EXPECT_EQ (f.recorder.collect(),
               juce::StringArray ({ "mcmSetStartPositionInTicks", "mcmSetEndPositionInTicks", "mcgmSetTicksPerStep" }));

    f.recorder.clear();
    f.model.setTicksPerStep (24);
    f.model.setTicksPerStep (0);
    EXPECT_EQ (f.model.ticksPerStep, 24);
    EXPECT_TRUE (f.recorder.collect().isEmpty());
}

// Before any import the end is 0: the step length the plug-in model hands over must not push the
// start below 0, where the rendering would read before its first slot.
TEST (ConverterRange, ChangingTheStepLengthNeverMakesTheStartNegative)
{
    RangeFixture f (0, 0, 0);
    // The end less four steps is 0 - 48 = -48, so the start needs its floor of 0. The end rounds
    // to 24 and is then raised to 48, past the length of 0.
    f.model.setTicksPerStep (12);
    EXPECT_EQ (f.model.startPositionInTicks, 0);
    EXPECT_EQ (f.model.endPositionInTicks, 48);

    // a range of 4 thirty-second steps at the start of a short file, then sixteenth steps
    RangeFixture g (48, 0, 48);
    g.model.ticksPerStep = 12;
    addNote (g.model, 60, 0, 12);
    // 40 rounds to 36, but the end at 48 leaves no room for four steps of 12 ticks after it, so
    // the start falls back to 0.
    g.model.setStartPositionInTicks (40);
    g.model.setTicksPerStep (24);
    EXPECT_EQ (g.model.startPositionInTicks, 0);
    EXPECT_EQ (g.model.endPositionInTicks, 96);
    // The length gives 48 / 24 = 2 slots, so the text has two steps although the range spans four.
    EXPECT_EQ (g.model.getPatternStringForGroupId (0), "0|#");
}

TEST (ConverterModel, SelectAllAnnouncesItselfBeforeTheNotes)
{
    MidiConverterModel model (nullptr);
    addNote (model, 60, 0, 24, 100, -1);
    addNote (model, 62, 24, 48, 100, 2);
    addNote (model, 64, 48, 72, 100, -1);
    model.setCurrentGroupId (2);

    testsupport::ActionRecorder recorder (model);
    recorder.collect();
    recorder.clear();
    model.selectAllNotes();
    // Two notes move from -1 to group 2; the middle one is already there and sends nothing. The
    // second call below moves no note, yet still announces itself.
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "mcmSelectAllNotes", "mcnmSetGroupId", "mcnmSetGroupId" }));
    for (const auto* note : model.notes)
        EXPECT_EQ (note->groupId, 2);

    recorder.clear();
    model.selectAllNotes();
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "mcmSelectAllNotes" }));
}

TEST (ConverterModel, SettersSendOnChangeAndForwardNotesAndGroups)
{
    MidiConverterModel model (nullptr);
    auto& note = addNote (model, 60, 0, 24);
    testsupport::ActionRecorder recorder (model);
    recorder.collect();
    recorder.clear();

    // Group 0, no selected note, trigger 0 and octave 0 are the starting values, so setting them,
    // like repeating a value, must leave no trace in the list.
    model.setCurrentGroupId (0);
    model.setCurrentlySelectedNote (nullptr);
    model.setCurrentGroupId (3);
    model.setCurrentlySelectedNote (&note);
    model.setCurrentlySelectedNote (&note);
    note.setTriggerValue (0);
    note.setTriggerValue (2);
    note.setStrum (4);
    note.setOctave (-1);
    note.setResumePlayingNotes (true);
    note.setAddExtraNotes (23);
    note.setAddExtraNotes (23);
    model.groups[1]->setOctave (0);
    model.groups[1]->setOctave (1);
    model.groups[1]->setInputMode (5);
    model.groups[1]->setRunMode (-2);
    model.toggleConsiderSustain();
    model.toggleNormalizeVelocity();

    // Not the order of the calls: the two toggles run last, yet their actions come before those of
    // the note and the group, which reach the recorder through the model.
    EXPECT_EQ (recorder.collect().joinIntoString (" "),
               "mcmSetCurrentGroupId mcmSetCurrentlySelectedNote mcmSustainHandlingChanged mcmNormalizeHandlingChanged "
               "mcnmSetTriggerValue mcnmSetStrum mcnmSetOctave mcnmSetResumePlayingNotes mcnmSetAddExtraNotes "
               "mcgmSetOctave mcgmSetInputMode mcgmSetRunMode");
    EXPECT_TRUE (model.considerSustain);
    EXPECT_TRUE (model.normalizeVelocity);
}

TEST (ConverterModel, NoteResetAndCopyOfSettings)
{
    MidiConverterModel model (nullptr);
    auto& source = addNote (model, 60, 0, 24, 100, 1);
    auto& target = addNote (model, 62, 0, 24, 100, 3);
    source.strum = 5;
    source.triggerValue = 2;
    target.octave = 1;
    target.resumePlayingNotes = true;
    target.addExtraNotes = 40;

    testsupport::ActionRecorder recorder (model);
    // This copy into the clipboard note is not heard by the recorder: three copies are made before
    // the list is checked, and two appear in it.
    model.copiedNoteSettings.copySettingsFromOtherNote (source);
    target.copySettingsFromOtherNote (model.copiedNoteSettings);
    EXPECT_EQ (juce::Array<int> ({ target.groupId, target.triggerValue, target.strum, target.octave, target.addExtraNotes }),
               juce::Array<int> ({ 1, 2, 5, 0, 0 }));
    EXPECT_FALSE (target.resumePlayingNotes);
    EXPECT_EQ (target.noteNumber, 62);

    // nothing changes, and still it is announced
    target.copySettingsFromOtherNote (model.copiedNoteSettings);

    source.resetOptions();
    EXPECT_EQ (juce::Array<int> ({ source.groupId, source.triggerValue, source.strum }), juce::Array<int> ({ -1, 0, 0 }));
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "mcnmCopySettingsFromOtherNote", "mcnmCopySettingsFromOtherNote",
                                                        "mcnmSetGroupId", "mcnmReset" }));

    // the settings clipboard before any copy clears a note and takes it out of its group
    MidiConverterModel fresh (nullptr);
    auto& pasted = addNote (fresh, 60, 0, 24, 100, 2);
    pasted.strum = 3;
    pasted.copySettingsFromOtherNote (fresh.copiedNoteSettings);
    EXPECT_EQ (pasted.groupId, -1);
    EXPECT_EQ (pasted.strum, 0);
    EXPECT_EQ (fresh.copiedNoteSettings.noteNumber, -1);
}

TEST (ConverterModel, GroupsStartAtTheirDefaultsAndResetWithoutComparing)
{
    MidiConverterModel model (nullptr);
    ASSERT_EQ (model.groups.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (model.groups[i]->groupId, i);
        EXPECT_EQ (juce::Array<int> ({ model.groups[i]->octave, model.groups[i]->inputMode, model.groups[i]->runMode }),
                   juce::Array<int> ({ 0, 1, 0 }));
    }

    testsupport::ActionRecorder recorder (model);
    recorder.collect();
    recorder.clear();
    model.groups[4]->setOctave (-2);
    // The first reset brings the octave back from -2 to 0; the second changes nothing and is
    // announced all the same.
    model.groups[4]->reset();
    model.groups[4]->reset();
    EXPECT_EQ (model.groups[4]->octave, 0);
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "mcgmSetOctave", "mcgmReset", "mcgmReset" }));
}

TEST (ConverterModel, SustainMovesLeftTwelveTicksAtATimeNotBelowZero)
{
    MidiConverterModel model (nullptr);
    addPoint (model, 64, 127, 20);
    addPoint (model, 7, 100, 20);
    addPoint (model, 64, 0, 5);

    // Only controller 64, the sustain pedal, moves: 20 goes to 8 and then to 0 instead of -4, and
    // 5 goes to 0 at once. Controller 7 keeps its tick.
    model.moveSustainCCsToTheLeft();
    EXPECT_EQ (model.ccAndPitchPoints[0]->positionInTicks, 8);
    model.moveSustainCCsToTheLeft();
    EXPECT_EQ (model.ccAndPitchPoints[0]->positionInTicks, 0);
    EXPECT_EQ (model.ccAndPitchPoints[1]->positionInTicks, 20);
    EXPECT_EQ (model.ccAndPitchPoints[2]->positionInTicks, 0);

    model.clearCcAndPitches();
    EXPECT_TRUE (model.ccAndPitchPoints.isEmpty());
    EXPECT_TRUE (model.usedControllerNumbers.isEmpty());
}
