/*
 * Exercises PatternModel through its public interface: a test builds a pattern from a string or
 * with defaults, edits it, and compares the written steps, the settings or the messages sent. The
 * parsing, length and note-run tests are tables of cases run through one parameterised body. Later
 * tests compare two routes that must end alike: a reset against reading the default string, and an
 * edit behind a page's closed message gate against the same edit behind an open one. Those
 * comparisons go through text dumps of the step and pattern state, so a difference shows up
 * readably in the failure output.
 */
#include "TestSupport.h"
#include "patterns/PatternModel.h"

#include <functional>
#include <memory>
#include <vector>

namespace
{
    // Asks for exactly as many steps as the current length, so step objects that remain beyond the
    // length after a shrink do not appear in the result.
    juce::String whole (PatternModel& pattern)
    {
        return pattern.getPatternStringForArea (0, pattern.length);
    }

    // The separator goes between tokens only. A trailing "|" would add one more step when parsed,
    // so callers append their own, as in repeated ("1", 511) + "|7|8|9".
    juce::String repeated (const juce::String& token, int count)
    {
        juce::StringArray tokens;
        for (int i = 0; i < count; ++i)
            tokens.add (token);
        return tokens.joinIntoString ("|");
    }

    // One row for the parser: two settings made beforehand, the text to read, and what the pattern
    // must hold afterwards.
    struct PatternStringCase
    {
        const char* text;
        // Set before parsing, so that a row can start from a value other than the expected one and
        // show that the string changed it, or start from the expected one and show that the string
        // left it alone.
        int initialNoteLength;
        int initialMode;
        // The steps written back after parsing, which need not equal the input: "1|2|" comes back
        // as "1|2|0".
        const char* written;
        int noteLength;
        int mode;
        int inputSource;
    };

    // GoogleTest picks this up to name the failing row by its text, where it would otherwise print
    // the raw bytes of the struct.
    std::ostream& operator<< (std::ostream& os, const PatternStringCase& c) { return os << "\"" << c.text << "\""; }

    class PatternStringTest : public testing::TestWithParam<PatternStringCase> {};
}

// The settings go in before the string, because the string's flags and data part are expected to
// override them; the other order would hide what parsing did.
TEST_P (PatternStringTest, AppliesFlagsAndDataPartAndReadsTheSteps)
{
    const auto& c = GetParam();
    PatternModel pattern (nullptr);
    pattern.setNoteLength (c.initialNoteLength);
    pattern.setMode (c.initialMode);

    pattern.setFromPatternString (c.text);

    EXPECT_EQ (whole (pattern), juce::String (c.written));
    EXPECT_EQ (pattern.noteLength, c.noteLength);
    EXPECT_EQ (pattern.mode, c.mode);
    EXPECT_EQ (pattern.inputSource, c.inputSource);
}

// Flags and the ticksPerStep key match in any letter case. A trailing "|" makes one more step,
// read as "0". ticksPerStep without a number gives 24, even from 12, while an unknown key changes
// nothing. A data part beats a length flag: LENGTH_THIRTYSECOND alone gives 12, but with
// ticksPerStep24 the result is 24. With two mode flags full chord wins, and the text "MODE_INPUT3"
// is left in its step, which reads as "0" and not "3".
INSTANTIATE_TEST_SUITE_P (Strings, PatternStringTest, testing::Values (
    PatternStringCase { "0|-|-|-",                               24, 1, "0|-|-|-",   24, 1, 0 },
    PatternStringCase { "1|2|",                                  24, 1, "1|2|0",     24, 1, 0 },
    PatternStringCase { "[[ticksPerStep12]]0|-|#|5",             24, 1, "0|-|#|5",   12, 1, 0 },
    PatternStringCase { "[[TICKSPERSTEP]]0",                     12, 1, "0",         24, 1, 0 },
    PatternStringCase { "[[name:x]]0|1",                         12, 1, "0|1",       12, 1, 0 },
    PatternStringCase { "LENGTH_THIRTYSECOND[[ticksPerStep24]]0",24, 1, "0",         24, 1, 0 },
    PatternStringCase { "length_thirtysecond 0|-",               24, 1, "0|-",       12, 1, 0 },
    PatternStringCase { "MODE_INPUT 0|-",                        24, 2, "0|-",       24, 1, 0 },
    PatternStringCase { "mode_full_chord 0|-",                   24, 1, "0|-",       24, 2, 0 },
    PatternStringCase { "MODE_FULL_CHORD 5|MODE_INPUT3",         24, 1, "5|0",       24, 2, 0 },
    PatternStringCase { "Set_As_Child 1|2",                      24, 1, "1|2",       24, 1, -1 },
    PatternStringCase { "a]]b[[c]]1|2",                          24, 1, "1|2",       24, 1, 0 },
    PatternStringCase { "1|2 MODE_FULL_CHORD",                   24, 1, "1|2",       24, 2, 0 }));

// Once flags, data part and blanks are gone nothing is left to read, so the length drops from 3 to
// the minimum of 1 and step 0 keeps its old "5B" instead of turning into a default note.
TEST (PatternModel, EmptyOrFlagOnlyStringGivesOneStepAndKeepsStepZero)
{
    for (auto text : { "", "   ", "MODE_FULL_CHORD", "[[ticksPerStep12]]" })
    {
        PatternModel pattern ("5B|1|2", nullptr);
        pattern.setFromPatternString (text);
        EXPECT_EQ (pattern.length, 1) << text;
        EXPECT_EQ (whole (pattern), "5B") << text;
    }
}

