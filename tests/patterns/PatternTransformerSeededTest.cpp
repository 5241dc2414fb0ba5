/*
 * Checks the random operations of PatternTransformer in two ways: exact results against a Python
 * script, and rules that must hold whatever is drawn. The script's tab-separated output becomes a
 * map from case name to expected pattern text, which the exact tests share. A table supplies the
 * input pattern, seed and call for each name, and the restart test runs the same table twice on
 * one transformer. The last test needs no script: it repeats its own cases with forty seeds and
 * inspects the resulting steps.
 */
#include "PatternTransformerTestSupport.h"

#include <map>
#include <set>

using namespace transformertest;

namespace
{
    // The expected results come from tests/patterns/pattern_transformer_reference.py, which
    // reproduces juce::Random and each operation's order of draws without using this code.
    std::map<juce::String, juce::String> runReference()
    {
        const juce::StringArray command { "python3",
                                          juce::String (HALVORSINE_SOURCE_DIR) + "/tests/patterns/pattern_transformer_reference.py" };
        const auto process = testsupport::runProcess (command);
        // ADD_FAILURE records the failure but does not leave the function, hence the explicit
        // return. The empty map then makes the tests that look up a result fail too, instead of
        // passing unnoticed.
        if (! process.started)
        {
            ADD_FAILURE() << "python3 could not be started";
            return {};
        }

        const auto& output = process.output;
        // This has to be an EXPECT, since an ASSERT cannot be used in a function that returns a
        // value. The script's output is attached so that its error text shows up in the test log.
        EXPECT_EQ (process.exitCode, 0u) << output;

        std::map<juce::String, juce::String> results;
        // Lines without a tab are skipped, so stray output does no harm. The split is at the first
        // tab: the key is before it, and everything after it is the value. A repeated key
        // overwrites the earlier value, which the size check in SeededResultsMatchTheReference
        // would then reveal.
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.contains ("\t"))
                results[line.upToFirstOccurrenceOf ("\t", false, false)] = line.fromFirstOccurrenceOf ("\t", false, false);

