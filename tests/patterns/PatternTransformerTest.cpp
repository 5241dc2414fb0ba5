/*
 * Checks the edits of PatternTransformer by writing a pattern as text, running one operation on it
 * and comparing the text that comes out. A table of named rows, run by one loop through applyTo,
 * covers results that depend on the steps alone. The tests after it build a pattern with
 * makePattern, lend its raw pointer to a transformer and look at what the step text cannot show:
 * tick length, mode, input source, chord change value and sent messages. Tests that watch messages
 * keep one order: build the pattern, deliver pending messages, attach the recorders, edit, then
 * collect.
 */
#include "PatternTransformerTestSupport.h"

#include <limits>

using namespace transformertest;

namespace
{
    // One row of the table: applying the operation to the input must give the expected text. Rows
    // are filled by position as a plain aggregate, so the order of the fields is part of the
    // table's format, and a new field placed in the middle would shift the values of each row.
    struct StringCase
    {
        // Shown as the trace text when a row fails. Rows differ mostly in arguments, so the name
        // has to say which edge case is meant, not just which method runs.
        const char* name;
        // Steps are separated by bars: a number is a note, a dash a hold and # a stop. A note may
        // carry an octave (B), velocity in percent (V), strum (S), marker (M) and extra data in
        // braces. States that this text cannot express, such as an emptied step that still has
        // marker 3 and extra data, are set up by the row's lambda through t.pattern before the
        // tested call.
        juce::String input;
        // Receives the transformer built for this row. Return values are checked inside the
        // lambda, because the loop compares only the text: the rows for multiplyLength and
        // appendPatternFromString expect false when the result would exceed 512 steps, for example
        // 300 * 2 = 600 or 511 + 2 = 513, and the unchanged text then shows that nothing was
        // written halfway.
        Operation operation;
        // Must match the written form exactly, including what is left out. Full velocity has no V
        // part, so sanitizeVelocity turns 0V(25)|-|0V(50) into 0V(50)|-|0: the loudest note is
        // raised to 100 percent and the other is scaled by the same factor of 2.
        juce::String expected;
    };

    // Supplies the curve points for pitchCurve and velocityCurve, which lie evenly spaced over the
    // area. With points 0, 1, 0 on five steps and range 4, the curve is 0, 0.5, 1, 0.5, 0, so the
    // notes become 0, 2, (hold), 2, 0. The hold takes up its place on the curve but is not
    // written. Rows without points pass {} directly and expect no change.
    juce::Array<double> doubles (std::initializer_list<double> values) { return juce::Array<double> (values); }
    // Supplies the allowed note values for setLongNoteToCloseNoteValue. With 0 and 4 and a minimum
    // length of 2, the input 3|-|2|-|3|# becomes 4|-|0|-|3|#: the first note goes to the nearest
    // value, the second is equally far from both and takes 0, and the last is too short to be
    // touched.
    juce::Array<int> ints (std::initializer_list<int> values) { return juce::Array<int> (values); }