// The flag and the data part are applied one after the other: the flag takes noteLength from 24 to
// 12, then ticksPerStep24 takes it back to 24. Both changes are announced, although the final
// value equals the first.
TEST (PatternModel, DataPartMessagesFollowEachChange)
{
    PatternModel pattern (nullptr);
    testsupport::ActionRecorder recorder (pattern);

    pattern.setFromPatternString ("LENGTH_THIRTYSECOND[[ticksPerStep24]]0");
    const auto messages = recorder.collect();
    int count = 0;
    for (const auto& m : messages)
        count += m == "noteLengthChange" ? 1 : 0;

    EXPECT_EQ (count, 2) << messages.joinIntoString (",");
    EXPECT_EQ (pattern.noteLength, 24);
}

// With false as the second argument the flags and the data part are still cut from the returned
// text, but mode, noteLength and inputSource stay at their defaults of 1, 24 and 0.
TEST (PatternModel, RemovingTheDataPartWithoutApplyingLeavesSettings)
{
    PatternModel pattern (nullptr);
    const auto main = pattern.removeDataPartFromPatternStringAndReturnMainString ("SET_AS_CHILD MODE_FULL_CHORD[[ticksPerStep12]]1|2", false);
    EXPECT_EQ (main, "1|2");
    EXPECT_EQ (pattern.mode, 1);
    EXPECT_EQ (pattern.noteLength, 24);
    EXPECT_EQ (pattern.inputSource, 0);
}

TEST (PatternModel, ClampsWhatFilesAndTheClipboardMayCarry)
{
    PatternModel pattern (nullptr);

    // More tokens than a pattern holds: the surplus is dropped, nothing is written past the steps.
    pattern.setFromPatternString (repeated ("1", 511) + "|7|8|9");
    EXPECT_EQ (pattern.length, PatternModel::maximumLength);
    EXPECT_EQ (pattern.steps.size(), PatternModel::maximumLength);
    // The string has 514 tokens for 512 steps. Step 510 is the last "1" and step 511 the "7", so
    // "8" and "9" are the ones dropped, and asking for 10 steps from 510 yields just the two that
    // exist.
    EXPECT_EQ (pattern.getPatternStringForArea (510, 10), "1|7");

    // The first entry spells out std::pair because the list's element type is deduced from it; the
    // plain braces after it could not be deduced alone. Requests below 1 become 1, and 600 becomes
    // 512.
    for (auto [requested, expected] : { std::pair { 0, 1 }, { -5, 1 }, { 600, 512 }, { 3, 3 } })
    {
        pattern.setLength (requested);
        EXPECT_EQ (pattern.length, expected) << requested;
    }

    for (auto [requested, expected] : { std::pair { 0, 1 }, { -24, 1 }, { 12, 12 } })
    {
        pattern.setNoteLength (requested);
        EXPECT_EQ (pattern.noteLength, expected) << "ticks per step must stay a divisor, asked " << requested;
    }
}

namespace
{
    // A start string, the lengths to set one after another on the same pattern, and the steps
    // expected after the last of them.
    struct LengthCase
    {
        const char* initial;
        std::vector<int> lengths;
        const char* written;
    };

    std::ostream& operator<< (std::ostream& os, const LengthCase& c) { return os << "\"" << c.initial << "\""; }

    class PatternLengthTest : public testing::TestWithParam<LengthCase> {};
}

// Checks the final string alone, so a row with two lengths shows what growing makes of the steps
// that an earlier shrink cut off.
TEST_P (PatternLengthTest, GrowsByRepeatingOnlyToMultiples)
{
    PatternModel pattern (GetParam().initial, nullptr);
    for (auto n : GetParam().lengths)
        pattern.setLength (n);

    EXPECT_EQ (whole (pattern), juce::String (GetParam().written));
}

// Growing from 3 to 9 repeats the steps, but 3 to 4 is no multiple and adds a hold. A single step
// is not repeated even though 4 is a multiple of 1. Steps cut by a shrink do not return: after 4,
// 2, 4 the pattern is "1|2|1|2", and after 2, 1, 2 the second step is a plain "-" without its old
// extra data. Repeated steps carry their velocity, strum, marker and extra data along.
INSTANTIATE_TEST_SUITE_P (Lengths, PatternLengthTest, testing::Values (
    LengthCase { "1|2|3", { 9 }, "1|2|3|1|2|3|1|2|3" },
    LengthCase { "1|2|3", { 4 }, "1|2|3|-" },
    LengthCase { "1", { 4 }, "1|-|-|-" },
    LengthCase { "1|2|3|4", { 3, 4 }, "1|2|3|-" },
    LengthCase { "1|2|3|4", { 2, 4 }, "1|2|1|2" },
    LengthCase { "1{r(50)}|2{m(30,2)}", { 1, 2 }, "1{r(50)}|-" },
    LengthCase { "1V(40)S(2)M(3){r(50)}|#", { 4 }, "1V(40)S(2)M(3){r(50)}|#|1V(40)S(2)M(3){r(50)}|#" }));