        return results;
    }

    const std::map<juce::String, juce::String>& reference()
    {
        // The static local runs the script once per process, on first use. A failed run is kept as
        // well and is not retried by later tests.
        static const auto results = runReference();
        return results;
    }

    // One exact comparison: the input is parsed to a pattern, the operation runs with the seed,
    // and the resulting text is compared.
    struct SeededCase
    {
        // Serves as the lookup key in the reference map as well as the trace label, so it must
        // match the script's key exactly. The part after a slash keeps apart several calls of one
        // method.
        const char* name;
        juce::String input;
        int seed;
        Operation operation;
    };

    // Builds the values 0 to 6 over and over, joined with bars: 0|1|2|3|4|5|6|0 and so on, ending
    // in 3 because 31 % 7 = 3.
    juce::String thirtyTwoSteps()
    {
        juce::StringArray tokens;
        for (int i = 0; i < 32; ++i)
            tokens.add (juce::String (i % 7));
        return tokens.joinIntoString ("|");
    }

    // One case for every operation that draws; the reference script holds the same cases.
    std::vector<SeededCase> seededCases()
    {
        // The lambdas below capture this list by value, because they are returned in the table and
        // outlive this function. A capture by reference would dangle.
        const juce::StringArray replacements { "1|2|3", "4|#", "[[ticksPerStep12]]6|-|7" };

        return {
            { "changeNotesViaPitchStrings", "0|-|0|0|#|0|0|0|0|-", 42, [] (auto& t) {
                  t.changeNotesViaPitchStrings (0.0, 1.0, { "1|2V(50)|3S(2)", "5B|-|6", "[[ticksPerStep12]]7|8" },
                                                false, true, 3, false, false, true, true, true); } },
            { "changeSomeNotesViaNoteString", "0|1|-|2|3|#|4|5", 7, [] (auto& t) {
                  t.changeSomeNotesViaNoteString (0.0, 1.0, 0.5, "1|#|2B|-1"); } },
            { "changeSomeNotes/area", "0|0|0|-|0|0|#|0", 12345, [] (auto& t) {
                  t.changeSomeNotes (0.0, 1.0, 0.5, 3, false, "{r(50)}"); } },
            { "changeSomeNotes/from", "0|0|0|0|0|0|0|0", 99, [] (auto& t) {
                  t.changeSomeNotes (0.25, 0.6, 2, true, "none"); } },
            { "randomizeNoteLength/area", "0|-|-|-|1|-|-|-|2|-|#|-|3|-|-|-", 3, [] (auto& t) {
                  t.randomizeNoteLength (0.0, 1.0, 1, 4); } },
            { "randomizeNoteLength/whole", "#|0|-|-|-|-|1|#|-|-|2|-", -7, [] (auto& t) {
                  t.randomizeNoteLength (0.0, 0, 3); } },
            { "randomizeVelocity/kind", "0|1V(50)|2|-|3V(80)|4", 42, [] (auto& t) {
                  t.randomizeVelocity (0.0, 1.0, 0.6, 2); } },
            { "randomizeVelocity/chance", "0|1V(50)|2|3V(70)|4|5V(30)", 2024, [] (auto& t) {
                  t.randomizeVelocity (0.5, 0.4, 0.7, 0.3); } },
            { "randomizeStrum", "0|1S(3)|-|2|3", 5, [] (auto& t) {
                  t.randomizeStrum (0.0, 1.0, -4, 6, true); } },
            { "addSomeNotes/area", "0|-|-|-|-|-|-|-|-|-", 11, [] (auto& t) {
                  t.addSomeNotes (0.0, 1.0, 4, -2, 5, false, 0.5, 1.0); } },
            { "addSomeNotes/from", repeated ("-", 16), 77, [] (auto& t) {
                  t.addSomeNotes (0.5, 3, 0, 3, true, 0.9, 1.0); } },
            { "addSomeNotes/emptyValueRange", repeated ("-", 6), 9, [] (auto& t) {
                  // The value range runs backwards, from 5 down to 2. The result must still differ
                  // from the six holds, so the call may not simply do nothing.
                  t.addSomeNotes (0.0, 1.0, 3, 5, 2, false, 0.0, 1.0); } },
            { "removeSomeNotes/area", "0|1|2|3|4|5|6|7", 8, [] (auto& t) {
                  t.removeSomeNotes (0.0, 1.0, 0.5, true, false); } },
            { "removeSomeNotes/from", thirtyTwoSteps(), 21, [] (auto& t) {
                  t.removeSomeNotes (0.0, 0.25, false); } },
            { "reduceToMaximumAmountOfNotes", "0|1|2|3|4|5|6|7|8|9", 13, [] (auto& t) {
                  t.reduceToMaximumAmountOfNotes (0.0, 1.0, 4, true); } },
            { "setRndNoteMarkers", "0|1|2|3|4|5|6|7", 17, [] (auto& t) {
                  t.setRndNoteMarkers (0.0, 1.0, -1, 2, 3.0, true); } },
            { "rndPitchMarkedNotes", "0M(1)|1|2M(1)|-|3M(1)|4M(2)", 23, [] (auto& t) {
                  // The list mixes a leading space, signs and a non-number, so the reading of
                  // these strings is compared with the script along with the draws.
                  t.rndPitchMarkedNotes (1, { " 3", "-2", "+5", "x" }, true); } },
            { "makeOneMarkedNoteThePeakIfNeeded", "4M(1)|-3BM(1)|4M(1)|2M(1)|4M(2)", 31, [] (auto& t) {
                  t.makeOneMarkedNoteThePeakIfNeeded (1, 2, 7); } },
            { "rndReplaceMarkedNotesWithPattern/any", "0M(1)|-|-|5|2M(1)|-|#|3M(1)", 55, [replacements] (auto& t) {
                  t.rndReplaceMarkedNotesWithPattern (1, replacements, false, true, true); } },
            { "rndReplaceMarkedNotesWithPattern/matching", "0M(1)|-|-|5|2M(1)|-|#|3M(1)", 56, [replacements] (auto& t) {
                  t.rndReplaceMarkedNotesWithPattern (1, replacements, true, false, false); } },
        };
    }
}