    // Operations whose result does not depend on the seed (or only draws from ranges of one value).
    // Every row runs on a fresh, active pattern.
    std::vector<StringCase> stringCases()
    {
        // Sixteen steps make the area fractions easy to follow: 0.5 to 1.0 covers steps 8 to 15
        // and 0.0 to 0.5 covers steps 0 to 7, so the end step is not included. It also serves as
        // the expected text where an area from 1.0 to 1.0 must change nothing, and it gives each
        // of four pitch tokens four steps.
        const auto sixteenNotes = repeated ("0", 16);

        // The groups follow the kinds of edit, and neighbouring rows often differ in one argument
        // to show what it does. Some rows guard integer limits: shifting by -9 on four steps
        // equals shifting by -1, and the lowest int on three steps leaves a remainder of -2, the
        // same as moving one step right, so 0|1|2 becomes 2|0|1. That int has no positive
        // counterpart, so an implementation that negates the offset would overflow. Multiplying by
        // the highest int must likewise be refused before the product of length and count wraps.
        return {
            // The areas
            { "rule A, upper half", sixteenNotes, [] (auto& t) { t.clearArea (0.5, 1.0, 0); },
              "0|0|0|0|0|0|0|0|-|-|-|-|-|-|-|-" },
            { "rule A, lower half", sixteenNotes, [] (auto& t) { t.clearArea (0.0, 0.5, 0); },
              "-|-|-|-|-|-|-|-|0|0|0|0|0|0|0|0" },
            { "rule A, empty area", sixteenNotes, [] (auto& t) { t.clearArea (1.0, 1.0, 0); }, sixteenNotes },
            { "rule A, one step", "0", [] (auto& t) { t.clearArea (0.5, 1.0, 1); }, "#" },
            { "rule B, no offset", repeated ("-", 8),
              [] (auto& t) { t.fillAreaWithPatternFromString (0.25, 0.5, "7", 1, 0); }, "-|-|7|7|-|-|-|-" },
            { "fractions limited to the pattern", "3B|4",
              [] (auto& t) { t.resetNoteValues (-0.5, 1.5, true); }, "0|0" },

            // Length, timing and rotation
            { "multiplyLength", "0|-|#|-", [] (auto& t) { EXPECT_TRUE (t.multiplyLength (3)); },
              "0|-|#|-|0|-|#|-|0|-|#|-" },
            { "multiplyLength beyond 512 steps", repeated ("1", 300),
              [] (auto& t) { EXPECT_FALSE (t.multiplyLength (2)); }, repeated ("1", 300) },
            { "multiplyLength by a huge count", "0|1", [] (auto& t) { EXPECT_FALSE (t.multiplyLength (std::numeric_limits<int>::max())); },
              "0|1" },
            { "multiplyLength by 0", "0|1", [] (auto& t) { EXPECT_FALSE (t.multiplyLength (0)); }, "0|1" },
            { "stretchPatternByFactor 2", "0|#", [] (auto& t) { t.stretchPatternByFactor (2); }, "0|-|#|-" },
            { "stretchPatternByFactor 3", "0V(50)|#{r(20)}", [] (auto& t) { t.stretchPatternByFactor (3); },
              "0V(50)|-|-|#{r(20)}|-|-" },
            { "stretchPatternByFactor 1", "0|#", [] (auto& t) { t.stretchPatternByFactor (1); }, "0|#" },
            { "stretchPatternByFactor beyond 512 steps", repeated ("1", 300),
              [] (auto& t) { t.stretchPatternByFactor (2); }, repeated ("1", 300) },
            { "shrinkPatternByFactor 2", "-|0|#|-|-|-|#|#|5", [] (auto& t) { t.shrinkPatternByFactor (2); }, "0|#|-|#" },
            { "shrinkPatternByFactor 3, first note wins", "#|2|3|-|-|-", [] (auto& t) { t.shrinkPatternByFactor (3); }, "2|-" },
            { "shrinkPatternByFactor larger than the pattern", "4|1|2", [] (auto& t) { t.shrinkPatternByFactor (4); }, "4" },
            { "appendPatternFromString", "0|-", [] (auto& t) { EXPECT_TRUE (t.appendPatternFromString ("[[ticksPerStep12]]4|5")); },
              "0|-|4|5" },
            { "appendPatternFromString, trailing bar", "0|-", [] (auto& t) { EXPECT_TRUE (t.appendPatternFromString ("1|")); },
              "0|-|1|0" },
            { "appendPatternFromString, empty string", "0|-", [] (auto& t) { EXPECT_TRUE (t.appendPatternFromString ("")); },
              "0|-" },
            { "appendPatternFromString beyond 512 steps", repeated ("1", 511),
              [] (auto& t) { EXPECT_FALSE (t.appendPatternFromString ("2|3")); }, repeated ("1", 511) },
            { "tripletize", "0|-|-|1|2|-|#|-", [] (auto& t) { t.tripletize(); }, "0|-|1|2|-|#" },
            { "tripletize, length not a multiple of 4", "0|1|2|3|4|5", [] (auto& t) { t.tripletize(); }, "0|1|2|3|4|5" },
            { "shiftSteps 1", "0|1|2|3", [] (auto& t) { t.shiftSteps (1, false); }, "3|0|1|2" },
            { "shiftSteps -1", "0|1|2|3", [] (auto& t) { t.shiftSteps (-1, false); }, "1|2|3|0" },
            { "shiftSteps beyond the length", "0|1|2|3", [] (auto& t) { t.shiftSteps (-9, false); }, "1|2|3|0" },
            { "shiftSteps by the lowest int", "0|1|2", [] (auto& t) { t.shiftSteps (std::numeric_limits<int>::min(), false); },
              "2|0|1" },
            { "shiftSteps moves all step data", "0B(-1)V(50)S(3)M(2){r(50)}|#|-",
              [] (auto& t) { t.shiftSteps (1, false); }, "-|0B(-1)V(50)S(3)M(2){r(50)}|#" },
            { "shiftSteps, only extra data", "0{r(50)}|1|2|3", [] (auto& t) { t.shiftSteps (1, true); }, "0|1{r(50)}|2|3" },

            // Pattern-string edits
            { "fillArea mode 1 repeats", "-|-|-|-|1|1|1|1",
              [] (auto& t) { t.fillAreaWithPatternFromString (0.5, 1.0, "0|#", 1, 0); }, "-|-|-|-|0|#|0|#" },
            { "fillArea mode 0 writes once", "-|-|-|-|1|1|1|1",
              [] (auto& t) { t.fillAreaWithPatternFromString (0.5, 1.0, "0|#", 0, 0); }, "-|-|-|-|0|#|1|1" },
            { "fillArea mode 2 holds the rest", "-|-|-|-|1|1|1|1",
              [] (auto& t) { t.fillAreaWithPatternFromString (0.5, 1.0, "0|#", 2, 0); }, "-|-|-|-|0|#|-|-" },
            { "fillArea, tokens beyond the area unused", "-|-|-|-",
              [] (auto& t) { t.fillAreaWithPatternFromString (0.0, 0.5, "1|2|3|4", 0, 0); }, "1|2|-|-" },
            { "fillArea with a note offset", repeated ("-", 4),
              [] (auto& t) { t.fillAreaWithPatternFromString (0.0, 1.0, "MODE_INPUT 0|#|-1B", 1, 2); }, "2|#|1B|2" },
            { "fillArea mode 1 without tokens", repeated ("-", 4),
              [] (auto& t) { t.fillAreaWithPatternFromString (0.0, 1.0, "[[ticksPerStep12]]", 1, 0); }, "0|0|0|0" },
            { "fillArea mode 2 without tokens", "1|1|1|1",
              [] (auto& t) { t.fillAreaWithPatternFromString (0.0, 1.0, "", 2, 0); }, "-|-|-|-" },
            { "paste before a position", repeated ("-", 6),
              [] (auto& t) { t.pastePatternDataStringAtPosition (4, "1|2", true, false, 0); }, "-|-|1|2|-|-" },
            { "paste before a position, stop after", repeated ("-", 6),
              [] (auto& t) { t.pastePatternDataStringAtPosition (4, "1|2", true, true, 0); }, "-|-|1|2|#|-" },
            { "paste before a position that leaves no room", repeated ("-", 6),
              [] (auto& t) { t.pastePatternDataStringAtPosition (1, "1|2|3", true, true, 0); }, repeated ("-", 6) },
            { "paste at the end wraps the stop, drops tokens", repeated ("-", 4),
              [] (auto& t) { t.pastePatternDataStringAtPosition (2, "1|2|3", false, true, 1); }, "#|-|2|3" },
            { "paste past the end", repeated ("-", 4),
              [] (auto& t) { t.pastePatternDataStringAtPosition (std::numeric_limits<int>::max(), "1", false, true, 0); },
              repeated ("-", 4) },
            { "paste does not stop a note", "-|-|5",
              [] (auto& t) { t.pastePatternDataStringAtPosition (0, "1|2", false, true, 0); }, "1|2|5" },
            { "pitch by data string, stretched", sixteenNotes,
              [] (auto& t) { t.pitchByUsingPatternDataString ("0|2|4|5", 0); }, "0|0|0|0|2|2|2|2|4|4|4|4|5|5|5|5" },
            { "pitch by data string, repeated, hold keeps the value", "0|0|-|0|#",
              [] (auto& t) { t.pitchByUsingPatternDataString ("1|-", 1); }, "1|1|-|1|#" },
            { "pitch by data string, repeated", "0|0|0|0|0",
              [] (auto& t) { t.pitchByUsingPatternDataString ("1|2", 1); }, "1|2|1|2|1" },
            { "pitch by data string without tokens, repeated", "0|1",
              [] (auto& t) { t.pitchByUsingPatternDataString ("", 1); }, "0|1" },
            { "pitch by data string without tokens, stretched", "0|1",
              [] (auto& t) { t.pitchByUsingPatternDataString ("MODE_INPUT", 0); }, "0|1" },
            { "pitch strings, cycled", "0|0|0|0",
              [] (auto& t) { t.changeNotesViaPitchStrings (0.0, 1.0, { "3|5" }, false, true, 1000, false, false, false, false, false); },
              "3|5|3|5" },
            { "pitch strings, not cycled", "0V(50)|0V(50)|0V(50)|0V(50)",
              [] (auto& t) { t.changeNotesViaPitchStrings (0.0, 1.0, { "3|5" }, false, false, 1000, false, false, false, false, false); },
              "3|5|0|0" },
            { "pitch strings, not cycled, velocity kept", "0V(50)|0V(50)|0V(50)|0V(50)",
              [] (auto& t) { t.changeNotesViaPitchStrings (0.0, 1.0, { "3|5" }, false, false, 1000, true, false, false, false, false); },
              "3V(50)|5V(50)|0V(50)|0V(50)" },
            { "pitch strings, added, restarted every 3 steps", "1|-|1|1|1",
              [] (auto& t) { t.changeNotesViaPitchStrings (0.0, 1.0, { "#|3B|-|5|7" }, true, false, 3, false, false, false, false, false); },
              "4B|-|6|4B|6" },
            { "pitch strings, what is kept", "1B(2)V(50)S(4){r(50)}",
              [] (auto& t) { t.changeNotesViaPitchStrings (0.0, 1.0, { "3B(-1)V(80)S(-2){m(30,2)}" }, false, true, 0, true, true, true, true, false); },
              "3B(2)V(50)S(4){r(50)}" },
            { "pitch strings, what is taken", "1B(2)V(50)S(4){r(50)}",
              [] (auto& t) { t.changeNotesViaPitchStrings (0.0, 1.0, { "3B(-1)V(80)S(-2){m(30,2)}" }, false, true, 0, false, false, false, false, false); },
              "3B(-1)V(80)S(-2){m(30,2)}" },
            { "pitch strings of rests only", "1|1",
              [] (auto& t) { t.changeNotesViaPitchStrings (0.0, 1.0, { "-|#" }, false, true, 0, false, false, false, false, false); },
              "1|1" },

            // Note values
            { "changeSomeNotes, no change and no extra data", "1|2|3",
              [] (auto& t) { t.changeSomeNotes (0.0, 1.0, 1.0, 0, false, "none"); }, "1|2|3" },
            { "changeSomeNotes, extra data on every note", "1|-|3",
              [] (auto& t) { t.changeSomeNotes (0.0, 1.0, 1.0, 0, false, "{r(50)}"); }, "1{r(50)}|-|3{r(50)}" },
            { "noteWalkAtEnd UP_FROM_START", "0|0|4|0|7", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 3, 0, ""); }, "0|0|4|5|6" },
            { "noteWalkAtEnd UP_TO_END", "0|0|4|0|7", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 3, 1, ""); }, "0|0|5|6|7" },
            { "noteWalkAtEnd DOWN_FROM_START", "0|0|4|0|7", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 3, 2, ""); }, "0|0|4|3|2" },
            { "noteWalkAtEnd DOWN_TO_END", "0|0|4|0|7", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 3, 3, ""); }, "0|0|9|8|7" },
            { "noteWalkAtEnd UP_FROM_ZERO", "0|0|4|0|7", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 3, 4, ""); }, "0|0|0|1|2" },
            { "noteWalkAtEnd DOWN_TO_ZERO", "0|0|4|0|7", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 3, 5, ""); }, "0|0|2|1|0" },
            { "noteWalkAtEnd INCREASING_ADD", "0|0|4|0|7", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 3, 6, ""); }, "0|0|5|2|10" },
            { "noteWalkAtEnd DECREASING_SUB", "0|0|4|0|7", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 3, 7, ""); }, "0|0|3|-2|4" },
            { "noteWalkAtEnd NOTEWALK_NOTHING", "0|0|4|0|7", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 3, 8, ""); }, "0|0|4|0|7" },
            { "noteWalkAtEnd DOWN_FROM_ZERO", "0|0|4|0|7", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 3, 9, ""); }, "0|0|0|-1|-2" },
            { "noteWalkAtEnd unknown kind", "0|0|4|0|7", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 3, 42, ""); }, "0|0|4|5|6" },
            { "noteWalkAtEnd count beyond the notes", "2|-|9", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 5, 1, ""); }, "8|-|9" },
            { "noteWalkAtEnd count 0", "2|-|9", [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 0, 4, ""); }, "2|-|9" },
            { "noteWalkAtEnd token wraps to step 0", "-|0|-|1",
              [] (auto& t) { t.noteWalkAtEnd (0.0, 1.0, 2, 8, "#"); }, "#|0|-|1" },
            { "noteWalkAtEnd token after the area", "0|1|-|-|-|-|-|-",
              [] (auto& t) { t.noteWalkAtEnd (0.0, 0.5, 2, 8, "9"); }, "0|1|-|-|9|-|-|-" },
            { "noteWalkAtEnd token blocked by a stop", "0|1|#|-|-|-|-|-",
              [] (auto& t) { t.noteWalkAtEnd (0.0, 0.5, 2, 8, "9"); }, "0|1|#|-|-|-|-|-" },
            { "noteWalkAtEnd one note: token on the start step", "0|-|-|-|-|1|-|-",
              [] (auto& t) { t.noteWalkAtEnd (0.5, 1.0, 3, 0, "5"); }, "0|-|-|-|5|1|-|-" },
            { "pitchCurve straight, range 7", repeated ("0", 8),
              [] (auto& t) { t.pitchCurve (0.0, 1.0, 7, 0, doubles ({ 0.0, 1.0 })); }, "0|1|2|3|4|5|6|7" },
            { "pitchCurve straight, range 3", repeated ("0", 8),
              [] (auto& t) { t.pitchCurve (0.0, 1.0, 3, 0, doubles ({ 0.0, 1.0 })); }, "0|0|1|1|2|2|3|3" },
            { "pitchCurve cosine", repeated ("0", 8),
              [] (auto& t) { t.pitchCurve (0.0, 1.0, 7, 1, doubles ({ 0.0, 1.0 })); }, "0|0|1|3|4|6|7|7" },
            { "pitchCurve three points, holds skipped", "0|0|-|0|0",
              [] (auto& t) { t.pitchCurve (0.0, 1.0, 4, 0, doubles ({ 0.0, 1.0, 0.0 })); }, "0|2|-|2|0" },
            { "pitchCurve one point is flat", "0|0|0",
              [] (auto& t) { t.pitchCurve (0.0, 1.0, 3, 0, doubles ({ 0.5 })); }, "1|1|1" },
            { "pitchCurve without points", "0|0|0",
              [] (auto& t) { t.pitchCurve (0.0, 1.0, 3, 0, {}); }, "0|0|0" },
            { "pitchCurve on a one-step area starts the curve", "0",
              [] (auto& t) { t.pitchCurve (0.0, 1.0, 3, 0, doubles ({ 1.0, 0.0 })); }, "3" },
            { "resetNoteValues", "3B|-|5V(50)|#", [] (auto& t) { t.resetNoteValues (0.0, 1.0, false); }, "0B|-|0V(50)|#" },
            { "resetNoteValues with octave", "3B|-|5V(50)|#", [] (auto& t) { t.resetNoteValues (0.0, 1.0, true); }, "0|-|0V(50)|#" },
            { "setLongNoteToCloseNoteValue", "3|-|2|-|3|#",
              [] (auto& t) { t.setLongNoteToCloseNoteValue (0.0, 1.0, 2, ints ({ 0, 4 })); }, "4|-|0|-|3|#" },
            { "setLongNoteToCloseNoteValue, nothing within reach", "3|-|-",
              [] (auto& t) { t.setLongNoteToCloseNoteValue (0.0, 1.0, 3, ints ({ 2000 })); }, "0|-|-" },
            { "setLongNoteToCloseNoteValue, hold from before the area", "3|-|-|-|-",
              [] (auto& t) { t.setLongNoteToCloseNoteValue (0.5, 1.0, 1, ints ({ 7 })); }, "3|-|-|-|-" },
            { "transformScaleTriggersFromScaleAtoB", "3|-|5",
              [] (auto& t) { t.transformScaleTriggersFromScaleAtoB ("currentScale", "C Major", 1); }, "3|-|5" },

            // Note lengths
            { "randomizeNoteLength with one length", "0|-|-|-|#|-|-|-",
              [] (auto& t) { t.randomizeNoteLength (0.0, 2, 2); }, "0|-|#|-|-|-|-|-" },
            { "randomizeNoteLength, maximum below minimum", "#|0|-|-|-|-",
              [] (auto& t) { t.randomizeNoteLength (0.0, 1.0, 3, 1); }, "#|0|-|-|#|-" },
            { "setMaximumNoteLength", "0|-|-|-|1|-", [] (auto& t) { t.setMaximumNoteLength (0.0, 1.0, 2, 0); }, "0|-|#|-|1|-" },
            { "setMaximumNoteLength mode 1 cuts at the area", repeated ("-", 8).replaceSection (0, 1, "0"),
              [] (auto& t) { t.setMaximumNoteLength (0.5, 1.0, 2, 1); }, "0|-|-|-|#|-|-|-" },
            { "setMaximumNoteLength mode 0 keeps the hold", repeated ("-", 8).replaceSection (0, 1, "0"),
              [] (auto& t) { t.setMaximumNoteLength (0.5, 1.0, 2, 0); }, "0|-|-|-|-|-|-|-" },
            { "setMinimumNoteLength", "0|#|-|-|-|-", [] (auto& t) { t.setMinimumNoteLength (0.0, 1.0, 4, 0); }, "0|-|-|-|#|-" },
            { "setMinimumNoteLength, doubled stop", "0|-|-|-|#|#", [] (auto& t) { t.setMinimumNoteLength (0.0, 1.0, 4, 0); }, "0|-|-|-|#|-" },
            { "setMinimumNoteLength, stops before the first note", "#|-|0|#|5",
              [] (auto& t) { t.setMinimumNoteLength (0.0, 1.0, 2, 1); }, "-|-|0|-|5" },
            { "setStopSymbols", "0|-|-|-|-", [] (auto& t) { t.setStopSymbols (2); }, "0|-|#|-|-" },
            { "setStopSymbols from the pattern start", "-|-|-|0", [] (auto& t) { t.setStopSymbols (2); }, "-|#|-|0" },
            { "setStopSymbols, nothing to cut", "0|-|#|-|-|-|-", [] (auto& t) { t.setStopSymbols (2); }, "0|-|#|-|-|-|-" },

            // Velocity and strum
            { "randomizeVelocity raise keeps full notes", "0|1|-",
              [] (auto& t) { t.randomizeVelocity (0.0, 1.0, 0.5, 1); }, "0|1|-" },
            { "randomizeVelocity, chances below 0", "0|1V(50)",
              [] (auto& t) { t.randomizeVelocity (-0.5, 0.5, -0.5, 0.5); }, "0|1V(50)" },
            { "randomizeVelocity, sure chances, no amount", "0|0V(50)|0V(1)",
              [] (auto& t) { t.randomizeVelocity (1.0, 0.0, 1.0, 0.0); }, "0|0V(50)|0V(2)" },
            { "velocityCurve", "0|0|0",
              [] (auto& t) { t.velocityCurve (0.0, 1.0, 0.5, 1.0, 0, 0, doubles ({ 0.0, 1.0 })); }, "0V(50)|0V(75)|0" },
            { "velocityCurve multiplied", "0V(50)|-|0V(50)",
              [] (auto& t) { t.velocityCurve (0.0, 1.0, 0.0, 1.0, 1, 0, doubles ({ 0.0, 1.0 })); }, "0V(0)|-|0V(50)" },
            { "velocityCurve limited", "0|0",
              [] (auto& t) { t.velocityCurve (0.0, 1.0, -1.0, 2.0, 0, 0, doubles ({ 0.0, 1.0 })); }, "0V(0)|0" },
            { "velocityCurve one point", "0|0",
              [] (auto& t) { t.velocityCurve (0.0, 1.0, 0.0, 1.0, 0, 0, doubles ({ 0.5 })); }, "0V(50)|0V(50)" },
            { "velocityCurve without points", "0|0",
              [] (auto& t) { t.velocityCurve (0.0, 1.0, 0.0, 1.0, 0, 0, {}); }, "0|0" },
            { "velocityRange", "0V(50)|0V(75)|-|0", [] (auto& t) { t.velocityRange (0.0, 1.0, 0.2, 0.8); }, "0V(20)|0V(50)|-|0V(80)" },
            { "velocityRange of equal notes", "0V(60)|0V(60)", [] (auto& t) { t.velocityRange (0.0, 1.0, 0.2, 0.8); }, "0V(80)|0V(80)" },
            { "sanitizeVelocity", "0V(25)|-|0V(50)", [] (auto& t) { t.sanitizeVelocity(); }, "0V(50)|-|0" },
            { "sanitizeVelocity without notes", "-|#", [] (auto& t) { t.sanitizeVelocity(); }, "-|#" },
            { "randomizeStrum limited", "0S(5)|-", [] (auto& t) { t.randomizeStrum (0.0, 1.0, 8, 12, true); }, "0S(10)|-" },
            { "randomizeStrum set", "0S(5)|0", [] (auto& t) { t.randomizeStrum (0.0, 1.0, -30, -30, false); }, "0S(-10)|0S(-10)" },

            // Adding and removing notes
            { "addSomeNotes on every hold", "-|-|#|-",
              [] (auto& t) { t.addSomeNotes (0.0, 1.0, 9, 2, 2, false, 1.0, 1.0); }, "2|2|#|2" },
            { "addSomeNotes from a fraction", "-|-|-|-",
              [] (auto& t) { t.addSomeNotes (0.5, 9, -1, -1, false, 0.5, 0.5); }, "-|-|-1V(50)|-1V(50)" },
            { "addSomeNotes keeps marker and extra data", "7M(3){r(5)}",
              [] (auto& t) { t.pattern->steps[0]->setAsEmpty(); t.addSomeNotes (0.0, 1.0, 1, 4, 4, false, 1.0, 1.0); },
              "4M(3){r(5)}" },
            { "removeSomeNotes all", "0|1|-|2", [] (auto& t) { t.removeSomeNotes (0.0, 1.0, 1.0, true, false); }, "#|#|-|#" },
            { "removeSomeNotes off the bar starts", repeated ("1", 32),
              [] (auto& t) { t.removeSomeNotes (0.0, 1.0, false); },
              "1|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-|1|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-" },
            { "removeSomeNotes off the triplet bar starts", repeated ("1", 32),
              [] (auto& t) { t.pattern->setNoteLength (32); t.removeSomeNotes (0.0, 1.0, true); },
              "1|#|#|#|#|#|#|#|#|#|#|#|1|#|#|#|#|#|#|#|#|#|#|#|1|#|#|#|#|#|#|#" },
            { "reduceToMaximumAmountOfNotes below the maximum", "0|1|-|2",
              [] (auto& t) { t.reduceToMaximumAmountOfNotes (0.0, 1.0, 3, true); }, "0|1|-|2" },
            { "reduceToMaximumAmountOfNotes to none", "0|1|-|2",
              [] (auto& t) { t.reduceToMaximumAmountOfNotes (0.0, 1.0, -5, false); }, "-|-|-|-" },
            { "removeAllNotes", "0|1{r(5)}|2{r(5)}|#{r(5)}",
              [] (auto& t) { t.removeAllNotes (0.5, false, true, false); }, "0|1{r(5)}|-|#{r(5)}" },
            { "removeAllNotes as stops, extra data kept", "0|1|2{r(5)}|-",
              [] (auto& t) { t.removeAllNotes (0.0, true, false, false); }, "#|#|#{r(5)}|-" },
            { "setEverythingToStopSymbols", "0|1|2{r(5)}|-",
              [] (auto& t) { t.setEverythingToStopSymbols (0.5, true); }, "0|1|#|#" },
            { "setEverythingToStopSymbols keeps extra data", "0|1|2{r(5)}|-",
              [] (auto& t) { t.setEverythingToStopSymbols (0.5, false); }, "0|1|#{r(5)}|#" },
            { "removeAllExtraData", "0{r(5)}|-{m(30,2)}|#{a(1,2)}|1{r(5)}",
              [] (auto& t) { t.removeAllExtraData (0.25); }, "0{r(5)}|-|#|1" },
            { "clearArea mode 1", "0|1|2|3", [] (auto& t) { t.clearArea (0.0, 1.0, 1); }, "#|-|-|-" },
            { "clearArea", "0|1|2|3", [] (auto& t) { t.clearArea (0.0, 1.0, 0); }, "-|-|-|-" },
            { "invertPattern", "0|-|#|-", [] (auto& t) { t.invertPattern (0.0, 1.0); }, "#|-|0|-" },
            { "invertPattern from a hold", "-|0|-|#", [] (auto& t) { t.invertPattern (0.0, 1.0); }, "0|#|-|0" },
            { "invertPattern keeps marker and extra data", "5M(2){r(5)}|3",
              [] (auto& t) { t.pattern->steps[0]->setAsStop(); t.invertPattern (0.0, 1.0); }, "0M(2){r(5)}|#" },

            // Markers
            { "setRndNoteMarkers on every note", "0|1|-|2",
              [] (auto& t) { t.setRndNoteMarkers (0.0, 1.0, -1, 3, 1.0, false); }, "0M(3)|1M(3)|-|2M(3)" },
            { "setRndNoteMarkers, required marker", "0M(1)|1|2M(1)",
              [] (auto& t) { t.setRndNoteMarkers (0.0, 1.0, 1, 4, 5.0, true); }, "0M(4)|1|2M(4)" },
            { "setRndNoteMarkers, negative count", "0|1",
              [] (auto& t) { t.setRndNoteMarkers (0.0, 1.0, -1, 4, -2.0, true); }, "0|1" },
            { "markNotesAtSpecialPositions last three", "0|1|2|3|4",
              [] (auto& t) { t.markNotesAtSpecialPositions (0.0, 1.0, 1, 1, 3); }, "0|1|2M(1)|3M(1)|4M(1)" },
            { "markNotesAtSpecialPositions first three", "0|1|-|2|3|4",
              [] (auto& t) { t.markNotesAtSpecialPositions (0.0, 1.0, 1, 0, 3); }, "0M(1)|1M(1)|-|2M(1)|3|4" },
            { "markNotesAtSpecialPositions first one", "0|1|2|3|4",
              [] (auto& t) { t.markNotesAtSpecialPositions (0.0, 1.0, 1, 0, 1); }, "0M(1)|1|2|3|4" },
            { "markNotesAtSpecialPositions last one", "0|1|#",
              [] (auto& t) { t.markNotesAtSpecialPositions (0.0, 1.0, 5, 1, 0); }, "0|1M(5)|#" },
            { "markNotesAtSpecialPositions, group larger than the notes", "0|1|2",
              [] (auto& t) { t.markNotesAtSpecialPositions (0.0, 1.0, 2, 1, 9); }, "0M(2)|1M(2)|2M(2)" },
            { "rndPitchMarkedNotes", "5M(1)|6|7M(1)|8M(2)",
              [] (auto& t) { t.rndPitchMarkedNotes (1, { "2" }, false); }, "2M(1)|6|2M(1)|8M(2)" },
            { "rndPitchMarkedNotes, values read like atoi", "5M(1)|6M(1)|7M(1)",
              [] (auto& t) { t.rndPitchMarkedNotes (1, { "  -3x" }, true); }, "2M(1)|3M(1)|4M(1)" },
            { "rndPitchMarkedNotes without values", "5M(1)|6",
              [] (auto& t) { t.rndPitchMarkedNotes (1, {}, false); }, "0M(1)|6" },
            { "rndPitchMarkedNotes, marker 0 means unmarked", "5M(1)|6",
              [] (auto& t) { t.rndPitchMarkedNotes (0, { "9" }, false); }, "5M(1)|9" },
            { "makeOneMarkedNoteThePeakIfNeeded, single peak", "4M(1)|3M(1)|9",
              [] (auto& t) { t.makeOneMarkedNoteThePeakIfNeeded (1, 1, 7); }, "4M(1)|3M(1)|9" },
            { "walkOnMarkedNotes", "4M(1)|3M(1)|9",
              [] (auto& t) { t.walkOnMarkedNotes (1, 1, 2, 3); }, "4M(1)|3M(1)|9" },
            { "rndReplaceMarkedNotesWithPattern", "0M(1)|-|-|-|5",
              [] (auto& t) { t.rndReplaceMarkedNotesWithPattern (1, { "0|2|#|-" }, false, false, false); }, "0|2|#|-|5" },
            { "rndReplaceMarkedNotesWithPattern transposed", "3M(1)|-|-|-|5",
              [] (auto& t) { t.rndReplaceMarkedNotesWithPattern (1, { "0|2|#|-" }, false, false, true); }, "3|5|#|-|5" },
            { "rndReplaceMarkedNotesWithPattern repeats a short string", "1BM(1)|-|-|#",
              [] (auto& t) { t.rndReplaceMarkedNotesWithPattern (1, { "0|2" }, false, true, true); }, "1BM(1)|3BM(1)|1BM(1)|#" },
            { "rndReplaceMarkedNotesWithPattern, no string of the length", "0M(1)|-|-|-|5",
              [] (auto& t) { t.rndReplaceMarkedNotesWithPattern (1, { "0|2" }, true, false, false); }, "0M(1)|-|-|-|5" },
            { "rndReplaceMarkedNotesWithPattern, string without tokens", "0M(1)|-|5",
              [] (auto& t) { t.rndReplaceMarkedNotesWithPattern (1, { "[[ticksPerStep12]]" }, false, false, false); }, "0M(1)|-|5" },
        };
    }
}