// A shrink moves the offset back to the start of the block of 16 that holds the last step: at
// length 20 the last step is 19, giving 16, and at length 16 it is 15, giving 0.
TEST (PatternModel, LengthChangesKeepTheDisplayOffsetInside)
{
    PatternModel pattern (nullptr);
    testsupport::ActionRecorder recorder (pattern);

    pattern.setLength (64);
    pattern.setDisplayStepOffset (32);
    pattern.setLength (20);
    EXPECT_EQ (pattern.displayStepOffset, 16);
    pattern.setLength (16);
    EXPECT_EQ (pattern.displayStepOffset, 0);

    // Setting the length it already has must send nothing, so the expected list ends with the pair
    // from the shrink to 16. The first setLength sends no offset message either, as the offset
    // stays 0 there.
    pattern.setLength (16);
    EXPECT_EQ (recorder.collect().joinIntoString (","),
               "lengthChange,displayStepOffsetChange,lengthChange,displayStepOffsetChange,lengthChange,displayStepOffsetChange");
}

// The requests run on one pattern, so each expectation builds on the one before: 20 is no multiple
// of 16 and leaves the 48 in place. 1024 is capped at 496, the last block of 16 among 512 steps.
// The limit is the maximum length and not the current one, since the pattern has 4 steps here.
TEST (PatternModel, DisplayOffsetTakesOnlyMultiplesOfSixteenWithinRange)
{
    PatternModel pattern (nullptr);
    for (auto [requested, expected] : { std::pair { 48, 48 }, { 20, 48 }, { 1024, 496 }, { -16, 0 } })
    {
        pattern.setDisplayStepOffset (requested);
        EXPECT_EQ (pattern.displayStepOffset, expected) << requested;
    }
}

// Tokens that would fall past the length are dropped: from position 2 in a pattern of 4, "5" and
// "6" are written and "7|8|9" are not. A start of -2 counts as 0 and loses no tokens. The last
// argument decides whether flags are applied, yet they are cut from the text either way.
TEST (PatternModel, PositionedWritesKeepTheLength)
{
    PatternModel pattern (nullptr);

    pattern.setToPositionFromPatternString (2, "5|6|7|8|9", false);
    EXPECT_EQ (whole (pattern), "0|-|5|6");

    pattern.setToPositionFromPatternString (-2, "MODE_FULL_CHORD 1|2", false);
    EXPECT_EQ (whole (pattern), "1|2|5|6");
    EXPECT_EQ (pattern.mode, 1);

    pattern.setToPositionFromPatternString (3, "MODE_FULL_CHORD 4", true);
    EXPECT_EQ (whole (pattern), "1|2|5|4");
    EXPECT_EQ (pattern.mode, 2);
}

// A start past the end falls back to the last step, so 10 gives "3". A negative start becomes 0
// without shortening the count, so -3 with a count of 2 gives "0|1". A count of zero or less gives
// an empty string, and one that is too large stops at the last step.
TEST (PatternModel, AreaStringsClampTheirStart)
{
    PatternModel pattern ("0|1|2|3", nullptr);

    for (auto [start, count, expected] : { std::tuple { 0, 0, "" }, { 10, 5, "3" }, { 1, 2, "1|2" },
                                          { -3, 2, "0|1" }, { 2, -1, "" }, { 0, 100, "0|1|2|3" } })
        EXPECT_EQ (pattern.getPatternStringForArea (start, count), juce::String (expected)) << start << "," << count;
}

//==================================================================================================
TEST (PatternModel, SettersSendTheirMessageOnlyOnChange)
{
    // Pairs a message with a call whose value differs from a new pattern's default; with the
    // default value there would be no change and so no message.
    struct Setter
    {
        const char* message;
        std::function<void (PatternModel&)> call;
    };

    const std::vector<Setter> setters {
        { "weightChange",      [] (PatternModel& p) { p.setWeight (3); } },
        { "activeChange",      [] (PatternModel& p) { p.setActive (1, false); } },
        { "startHereChange",   [] (PatternModel& p) { p.setStartHere (1); } },
        { "inputSourceChange", [] (PatternModel& p) { p.setInputSource (-1); } },
        { "inputSourceChange", [] (PatternModel& p) { p.setChannel (5); } },
        { "repeatChange",      [] (PatternModel& p) { p.setRepeat (-1); } },
        { "octShiftChange",    [] (PatternModel& p) { p.setOctShift (-2); } },
        { "gateChange",        [] (PatternModel& p) { p.setGate (0.5); } },
        { "modeChange",        [] (PatternModel& p) { p.setMode (2); } },
        { "noteLengthChange",  [] (PatternModel& p) { p.setNoteLength (12); } },
    };

    // The second call repeats a value that is already set. Comparing the whole list with a single
    // entry catches a repeated message as well as an extra one of another kind. A change of
    // channel is announced as inputSourceChange, the same message as a change of input source.
    for (const auto& setter : setters)
    {
        PatternModel pattern (nullptr);
        testsupport::ActionRecorder recorder (pattern);
        setter.call (pattern);
        setter.call (pattern);
        EXPECT_EQ (recorder.collect(), juce::StringArray (setter.message)) << setter.message;
    }
}

// The second argument asks for the pattern to be marked as touched, but that takes effect only
// along with a real change. Setting 0 on an inactive pattern leaves the mark at 0, and so does a
// change made with false; the last call both changes the value and asks for the mark.
TEST (PatternModel, ActiveMarksTouchedOnlyWhenItChanges)
{
    PatternModel pattern (nullptr);
    pattern.setActive (0, true);
    EXPECT_EQ (pattern.hasBeenTouched, 0);

    pattern.setActive (1, false);
    EXPECT_EQ (pattern.hasBeenTouched, 0);

    pattern.setActive (0, true);
    EXPECT_EQ (pattern.hasBeenTouched, 1);
}

