/*
 * Runs page-script actions on short patterns and checks what is left in the target pattern. Both
 * tests go through runDirectly, which takes the script as text and hands back the run and its
 * page. A large table compares whole results as pattern strings, and a second test counts notes
 * where chance decides which of them change. The pattern strings are the common language: "|"
 * separates steps, a number is a note, and in the results "-" and "#" are steps that do not count
 * as notes. Random actions can stand in the table only because their arguments leave a single
 * possible outcome.
 */
#include "PatchTestSupport.h"

using namespace patchtest;

namespace
{
    // Both ends are included, so numbered (1, 3) gives "1|2|3". When from is greater than to,
    // nothing is added and the result is an empty string.
    juce::String numbered (int from, int to)
    {
        juce::StringArray tokens;
        for (int i = from; i <= to; ++i)
            tokens.add (juce::String (i));
        return tokens.joinIntoString ("|");
    }

    // Joining the copies, instead of appending "|" after each, leaves no separator at the end that
    // would make the text differ from a real pattern string: times ("1|-", 2) gives "1|-|1|-". An
    // n of 0 or less gives an empty string.
    juce::String times (const juce::String& steps, int n)
    {
        juce::StringArray copies;
        for (int i = 0; i < n; ++i)
            copies.add (steps);
        return copies.joinIntoString ("|");
    }

    // Both helpers put the same two lines before the body, so the body starts with target 1
    // selected and already holding the start steps. The start text has to stay on one line, since
    // it is the argument of a single statement, while the body may hold several statements
    // separated by line breaks, as the octave cases do.
    class ActionsFixture : public PatchFixture
    {
    protected:
        // The start steps are given by a replacement, since page presets keep no markers. The
        // result: the target's steps, then its ticks per step, octave shift and input transformer
        // when they are not the defaults.
        juce::String describe (const juce::String& start, const juce::String& body)
        {
            // All runs here use the same name, "actions", so the counter is emptied first;
            // otherwise a case could depend on how many cases ran before it.
            services.nameCounter.clear();
            // The pattern "0" given to the patch is only a stand-by: the replaceWithPattern line
            // overwrites it before the body runs.
            auto result = runDirectly ("actions", { "0" }, "Action target: 1\nAction replaceWithPattern: " + start + "\n" + body);
            // This is a reference into an object reached through result, so the text has to be put
            // together before result goes out of scope.
            auto& pattern = *result.run->targetPattern;
            // A note at full velocity comes back without a V part. Multiplying "0V(80)|1V(40)" by
            // 1.5 therefore reads "0|1V(60)": 80 would become 120 and stops at full, 40 becomes
            // 60.
            auto text = stepsOf (pattern);
            // 24 ticks per step is the default and is left out. Tripletizing eight such steps
            // gives six steps of 32, written " t=32"; the total stays the same, as 8 x 24 and 6 x
            // 32 are both 192. The three additions must keep this order, because expected strings
            // are compared as whole text.
            if (pattern.noteLength != 24)
                text << " t=" << pattern.noteLength;
            // setOctave stores 7 as it is, but a shift limits its result to -4..4: two shifts by 3
            // end at 4, not 6, and -7 shifted by -1 ends at -4. A shift by 0 leaves 7 alone.
            if (pattern.octShift != 0)
                text << " o=" << pattern.octShift;
            if (pattern.inputTransformer.dataString.isNotEmpty())
                text << " cfx=" << pattern.inputTransformer.dataString;
            return text;
        }

        // Counts instead of comparing text, for actions that pick their notes at random: which
        // notes survive may vary, but their number may not.
        int countNotes (const juce::String& start, const juce::String& body)
        {
            services.nameCounter.clear();
            auto result = runDirectly ("actions", { "0" }, "Action target: 1\nAction replaceWithPattern: " + start + "\n" + body);
            int notes = 0;
            // Only indices below the target's length are asked for, since the returned step is
            // used without a null test. Holds and stops are passed over.
            for (int i = 0; i < result.run->targetPattern->length; ++i)
                if (result.run->getStep (i)->isNote)
                    ++notes;
            return notes;
        }
    };
}