// Pitch strings show how tokens are used up. For #|3B|-|5|7, added and restarted every 3 steps,
// the rests drop out and leave 3B, 5, 7. On 1|-|1|1|1, step 0 gives 4B, the hold at step 1 uses no
// token, step 2 takes 5 and gives 6, step 3 restarts with 4B and step 4 gives 6. Without cycling,
// notes beyond the last token become 0 instead of keeping their value.
TEST (PatternTransformerTest, PatternStringInPatternStringOut)
{
    // The range is a temporary vector, which the loop keeps alive until its end, so the reference
    // to each row stays valid.
    for (const auto& c : stringCases())
    {
        // EXPECT failures do not stop the loop, so several rows may fail in one run; this attaches
        // the row's name to each of them, including those raised inside the lambda.
        SCOPED_TRACE (c.name);
        // The seed is the same for each row. A row whose expected text would change with another
        // seed belongs in a separate test, since this table is for results that hold for whatever
        // seed is passed. Bar-based rows also rely on the default tick length of 24: a bar is then
        // 16 steps, while the row that sets 32 ticks expects bar starts at 0, 12 and 24, as 16 *
        // 24 / 32 = 12.
        EXPECT_EQ (applyTo (c.input, 42, c.operation), c.expected);
    }
}

// Pins the state right after construction: the offset that area calculations start from, the seed,
// and the pattern pointer, which must be the one passed in and not a copy. If the offset changes,
// the expected texts of the area rows have to be checked again.
TEST (PatternTransformerTest, AreaStartOffsetIsOneInThisBuild)
{
    auto pattern = makePattern ("0");
    // The transformer gets a raw pointer, so the pattern is declared first and outlives it. The
    // first argument may be null for the operations tested here.
    PatternTransformer transformer (nullptr, pattern.get(), 7);

    EXPECT_EQ (transformer.areaStartOffset, 1);
    EXPECT_EQ (transformer.seed, 7);
    EXPECT_EQ (transformer.pattern, pattern.get());
}