// Moves the settings off their defaults first, then runs three resets of growing reach on the same
// pattern, so each stage also shows what the one before left alone.
TEST (PatternModel, InitRestoresDefaultsAndDoResetActivates)
{
    PatternModel pattern ("1{r(50)}|2|3|4|5", nullptr);
    pattern.setWeight (3);
    pattern.setActive (1, true);
    pattern.setStartHere (1);
    pattern.setInputSource (-1);
    pattern.setRepeat (2);
    pattern.setOctShift (1);
    pattern.setGate (0.3);
    pattern.setMode (2);
    pattern.setNoteLength (12);
    pattern.setChannel (7);
    pattern.setDisplayStepOffset (16);
    pattern.inputTransformer.setFxValue (0, 8);

    // The steps-only argument outranks the channel one: although both are true, the channel stays
    // 7 and the weight 3, while the steps and the display offset go back.
    pattern.init (true, true);
    EXPECT_EQ (whole (pattern), "0|-|-|-");
    EXPECT_EQ (pattern.displayStepOffset, 0);
    EXPECT_EQ (pattern.weight, 3) << "steps only";
    EXPECT_EQ (pattern.channel, 7);

    pattern.init (false, false);
    EXPECT_EQ (pattern.weight, 10);
    EXPECT_EQ (pattern.active, 0);
    EXPECT_EQ (pattern.startHere, 0);
    EXPECT_EQ (pattern.inputSource, 0);
    EXPECT_EQ (pattern.repeat, 0);
    EXPECT_EQ (pattern.octShift, 0);
    EXPECT_EQ (pattern.gate, 1.0);
    EXPECT_EQ (pattern.mode, 1);
    EXPECT_EQ (pattern.noteLength, 24);
    EXPECT_TRUE (pattern.inputTransformer.dataString.isEmpty());
    EXPECT_EQ (pattern.channel, 7) << "the channel is kept without resetChannel";
    // The earlier setActive (1, true) had marked the pattern as touched, so this shows that a full
    // init clears the mark.
    EXPECT_EQ (pattern.hasBeenTouched, 0);

    // Attached after the two init calls, so that the list holds the messages of doReset alone.
    testsupport::ActionRecorder recorder (pattern);
    pattern.doReset();
    const auto messages = recorder.collect();
    EXPECT_EQ (pattern.channel, 1);
    EXPECT_EQ (pattern.active, 1);
    EXPECT_EQ (pattern.hasBeenTouched, 1);
    EXPECT_TRUE (messages.contains ("doReset"));
    EXPECT_LT (messages.indexOf ("activeChange"), messages.indexOf ("doReset"));
    // indexOf gives -1 for a missing message, which would satisfy the order check above; this
    // makes sure that activeChange was sent at all.
    EXPECT_GE (messages.indexOf ("activeChange"), 0);
}

// The recorder listens to the pattern and not to the transformer, so the message can reach it only
// if the pattern passes it on, and it must arrive once.
TEST (PatternModel, ForwardsItsInputTransformerMessages)
{
    PatternModel pattern (nullptr);
    testsupport::ActionRecorder recorder (pattern);

    pattern.inputTransformer.setFxValue (0, 8);
    EXPECT_EQ (recorder.collect(), juce::StringArray ("setInputTransformerValues"));
}

//==================================================================================================
TEST (PatternModel, StepLookupWrapsAndCopiesNotesIntoTheSpecialStep)
{
    PatternModel pattern ("#|5B(-1)V(40){m(30,2)}|-", nullptr);

    EXPECT_EQ (pattern.getStepDataForStep (-1, false), nullptr);
    EXPECT_EQ (pattern.getStepDataForStep (4, true), pattern.steps[1]);
    EXPECT_EQ (pattern.specialChordChangeStep.getString(), "5B(-1)V(40){m(30,2)}");

    pattern.getStepDataForStep (0, true);
    EXPECT_EQ (pattern.specialChordChangeStep.getString(), "5B(-1)V(40){m(30,2)}") << "a stop is not copied";
}

// The special step is one object rewritten in place according to the transformer's chord-change
// value, so the pointer taken once stays valid and shows the latest state after each call.
TEST (PatternModel, SpecialChordChangeStepFollowsTheEffectiveCode)
{
    PatternModel pattern ("3{r(50)}", nullptr);
    pattern.getStepDataForStep (0, true);

    pattern.inputTransformer.setChordChangeValue (1003);
    auto* special = pattern.getStepDataForSpecialChordChanges();
    EXPECT_EQ (special, &pattern.specialChordChangeStep);
    // The token alone would not tell this state from a hold, as both write "-"; for code 1003 all
    // three kind flags are off and stopNonChordNotes is on.
    EXPECT_FALSE (special->isEmpty || special->isStop || special->isNote);
    EXPECT_TRUE (special->stopNonChordNotes);
    EXPECT_EQ (special->stepType, 1);
    EXPECT_EQ (special->getString(), "-");

    pattern.inputTransformer.setChordChangeValue (1000);
    EXPECT_EQ (pattern.getStepDataForSpecialChordChanges()->getString(), "#");
    EXPECT_FALSE (special->stopNonChordNotes);

    pattern.inputTransformer.setChordChangeValue (1001);
    EXPECT_EQ (pattern.getStepDataForSpecialChordChanges()->getString(), "0");

    // Codes 1000 and 1001 have overwritten the special step, so the note is played again to load
    // it; only then can code 1002 be seen to leave "3{r(50)}" in place.
    pattern.getStepDataForStep (0, true);
    pattern.inputTransformer.setChordChangeValue (1002);
    EXPECT_EQ (pattern.getStepDataForSpecialChordChanges()->getString(), "3{r(50)}") << "other codes leave it";
}

