/*
 * Checks how ChordProgressionGenerator turns algorithm texts into named lists of records, a record
 * being a line's key followed by its values. The tests go from single lines through naming and
 * visibility to the built-in set and registration from variables. Each test builds its own
 * generators, so nothing registered in one reaches another. Records are compared in order and with
 * repeats, so a reordered or merged entry fails.
 */
#include "ChordTestSupport.h"

namespace
{
    using Records = juce::Array<juce::StringArray>;

    Records recordsOf (ChordProgressionGenerator& generator, const juce::String& name)
    {
        return generator.algorithms.contains (name) ? generator.algorithms[name] : Records();
    }
}

TEST (ChordProgressionAlgorithms, LinesBecomeRecords)
{
    // Each line stands between a name line and a marker line; an empty expectation means that the
    // line yields no record.
    struct Case { const char* line; juce::StringArray expected; };
    // The first colon ends the key, so the one in http stays in the value. Blanks around parts are
    // trimmed, empty parts are dropped, and a line with no value left yields nothing. A dash
    // followed by a space drops the line, while -Key is an ordinary key. Lower-case name, or Name
    // with two values, gives a record instead of naming the algorithm.
    const Case cases[] = {
        { "Key: A | A# | G | G | F | F# | E | D#", { "Key", "A", "A#", "G", "G", "F", "F#", "E", "D#" } },
        { "Flow: Add passing chords (2)  | Nothing | Nothing", { "Flow", "Add passing chords (2)", "Nothing", "Nothing" } },
        { "  Bass Notes :   Generated  ", { "Bass Notes", "Generated" } },
        { "Key: A | | B | ", { "Key", "A", "B" } },
        { "Link: see http://example.org", { "Link", "see http://example.org" } },
        { "name: other", { "name", "other" } },
        { "Name: first | second", { "Name", "first", "second" } },
        { "-Key: C", { "-Key", "C" } },
        { "Flow:", {} },
        { "Flow:  |  | ", {} },
        { "- Key: C", {} },
        { "no colon at all", {} },
        { "", {} },
    };

    for (const auto& c : cases)
    {
        ChordProgressionGenerator generator;
        // The marker line gives the text one usable record even when the tested line yields none;
        // without it T would not be registered and a dropped line could not be told from a
        // rejected text.
        generator.addAlgorithm ("tmp", { "Name: T", c.line, "Marker: m" }, false);

        Records expected;
        // An empty expectation stands for no record, not for a record without entries, so it is
        // not added.
        if (! c.expected.isEmpty())
            expected.add (c.expected);
        expected.add ({ "Marker", "m" });

        EXPECT_EQ (recordsOf (generator, "T"), expected) << c.line;
        EXPECT_EQ (generator.algorithms.size(), 1) << c.line;
    }
}

// One generator runs through all the steps, so the later expectations depend on the calls before
// them and the steps cannot be reordered freely.
TEST (ChordProgressionAlgorithms, NamesAndRegistration)
{
    ChordProgressionGenerator generator;
    EXPECT_TRUE (generator.lastAlgorithmName.isEmpty());
    EXPECT_TRUE (generator.visibleAlgorithmNames.isEmpty());

    // no name line: the default name; a second such text replaces the first, and both are listed
    generator.addAlgorithm ("tmp", { "Key: A" }, true);
    // The same name replaces the record list whole: Key: A is gone, not merged with the new
    // records. The visible list is simply appended to, hence tmp twice.
    generator.addAlgorithm ("tmp", { "Key: B", "Scale: Minor" }, true);
    EXPECT_EQ (generator.visibleAlgorithmNames, juce::StringArray ({ "tmp", "tmp" }));
    EXPECT_EQ (recordsOf (generator, "tmp"), chordtest::records ({ { "Key", "B" }, { "Scale", "Minor" } }));

    // the name may stand anywhere, and the last name line wins
    generator.addAlgorithm ("tmp", { "Name: Early", "Key: C", "Name: Late" }, true);
    EXPECT_FALSE (generator.algorithms.contains ("Early"));
    EXPECT_EQ (recordsOf (generator, "Late"), chordtest::records ({ { "Key", "C" } }));

    // a text without a usable record registers nothing
    generator.addAlgorithm ("tmp", { "Name: Empty" }, true);
    // Covers both ways to end without records: no line besides the name, and other lines that are
    // all dropped.
    generator.addAlgorithm ("tmp", { "Name: Skipped", "- Key: C", "", "Flow: |" }, true);
    EXPECT_FALSE (generator.algorithms.contains ("Empty"));
    EXPECT_FALSE (generator.algorithms.contains ("Skipped"));

    // invisible algorithms are registered but not listed; names are compared exactly
    generator.addAlgorithm ("tmp", { "Name: Hidden", "Key: D" }, false);
    EXPECT_TRUE (generator.algorithms.contains ("Hidden"));
    EXPECT_FALSE (generator.algorithms.contains ("hidden"));
    EXPECT_EQ (generator.visibleAlgorithmNames, juce::StringArray ({ "tmp", "tmp", "Late" }));
    EXPECT_EQ (generator.algorithms.size(), 3);
}