// Separates the two effects of tripletize: changing the tick length of a step and reducing each
// group of four steps to three. The table covers the reduction, where 0|-|-|1 within a longer
// pattern becomes 0|-|1; here the steps must stay as they are while the tick length is examined.
TEST (PatternTransformerTest, TripletizeSetsTheTripletStepLength)
{
    struct Case { int ticksBefore; int ticksAfter; };

    // The first four cases grow by 4/3, for example 24 to 32, so three new steps last as long as
    // four old ones: 3 * 32 = 4 * 24. From 96 upwards the result stays at 64, although 4/3 would
    // give 128. An unusual length of 20 ends at 16, which shows that the result is not found by
    // multiplication alone.
    for (auto c : { Case { 6, 8 }, Case { 12, 16 }, Case { 24, 32 }, Case { 48, 64 }, Case { 96, 64 },
                    Case { 192, 64 }, Case { 384, 64 }, Case { 20, 16 } })
    {
        SCOPED_TRACE (c.ticksBefore);
        // Six steps are not a multiple of four, so no step is dropped, yet the tick length still
        // has to change. A length check that left the method early would fail here.
        auto pattern = makePattern ("0|1|2|3|4|5");
        pattern->setNoteLength (c.ticksBefore);
        PatternTransformer (nullptr, pattern.get(), 0).tripletize();

        EXPECT_EQ (pattern->noteLength, c.ticksAfter);
        EXPECT_EQ (stepsText (*pattern), "0|1|2|3|4|5");
    }

    // These tick lengths already count as triplets, so a call must change nothing. The pattern has
    // four steps on purpose: it could be reduced to three, so a missing check would show both in
    // the text and in the tick length. This also means that calling tripletize twice from 24 ticks
    // changes the pattern once, as the second call finds 32.
    for (int triplet : { 2, 4, 8, 16, 32, 64 })
    {
        SCOPED_TRACE (triplet);
        auto pattern = makePattern ("0|-|-|1");
        pattern->setNoteLength (triplet);
        PatternTransformer (nullptr, pattern.get(), 0).tripletize();

        EXPECT_EQ (pattern->noteLength, triplet);
        EXPECT_EQ (stepsText (*pattern), "0|-|-|1");
    }
}