// The second value of "m" decides, and the rows sit at the edges of its ranges: 35 needs a scale
// and 36 does not, 64 does not and 65 does, 86 does and 87 does not. The same number as the only
// value, or under "n", does not count.
TEST (PatternModel, NeedsAScaleForScaleReadingNoteMovesAndOtherModes)
{
    for (auto [extra, expected] : { std::pair { "{m(50,31)}", true }, { "{m(50,35)}", true }, { "{m(50,36)}", false },
                                   { "{m(50,61)}", true }, { "{m(50,64)}", false }, { "{m(50,65)}", true },
                                   { "{m(50,86)}", true }, { "{m(50,87)}", false }, { "{m(31)}", false },
                                   { "{n(50,31)}", false } })
    {
        PatternModel pattern (juce::String ("0|1") + extra, nullptr);
        EXPECT_EQ (pattern.needsAScale(), expected) << extra;
    }

    PatternModel beyondLength ("0|1", nullptr);
    beyondLength.setLength (1);
    // Step 1 still exists after the shrink to length 1 and can be written directly, which puts a
    // value that would need a scale just outside the part that counts.
    beyondLength.steps[1]->setExtraDataValue ("m", { 50, 31 });
    EXPECT_FALSE (beyondLength.needsAScale()) << "only steps within the length count";

    // Mode 3 needs a scale whatever the steps hold; this pattern has the default steps without
    // extra data.
    PatternModel otherMode (nullptr);
    otherMode.setMode (3);
    EXPECT_TRUE (otherMode.needsAScale());
}

namespace
{
    // plain is the longest run when counting stops at the pattern's end, wrapped when holds at the
    // start may continue a note from the end.
    struct RunCase
    {
        const char* text;
        int plain;
        int wrapped;
    };

    std::ostream& operator<< (std::ostream& os, const RunCase& c) { return os << "\"" << c.text << "\""; }

    class NoteRunTest : public testing::TestWithParam<RunCase> {};
}

TEST_P (NoteRunTest, LongestRunOfANoteAndItsHolds)
{
    PatternModel pattern (GetParam().text, nullptr);
    EXPECT_EQ (pattern.getMaximumNoteRunLength (false), GetParam().plain);
    EXPECT_EQ (pattern.getMaximumNoteRunLength (true), GetParam().wrapped);
}

// A run is a note plus the holds straight after it. Leading holds count only when wrapping, so
// "-|-|0" gives 1 plain and 3 wrapped. A stop ends a run and holds after it belong to no note,
// hence 2 for "0|-|#|-|1", where wrapping from the last note meets another note at once. Without
// any note the result is 0.
INSTANTIATE_TEST_SUITE_P (Runs, NoteRunTest, testing::Values (
    RunCase { "0|-|-|#|1|-", 3, 3 },
    RunCase { "-|-|0", 1, 3 },
    RunCase { "-|0|-", 2, 3 },
    RunCase { "-|-|0|-", 2, 4 },
    RunCase { "-|-|-", 0, 0 },
    RunCase { "#|-|0|-|-", 3, 3 },
    RunCase { "0|-|#|-|1", 2, 2 },
    RunCase { "0", 1, 1 },
    RunCase { "#", 0, 0 }));

//==================================================================================================
namespace
{
    // Everything a step holds, the parts that its token does not show included.
    juce::String stateOf (StepData& step)
    {
        // The kind flags are written out because a token can stand for more than one state, such
        // as "-" for a hold and for the special step under chord-change code 1003.
        return step.getString() + juce::String::formatted (" kind %d%d%d%d type %d value %d oct %d vel %.6f strum %d marker %d",
                                                           (int) step.isEmpty, (int) step.isStop, (int) step.isNote,
                                                           (int) step.stopNonChordNotes, step.stepType, step.noteValue,
                                                           step.octaveShift, step.velocity, step.strum, step.marker);
    }

    // What a reset leaves and sends: the state of all step objects, also those beyond the length,
    // and the messages of pattern and steps kept apart. Step messages carry their step's index, so
    // the right message from the wrong step still counts as a difference.
    struct ResetResult
    {
        juce::StringArray steps;
        juce::StringArray patternMessages;
        juce::StringArray stepMessages;
        int length;
    };

    ResetResult resetFrom (const char* start, const std::function<void (PatternModel&)>& reset)
    {
        PatternModel pattern (start, nullptr);
        // Step values that "-" leaves in place and a grown pattern copies onwards.
        pattern.steps[0]->marker = 3;
        if (pattern.steps.size() > 1)
            pattern.steps[1]->setVelocityI (40);

        // Attached after the start values are set, so the preparation is not recorded. Being
        // declared after the pattern, the recorders are destroyed before the steps they were
        // given.
        testsupport::ActionRecorder patternRecorder (pattern);
        // Each recorder sits behind its own pointer, so it keeps its address while the vector
        // grows.
        std::vector<std::unique_ptr<testsupport::ActionRecorder>> stepRecorders;
        for (auto* step : pattern.steps)
            stepRecorders.push_back (std::make_unique<testsupport::ActionRecorder> (*step));

        reset (pattern);

        ResetResult result { {}, patternRecorder.collect(), {}, pattern.length };
        for (int i = 0; i < pattern.steps.size(); ++i)
        {
            result.steps.add (stateOf (*pattern.steps[i]));
            // Recorders exist for the steps present before the reset; a step added by it has a
            // state to compare but no recorder to read.
            if (i < (int) stepRecorders.size())
                for (const auto& message : stepRecorders[(size_t) i]->collect())
                    result.stepMessages.add (juce::String (i) + " " + message);
        }
        return result;
    }
}