// Pattern string in, pattern string out, for every action of the length, step, curve, note-walk
// and marker groups, with the worked-out edge cases.
TEST_F (ActionsFixture, EachActionOnAPatternString)
{
    // The collections are set once and stay for the whole table, because describe clears only the
    // name counter. The notes take the values of "3|4" in turn and start over at the end, so four
    // notes get 3, 4, 3, 4 and the hold between them uses up no value. The name "missing" is left
    // unset on purpose: that case expects unchanged notes.
    services.collections.set ("threeFour", { "3|4" });
    // The text in double brackets does not count as a curve point. The two points 0.0 and 1.0
    // spread over three steps give 0, 0.5 and 1, hence the pitches 0, 2 and 4 for a height of 4.
    services.collections.set ("curveA", { "[[x]]0.0, 1.0" });

    const auto sixteen = numbered (1, 16);
    // Repeating up to a minimum adds whole copies: 16 steps reach 48 for a minimum of 40, while
    // the exact form cuts the third copy to end at 40. For a minimum of 500, 48 steps would need
    // eleven copies, 528 steps, which is over 512, so the pattern stays as it was.
    const auto fortyEight = times (sixteen, 3);

    // The fields are juce::String and not plain character pointers because some rows are built at
    // run time by numbered and times.
    struct Case { juce::String start, body, expected; };
    // Rows with random actions pin the draw: equal lower and upper bounds (strum 3, 3), a
    // probability of 1.0, a pitch string with one value, or a count larger than the notes
    // available. A new row for such an action needs the same, or it will pass only now and then.
    const Case cases[] = {
        // Length. The repeat-until forms stop at 512 steps and never half-repeat.
        { sixteen, "Action multiplyLengthUntilMinimumLength: 40", fortyEight },
        { sixteen, "Action multiplyLengthUntilLength: 40", times (sixteen, 2) + "|" + numbered (1, 8) },
        { fortyEight, "Action multiplyLengthUntilMinimumLength: 500", fortyEight },
        { sixteen, "Action multiplyLengthUntilLength: 8", numbered (1, 8) },
        { sixteen, "Action multiplyLengthUntilMinimumLength: 8", sixteen },
        { "1|2", "Action setPatternLength: 600", "1|2" },
        { "1|2", "Action setPatternLength: 512", times ("1|2", 256) },
        { "1|2", "Action setPatternLength: -3", "1|2" },
        { "1|2", "Action setPatternLength: abc", "1" },
        { "1|-", "Action multiplyLength: 3", "1|-|1|-|1|-" },
        { "1|-", "Action multiplyLength: 0", "1" },
        { "1|-", "Action multiplyLength: 1", "1|-" },
        { "1|-", "Action multiplyLength: 300", "1|-" },
        { "1|-", "Action multiplyLength: -2", "1|-" },
        { "1|2", "Action stretchPatternByFactor: 2", "1|-|2|-" },
        { "1|2", "Action stretchPatternByFactor: 1", "1|2" },
        { "1|-|#|-|-|3|-", "Action shrinkPatternByFactor: 2", "1|#|3" },
        // Timing and octave.
        { "0|1|-|2|3|4|5|6", "Action tripletize:", "0|1|2|3|4|5 t=32" },
        // Without its ":" an action statement has no name and runs nothing.
        { "0|1|-|2|3|4|5|6", "Action tripletize", "0|1|-|2|3|4|5|6" },
        { "[[ticksPerStep12]]0|1|2|3", "Action tripletize:", "0|1|2 t=16" },
        { "0|-|1|#", "Action shiftSteps: 1", "#|0|-|1" },
        { "0|-|1|#", "Action shiftSteps: -1", "-|1|#|0" },
        { "0|1", "Action setPatternNoteLength: LENGTH_THIRTYSECOND", "0|1 t=12" },
        { "0|1", "Action setPatternNoteLength: length_thirtysecond", "0|1" },
        { "[[ticksPerStep12]]0", "Action setPatternNoteLength: LENGTH_SIXTEENTH", "0" },
        { "0", "Action setOctave: 7", "0 o=7" },
        { "0", "Action shiftOctave: 3\nAction shiftOctave: 3", "0 o=4" },
        { "0", "Action setOctave: -7\nAction shiftOctave: -1", "0 o=-4" },
        { "0", "Action setOctave: 7\nAction shiftOctave: 0", "0 o=7" },
        { "0", "Action setPatternCFX: 1,0,0,0,0,0,0_2", "0 cfx=1,0,0,0,0,0,0_2" },
        // Step editing.
        { "0|#|1|#", "Action removeStopSymbols: 0.0, 1.0", "0|-|1|-" },
        { "0|#|1|#", "Action removeStopSymbols: 0.5, 1.0", "0|#|1|-" },
        { "0V(50)|#|1V(0)", "Action removeVelocityChanges: 0.0, 1.0", "0|#|1" },
        { "0V(80)|1V(40)", "Action multiplyVelocity: 0.0, 1.0, 1.5", "0|1V(60)" },
        { "0V(80)|1V(40)", "Action multiplyVelocity: 0.0, 1.0, -1", "0V(0)|1V(0)" },
        { "0|-|-|-|1|-", "Action setMaximumNoteLength: 0.0, 1.0, 2", "0|-|#|-|1|-" },
        { "0|#|-|-|1|-", "Action setMinimumNoteLength: 0.0, 1.0, 3", "0|-|-|#|1|-" },
        { "0|-|-|-|1|-|-|-", "Action randomizeNoteLength: 0.0, 1.0, 2, 2", "0|-|#|-|1|-|#|-" },
        { "0|-|-|4|-|-|-|6", "Action setLongNoteToCloseNoteValue: 0.0, 1.0, 3, 1|5", "1|-|-|5|-|-|-|6" },
        { "0|-|-|4|-|-|-|6", "Action setLongNoteToCloseNoteValue: 0.0, 1.0, 3, \"1|5\"", "1|-|-|5|-|-|-|6" },
        { "0V(0)|1", "Action randomizeVelocity: 0.0, 1.0, 0.0", "0V(1)|1" },
        { "0|1", "Action randomizeStrum: 0.0, 1.0, 3, 3", "0S(3)|1S(3)" },
        { "0S(9)", "Action randomizeStrum: 0.0, 1.0, 3, 3, 1", "0S(10)" },
        { "2|2|2|2", "Action dontUseSameTriggerTwice: 0.0, 1.0", "2|3|2|1" },
        { "0|0|0|0", "Action dontUseSameTriggerTwice: 0.0, 1.0", "0|1|0|1" },
        { "1|-|#|1", "Action dontUseSameTriggerTwice: 0.0, 1.0", "1|-|#|2" },
        { "3|4|4", "Action dontUseSameTriggerTwice: 0.0, 1.0", "3|4|5" },
        { "0|1|2", "Action reduceToMaximumAmountOfNotes: 0.0, 1.0, 0", "#|#|#" },
        { "0|1|2", "Action reduceToMaximumAmountOfNotes: 0.0, 1.0, 0, 0", "-|-|-" },
        { "0|-", "Action reduceToRelativeMaximumAmountOfNotes: 0.0, 1.0, 0.5", "0|-" },
        { "0|1|#", "Action clearArea: 0.0, 1.0, 0", "-|-|-" },
        { "0|1|#", "Action clearArea: 0.0, 1.0, 1", "#|-|-" },
        { "0|1|2|3|4", "Action clearArea: 0.5, 1.0, 0", "0|1|2|-|-" },
        { sixteen, "Action keepOnlyArea: 0.0, 1.0, 0", sixteen },
        { sixteen, "Action keepOnlyArea: 0.5, 1.0, 0", times ("-", 8) + "|" + numbered (9, 16) },
        // The 0.01 allowance: with to at 0.0 the whole pattern (up to 100 steps) is cleared.
        { "0|1|2", "Action keepOnlyArea: 0.0, 0.0, 0", "-|-|-" },
        { "-|1|#|-", "Action invertPattern: 0.0, 1.0", "0|#|0|-" },
        { "0|0|0|0|0|0|0|0|0", "Action pitchNotes: 0.875, 1.0, -1", "0|0|0|0|0|0|0|0|-1" },
        { "0|1", "Action transformScaleTriggersFromScaleAtoB: \"Minor\", \"currentScale\", 0", "0|1" },
        // Pitch strings and curves.
        { "5|-|5|5|5", "Action changeNotesViaPitchStrings: 0.0, 1.0, \"0|1|2\"", "0|-|1|2|0" },
        { "5|-|5|5|5", "Action changeNotesViaPitchStrings: 0.0, 1.0, useCollection threeFour", "3|-|4|3|4" },
        { "5|-|5|5|5", "Action changeNotesViaPitchStrings: 0.0, 1.0, useCollection missing", "5|-|5|5|5" },
        { "5|5|5", "Action changeNotesViaPitchStrings: 0.0, 1.0, \"1|2\", 1, 0", "6|7|5" },
        { "0|0|0|0|0", "Action pitchCurve: 0.0, 1.0, 7, 1, 0.0, 1.0, 0.0", "0|3|7|3|0" },
        { "0|0|0|0|0", "Action pitchCurve: 0.0, 1.0, 7, 1, 0.0", "0|0|0|0|0" },
        { "0|0|0|0|0", "Action pitchCurve: 0.0, 0.0, 7, 0, 1.0, 1.0", "0|0|0|0|0" },
        { "0|0|0", "Action pitchCurveFromCollection: 0.0, 1.0, 4, 0, curveA", "0|2|4" },
        { "0V(10)|0V(50)|0V(90)", "Action velocityRange: 0.0, 1.0, 0.2, 0.6", "0V(20)|0V(40)|0V(60)" },
        { "0|0|0", "Action velocityCurve: 0.0, 1.0, 0.2, 1.0, 0, 0, 0.0, 1.0", "0V(20)|0V(60)|0" },
        { "0V(50)|0V(50)|0V(50)", "Action velocityCurve: 0.0, 1.0, 0.2, 1.0, 1, 0, 0.0, 1.0", "0V(10)|0V(30)|0V(50)" },
        { "0|0|0", "Action velocityCurve: 0.0, 1.0, 0.2, 1.0, 0, 0", "0|0|0" },
        { "0|0|0", "Action velocityCurveFromCollection: 0.0, 1.0, 0.0, 1.0, 0, 0, curveA", "0V(0)|0V(50)|0" },
        // Note walks of each kind, and the token after the area.
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 3, UP_FROM_START", "4|0|2|3|4" },
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 3, UP_TO_END", "4|0|-1|0|1" },
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 3, DOWN_FROM_START", "4|0|2|1|0" },
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 3, DOWN_TO_END", "4|0|3|2|1" },
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 3, UP_FROM_ZERO", "4|0|0|1|2" },
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 3, DOWN_TO_ZERO", "4|0|2|1|0" },
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 3, INCREASING_ADD", "4|0|3|7|4" },
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 3, DECREASING_SUB", "4|0|1|3|-2" },
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 3, NOTEWALK_NOTHING", "4|0|2|5|1" },
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 3, DOWN_FROM_ZERO", "4|0|0|-1|-2" },
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 3, 9", "4|0|0|-1|-2" },
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 3, 12", "4|0|2|3|4" },
        { "4|0|2|5|1", "Action noteWalkAtEnd: 0.0, 1.0, 9, UP_FROM_ZERO", "0|1|2|3|4" },
        { "1|1|-|-|-", "Action noteWalkAtEnd: 0.0, 0.5, 2, UP_FROM_START, 7", "1|2|-|7|-" },
        { "1|1|-|#|-", "Action noteWalkAtEnd: 0.0, 0.5, 2, UP_FROM_START, 7", "1|2|-|#|-" },
        // Note changes.
        { "0|-|3", "Action changeSomeNotes: 0.0, 1.0, 1.0, 1, 1", "1|-|4" },
        { "0|1", "Action changeSomeNotesViaNoteString: 0.0, 1.0, 1.0, \"2\"", "2|3" },
        { "0|1|2", "Action removeSomeNotes: 0.0, 1.0, 1.0, 1, 0", "#|#|#" },
        { "0|1|2", "Action removeSomeNotes: 0.0, 1.0, 1.0, 0, 0", "-|-|-" },
        { "0|-|-|#", "Action addSomeNotes: 0.0, 1.0, 10, 3, 3, 0", "0|3|3|#" },
        { "0|-|-|#", "Action addSomeNotes: 0.0, 1.0, 10, 3, 3, 1", "0|-|3|#" },
        { "0|-|-|#", "Action addSomeNotes: 0.0, 1.0, 10, 3, 3, 0, 0.5", "0|3|3|#" },
        { "0|-|-|#", "Action addSomeNotes: 0.0, 1.0, 10, 3, 3, 0, 0.5, 0.5", "0|3V(50)|3V(50)|#" },
        { "3B|2", "Action resetNoteValues: 0.0, 1.0", "0|0" },
        { "3B|2", "Action resetNoteValues: 0.0, 1.0, 0", "0B|0" },
        { "-|5|6", "Action makeFirstNoteZero: 0.0, 1.0", "-|0|6" },
        { "-|5|6", "Action makeFirstNoteZero: 0.0, 1.0, 1", "-|5|6" },
        { "-|5", "Action makeFirstStepStopIfNeeded: 0.0, 1.0", "#|5" },
        { "1|-", "Action makeFirstStepStopIfNeeded: 0.0, 1.0", "1|-" },
        { times ("-", 16), "Action makeFirstStepStopIfNeeded: 0.5, 0.0", times ("-", 8) + "|#|" + times ("-", 7) },
        // Markers.
        { "0|3|1|-", "Action noteValueToMarker: 0.0, 1.0", "0|3M(3)|1M(1)|-" },
        { "0M(2)|1M(1)|#", "Action resetMarkers: 0.0, 1.0", "0|1|#" },
        { "0|1M(1)|2", "Action removeMarkedNotes: 0", "#|1M(1)|#" },
        { "0|1M(1)|2", "Action keepOnlyMarkedNotes: 0", "0|#|2" },
        { "0|1|-", "Action setRndNoteMarkers: 0.0, 1.0, -1, 2, 10", "0M(2)|1M(2)|-" },
        { "0|1|2|3|4", "Action markNotesAtSpecialPositions: 0.0, 1.0, 1, 1, 3", "0|1|2M(1)|3M(1)|4M(1)" },
        { "0|1|2|3|4", "Action markNotesAtSpecialPositions: 0.0, 1.0, 1, 0", "0M(1)|1|2|3|4" },
        { "0M(1)|1|2M(1)", "Action rndPitchMarkedNotes: 1, \"4\"", "4M(1)|1|4M(1)" },
        { "0M(1)|1|2M(1)", "Action rndPitchMarkedNotes: 1, \"4\", 1", "4M(1)|1|6M(1)" },
        { "5M(1)|9M(1)", "Action makeOneMarkedNoteThePeakIfNeeded: 1, 1, 7", "5M(1)|9M(1)" },
        { "0M(1)|1M(1)", "Action walkOnMarkedNotes: 1", "0M(1)|1M(1)" },
        { "2M(1)|-|-|5", "Action rndReplaceMarkedNotesWithPattern: 1, \"0|1\"", "2M(1)|3M(1)|2M(1)|5" },
        { "2M(1)|-|-|5", "Action rndReplaceMarkedNotesWithPattern: 1, \"0|1\", 1", "2M(1)|-|-|5" },
    };

    // Each row gets a run of its own, so rows can be added or reordered freely. A mismatch is
    // reported with its action and start steps, and the remaining rows still run.
    for (auto& c : cases)
        EXPECT_EQ (describe (c.start, c.body), c.expected) << c.body << " on " << c.start;
}