// Growing a pattern must not disturb its tick length or mode, even if the appended string carries
// settings of its own. The calls build on each other, so a failure in one also shifts the final
// length.
TEST (PatternTransformerTest, LengthOperationsKeepThePatternSettings)
{
    auto pattern = makePattern ("0|-");
    // Both settings differ from what the appended string asks for, 12 ticks and MODE_INPUT, so
    // taking over either one would be noticed below.
    pattern->setNoteLength (24);
    pattern->setMode (PatternModel::modeFullChord);
    PatternTransformer transformer (nullptr, pattern.get(), 0);

    EXPECT_TRUE (transformer.appendPatternFromString ("[[ticksPerStep12]]MODE_INPUT 4|5"));
    EXPECT_TRUE (transformer.multiplyLength (2));
    transformer.stretchPatternByFactor (2);

    // Two steps plus two appended make 4, doubling gives 8 and stretching by 2 gives 16.
    EXPECT_EQ (pattern->length, 16);
    EXPECT_EQ (pattern->noteLength, 24);
    EXPECT_EQ (pattern->mode, PatternModel::modeFullChord);
}

// Runs three edits on one pattern, each starting from the state the previous one left, so their
// order matters for the expected values.
TEST (PatternTransformerTest, PitchStringsApplyTheirDataPart)
{
    // Pitch and note strings bring their settings with them; the other string edits do not.
    auto pattern = makePattern ("0|0");
    PatternTransformer transformer (nullptr, pattern.get(), 1);

    // The steps become 1|1, but the 12 ticks in the string are ignored and the pattern keeps 24.
    // The next call uses the same setting and must apply it, which makes the contrast visible on a
    // single pattern.
    transformer.fillAreaWithPatternFromString (0.0, 1.0, "[[ticksPerStep12]]1", 1, 0);
    EXPECT_EQ (pattern->noteLength, 24);

    // The note is replaced, not added, because the first flag is false: the result is 3, not 1 + 3
    // = 4. The string has one token and cycling is on, so both steps receive it.
    transformer.changeNotesViaPitchStrings (0.0, 1.0, { "[[ticksPerStep12]]MODE_FULL_CHORD 3" }, false, true, 0,
                                            false, false, false, false, false);
    EXPECT_EQ (pattern->noteLength, 12);
    EXPECT_EQ (pattern->mode, PatternModel::modeFullChord);
    EXPECT_EQ (stepsText (*pattern), "3|3");

    // Here the token is added to the existing notes, 3 + 1 = 4, on each step since the chance is
    // 1.0. The settings part of the string is applied as well and sets the input source to -1.
    transformer.changeSomeNotesViaNoteString (0.0, 1.0, 1.0, "SET_AS_CHILD 1");
    EXPECT_EQ (pattern->inputSource, -1);
    EXPECT_EQ (stepsText (*pattern), "4|4");
}