TEST (PatternModel, TheSpecialStepHoldsTheLastNoteStepPlayedWhateverFieldChanged)
{
    // Each step differs from the one before in one field only, and each is played twice running;
    // in between a chord-change code turns the special step into a stop and back.
    PatternModel pattern ("3|3|4|4B(1)|4B(1)V(50)|4B(1)V(50)S(3)|4B(1)V(50)S(3)M(2)"
                          "|4B(1)V(50)S(3)M(2){r(50)}|4B(1)V(50)S(3)M(2)|4B(1)V(50)S(3)M(2)",
                          nullptr);
    // The ten tokens are split over two literals, so the count is asserted first; a lost separator
    // would otherwise quietly drop one of the single-field differences.
    ASSERT_EQ (pattern.length, 10);

    for (int i = 0; i < pattern.length; ++i)
    {
        // The second round plays a step that the special step already equals, which must leave it
        // equal.
        for (int round = 0; round < 2; ++round)
        {
            auto* step = pattern.getStepDataForStep (i, true);
            EXPECT_EQ (stateOf (pattern.specialChordChangeStep), stateOf (*step)) << "step " << i << " round " << round;
        }

        // The code is passed directly here and turns the special step into a stop. Playing the
        // same step again has to copy it anew; skipping the copy because this step was also the
        // last one played would leave the stop in place.
        pattern.getStepDataForSpecialChordChanges (1000);
        auto* step = pattern.getStepDataForStep (i, true);
        EXPECT_EQ (stateOf (pattern.specialChordChangeStep), stateOf (*step)) << "step " << i << " after a stop";
    }
}

TEST (PatternModel, ResetSetsTheStepsAndSendsTheMessagesThatReadingTheDefaultStringDoes)
{
    // Shorter, equal and longer than the default pattern, a length that it is a multiple of, and
    // steps with extra data, stops, octaves, velocities, strums and markers.
    for (const char* start : { "5B(2)V(50)S(3)M(2){r(50)}", "#|7{r(20)}", "3|#|1B", "-|-|-|-", "0|-|-|-",
                               "1V3|2|3|4|5{r(10)}|#|7", "1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17" })
    {
        // init is measured against the slower route below, from the same start and with the same
        // recorders, so any shortcut it takes must match in state, in messages and in their order.
        const auto reset = resetFrom (start, [] (PatternModel& pattern) { pattern.init (true, true); });
        const auto read = resetFrom (start, [] (PatternModel& pattern)
        {
            // Empties all step objects, also those that the four tokens of the default string do
            // not reach, since the comparison covers the steps beyond the length too.
            for (auto* step : pattern.steps)
                step->setAsEmpty();
            pattern.setFromPatternString ("0|-|-|-");
            pattern.setDisplayStepOffset (0);
        });

        EXPECT_EQ (reset.length, 4) << start;
        EXPECT_EQ (reset.steps.joinIntoString ("\n"), read.steps.joinIntoString ("\n")) << start;
        EXPECT_EQ (reset.patternMessages.joinIntoString (","), read.patternMessages.joinIntoString (",")) << start;
        EXPECT_EQ (reset.stepMessages.joinIntoString (","), read.stepMessages.joinIntoString (",")) << start;
    }
}

//==================================================================================================
namespace
{
    // A page that lets no message out, as a render's pages are.
    struct ClosedPage : PatternPage
    {
        // The one answer that matters to these tests; the other two return constants, so nothing
        // done to the pattern alters what the page reports.
        bool isMessageGateOpen() const override { return false; }
        int getChordChangeCode() const noexcept override { return 0; }
        int getPatternTriggerType() const noexcept override { return 1; }
    };

    // Every step and setting of the pattern after edit, with the page's gate open (no page) or
    // closed. The steps start with values that tokens and resets keep or replace.
    juce::String stateAfter (const char* start, bool gateClosed, const std::function<void (PatternModel&)>& edit)
    {
        // Declared before the pattern and so destroyed after it, which keeps the page pointer
        // valid for the pattern's whole life.
        ClosedPage closed;
        PatternModel pattern (start, nullptr);
        pattern.steps[0]->marker = 3;
        pattern.steps[0]->setOctaveShift (1);
        pattern.steps[0]->setStrum (2);
        pattern.steps[0]->setVelocityI (40);
        pattern.steps[0]->setExtraDataValuesFromString ("{r(50)}");
        pattern.inputTransformer.setValuesFromString ("1,0,0,0,0,0,0_2", false);
        pattern.setWeight (7);
        // Set only after the start values, so both runs prepare the pattern through the open gate
        // and differ in nothing but how the edit itself is carried out.
        if (gateClosed)
            pattern.page = &closed;

        edit (pattern);

        juce::StringArray state;
        for (auto* step : pattern.steps)
            state.add (stateOf (*step));
        state.add (juce::String::formatted ("length %d weight %d active %d mode %d noteLength %d transform '%s'", pattern.length,
                                            pattern.weight, pattern.active, pattern.mode, pattern.noteLength,
                                            pattern.inputTransformer.dataString.toRawUTF8()));
        pattern.page = nullptr;
        return state.joinIntoString ("\n");
    }
}

