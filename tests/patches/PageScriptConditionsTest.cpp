#include "PatchTestSupport.h"
#include "patches/PageScriptConditions.h"

#include <vector>

using namespace patchtest;

namespace
{
    class ConditionsFixture : public PatchFixture
    {
    protected:
        // Whether the statement behind the condition ran: the target is the first active pattern
        // of a page holding the given steps, after the set-up lines.
        bool holds (const juce::String& steps, const juce::String& setUp, const juce::String& condition)
        {
            services.nameCounter.clear();
            auto result = runDirectly ("conditions", { steps }, "Action target: 1\n" + setUp + "\n" + condition
                                                                    + " setTmpVarD: ran");
            return result.run->temporaryVariables[3] == "ran";
        }

        // A run on a patch with chord changes, for the event rewrite.
        struct EventRun
        {
            std::unique_ptr<PatchModel> patch;
            std::unique_ptr<PageModel> page;
            std::unique_ptr<PageScriptRun> run;
        };

        EventRun makeEventRun (const std::vector<std::pair<int, int>>& changes, int totalTicks = 1536)
        {
            EventRun result;
            result.patch = makePatch ("events", { "0|-|-|-" }, "");
            result.patch->totalTicks = totalTicks;
            result.patch->ticksPerQuarter = 96;
            for (auto& change : changes)
            {
                ChordChangeInfo info;
                info.position = change.first;
                info.noteMoves.add (change.second);
                result.patch->chordChanges.add (info);
            }
            result.page = std::make_unique<PageModel> (&model, PageModel::patchPageIndex);
            LoadSave::handleQorString (result.page.get(), result.patch->pages[0]->script, false);
            result.run = std::make_unique<PageScriptRun> (*result.patch->pages[0], result.page.get());
            return result;
        }

        static int countEvents (const juce::String& text)
        {
            int count = 0;
            for (int i = text.indexOf ("setEventPosition"); i >= 0; i = text.indexOf (i + 1, "setEventPosition"))
                ++count;
            return count;
        }
    };

    const juce::String eventPrefix = "Action multiplyLengthUntilMinimumLength: currentRunNumberOfSteps THEN "
                                     "Action setPatternLength: currentRunNumberOfSteps THEN ";
}

TEST_F (ConditionsFixture, EachConditionHoldsAndFails)
{
    struct Case { const char* steps; const char* setUp; const char* condition; bool expected; };
    const Case cases[] = {
        { "-|-|#|-", "", "IfEmpty:", true },
        { "-|0|#|-", "", "IfEmpty:", false },
        { "0|-", "", "IfNoteLength16:", true },
        { "[[ticksPerStep12]]0|-", "", "IfNoteLength16:", false },
        { "[[ticksPerStep12]]0|-", "", "IfNoteLength32:", true },
        { "0|-", "", "IfNoteLength32:", false },
        { "0|1|1", "", "IfNoteAverageBiggerThan_0.5:", true },
        { "0|1|0", "", "IfNoteAverageBiggerThan_0.5:", false },
        { "-|-", "", "IfNoteAverageBiggerThan_0.5:", false },
        { "-|-", "", "IfNoteAverageBiggerThan_-0.5:", true },
        { "0|-|-|-|#", "", "IfMaximumNoteRunLength_>=4:", true },
        { "0|-|-|#", "", "IfMaximumNoteRunLength_>=4:", false },
        { "0|#|0|#", "", "IfMaximumNoteRunLength_<2:", true },
        { "0|-|#", "", "IfMaximumNoteRunLength_<2:", false },
        { "-|-|0|-", "", "IfMaximumNoteRunLength_=4_considerStartingEmptySteps:", true },
        { "-|-|0|-", "", "IfMaximumNoteRunLength_=2:", true },
        { "-|-|0|-", "", "IfMaximumNoteRunLength_=4:", false },
        { "0", "Action replaceMultiStringSlotWithString: x !!top 1|2", "IfMultiStringSlotContainsSection_t:", true },
        { "0", "Action replaceMultiStringSlotWithString: x !!b 1|2", "IfMultiStringSlotContainsSection_t:", false },
        { "0", "", "IfMultiStringSlotContainsSection_t:", false },
        { "0", "Action replaceMultiStringSlotWithString: x !!b 1|2", "IfMultiStringSlotContainsData_1|2:", true },
        { "0", "Action replaceMultiStringSlotWithString: x !!b 1|2", "IfMultiStringSlotContainsData_:", true },
        { "0", "Action replaceMultiStringSlotWithString: x !!b 1|2", "IfMultiStringSlotContainsData_3:", false },
        { "0", "", "IfMultiStringSlotContainsData_:", false },
        { "0", "setTmpVarA: connectedEnd1", "IfTmpVarAEquals_connectedEnd1:", true },
        { "0", "setTmpVarA: connectedEnd2", "IfTmpVarAEquals_connectedEnd1:", false },
        { "0", "setTmpVarC: x", "IfTmpVarCNotEquals_containsSectionM:", true },
        { "0", "setTmpVarC: containsSectionM", "IfTmpVarCNotEquals_containsSectionM:", false },
        { "0", "", "IfTmpVarEquals_:", false },
        { "0|0B|-|0B(-2)", "", "IfMonotonic:", true },
        { "-|#", "", "IfMonotonic:", true },
        { "0|1", "", "IfMonotonic:", false },
        { "0|-1", "", "IfMonotonic:", false },
        // Stacked, in any order; one failing condition drops the line.
        { "0|0", "setTmpVarA: a", "IfTmpVarAEquals_a: IfNoteLength16: IfMonotonic:", true },
        { "0|0", "setTmpVarA: a", "IfMonotonic: IfNoteLength32: IfTmpVarAEquals_a:", false },
        // Conditions that need a target fail without one.
        { "-|-", "Action target: 5", "IfEmpty:", false },
        { "0|0", "Action target: 5", "IfMonotonic:", false },
        { "0|0", "Action target: 5", "IfNoteLength16:", false },
        // A condition without its ":" fails.
        { "-|-", "setTmpVarA: a", "IfTmpVarAEquals_a", false },
        // Unknown "If" words are no condition: the statement runs.
        { "0", "", "IfSomethingElse THEN", true },
    };

    for (auto& c : cases)
        EXPECT_EQ (holds (c.steps, c.setUp, c.condition), c.expected) << c.condition << " on " << c.steps << " after " << c.setUp;
}