// Clearing the chord change is tied to the last argument and not to whether a note was removed. A
// pattern made of a hold and a stop has nothing to remove, so an early exit for patterns without
// notes would leave the value at 1001.
TEST (PatternTransformerTest, RemoveAllNotesClearsTheChordChangeWithoutNotes)
{
    auto pattern = makePattern ("-|#");
    // Any non-zero value would do, as clearing is recognised by the value becoming 0.
    pattern->inputTransformer.setChordChangeValue (1001);

    // The flag is off in this first call, so the value must survive. That leaves it in place for
    // the second call, which differs in that flag alone.
    PatternTransformer (nullptr, pattern.get(), 0).removeAllNotes (0.0, true, false, false);
    EXPECT_EQ (pattern->inputTransformer.chordChangeValue.load(), 1001);

    PatternTransformer (nullptr, pattern.get(), 0).removeAllNotes (0.0, true, false, true);
    EXPECT_EQ (pattern->inputTransformer.chordChangeValue.load(), 0);
    EXPECT_EQ (stepsText (*pattern), "-|#");
}

namespace
{
    // Every message of the pattern and of its steps.
    struct PatternMessages
    {
        // Attaches one recorder to the pattern and one to each step that exists now. Steps created
        // later are not recorded, so build this after the pattern has its final length. Messages
        // already pending at this point could still reach the recorders, which is why the tests
        // pump them first.
        explicit PatternMessages (PatternModel& pattern)
        {
            recorders.add (new testsupport::ActionRecorder (pattern));
            for (auto* step : pattern.steps)
                recorders.add (new testsupport::ActionRecorder (*step));
        }