// Tests the script's generator on its own. If this fails, mismatches in the exact comparisons may
// come from the script's random numbers and not from an operation.
TEST (PatternTransformerSeededTest, ReferenceGeneratorAgreesWithJuceRandom)
{
    const auto found = reference().find ("lcg");
    ASSERT_NE (found, reference().end());

    juce::StringArray expected;
    for (juce::int64 seed : { 42, -7, 123456789 })
    {
        juce::Random random (seed);
        juce::StringArray draws;
        // Each draw advances the generator's state, so the order is part of what is compared:
        // three full-range integers, one below 1000, then one double.
        for (int i = 0; i < 3; ++i)
            draws.add (juce::String (random.nextInt()));
        draws.add (juce::String (random.nextInt (1000)));
        // Scaling to an integer avoids differences in how the two languages print doubles.
        // nextDouble stays below 1, so the product stays below 1e9 and fits an int; 0.5 would give
        // 500000000.
        draws.add (juce::String ((int) (random.nextDouble() * 1e9)));
        expected.add (juce::String (seed) + ":" + draws.joinIntoString (","));
    }

    EXPECT_EQ (found->second, expected.joinIntoString (" "));
}

TEST (PatternTransformerSeededTest, SeededResultsMatchTheReference)
{
    const auto cases = seededCases();
    // The extra entry is "lcg", which belongs to the generator test and has no row in the table.
    // Comparing sizes also catches a case that exists only in the script, which the loop below
    // would never look up.
    ASSERT_EQ (reference().size(), cases.size() + 1) << "the script and this table list different cases";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = reference().find (c.name);
        // Must be an ASSERT, because the iterator is dereferenced below. It ends the whole test,
        // so later cases are not run.
        ASSERT_NE (expected, reference().end());

        const auto result = applyTo (c.input, c.seed, c.operation);
        EXPECT_EQ (result, expected->second);
        // Without this, a case in which neither side changes anything would pass and prove
        // nothing.
        EXPECT_NE (result, c.input);
    }
}

// Runs each operation twice on the same transformer. If the generator carried on from where the
// first call left it, the second call would use other draws and could give another result.
TEST (PatternTransformerSeededTest, EveryOperationRestartsItsGenerator)
{
    for (const auto& c : seededCases())
    {
        SCOPED_TRACE (c.name);
        auto pattern = makePattern (c.input);
        PatternTransformer transformer (nullptr, pattern.get(), c.seed);

        c.operation (transformer);
        const auto first = stepsText (*pattern);

        // Resets the pattern in place, because the transformer was given a pointer to this object.
        // A newly made pattern would not be the one it works on.
        pattern->setFromPatternString (c.input);
        c.operation (transformer);
        EXPECT_EQ (stepsText (*pattern), first);
    }
}

TEST (PatternTransformerSeededTest, SeedMinusOneSeedsEachOperationRandomly)
{
    std::set<juce::String> results;
    auto pattern = makePattern (repeated ("-", 64));
    PatternTransformer transformer (nullptr, pattern.get(), -1);

    for (int run = 0; run < 5; ++run)
    {
        pattern->setFromPatternString (repeated ("-", 64));
        // Eight notes on 64 steps with values from 0 to 100 leave so many outcomes that five equal
        // results by chance are practically impossible.
        transformer.addSomeNotes (0.0, 1.0, 8, 0, 100, false, 0.0, 1.0);
        results.insert (stepsText (*pattern));
    }

    // The set drops equal texts, so a fixed seed would leave one entry after five runs. Two
    // different results are enough to pass.
    EXPECT_GT (results.size(), 1u);
    // The -1 must survive the calls; if a drawn seed were stored in its place, later operations
    // would repeat themselves.
    EXPECT_EQ (transformer.seed, -1);
}

namespace
{
    // Compares position by position up to the longer length. StringArray returns an empty string
    // past its end, so a surplus non-empty token counts as a difference: 0|1 against 0|1|2 gives
    // 1.
    int countDifferences (const juce::StringArray& a, const juce::StringArray& b)
    {
        int differences = 0;
        for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
            differences += a[i] != b[i];
        return differences;
    }
}