// A render reads tokens and resets patterns behind a closed gate, where the stores are made
// without the setters: the steps must come out as the setters leave them.
TEST (PatternModel, StepsReadAndResetBehindAClosedGateAsBehindAnOpenOne)
{
    // Each edit runs once per gate state on a fresh pattern. The token lists mix kinds, signs,
    // blanks and malformed text, because the closed-gate path has to agree with the setters on odd
    // input as well.
    const std::vector<std::pair<const char*, std::function<void (PatternModel&)>>> edits {
        { "token", [] (PatternModel& p)
          {
              const char* tokens[] { "-", "#", "0", "12", "-3", "--", "0B", "5{r(20)}", " 7", "x", "3V(50)", "" };
              for (int i = 0; i < p.steps.size(); ++i)
                  p.steps[i]->setFromString (tokens[i % 12]);
          } },
        // Read twice: a closed gate reads a note token once per thread and then stores its values.
        { "note tokens", [] (PatternModel& p)
          {
              const char* tokens[] { "0B", "3B(2)", "-2B(-1)V(50)", "5V3S(-3)M(2)", "7M(4)", " 4 ", "2V(120)", "B(-2)", "1V9B",
                                     "0{", "6S(x)", "8V(0)M(-1)" };
              // The second pass shifts the tokens by one, so a step gets the token its right-hand
              // neighbour had before: step 0 reads "0B" and then "3B(2)". Tokens thus come back on
              // steps that hold other values, and anything a token fails to replace shows up.
              for (int pass = 0; pass < 2; ++pass)
                  for (int i = 0; i < p.steps.size(); ++i)
                      p.steps[i]->setFromString (tokens[(i + pass) % 12]);
          } },
        { "reset", [] (PatternModel& p) { p.init (false, true); } },
        { "steps only", [] (PatternModel& p) { p.init (true, false); } },
        { "string", [] (PatternModel& p) { p.setFromPatternString ("0|#|-|4|-2|0|-"); } },
    };

    for (const char* start : { "5B(2)V(50)S(3)M(2){r(50)}", "#|7{r(20)}", "3|#|1B", "0|-|-|-",
                               "1V3|2|3|4|5{r(10)}|#|7|0|-|#|12|-3" })
        for (const auto& [name, edit] : edits)
            EXPECT_EQ (stateAfter (start, true, edit), stateAfter (start, false, edit)) << start << ", " << name;
}

// Pattern strings are split on their bytes: every string must give the steps that splitting it
// with StringArray::addTokens and reading each token gives, empty tokens, a trailing "|", blanks,
// text beyond ASCII and more tokens than a pattern holds included, behind an open and a closed gate.
TEST (PatternModel, APatternStringGivesTheStepsOfItsTokensReadOneByOne)
{
    // Builds 515 tokens, three more than a pattern holds, cycling through note, stop and hold and
    // ending in "|", so the cut at the maximum length meets mixed steps.
    juce::String tooLong;
    for (int i = 0; i < PatternModel::maximumLength + 3; ++i)
        tooLong << (i % 3 == 0 ? "5|" : i % 3 == 1 ? "#|" : "-|");

    const juce::String strings[] = { "", "|", "0|", "||-", "0|#|-|4|-2|0|-", " 0 | # |-", "3B(2)V(50)|-|#{r(20)}|x|",
                                     juce::String (juce::CharPointer_UTF8 ("1|\xc3\xa4|-|2")), "[[ticksPerStep12]]0|-|#|-",
                                     "MODE_FULL_CHORD 0|-", tooLong };

    for (bool gateClosed : { false, true })
        for (const auto& text : strings)
        {
            ClosedPage closed;
            // Both patterns start with six equal notes, so a step that one route writes and the
            // other leaves alone stands out as a 7.
            PatternModel split ("7|7|7|7|7|7", nullptr);
            PatternModel oneByOne ("7|7|7|7|7|7", nullptr);
            if (gateClosed)
                split.page = oneByOne.page = &closed;

            split.setFromPatternString (text);

            juce::StringArray tokens;
            // The reference route: flags and data part are applied to oneByOne while being cut
            // off, so its noteLength and mode can be compared too, and the rest is split into
            // whole tokens.
            tokens.addTokens (oneByOne.removeDataPartFromPatternStringAndReturnMainString (text, true).trim(), "|", "");
            oneByOne.setLength (tokens.size());
            // Two limits are needed. An empty text has no tokens while the length is still 1, so
            // step 0 must stay unread, and the overlong text has more tokens than the 512 steps.
            for (int i = 0; i < juce::jmin (tokens.size(), oneByOne.length); ++i)
                oneByOne.steps[i]->setFromString (tokens[i]);

            // Asserted and not just expected, because comparing step by step says little once the
            // lengths differ.
            ASSERT_EQ (split.length, oneByOne.length) << text;
            EXPECT_EQ (split.noteLength, oneByOne.noteLength) << text;
            EXPECT_EQ (split.mode, oneByOne.mode) << text;
            for (int i = 0; i < split.steps.size(); ++i)
                EXPECT_EQ (stateOf (*split.steps[i]), stateOf (*oneByOne.steps[i])) << text << ", step " << i;

            split.page = oneByOne.page = nullptr;
        }
}

//==================================================================================================
namespace
{
    // Every value of a pattern that a reset may store, the chord-change step and the steps beyond
    // the length included.
    juce::String everythingOf (PatternModel& pattern)
    {
        juce::StringArray state;
        // The extra data is added on its own, so it is compared even for a step whose token might
        // not show it.
        for (auto* step : pattern.steps)
            state.add (stateOf (*step) + " extra '" + step->getExtraDataString() + "'");
        state.add ("chord change " + stateOf (pattern.specialChordChangeStep));
        state.add (juce::String::formatted ("length %d weight %d active %d start %d source %d repeat %d oct %d gate %.6f mode %d "
                                            "noteLength %d channel %d touched %d offset %d transform '%s'",
                                            pattern.length, pattern.weight, pattern.active, pattern.startHere, pattern.inputSource,
                                            pattern.repeat, pattern.octShift, pattern.gate, pattern.mode, pattern.noteLength,
                                            pattern.channel, pattern.hasBeenTouched, pattern.displayStepOffset,
                                            pattern.inputTransformer.dataString.toRawUTF8()));
        return state.joinIntoString ("\n");
    }
}