// Random choices whose outcome only a count can state.
TEST_F (ActionsFixture, RandomThinningKeepsTheCountsAsked)
{
    // Nine notes without holds or stops, so the count before any action is 9.
    const juce::String nine ("0|1|2|3|4|5|6|7|8");
    // Half of nine is 4.5, and the maximum is rounded down to 4.
    EXPECT_EQ (countNotes (nine, "Action reduceToRelativeMaximumAmountOfNotes: 0.0, 1.0, 0.5"), 4);
    // With a share of 1.0 and no further numbers, one note is kept. The table's rows that end in
    // an extra 0 lose all their notes.
    EXPECT_EQ (countNotes (nine, "Action removeSomeNotes: 0.0, 1.0, 1.0"), 1);
    // Without a fifth number just one note receives marker 2, and removing the notes with that
    // marker leaves 8. The table passes 10 there and gets both of its notes marked.
    EXPECT_EQ (countNotes (nine, "Action setRndNoteMarkers: 0.0, 1.0, -1, 2\nAction removeMarkedNotes: 2"), 8);

    services.nameCounter.clear();
    // The two marked notes tie at 9, so neither is the single peak and one of them is raised by 1.
    // In the table, 5 and 9 already have a single peak and stay unchanged.
    auto peak = runDirectly ("actions", { "0" }, "Action target: 1\nAction replaceWithPattern: 9M(1)|9M(1)\n"
                                                 "Action makeOneMarkedNoteThePeakIfNeeded: 1, 1, 7");
    const auto steps = stepsOf (*peak.run->targetPattern);
    // Which of the tied notes is raised is left to chance, so both orders pass. The steps are
    // added to the message because a failed truth test would not show them.
    EXPECT_TRUE (steps == "10M(1)|9M(1)" || steps == "9M(1)|10M(1)") << steps;

    // The page's own input transformer.
    services.nameCounter.clear();
    // setPageCFX stores its text on the page, whereas setPatternCFX in the table stores it on the
    // target pattern, so the check reads the page of the result.
    auto page = runDirectly ("actions", { "0" }, "Action target: 1\nAction setPageCFX: 1,0,0,0,0,0,0_2");
    EXPECT_EQ (page.page->inputTransformer.dataString, "1,0,0,0,0,0,0_2");
}