// What must hold for every seed, checked over many seeds.
TEST (PatternTransformerSeededTest, RandomResultsStayWithinTheirRules)
{
    struct PropertyCase
    {
        const char* name;
        juce::String input;
        Operation operation;
        // Receives the tokens of the input and the pattern after the call. It runs once per seed,
        // so it may demand only what holds for any draw.
        std::function<void (const juce::StringArray& before, PatternModel& after)> check;
    };

    // Many checks count characters in the pattern text: # for stops, M for marks. With four marked
    // notes, an amount of 0.5 must leave two marks, while 0.1 gives 0.4 of a note and must still
    // remove one, leaving three.
    const std::vector<PropertyCase> cases {
        { "note string with amount 0 changes one note", "0|0|-|0|0", [] (auto& t) { t.changeSomeNotesViaNoteString (0.0, 1.0, 0.0, "1|2|3"); },
          [] (auto& before, auto& after) { EXPECT_EQ (countDifferences (before, tokensOf (stepsText (after))), 1); } },
        { "amount -1 moves only the first note of the area up", "5|5|5|5|5|5|5|5",
          [] (auto& t) { t.changeSomeNotes (0.5, 1.0, -1.0, 2, true, "none"); },
          [] (auto& before, auto& after) {
              // The area starts at 0.5 of eight steps, which is index 4. A shift of at most 2,
              // upwards, turns 5 into 6 or 7; an unchanged 5 fails.
              auto tokens = tokensOf (stepsText (after));
              EXPECT_EQ (countDifferences (before, tokens), 1);
              EXPECT_TRUE (tokens[4] == "6" || tokens[4] == "7") << tokens[4];
          } },
        { "two notes added on four holds", "-|-|-|-", [] (auto& t) { t.addSomeNotes (0.0, 1.0, 2, 0, 0, false, 1.0, 1.0); },
          [] (auto&, auto& after) { EXPECT_EQ (stepsText (after).retainCharacters ("0").length(), 2); } },
        { "even steps only, velocities 0.9..0.98 or 1.0", repeated ("-", 8),
          [] (auto& t) { t.addSomeNotes (0.0, 1.0, 9, 0, 0, true, 0.9, 1.0); },
          [] (auto&, auto& after) {
              // Nine notes are requested but only steps 0, 2, 4 and 6 are even, so all four must
              // be filled and the odd steps must stay free.
              for (int i = 0; i < 8; ++i)
              {
                  auto* step = after.steps[i];
                  EXPECT_EQ (step->isNote, i % 2 == 0) << i;
                  if (step->isNote)
                  {
                      // Values between 0.98 and 1.0 are rejected: a velocity is either in the
                      // lower band or exactly full.
                      EXPECT_TRUE ((step->velocity >= 0.9 && step->velocity <= 0.98) || step->velocity == 1.0) << step->velocity;
                  }
              }
          } },
        { "keep one leaves one of five notes", "0|1|2|3|4", [] (auto& t) { t.removeSomeNotes (0.0, 1.0, 1.0, true, true); },
          [] (auto&, auto& after) { EXPECT_EQ (stepsText (after).retainCharacters ("#").length(), 4); } },
        { "amount 0 removes one note", "0|1|2|3|4", [] (auto& t) { t.removeSomeNotes (0.0, 1.0, 0.0, true, false); },
          [] (auto&, auto& after) { EXPECT_EQ (stepsText (after).retainCharacters ("#").length(), 1); } },
        { "reduced to three notes", "0|1|2|3|4", [] (auto& t) { t.reduceToMaximumAmountOfNotes (0.0, 1.0, 3, true); },
          [] (auto&, auto& after) { EXPECT_EQ (stepsText (after).retainCharacters ("#").length(), 2); } },
        { "half of the marked notes unmarked", "0M(1)|1M(1)|2M(1)|3M(1)|4",
          [] (auto& t) { t.setRndNoteMarkers (0.0, 1.0, 1, 0, 0.5, false); },
          [] (auto&, auto& after) { EXPECT_EQ (stepsText (after).retainCharacters ("M").length(), 2); } },
        { "a tenth of the marked notes is still one", "0M(1)|1M(1)|2M(1)|3M(1)|4",
          [] (auto& t) { t.setRndNoteMarkers (0.0, 1.0, 1, 0, 0.1, false); },
          [] (auto&, auto& after) { EXPECT_EQ (stepsText (after).retainCharacters ("M").length(), 3); } },
        { "one of two equal peaks raised", "4M(1)|-3BM(1)|1M(1)", [] (auto& t) { t.makeOneMarkedNoteThePeakIfNeeded (1, 1, 7); },
          [] (auto&, auto& after) {
              // -3B ties with 4, as -3 + 7 = 4 with the 7 passed as last argument. Which of the
              // two is raised by one depends on the draw, so both texts are accepted.
              const auto text = stepsText (after);
              EXPECT_TRUE (text == "5M(1)|-3BM(1)|1M(1)" || text == "4M(1)|-2BM(1)|1M(1)") << text;
          } },
        { "velocities lowered by up to 2 stay at 0.01 or more", "0|0V(50)|0V(2)",
          [] (auto& t) { t.randomizeVelocity (0.0, 1.0, 2.0, 0); },
          [] (auto&, auto& after) {
              // A drop of up to 2 exceeds the highest velocity, 1.0, so without a lower limit some
              // seeds would give values below 0.01.
              for (int i = 0; i < 3; ++i)
                  EXPECT_TRUE (after.steps[i]->velocity >= 0.01 && after.steps[i]->velocity <= 1.0) << after.steps[i]->velocity;
          } },
        { "note lengths of 1..3 steps", "0|-|-|-|-|1|-|-|-|-|2|#|#|#|#",
          [] (auto& t) { t.randomizeNoteLength (0.0, 1.0, 1, 3); },
          [] (auto&, auto& after) {
              // The notes stand five steps apart. The first two are followed by holds and the
              // third by stops, so both shortening and lengthening are exercised.
              for (int note : { 0, 5, 10 })
              {
                  int length = 1;
                  // Counts the note itself plus the holds after it. For 0|-|#|… the length is 2,
                  // and the step at note + 2 must be the stop that ends it.
                  while (length < 5 && after.steps[note + length]->isEmpty)
                      ++length;
                  EXPECT_TRUE (length >= 1 && length <= 3) << note;
                  EXPECT_TRUE (after.steps[note + length]->isStop) << note;
              }
          } },
        { "strums drawn within their range", "0|0|0|0", [] (auto& t) { t.randomizeStrum (0.0, 1.0, -2, 3, false); },
          [] (auto&, auto& after) {
              for (int i = 0; i < 4; ++i)
                  EXPECT_TRUE (after.steps[i]->strum >= -2 && after.steps[i]->strum <= 3) << after.steps[i]->strum;
          } },
        { "marked notes take listed values", "0M(1)|0|0M(1)|0M(1)", [] (auto& t) { t.rndPitchMarkedNotes (1, { "4", "9" }, false); },
          [] (auto&, auto& after) {
              // Step 1 carries no mark and must keep its value, even though it equals that of the
              // marked notes.
              EXPECT_EQ (after.steps[1]->noteValue, 0);
              for (int i : { 0, 2, 3 })
                  EXPECT_TRUE (after.steps[i]->noteValue == 4 || after.steps[i]->noteValue == 9);
          } },
        { "only strings of the note's extent", "0M(1)|-|0M(1)", [] (auto& t) {
              t.rndReplaceMarkedNotesWithPattern (1, { "1", "2|-", "3|#", "4|5|6" }, true, false, false); },
          [] (auto&, auto& after) {
              // The first note covers two steps with its hold, so 2|- and 3|# fit; the last covers
              // one, so only 1 fits. The three-step string fits neither. A valid result is 2|-|1.
              const auto text = stepsText (after);
              EXPECT_TRUE (text.startsWith ("2|-|") || text.startsWith ("3|#|")) << text;
              EXPECT_TRUE (text.endsWith ("|1")) << text;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = tokensOf (c.input);

        // Seeds start at 0, which keeps out -1 and its random seeding, so a failure can be
        // repeated.
        for (int seed = 0; seed < 40; ++seed)
        {
            // A fresh pattern and transformer per seed keep one run's changes out of the next, so
            // the check can compare with the original input.
            auto pattern = makePattern (c.input);
            PatternTransformer transformer (nullptr, pattern.get(), seed);
            c.operation (transformer);
            c.check (before, *pattern);
        }
    }
}