// A render initialises every pattern of its pages again and again, behind its closed gate, where an
// init that finds the pattern as the last init left it has nothing to do. Whatever changed since,
// through a setter or stored directly, must be set back as behind an open gate.
TEST (PatternModel, AnInitBehindAClosedGateSetsBackWhateverChangedSinceTheLastInit)
{
    // Each entry disturbs one thing after an init, through a setter, a field or a direct store, so
    // an init that wrongly takes the pattern for unchanged fails under that entry's name. Steps 9
    // and 11 exist because the start string has twelve tokens, and they lie beyond the four steps
    // that init leaves. "nothing" covers the case where there is no work to do.
    const std::vector<std::pair<const char*, std::function<void (PatternModel&)>>> changes {
        { "nothing", [] (PatternModel&) {} },
        { "first step's marker", [] (PatternModel& p) { p.steps[0]->marker = 2; } },
        { "first step's note", [] (PatternModel& p) { p.steps[0]->setNoteValue (3); } },
        { "first step's octave", [] (PatternModel& p) { p.steps[0]->setOctaveShift (-1); } },
        { "first step's velocity", [] (PatternModel& p) { p.steps[0]->setVelocityI (50); } },
        { "first step's strum", [] (PatternModel& p) { p.steps[0]->setStrum (2); } },
        { "first step stops other notes", [] (PatternModel& p) { p.steps[0]->stopNonChordNotes = true; } },
        { "first step a stop", [] (PatternModel& p) { p.steps[0]->setAsStop(); } },
        { "first step's extra data", [] (PatternModel& p) { p.steps[0]->setExtraDataValuesFromString ("{n(30,1)}"); } },
        { "a hold's extra data", [] (PatternModel& p) { p.steps[2]->setExtraDataValuesFromString ("{r(50)}"); } },
        { "a note on a hold", [] (PatternModel& p) { p.steps[3]->setFromString ("4"); } },
        { "a stop stored beyond the length", [] (PatternModel& p) { p.steps[9]->storeStop(); } },
        { "a note stored beyond the length", [] (PatternModel& p) { p.steps[11]->storeNote(); } },
        { "the chord-change step's note", [] (PatternModel& p) { p.specialChordChangeStep.setNoteValue (5); } },
        { "the chord-change step a hold", [] (PatternModel& p) { p.specialChordChangeStep.storeEmpty(); } },
        { "longer", [] (PatternModel& p) { p.setLength (8); } },
        { "shorter", [] (PatternModel& p) { p.setLength (3); } },
        { "display offset", [] (PatternModel& p) { p.setDisplayStepOffset (16); } },
        { "weight", [] (PatternModel& p) { p.setWeight (3); } },
        { "active", [] (PatternModel& p) { p.setActive (1, false); } },
        { "start here", [] (PatternModel& p) { p.setStartHere (1); } },
        { "input source", [] (PatternModel& p) { p.setInputSource (-1); } },
        { "repeat", [] (PatternModel& p) { p.setRepeat (1); } },
        { "octave", [] (PatternModel& p) { p.setOctShift (1); } },
        { "gate", [] (PatternModel& p) { p.setGate (0.5); } },
        { "mode", [] (PatternModel& p) { p.setMode (PatternModel::modeFullChord); } },
        { "note length", [] (PatternModel& p) { p.setNoteLength (12); } },
        { "touched", [] (PatternModel& p) { p.hasBeenTouched = 1; } },
        { "channel", [] (PatternModel& p) { p.setChannel (3); } },
        { "transformer", [] (PatternModel& p) { p.inputTransformer.setValuesFromString ("1,0,0,0,0,0,0_2", false); } },
    };

    struct Init
    {
        const char* name;
        bool stepsOnly;
        bool resetChannel;
    };
    // Steps only is tried without the channel reset; the settings changed by an entry must then
    // survive behind both gates alike.
    const Init inits[] = { { "whole", false, true }, { "channel kept", false, false }, { "steps only", true, false } };

    for (const auto& init : inits)
        for (const auto& [name, change] : changes)
        {
            // change is copied in by name because C++17 does not let a lambda capture a structured
            // binding directly.
            const auto after = [&, change = change] (bool gateClosed)
            {
                ClosedPage closed;
                PatternModel pattern ("1V3|2|3|4|5{r(10)}|#|7|0|-|#|12|-3", nullptr);
                pattern.page = &closed;
                // In both runs the first init and the change happen behind the closed gate, so the
                // pattern is in the state a render leaves it in. The gate differs for the second
                // init alone, the one under test.
                pattern.init (false, true);
                change (pattern);
                pattern.page = gateClosed ? &closed : nullptr;
                pattern.init (init.stepsOnly, init.resetChannel);
                pattern.page = nullptr;
                return everythingOf (pattern);
            };

            // The open-gate result serves as the reference, so no expected values are written down
            // here and a change of defaults needs no edit to this table.
            EXPECT_EQ (after (true), after (false)) << init.name << ", " << name;
        }
}