TEST_F (ConditionsFixture, ChordConditionsStopThePageFromBeingStored)
{
    for (int hash : { 0, 77 })
    {
        services.hashCode = hash;
        services.nameCounter.clear();
        auto result = runDirectly ("hash", { "0" }, "IfHashCodeForChordsAndScaleIsSet: setTmpVarA: set");
        EXPECT_EQ (result.run->temporaryVariables[0], hash != 0 ? "set" : "");
        EXPECT_FALSE (result.run->pageCacheable);
    }

    // Reaching an event condition that finds nothing still forbids storing the page.
    auto events = makeEventRun ({});
    juce::String line ("IfEventChordChange_(0.0, 1.1, 0.1): setTmpVarA: x");
    EXPECT_FALSE (PageScriptConditions::apply (*events.run, line));
    EXPECT_FALSE (events.run->pageCacheable);
    EXPECT_TRUE (line.isEmpty());
}

// Changes at ticks 0, 384, 768 and 1152 of a 1536-tick progression, with the first movement
// values -2, 2, -3 and 1. Worked out by hand from the event rules.
TEST_F (ConditionsFixture, ChordChangeEventsRewriteTheLine)
{
    const std::vector<std::pair<int, int>> changes { { 0, -2 }, { 384, 2 }, { 768, -3 }, { 1152, 1 } };

    struct Case { const char* line; juce::String expected; };
    const Case cases[] = {
        // Window 0..1689, gap int(0.1 x 96) = 9, first movement within -1000..-1: the change at 0
        // is never an event; 768 is (previous 384); the loop point 1536 is (previous 1152), since
        // the first change of the list (tick 0, movement -2) passes.
        { "IfEventChordChange_(0.0, 1.1, 0.1, 0, -1, -1000): Action pitchNotes: 0.0, 1.0, 1",
          eventPrefix + "Action setEventPosition: 768, 384 THEN Action pitchNotes: 0.0, 1.0, 1 THEN "
                        "Action setEventPosition: 1536, 1152 THEN Action pitchNotes: 0.0, 1.0, 1" },
        // Three numbers: no movement test, window 384..1536, no loop point (to is not above 1).
        { "IfEventChordChange_(0.25, 1.0, 0.0): setTmpVarA: x",
          eventPrefix + "Action setEventPosition: 384, 0 THEN setTmpVarA: x THEN "
                        "Action setEventPosition: 768, 384 THEN setTmpVarA: x THEN "
                        "Action setEventPosition: 1152, 768 THEN setTmpVarA: x" },
        // Window from tick 460 with a gap of 3.5 quarters (336 ticks): the change at 384 lies
        // outside and is not the previous change of 768; the loop point follows 1152.
        { "IfEventChordChange_(0.3, 2.0, 3.5): setTmpVarA: x",
          eventPrefix + "Action setEventPosition: 768, 0 THEN setTmpVarA: x THEN "
                        "Action setEventPosition: 1152, 768 THEN setTmpVarA: x THEN "
                        "Action setEventPosition: 1536, 1152 THEN setTmpVarA: x" },
        // A condition after the event condition is not tested: it stays in the repeated statement.
        { "IfEventChordChange_(0.5, 0.6, 0.0): IfTmpVarAEquals_zzz: setTmpVarB: yes",
          eventPrefix + "Action setEventPosition: 768, 0 THEN IfTmpVarAEquals_zzz: setTmpVarB: yes" },
    };

    for (auto& c : cases)
    {
        auto events = makeEventRun (changes);
        juce::String line (c.line);
        EXPECT_TRUE (PageScriptConditions::apply (*events.run, line)) << c.line;
        EXPECT_EQ (line, c.expected) << c.line;
    }

    // Dropped lines: too few numbers, no "):", and no change outside ticks 0..10.
    for (auto* dropped : { "IfEventChordChange_(0.0, 1.0): setTmpVarA: x", "IfEventChordChange_(0.0, 1.0, 0.0: setTmpVarA: x" })
    {
        auto events = makeEventRun (changes);
        juce::String line (dropped);
        EXPECT_FALSE (PageScriptConditions::apply (*events.run, line)) << dropped;
    }

    auto onlyAtStart = makeEventRun ({ { 0, 0 } });
    juce::String line ("IfEventChordChange_(0.0, 1.0, 0.0): setTmpVarA: x");
    EXPECT_FALSE (PageScriptConditions::apply (*onlyAtStart.run, line));

    // With no chord changes there is no loop point to judge: nothing, and nothing read.
    auto none = makeEventRun ({});
    line = "IfEventChordChange_(0.0, 1.5, 0.0, 0, -100, 100): setTmpVarA: x";
    EXPECT_FALSE (PageScriptConditions::apply (*none.run, line));
}