        // Delivers pending messages before reading; without that, an unwanted message could still
        // be waiting and an empty result would prove nothing. The list is grouped by sender, the
        // pattern first and then the steps in order, so it does not show the order in time across
        // senders. Nothing is cleared here, so a second call returns the earlier messages again.
        juce::StringArray collect()
        {
            testsupport::pumpMessages();
            juce::StringArray all;
            for (auto* recorder : recorders)
                all.addArray (recorder->messages);
            return all;
        }

        // Owns the recorders and deletes them with this object. The tests declare it after the
        // pattern, so the recorders go away while the pattern and steps they listen to still
        // exist.
        juce::OwnedArray<testsupport::ActionRecorder> recorders;
    };
}

// Each listed operation must act as a complete no-op on an inactive pattern: same steps, same tick
// length, same chord change value and no message. Overloads are listed separately, because each
// can have its own check for the active state. Operations that report success must return false.
TEST (PatternTransformerTest, OperationsThatNeedAnActivePatternLeaveAnInactiveOneAlone)
{
    // The arguments are chosen so that each call would have an effect on an active pattern:
    // chances are 1.0 where one is given, and the appended string carries a tick length. An entry
    // with harmless arguments would pass even without the check for the active state.
    const std::vector<std::pair<const char*, Operation>> operations {
        { "multiplyLength", [] (auto& t) { EXPECT_FALSE (t.multiplyLength (2)); } },
        { "appendPatternFromString", [] (auto& t) { EXPECT_FALSE (t.appendPatternFromString ("[[ticksPerStep12]]1|2")); } },
        { "fillAreaWithPatternFromString", [] (auto& t) { t.fillAreaWithPatternFromString (0.0, 1.0, "5", 1, 0); } },
        { "pastePatternDataStringAtPosition", [] (auto& t) { t.pastePatternDataStringAtPosition (0, "5|6", false, true, 0); } },
        { "pitchByUsingPatternDataString", [] (auto& t) { t.pitchByUsingPatternDataString ("5", 1); } },
        { "changeSomeNotes (five arguments)", [] (auto& t) { t.changeSomeNotes (0.0, 1.0, 3, false, "{r(5)}"); } },
        { "randomizeVelocity (chance form)", [] (auto& t) { t.randomizeVelocity (1.0, 0.5, 1.0, 0.5); } },
        { "addSomeNotes (eight arguments)", [] (auto& t) { t.addSomeNotes (0.0, 1.0, 4, 1, 3, false, 0.5, 1.0); } },
        { "addSomeNotes (seven arguments)", [] (auto& t) { t.addSomeNotes (0.0, 4, 1, 3, false, 0.5, 1.0); } },
        { "removeSomeNotes (five arguments)", [] (auto& t) { t.removeSomeNotes (0.0, 1.0, 1.0, true, false); } },
        { "removeSomeNotes (three arguments)", [] (auto& t) { t.removeSomeNotes (0.0, 1.0, true); } },
        { "removeAllNotes", [] (auto& t) { t.removeAllNotes (0.0, true, true, true); } },
        { "setEverythingToStopSymbols", [] (auto& t) { t.setEverythingToStopSymbols (0.0, true); } },
        { "removeAllExtraData", [] (auto& t) { t.removeAllExtraData (0.0); } },
    };

    for (const auto& [name, operation] : operations)
    {
        SCOPED_TRACE (name);
        // Mixes notes with and without velocity, holds and a stop with extra data, so that each
        // operation finds something it could alter. The second argument makes the pattern
        // inactive. A new pattern for each operation keeps one failure from affecting the next.
        auto pattern = makePattern ("0V(50)|-|#{r(5)}|3|-|1", false);
        pattern->inputTransformer.setChordChangeValue (1001);
        // Building the pattern and setting the chord change may leave messages behind. They are
        // delivered before the recorders exist, so that what is collected later comes from the
        // operation.
        testsupport::pumpMessages();

        PatternMessages messages (*pattern);
        PatternTransformer transformer (nullptr, pattern.get(), 42);
        operation (transformer);

        EXPECT_EQ (stepsText (*pattern), "0V(50)|-|#{r(5)}|3|-|1");
        // Would become 12 if appendPatternFromString applied the settings of its string before
        // checking the active state.
        EXPECT_EQ (pattern->noteLength, 24);
        // Would become 0 if removeAllNotes, called here with its last flag set, cleared the chord
        // change before that check.
        EXPECT_EQ (pattern->inputTransformer.chordChangeValue.load(), 1001);
        EXPECT_TRUE (messages.collect().isEmpty());
    }
}

