/*
 * Decides whether a page-script line runs, by peeling conditions off its front. The loop in apply
 * finds the table entry whose keyword begins the text and calls its condition, which either fails
 * or shortens or rewrites the text for the next round. Two wrappers build most entries: one for
 * fixed keywords that test the target pattern, one for keywords that carry a value up to a colon.
 * The chord-change condition instead expands the line into a chain of actions, one group per
 * event. Conditions read the run's state, and some also mark the page as not cacheable or use its
 * random numbers.
 */
#include "patches/PageScriptConditions.h"
#include "patches/PageScriptActions.h"
#include "patches/PageScriptRun.h"
#include "patches/PatchModel.h"
#include "patches/PatchScriptServices.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace PageScriptConditions
{
    namespace
    {
        // The condition text: from the start up to and including the first end mark; empty
        // without one.
        juce::String conditionText (const juce::String& text, const juce::String& endMark)
        {
            const int end = text.indexOf (endMark);
            // The end mark stays in the result so that callers can cut the condition off the text
            // by its length: "IfNoteAverageBiggerThan_3: Action" gives
            // "IfNoteAverageBiggerThan_3:".
            return end < 0 ? juce::String() : text.substring (0, end + endMark.length());
        }

        // Calls test with the target's note steps (only steps inside the stored steps).
        template <typename Visit>
        void forEachNoteStep (PatternModel& pattern, Visit&& visit)
        {
            // The pattern length can exceed the number of stored steps, so the smaller of the two
            // bounds the loop.
            const int count = juce::jmin (pattern.length, pattern.steps.size());
            for (int i = 0; i < count; ++i)
                if (auto* step = pattern.steps[i]; step != nullptr && step->isNote)
                    visit (*step);
        }

        // A condition with a fixed keyword that needs the target pattern.
        Condition onTarget (juce::String keyword, std::function<bool (PatternModel&)> holds)
        {
            // Both values are captured by copy because the returned function lives on in the
            // static table, long after this call has ended.
            return [keyword, holds] (PageScriptRun& run, juce::String& text)
            {
                if (run.targetPattern == nullptr || ! holds (*run.targetPattern))
                    return false;
                // The text is known to begin with the keyword, since apply matched it before
                // calling, so cutting by length is enough.
                text = text.substring (keyword.length());
                return true;
            };
        }

        // A condition that carries a value up to its first ":".
        Condition withValue (std::function<bool (PageScriptRun&, const juce::String& conditionText)> holds)
        {
            return [holds] (PageScriptRun& run, juce::String& text)
            {
                const auto condition = conditionText (text, ":");
                // A line without the closing ":" fails here and is dropped as a whole.
                if (condition.isEmpty() || ! holds (run, condition))
                    return false;
                text = text.substring (condition.length());
                return true;
            };
        }

        bool noteAverageIsBiggerThan (PageScriptRun& run, const juce::String& condition)
        {
            if (run.targetPattern == nullptr)
                return false;

            // Reading stops at the first character that is not part of the number, so the closing
            // ":" does no harm.
            const double x = PageScriptArguments::readDouble (condition.fromFirstOccurrenceOf ("IfNoteAverageBiggerThan_", false, false));
            double sum = 0.0;
            int count = 0;
            forEachNoteStep (*run.targetPattern, [&] (StepData& step) { sum += step.noteValue; ++count; });
            // Without notes the average counts as 0, so a negative limit holds even for an empty
            // pattern.
            return x < (count > 0 ? sum / count : 0.0);
        }

        bool maximumNoteRunLengthHolds (PageScriptRun& run, const juce::String& condition)
        {
            if (run.targetPattern == nullptr)
                return false;

            const bool wrapAround = condition.contains ("_considerStartingEmptySteps");
            // Stripping the keyword, the signs and the suffix leaves the bare number:
            // "IfMaximumNoteRunLength_>=4_considerStartingEmptySteps:" becomes "4:" and reads 4.
            // The signs themselves are looked up in the unstripped condition below.
            const int n = PageScriptArguments::readInt (condition.replace ("IfMaximumNoteRunLength_", "")
                                                                 .replace ("<", "").replace (">", "").replace ("=", "")
                                                                 .replace ("_considerStartingEmptySteps", ""));
            const int r = run.targetPattern->getMaximumNoteRunLength (wrapAround);

            // Each sign is tested separately and one match is enough, so ">=" means greater or
            // equal and "<>" means different. Without a sign the condition fails.
            return (condition.contains ("=") && r == n)
                || (condition.contains (">") && r > n)
                || (condition.contains ("<") && r < n);
        }

        juce::String valueAfter (const juce::String& condition, const juce::String& keyword)
        {
            return condition.replace (keyword, "").replace (":", "").trim();
        }

        bool temporaryVariableHolds (PageScriptRun& run, const juce::String& condition)
        {
            const bool inequality = condition.contains ("NotEquals");
            // Turning "NotEquals" into "Equals" first lets the same four prefixes strip both
            // forms, leaving only the value to compare.
            const auto value = condition.replace ("NotEquals", "Equals")
                                        .replace ("IfTmpVarAEquals_", "").replace ("IfTmpVarBEquals_", "")
                                        .replace ("IfTmpVarCEquals_", "").replace ("IfTmpVarDEquals_", "")
                                        .replace (":", "").trim();

            static const char* names[] = { "TmpVarA", "TmpVarB", "TmpVarC", "TmpVarD" };
            for (int i = 0; i < 4; ++i)
            {
                if (! condition.contains (names[i]))
                    continue;

                // The outer != works as an exclusive or: equal values pass for "Equals", different
                // ones for "NotEquals".
                if ((run.temporaryVariables[i] == value) != inequality)
                    return true;
            }

            return false;
        }

        // Holds when the notes found all have the value 0, or when there are no notes; rising or
        // falling values make it fail.
        bool isMonotonic (PatternModel& pattern)
        {
            if (pattern.length <= 0)
                return true;

            // The start values lie outside the expected note values and stand for "no note seen"
            // in the test below.
            int highest = -1000, lowest = 1000;
            forEachNoteStep (pattern, [&] (StepData& step)
            {
                highest = juce::jmax (highest, step.noteValue);
                lowest = juce::jmin (lowest, step.noteValue);
            });
            return (highest == -1000 || highest == 0) && (lowest == 1000 || lowest == 0);
        }

        int truncatedTicks (double value)
        {
            if (! std::isfinite (value))
                return 0;
            // Clamped before the cast, because converting a double outside the int range is
            // undefined.
            return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), value);
        }

        // Collects the chord changes inside a window of the progression, thins them out at random
        // and repeats the rest of the line once per remaining event. The arguments are the
        // window's start and end as fractions of the total length and the minimum gap in quarters,
        // optionally followed by a note-move index and two limits.
        bool chordChangeEvents (PageScriptRun& run, juce::String& text)
        {
            // A line that reaches this condition follows the chord progression.
            run.pageCacheable = false;

            // The end mark is "):" and not ":" because the arguments stand in parentheses.
            const auto condition = conditionText (text, "):");
            if (condition.isEmpty())
                return false;

            const auto arguments = PageScriptArguments::split (condition.replace ("IfEventChordChange_(", "")
                                                                        .replace ("):", "").trim());
            if (arguments.size() < 3)
                return false;

            const auto repeated = text.replace (condition, "").trim();
            const auto& patch = run.patch;

            const double from = PageScriptArguments::readDouble (arguments[0]);
            const double to = PageScriptArguments::readDouble (arguments[1]);
            const double gap = PageScriptArguments::readDouble (arguments[2]);

            // Without the optional arguments, index 100 lies past the end of any noteMoves list of
            // up to 100 entries, and movementPasses then lets the change through.
            int index = 100, lowest = -1000, highest = 1000;
            if (arguments.size() >= 6)
            {
                index = PageScriptArguments::readInt (arguments[3]);
                const int limit1 = PageScriptArguments::readInt (arguments[4]);
                const int limit2 = PageScriptArguments::readInt (arguments[5]);
                // The two limits may be given in either order.
                lowest = juce::jmin (limit1, limit2);
                highest = juce::jmax (limit1, limit2);
            }

            const int start = truncatedTicks (from * patch.totalTicks);
            const int end = truncatedTicks (patch.totalTicks * to);
            // Held as 64 bits so that adding it to a tick below cannot overflow int.
            const auto minimumDistance = (juce::int64) truncatedTicks (gap * patch.ticksPerQuarter);

            const auto movementPasses = [index, lowest, highest] (const ChordChangeInfo& change)
            {
                // A change that has no move at this index passes; a negative index tests the value
                // 0 against the limits.
                if (index >= change.noteMoves.size())
                    return true;
                const int v = index < 0 ? 0 : change.noteMoves[index];
                return lowest <= v && v <= highest;
            };

            struct Event { int tick, previous; };
            juce::Array<Event> events;
            int previous = 0;

            for (auto& change : patch.chordChanges)
            {
                const int t = change.position;
                if (t <= 10 || t < start || t > end)
                    continue;

                // The gap is measured from the previous change in the window, even one that made
                // no event. With a gap of 96 ticks, changes at 96, 144 and 240 give events at 96
                // and 240: 144 is too close to 96, while 240 is exactly 96 after 144.
                if (t >= previous + minimumDistance && movementPasses (change))
                    events.add ({ t, previous });

                previous = t;
            }

            // The loop point: the end of the progression, judged by the first change. Without
            // chord changes there is no first change and no end event.
            if (to > 1.0 && ! patch.chordChanges.isEmpty() && patch.totalTicks >= previous + minimumDistance
                && movementPasses (patch.chordChanges.getReference (0)))
                events.add ({ patch.totalTicks, previous });

            // At a probability of 1 or more no random number is used, so later draws from
            // pageRandom are unaffected. Otherwise each event takes one draw: at 0.25 a draw of
            // 0.3 removes it and 0.2 keeps it. The index advances only when nothing was removed.
            if (run.eventFilterProbability < 1.0)
                for (int i = 0; i < events.size();)
                {
                    if (run.eventFilterProbability < run.pageRandom.nextDouble())
                        events.remove (i);
                    else
                        ++i;
                }

            // Surplus events go one at a time by random index, and the rest stay in time order.
            // The isEmpty test ends the loop when the maximum is negative.
            while (! events.isEmpty() && events.size() > run.eventFilterMaxNumberOfEvents)
                events.remove (run.drawIndex (events.size()));

            if (events.isEmpty())
                return false;

            juce::StringArray parts;
            for (auto& event : events)
                parts.add ("Action setEventPosition: " + juce::String (event.tick) + ", " + juce::String (event.previous)
                           + " THEN " + repeated);

            // The new line begins with "Action", which matches no keyword, so apply stops here and
            // hands it back. An event at 96 after 0 adds "Action setEventPosition: 96, 0 THEN "
            // and the repeated text.
            text = "Action multiplyLengthUntilMinimumLength: currentRunNumberOfSteps THEN "
                   "Action setPatternLength: currentRunNumberOfSteps THEN "
                 + parts.joinIntoString (" THEN ");
            return true;
        }

        // The first entry whose keyword fits wins. No keyword here is a prefix of another, so the
        // order does not matter now; a longer variant of an existing keyword would have to come
        // before it.
        std::vector<Entry> buildTable()
        {
            std::vector<Entry> table;

            table.push_back ({ "IfEmpty:", onTarget ("IfEmpty:", [] (PatternModel& pattern)
            {
                bool anyNote = false;
                forEachNoteStep (pattern, [&] (StepData&) { anyNote = true; });
                return ! anyNote;
            }) });

            table.push_back ({ "IfHashCodeForChordsAndScaleIsSet:", [] (PageScriptRun& run, juce::String& text)
            {
                // Set before the test, so the page counts as not cacheable even when the condition
                // fails.
                run.pageCacheable = false;
                if (run.services == nullptr || run.services->getHashCodeForChordsAndScale() == 0)
                    return false;
                text = text.fromFirstOccurrenceOf ("IfHashCodeForChordsAndScaleIsSet:", false, false);
                return true;
            } });

            table.push_back ({ "IfNoteLength16:", onTarget ("IfNoteLength16:", [] (PatternModel& p) { return p.noteLength == 24; }) });
            table.push_back ({ "IfNoteLength32:", onTarget ("IfNoteLength32:", [] (PatternModel& p) { return p.noteLength == 12; }) });
            table.push_back ({ "IfNoteAverageBiggerThan_", withValue (noteAverageIsBiggerThan) });
            table.push_back ({ "IfMaximumNoteRunLength_", withValue (maximumNoteRunLengthHolds) });

            table.push_back ({ "IfMultiStringSlotContainsSection_", withValue ([] (PageScriptRun& run, const juce::String& condition)
            {
                const auto name = valueAfter (condition, "IfMultiStringSlotContainsSection_");
                // This is a substring test, so the name "Intro" is also found in "!!Intro2".
                return run.multiStringSlot.isNotEmpty() && run.multiStringSlot.contains ("!!" + name);
            }) });

            table.push_back ({ "IfMultiStringSlotContainsData_", withValue ([] (PageScriptRun& run, const juce::String& condition)
            {
                const auto data = valueAfter (condition, "IfMultiStringSlotContainsData_");
                // With no data given, any slot that is not empty will do.
                return run.multiStringSlot.isNotEmpty() && (data.isEmpty() || run.multiStringSlot.contains (data));
            }) });

            table.push_back ({ "IfTmpVar", withValue (temporaryVariableHolds) });
            table.push_back ({ "IfMonotonic:", onTarget ("IfMonotonic:", isMonotonic) });
            table.push_back ({ "IfEventChordChange_(", chordChangeEvents });
            return table;
        }
    }

    const std::vector<Entry>& getTable()
    {
        static const std::vector<Entry> table = buildTable();
        return table;
    }

    bool apply (PageScriptRun& run, juce::String& text)
    {
        text = text.trim();

        for (;;)
        {
            // Keywords are ASCII, so a byte prefix is a character prefix: every line of every
            // script is asked for each keyword.
            const auto* bytes = text.toRawUTF8();
            const Entry* match = nullptr;
            // At the end of the text the terminating zero differs from the keyword's character, so
            // the comparison stops there and never reads past it.
            const auto startsWith = [bytes] (const char* keyword)
            {
                for (auto* b = bytes; *keyword != 0; ++b, ++keyword)
                    if (*b != *keyword)
                        return false;
                return true;
            };

            for (auto& entry : getTable())
                if (startsWith (entry.keyword.toRawUTF8()))
                {
                    match = &entry;
                    break;
                }

            // No condition is left, which is success; an empty line also ends here.
            if (match == nullptr)
                return true;

            if (! match->condition (run, text))
            {
                // Earlier conditions may already have cut the text, so it is cleared rather than
                // left half consumed.
                text = {};
                return false;
            }

            text = text.trim();
        }
    }
}