TEST_F (ConditionsFixture, EventFiltersKeepTheNumberAskedAndReset)
{
    std::vector<std::pair<int, int>> changes;
    for (int i = 1; i <= 12; ++i)
        changes.push_back ({ i * 120, 0 });

    const juce::String condition ("IfEventChordChange_(0.0, 1.0, 0.0): setTmpVarA: x");

    for (int maximum : { 1, 3, 12, 20 })
    {
        auto events = makeEventRun (changes);
        events.run->runLine ("EventFilterMaxNumberOfEvents: " + juce::String (maximum));
        auto line = condition;
        ASSERT_TRUE (PageScriptConditions::apply (*events.run, line));
        EXPECT_EQ (countEvents (line), juce::jmin (maximum, 12)) << maximum;

        events.run->runLine ("EventFilterReset");
        line = condition;
        ASSERT_TRUE (PageScriptConditions::apply (*events.run, line));
        EXPECT_EQ (countEvents (line), 12);
    }

    // Probability 0 drops every event (and the line); probability 1 draws nothing.
    auto events = makeEventRun (changes);
    events.run->runLine ("EventFilterProbability: 0");
    auto line = condition;
    EXPECT_FALSE (PageScriptConditions::apply (*events.run, line));

    auto undrawn = makeEventRun (changes);
    juce::Random before (undrawn.run->pageSeed);
    line = condition;
    ASSERT_TRUE (PageScriptConditions::apply (*undrawn.run, line));
    EXPECT_EQ (undrawn.run->pageRandom.nextInt(), before.nextInt());
}

// End to end: the repeated statement runs once per event with the event's placeholders.
TEST_F (ConditionsFixture, EventLinesRunTheirStatementPerEvent)
{
    auto events = makeEventRun ({ { 0, 0 }, { 384, 0 }, { 768, 0 }, { 1152, 0 } });
    events.run->runLine ("Action target: 1");
    events.run->runLine ("IfEventChordChange_(0.0, 1.0, 0.0): setTmpVarA: tmpVarA eventPositionInCurrentSteps");
    EXPECT_EQ (events.run->temporaryVariables[0], "16 32 48");
    // Stretched over the whole run first: 1536 / 24 = 64 steps.
    EXPECT_EQ (events.run->targetPattern->length, 64);
}
