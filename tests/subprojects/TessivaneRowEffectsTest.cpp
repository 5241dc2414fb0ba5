/*
 * Checks single effects on hand-written patterns, without concept files or a page generation.
 * apply() builds a pattern from a step string, stores the effect in a row's or the page's fx1 and
 * lets applyFx change the pattern in place. The tests then count notes and stops or compare the
 * step string. Effects stay set on the shared t for the rest of a test, and tests that need a
 * prepared pattern or an unknown row call applyFx directly.
 */
#include "TessivaneTestSupport.h"
#include "patterns/Transformers.h"

using namespace subprojecttest;

namespace
{
    class RowEffects : public TessivaneFixture
    {
    protected:
        // The pattern after one effect of the row (or of the page) with a fixed seed.
        PatternModel* apply (const juce::String& text, const juce::String& effect, const juce::String& rowName = "Top",
                             bool rowFx = true, bool active = true)
        {
            auto* pattern = makePattern (model, text, active);
            if (rowFx)
            {
                // An unknown row name gives no row, and then no effect is stored.
                if (auto* row = t.getRowForEffects (rowName))
                    row->fx1->setValue (effect, -1, false);
            }
            else
            {
                t.fx1->setValue (effect, -1, false);
            }
            // The fixed seed makes the drawn steps repeatable; even so, the tests check counts and
            // ranges rather than exact positions.
            PatternTransformer transformer (&model, pattern, 77);
            t.applyFx (1, rowName, &transformer, rowFx);
            return pattern;
        }

        int notes (PatternModel& p) { return stepKinds (p).retainCharacters ("n").length(); }

        SubProjectTessivane t { &model };
    };
}

TEST_F (RowEffects, AddingNotesStaysWithinTheExistingRanges)
{
    // notes only on even steps and ten free even steps: (int) (0.35 * 10) = 3 notes, on even steps
    auto* p = apply ("3|-|-|-|5|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-", "Add notes (M)");
    p->steps[0]->setVelocityD (0.5);
    // The two notes already there plus the three added ones.
    EXPECT_EQ (notes (*p), 5);
    for (int s = 0; s < p->length; ++s)
    {
        if (! p->steps[s]->isNote)
            continue;
        EXPECT_EQ (s % 2, 0) << s;
        // New values are drawn between the lowest and the highest note present, here 3 and 5.
        EXPECT_GE (p->steps[s]->noteValue, 3);
        EXPECT_LE (p->steps[s]->noteValue, 5);
    }

    // no note at all: one note of value 0
    auto* empty = apply ("-|-|-|-", "Add notes (S)");
    EXPECT_EQ (notes (*empty), 1);
    for (int s = 0; s < empty->length; ++s)
        if (empty->steps[s]->isNote)
        {
            EXPECT_EQ (empty->steps[s]->noteValue, 0);
            // The added note has no neighbour to take a velocity from, yet it must not be silent.
            EXPECT_GE (empty->steps[s]->velocity, 0.01);
        }

    // no free step: nothing; an inactive pattern: nothing
    EXPECT_EQ (apply ("0|#|1|#", "Add notes (XXL)")->getPatternStringForArea (0, 4), "0|#|1|#");
    EXPECT_EQ (notes (*apply ("0|-|-|-", "Add notes (XXL)", "Top", true, false)), 1);
    // The note on step 1 opens the odd steps as well, so all four free steps are filled: 2 + 4 =
    // 6.
    EXPECT_EQ (notes (*apply ("0|1|-|-|-|-", "Add notes (XXL)")), 6);
}

TEST_F (RowEffects, RemovingNotesKeepsTheBarStartsAndUsesStopsWhenThePatternHasThem)
{
    auto* one = apply ("0|-|1|-|2|-|3|-", "Remove notes (S)");
    // Step 0 is a bar start and stays, which leaves three candidates; the smallest size still
    // removes one of them.
    EXPECT_EQ (notes (*one), 3);
    EXPECT_TRUE (one->steps[0]->isNote);
    EXPECT_FALSE (stepKinds (*one).contains ("#"));

    auto* withStops = apply ("0|#|1|#|2|#|3|#", "Remove notes (S)");
    EXPECT_EQ (notes (*withStops), 3);
    // Four stops were there before; the removed note turns into the fifth instead of a hold.
    EXPECT_EQ (stepKinds (*withStops).retainCharacters ("#").length(), 5);

    juce::StringArray sixteenApart;
    for (int s = 0; s < 32; ++s)
        sixteenApart.add (s % 16 == 0 ? "0" : "-");
    // Both notes sit on bar starts, at steps 0 and 16, so even the largest size finds no
    // candidate.
    auto* protectedOnly = apply (sixteenApart.joinIntoString ("|"), "Remove notes (XXL)");
    EXPECT_EQ (notes (*protectedOnly), 2);
}

