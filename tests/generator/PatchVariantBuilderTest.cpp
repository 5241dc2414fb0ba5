/*
 * Checks how random actions in a patch script become concrete ones, once per variant. Some tests
 * feed whole library lines through LibraryFixture and look at the scripts of the patches its host
 * received; others call PatchVariantBuilder::makeVariantScripts directly with lines that already
 * carry a number tag. The exact draws are compared with those of a separate Python script, so that
 * test needs python3 to be runnable. The remaining tests use collections so small that the result
 * is certain, or check only that the draws differ.
 */
#include "LibraryTestSupport.h"
#include "generator/PatchVariantBuilder.h"
#include "TestSupport.h"

#include <map>

namespace
{
    // The concrete action of each random action of a script, in text order.
    juce::StringArray concreteActions (const juce::String& script)
    {
        // Only lines that begin with the action are taken, so a line whose number tag was left in
        // front would be missing from the result and the comparison would fail.
        juce::StringArray actions;
        for (auto& line : juce::StringArray::fromLines (script))
            if (line.startsWith ("Action replace"))
                actions.add (line);
        return actions;
    }

    // A collection of that many distinct strings, "name:index".
    juce::StringArray makeCollection (const juce::String& name, int size)
    {
        juce::StringArray strings;
        for (int i = 0; i < size; ++i)
            strings.add (name + ":" + juce::String (i));
        return strings;
    }
}

TEST (PatchVariantBuilder, DrawsMatchAnIndependentReproduction)
{
    // Three scripts: the first shares one collection between two of its random actions, runs past
    // both collections' sizes (so they are refilled) and has a seed at the top of the int range (so
    // seed + k wraps); the second makes one variant per string; the third draws from a collection
    // that holds one string twice, which must count as two strings until both are drawn.
    const juce::StringArray alpha = makeCollection ("alpha", 5);
    // The sizes 5 and 7 are below the 12 variants of the first script, so even one action alone
    // has to go through its collection more than once.
    const juce::StringArray beta = makeCollection ("beta", 7);
    const juce::StringArray gamma { "dup", "dup", "x", "y" };

    LibraryFixture library;
    juce::StringArray lines;
    // The collection's name is read back from the string itself: "alpha:0" becomes the line
    // "String for collection: alpha, alpha:0". The strings of gamma have no such prefix, so its
    // name is written out below.
    for (auto* collection : { &alpha, &beta })
        for (auto& string : *collection)
            lines.add ("String for collection: " + string.upToFirstOccurrenceOf (":", false, false) + ", " + string);
    for (auto& string : gamma)
        lines.add ("String for collection: gamma, " + string);
    // With the seed 2147483647, the variant at k = 1 already wraps to -2147483648. The second
    // script leaves out the blank after the comma, which must read the same.
    lines.addArray ({ "---",
                      "Name: first",
                      "Page 1:",
                      "Action replaceWithRandomPatternFrom: alpha, 42363",
                      "Action replaceWithRandomPatternFrom: beta, 2147483647",
                      "Action replaceWithRandomPatternFrom: alpha, 5",
                      "Spawn loop: 12",
                      "---",
                      "Name: second",
                      "Page 1:",
                      "Action replaceWithRandomPatternFrom: beta,1337",
                      "Spawn collection: beta",
                      "---",
                      "Name: third",
                      "Page 1:",
                      "Action replaceWithRandomPatternFrom: gamma, 99",
                      "Spawn loop: 9",
                      "---" });
    library.read (lines);

    // The arguments repeat the library above: first the collection sizes, then for each script the
    // number of variants and its collection/seed pairs in action order. The 7 of the second script
    // is the size of beta, as it spawns once per string. A change to the lines above has to be
    // made here as well.
    const auto script = juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("tests/generator/variant_draws_reference.py");
    const auto result = testsupport::runProcess ({ "python3", script.getFullPathName(), "alpha=5,beta=7,gamma=4",
                                                   "12:alpha/42363,beta/2147483647,alpha/5", "7:beta/1337", "9:gamma/99" });
    ASSERT_TRUE (result.started);
    ASSERT_EQ (result.exitCode, 0u) << result.output;
    const auto expected = juce::StringArray::fromLines (result.output.trim());
    ASSERT_EQ (expected.size(), 3);

    // The strings the variants of a script hold, variant after variant.
    auto drawnStrings = [&library] (const juce::String& scriptName, int variants)
    {
        juce::StringArray strings;
        for (int k = 0; k < variants; ++k)
        {
            // The first variant keeps the plain name and the others are numbered from 2: k = 1 is
            // "first 002" and k = 11 is "first 012".
            const auto name = k == 0 ? scriptName : scriptName + " " + juce::String (k + 1).paddedLeft ('0', 3);
            const auto* patch = library.host.find (name);
            // Returning the missing name makes the comparison fail with a readable text instead of
            // following a null pointer.
            if (patch == nullptr)
                return juce::StringArray { "missing " + name };
            for (auto& action : concreteActions (patch->script))
                strings.add (action.fromFirstOccurrenceOf ("Action replaceWithPattern: ", false, false));
        }
        return strings;
    };

    // The reference's indices, as the strings they stand for.
    const std::map<juce::String, juce::StringArray> collections { { "alpha", alpha }, { "beta", beta }, { "gamma", gamma } };
    // The indices of a script come as one row, variant after variant and action after action, so
    // the position modulo the number of actions tells the collection. In the first script draw 4
    // gives 4 % 3 = 1, which is beta. For gamma the indices 0 and 1 both turn into "dup", so the
    // comparison cannot tell these two apart.
    auto referenceStrings = [&collections] (const juce::String& indices, const juce::StringArray& collectionOfEachDraw)
    {
        juce::StringArray strings;
        const auto tokens = juce::StringArray::fromTokens (indices, " ", "");
        for (int i = 0; i < tokens.size(); ++i)
            strings.add (collections.at (collectionOfEachDraw[i % collectionOfEachDraw.size()])[tokens[i].getIntValue()]);
        return strings;
    };

    EXPECT_EQ (drawnStrings ("first", 12).joinIntoString ("|"),
               referenceStrings (expected[0], { "alpha", "beta", "alpha" }).joinIntoString ("|"));
    EXPECT_EQ (drawnStrings ("second", 7).joinIntoString ("|"), referenceStrings (expected[1], { "beta" }).joinIntoString ("|"));
    EXPECT_EQ (drawnStrings ("third", 9).joinIntoString ("|"), referenceStrings (expected[2], { "gamma" }).joinIntoString ("|"));

    // Sorting and joining works as a check because all seven indices are single digits.
    auto secondDraws = juce::StringArray::fromTokens (expected[1], " ", "");
    secondDraws.sort (false);
    EXPECT_EQ (secondDraws.joinIntoString (""), "0123456") << "one variant per string, each string once";
}