TEST (ChordProgressionAlgorithms, BuiltInAlgorithmsInMenuOrder)
{
    ChordProgressionGenerator generator;
    chordtest::registerBuiltInAlgorithms (generator);

    const juce::StringArray menu { "2 or 4 bars Psytrance [Minor, Phrygian...]",
                                   "4 bars standard [Minor, Major...]",
                                   "8 bars standard [Minor, Major...]",
                                   "4 bars ascending top [Minor, Major...]",
                                   "8 bars ascending top [Minor, Major...]",
                                   "8 bars mostly ascending top [Minor, Major...]" };
    EXPECT_EQ (generator.visibleAlgorithmNames, menu);
    // Six registered and six listed: no built-in algorithm is hidden, and no two share a name.
    EXPECT_EQ (generator.algorithms.size(), 6);

    // The repeated entries are part of the data; a parser that removed duplicates would fail here.
    const juce::StringArray minorMajor { "Scale", "Minor", "Minor", "Minor", "Major" };
    const juce::StringArray sixKeys { "Key", "A", "B", "A#", "E", "F", "G" };

    EXPECT_EQ (recordsOf (generator, menu[0]),
               chordtest::records ({ { "Scale", "Minor", "Phrygian", "Phrygian" },
                          sixKeys,
                          { "Bars and Chords Amount", "4, 3", "4, 3", "2, 3", "2, 2" },
                          { "Harmonic Rhythm Style", "BackFocus" },
                          { "Bass Notes", "From Chordlist Psytrance" },
                          { "Chords from Bass Notes", "Psytrance1" },
                          { "Flow", "Close notes" } }));

    auto fourBars = [&] (const char* flow)
    {
        return chordtest::records ({ minorMajor, sixKeys,
                          { "Bars and Chords Amount", "4, 4" },
                          { "Harmonic Rhythm Style", "Straight" },
                          { "Bass Notes", "From Chordlist Trance" },
                          { "Chords from Bass Notes", "Trance1" },
                          { "Flow", flow } });
    };
    auto standard = fourBars ("Top and bass lead");
    // The two four-bar algorithms differ in their Flow record and in their keys, so record 1, the
    // Key record, is replaced for this one.
    standard.set (1, { "Key", "A", "A#", "G", "G", "F", "F#", "E", "D#" });
    EXPECT_EQ (recordsOf (generator, menu[1]), standard);
    EXPECT_EQ (recordsOf (generator, menu[3]), fourBars ("Top and bass lead go up always ascending"));

    // Modify and Flow occur several times, and their place among the other records counts, so the
    // records have to stay an ordered list rather than a map by key.
    auto eightBars = [&] (const char* flow)
    {
        return chordtest::records ({ minorMajor, sixKeys,
                          { "Bars and Chords Amount", "8, 8" },
                          { "Harmonic Rhythm Style", "Straight" },
                          { "Bass Notes", "From Chordlist Trance" },
                          { "Modify", "Randomize chords starting from Bar 7", "Randomize chords starting from Bar 8" },
                          { "Modify", "Reset close notes algorithm after x bars (4)" },
                          { "Chords from Bass Notes", "Trance1" },
                          { "Flow", flow },
                          { "Modify", "Remove passing chords algorithm (all)" },
                          { "Modify", "Add passing chords algorithm (moveTopNoteCloser)" },
                          { "Flow", "Add passing chords (2)", "Nothing", "Nothing" } });
    };
    EXPECT_EQ (recordsOf (generator, menu[2]).size(), 12);
    EXPECT_EQ (recordsOf (generator, menu[2]), eightBars ("Top and bass lead"));
    EXPECT_EQ (recordsOf (generator, menu[4]), eightBars ("Top and bass lead go up always ascending"));
    EXPECT_EQ (recordsOf (generator, menu[5]), eightBars ("Top and bass lead go up"));
}

TEST (ChordProgressionAlgorithms, UnlistedAlgorithmTextParses)
{
    const auto variables = chordtest::loadAlgorithmVariables();
    // ASSERT ends the test if the text is missing, so the lookup of it below has an entry to
    // return.
    ASSERT_EQ (variables.count ("generator4bars3or4chordsOrig"), 1u);
    EXPECT_TRUE (variables.at ("chordProgressionGeneratorsInvisible").isEmpty());

    ChordProgressionGenerator generator;
    generator.addAlgorithm ("tmp", StringTools::getStringArrayFromString (variables.at ("generator4bars3or4chordsOrig"), "\n", false), false);

    EXPECT_TRUE (generator.visibleAlgorithmNames.isEmpty());
    EXPECT_EQ (recordsOf (generator, "4 bars standard, 3 or 4 chords [Major, Minor,...]"),
               chordtest::records ({ { "Scale", "Minor", "Minor", "Major" },
                          { "Key", "A", "B", "A#", "E", "F", "G" },
                          { "Harmonic Rhythm Style", "Straight" },
                          { "Bass Notes", "From Marrowby Chordlist" },
                          { "Chords from Bass Notes", "NiceStandard3" },
                          { "Flow", "Close notes" } }));
}

// The two list variables name further variables, which hold the texts. The blank item and the one
// without a variable are skipped, and the blanks around second and first are trimmed.
TEST (ChordProgressionAlgorithms, VariableListsSkipEmptyAndMissingItems)
{
    const std::map<juce::String, juce::String> variables {
        { "chordProgressionGeneratorsInvisible", "hiddenOne" },
        { "chordProgressionGenerators", " second ; ;missing; first;" },
        { "hiddenOne", "Name: Hidden\nKey: C" },
        { "first", "Name: First\nKey: A" },
        { "second", "Name: Second\nKey: B" },
    };

    ChordProgressionGenerator generator;
    generator.addAlgorithmsFromVariables ([&variables] (const juce::String& key)
    {
        // An unknown key answers with an empty string, which is how the generator learns that
        // missing has no text.
        const auto found = variables.find (key);
        return found != variables.end() ? found->second : juce::String();
    });

    // The order is that of the list, second before first, not the sorted order of the std::map.
    // Hidden is registered, which makes three, but not listed.
    EXPECT_EQ (generator.visibleAlgorithmNames, juce::StringArray ({ "Second", "First" }));
    EXPECT_EQ (generator.algorithms.size(), 3);
    EXPECT_TRUE (generator.algorithms.contains ("Hidden"));
}