TEST_F (RowEffects, LengthMultiplicationPastTheLimitChangesNothing)
{
    juce::StringArray steps;
    for (int s = 0; s < 200; ++s)
        steps.add (s == 0 ? "0" : "-");
    // 200 * 4 = 800 steps is over the limit, and the effect is dropped as a whole rather than cut
    // short; 400 still fits.
    EXPECT_EQ (apply (steps.joinIntoString ("|"), "Pattern length * 4")->length, 200);
    EXPECT_EQ (apply (steps.joinIntoString ("|"), "Pattern length * 2")->length, 400);
    EXPECT_EQ (apply ("0|-|1|-", "Pattern length * 3")->getPatternStringForArea (0, 12), "0|-|1|-|0|-|1|-|0|-|1|-");
}

TEST_F (RowEffects, PageEffectsSkipTheChordsRowOnlyWithTheNonChordsPrefix)
{
    const auto text = "0|-|1|-|2|-|3|-";
    // three candidates off the bar start, half of them (one) removed
    EXPECT_EQ (notes (*apply (text, "Non-chords: Remove notes (L)", "Chords", false)), 4);
    // Three candidates, (int) (0.5 * 3) = 1 removed, so three of the four notes remain.
    EXPECT_EQ (notes (*apply (text, "Non-chords: Remove notes (L)", "Top", false)), 3);
    EXPECT_EQ (notes (*apply (text, "Remove notes (L)", "Chords", false)), 3);

    // row names: "Bass" is the bottom row; an unknown row reads no effect
    EXPECT_EQ (notes (*apply (text, "Remove notes (L)", "Bass")), 3);
    // Gives the bottom row a real effect, so that an unknown name falling back to that row would
    // show up as three notes.
    t.bottom.fx1->setValue ("Remove notes (L)", -1, false);
    auto* unknown = makePattern (model, text);
    PatternTransformer transformer (&model, unknown, 77);
    t.applyFx (1, "Melody", &transformer, true);
    EXPECT_EQ (notes (*unknown), 4);

    // page-wide choices that the generation handles change nothing here
    for (const auto* effect : { "Pick only one melody row", "Make it ZorodEzuz (play once)", "Nothing", "--------" })
    {
        EXPECT_EQ (apply (text, effect, "Chords")->getPatternStringForArea (0, 8), text) << effect;
    }
}

TEST_F (RowEffects, StepEffectsWorkOnInactivePatternsTooAndNoteEffectsDoNot)
{
    auto* p = apply ("0|#|1|#", "Remove note stops", "Top", true, false);
    EXPECT_EQ (stepKinds (*p), "n-n-");

    // Built by hand because the velocities have to be lowered before the effect runs, and apply()
    // would run it at once.
    auto* q = makePattern (model, "0|1|2|3", false);
    for (int s = 0; s < 4; ++s)
        q->steps[s]->setVelocityD (0.3);
    t.top.fx1->setValue ("Remove velocity changes", -1, false);
    PatternTransformer transformer (&model, q, 1);
    t.applyFx (1, "Top", &transformer, true);
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_DOUBLE_EQ (q->steps[s]->velocity, 1.0);
    }

    EXPECT_EQ (notes (*apply ("0|-|1|-", "Remove notes (XXL)", "Top", true, false)), 2);

    // one note moved up by exactly one
    auto* moved = apply ("0|-|4|-|8|-", "Randomize notes (S)");
    int sum = 0;
    for (int s = 0; s < moved->length; ++s)
        if (moved->steps[s]->isNote)
            sum += moved->steps[s]->noteValue;
    // The values start at 0 + 4 + 8 = 12, so the sum shows the single step up whichever note was
    // drawn.
    EXPECT_EQ (sum, 13);
}