TEST (PatchVariantBuilder, HowEachRandomActionIsReplaced)
{
    // "c" holds one string, so the outcome is the same whatever the seed draws, and the second
    // variant must find the collection refilled. "none" exists but is empty, unlike "lost", which
    // is not in the map at all.
    juce::HashMap<juce::String, juce::StringArray> collections { 101 };
    collections.set ("c", { "only" });
    collections.set ("none", {});

    struct Case
    {
        const char* description;
        juce::String line;
        juce::String expectedLine;
    };

    // The replacement covers the number tag, the action and everything up to THEN, including the
    // blank before it. That is why "c, 4 THEN Action shift: 1" becomes "onlyTHEN Action shift: 1",
    // and why an empty collection leaves just "THEN Action shift: 1".
    const Case cases[] = {
        { "a plain random action", "9 Action replaceWithRandomPatternFrom: c, 4", "Action replaceWithPattern: only" },
        { "a multi-string slot", "9 Action replaceMultiStringSlotWithRandomStringFrom: c, 4",
          "Action replaceMultiStringSlotWithString: only" },
        { "a chain after THEN stays once", "9 Action replaceWithRandomPatternFrom: c, 4 THEN Action shift: 1",
          "Action replaceWithPattern: onlyTHEN Action shift: 1" },
        { "a collection that does not exist removes the action", "9 Action replaceWithRandomPatternFrom: lost, 4", "" },
        { "an empty collection removes the action and keeps the chain",
          "9 Action replaceWithRandomPatternFrom: none, 4 THEN Action shift: 1", "THEN Action shift: 1" },
        { "no comma: no collection", "9 Action replaceWithRandomPatternFrom: c", "" },
    };

    for (auto& c : cases)
    {
        // A removed action leaves its line behind as an empty one, and the lines around it must
        // come through unchanged.
        const auto scripts = PatchVariantBuilder::makeVariantScripts ("Page 1:\n" + c.line + "\nInput: chords\n", 2,
                                                                      { c.line }, collections);
        ASSERT_EQ (scripts.size(), 2) << c.description;
        for (auto& script : scripts)
            EXPECT_EQ (script, "Page 1:\n" + c.expectedLine + "\nInput: chords\n") << c.description;
    }
}

TEST (PatchVariantBuilder, EachTaggedLineIsReplacedOnlyAtItsOwnLine)
{
    // The tag of line 12 is the end of the tag of line 112; identical actions on both lines must
    // each be replaced whole.
    juce::HashMap<juce::String, juce::StringArray> collections { 101 };
    collections.set ("c", { "a", "b" });
    const juce::String action = "Action replaceWithRandomPatternFrom: c, 3";

    // If the text "12 Action ..." were replaced wherever it occurs, the line tagged 112 would be
    // hit too and keep a stray "1" in front of its action.
    const auto scripts = PatchVariantBuilder::makeVariantScripts ("12 " + action + "\nPage 1:\n112 " + action + "\n", 1,
                                                                  { "12 " + action, "112 " + action }, collections);
    ASSERT_EQ (scripts.size(), 1);
    const auto lines = juce::StringArray::fromLines (scripts[0]);
    EXPECT_TRUE (lines[0] == "Action replaceWithPattern: a" || lines[0] == "Action replaceWithPattern: b") << scripts[0];
    EXPECT_TRUE (lines[2] == "Action replaceWithPattern: a" || lines[2] == "Action replaceWithPattern: b") << scripts[0];
    // Both actions have the same collection and the same seed, yet a string already drawn does not
    // come again while another is left, so one line holds "a" and the other "b".
    EXPECT_NE (lines[0], lines[2]);
}

TEST (PatchVariantBuilder, TwoIdenticalRandomActionsInOnePatchDrawSeparately)
{
    LibraryFixture library;
    library.read ({ "String for collection: c, s0",
                    "String for collection: c, s1",
                    "---",
                    "Name: twice",
                    "Page 1:",
                    "Action replaceWithRandomPatternFrom: c, 77",
                    "Action replaceWithRandomPatternFrom: c, 77",
                    "---" });

    // The script has no "Spawn" line, so it gives a single patch, whose random actions are still
    // made concrete.
    ASSERT_EQ (library.host.getNumPatches(), 1);
    auto actions = concreteActions (library.host.patches[0]->script);
    // Sorted because only the pair matters here, not which of the two actions drew which string.
    actions.sort (false);
    EXPECT_EQ (actions, juce::StringArray ({ "Action replaceWithPattern: s0", "Action replaceWithPattern: s1" }));
}