// The counterpart of the test above: these operations do not look at the active state. Adding a
// general check to the transformer would break them. The last argument of applyTo selects an
// inactive pattern.
TEST (PatternTransformerTest, OtherOperationsWorkOnInactivePatterns)
{
    // Notes and stops change places while holds remain, so both notes turn into stops.
    EXPECT_EQ (applyTo ("0|-|-|-|1", 0, [] (auto& t) { t.invertPattern (0.0, 1.0); }, false), "#|-|-|-|#");
    EXPECT_EQ (applyTo ("0|-|-|-|1", 0, [] (auto& t) { t.reduceToMaximumAmountOfNotes (0.0, 1.0, 0, false); }, false),
               "-|-|-|-|-");
    // Stretching works although multiplyLength refuses an inactive pattern, so the two length
    // operations must not be assumed to share the same precondition.
    EXPECT_EQ (applyTo ("0|1", 0, [] (auto& t) { t.stretchPatternByFactor (2); }, false), "0|-|1|-");
}

// Markers change the step text but must not notify listeners. The second call also shows that a
// new marker replaces an old one: the notes are at steps 0, 1, 2 and 4, so the last two, steps 2
// and 4, go from 1 to 2, and the hold at step 3 is not counted.
TEST (PatternTransformerTest, MarkersAreWrittenWithoutMessages)
{
    auto pattern = makePattern ("0|1|2|-|3");
    testsupport::pumpMessages();
    PatternMessages messages (*pattern);

    PatternTransformer transformer (nullptr, pattern.get(), 3);
    // Marker -1 accepts any note and a proportion of 1.0 selects each of them, so the outcome does
    // not depend on the seed.
    transformer.setRndNoteMarkers (0.0, 1.0, -1, 1, 1.0, false);
    transformer.markNotesAtSpecialPositions (0.0, 1.0, 2, 1, 2);

    EXPECT_EQ (stepsText (*pattern), "0M(1)|1M(1)|2M(2)|-|3M(2)");
    EXPECT_TRUE (messages.collect().isEmpty());
}

// Shows that an edit notifies for a real change and stays silent when a step already has the
// wanted value.
TEST (PatternTransformerTest, EditsSendTheirStepMessages)
{
    auto pattern = makePattern ("0|1");
    testsupport::pumpMessages();
    // Listens to step 0 alone. Its note is already 0, so resetNoteValues has nothing to change
    // there, while step 1 goes from 1 to 0 without being recorded.
    testsupport::ActionRecorder step0 (*pattern->steps[0]);

    PatternTransformer (nullptr, pattern.get(), 0).resetNoteValues (0.0, 1.0, false);
    // An area from 0.0 to 0.0 still covers the first step, unlike the area from 1.0 to 1.0 in the
    // table, which covers none. Step 0 is therefore cleared and sends its message, and step 1
    // keeps its note.
    PatternTransformer (nullptr, pattern.get(), 0).clearArea (0.0, 0.0, 0);

    // Comparing the full list also proves that the earlier reset sent nothing for this step; a
    // check for the presence of this message alone would miss an extra one.
    EXPECT_EQ (step0.collect(), juce::StringArray ({ "setEmptyChange" }));
    EXPECT_EQ (stepsText (*pattern), "-|0");
}
