/*
 * Checks how the variables text becomes four maps: one of strings, which keeps the text of a
 * value, and one each of ints, doubles and colours for values that carry such a type word. The
 * syntax tests parse small texts through Maps and look at the results. The next ones check how the
 * full text is put together: built-in lines first, then the resource text, so that a later line
 * can replace an earlier one. The last test flattens the maps of several PluginModel instances
 * with describe() and compares them with a fresh parse.
 */
#include "TestSupport.h"
#include "foundation/BuildIdentity.h"
#include "plugin/VariablesText.h"
#include "plugin/PluginModel.h"

#include <map>

namespace
{
    // One parse result: the constructor fills the four maps from a text, so a test that builds a
    // new Maps starts with no values from an earlier one.
    struct Maps
    {
        VariablesText::StringMap strings { 101 };
        VariablesText::IntMap ints { 101 };
        VariablesText::DoubleMap doubles { 101 };
        VariablesText::ColourMap colours { 101 };

        explicit Maps (const juce::String& text) { parse (text); }
        void parse (const juce::String& text) { VariablesText::parse (text, strings, ints, doubles, colours); }

        // The map's [] gives an empty string for a missing key too, so contains() is asked first.
        // That tells a key with an empty value ("") from one never stored ("<absent>").
        juce::String text (const char* key) const { return strings.contains (key) ? strings[key] : "<absent>"; }
    };

    // The folder is read from the source tree while the test runs, so the tree must still lie
    // where HALVORSINE_SOURCE_DIR points.
    juce::File variablesSourceFolder()
    {
        return juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("src/resources/variables");
    }
}

TEST (VariablesText, LineSyntax)
{
    struct Case
    {
        const char* text;
        const char* key;
        const char* expected;
    };

    const Case cases[] = {
        { "a = hello world", "a", "hello world" },
        { "  a=  padded  ", "a", "padded" },
        { "a = value // trailing comment", "a", "value" },
        { "// a = commented out", "a", "<absent>" },
        { "a = before http://example.org", "a", "before http:" },
        { "a = first\na = second", "a", "second" },
        { "a = one\na += two\na += three", "a", "one\ntwo\nthree" },
        { "a += starts an append", "a", "starts an append" },
        // a plain line whose value holds "+=" is an append line keyed by everything before it
        { "a = b += c", "a = b", "c" },
        { "= no key", "", "no key" },
        { "no separator at all", "no separator at all", "<absent>" },
        { "a = x\n\n   \n", "a", "x" },
        { "a = one\r\na += two\r\n", "a", "one\ntwo" },
        { "a = one\ra += two\r", "a", "one\ntwo" },
        { "demoFileName = //commented.tvs", "demoFileName", "" },
    };

    for (const auto& c : cases)
    {
        // Nearly every case uses the key "a", so each needs maps of its own.
        Maps maps (c.text);
        EXPECT_EQ (maps.text (c.key), juce::String (c.expected)) << c.text;
    }
}

TEST (VariablesText, TypedValues)
{
    Maps maps ("i = int 42\n"
               "i2 = int -7 apples\n"
               "iSum = int 40\n"
               "iSum += int 2\n"
               "paint = paint brush\n"
               "noBlank = int42\n"
               "upper = Int 5\n"
               "d = double 0.42\n"
               "dSum = double 42.42\n"
               "dSum += double 4200.0\n"
               "dBad = double x\n"
               "c8 = colour #FF487E89\n"
               "c6 = colour #424242\n"
               "cNone = colour xyz\n"
               "later = int 3\n"
               "later = untyped text\n");

    EXPECT_EQ (maps.ints["i"], 42);
    // Reading stops after the digits: "-7 apples" gives -7.
    EXPECT_EQ (maps.ints["i2"], -7);
    // "+=" adds up the numbers, 40 + 2 = 42, while the string map joins the two texts with their
    // type words.
    EXPECT_EQ (maps.ints["iSum"], 42);
    EXPECT_EQ (maps.strings["iSum"], "int 40\nint 2");
    // any value containing "int " is an int, here one without digits
    EXPECT_TRUE (maps.ints.contains ("paint"));
    EXPECT_EQ (maps.ints["paint"], 0);
    // The type word needs its blank and its lower case: neither "int42" nor "Int 5" contains "int
    // ".
    EXPECT_FALSE (maps.ints.contains ("noBlank"));
    EXPECT_FALSE (maps.ints.contains ("upper"));

    EXPECT_DOUBLE_EQ (maps.doubles["d"], 0.42);
    // 42.42 + 4200.0, added up as the ints are.
    EXPECT_DOUBLE_EQ (maps.doubles["dSum"], 4242.42);
    EXPECT_EQ (maps.strings["dSum"], "double 42.42\ndouble 4200.0");
    EXPECT_DOUBLE_EQ (maps.doubles["dBad"], 0.0);
    EXPECT_FALSE (maps.ints.contains ("d"));

    EXPECT_EQ (maps.colours["c8"].getARGB(), 0xFF487E89u);
    // Six digits are read as a plain hex number and no alpha is filled in, so #424242 comes out
    // with alpha 0.
    EXPECT_EQ (maps.colours["c6"].getARGB(), 0x00424242u);
    EXPECT_EQ (maps.colours["cNone"].getARGB(), 0x00000000u);

    // a later untyped line replaces the text but keeps the number
    EXPECT_EQ (maps.strings["later"], "untyped text");
    EXPECT_EQ (maps.ints["later"], 3);
}

TEST (VariablesText, CrLfGivesTheSameValuesAsLf)
{
    // One text with a sum (5 + 6), a colour and a joined string, so that a carriage return left on
    // a line could show in each kind of value.
    const juce::String lf ("x = int 5\nx += int 6\ny = colour #FF010203\nz = a\nz += b\n");
    Maps unix (lf);
    Maps windows (lf.replace ("\n", "\r\n"));

    EXPECT_EQ (windows.ints["x"], unix.ints["x"]);
    EXPECT_EQ (windows.colours["y"], unix.colours["y"]);
    EXPECT_EQ (windows.strings["z"], unix.strings["z"]);
    // The comparisons above would also hold if both parses went wrong alike; this one pins the
    // value itself.
    EXPECT_EQ (windows.strings["z"], "a\nb");
}

TEST (VariablesText, BuiltInLinesOnlyUnderTheGeneratorVariant)
{
    EXPECT_TRUE (VariablesText::getBuiltInLines ("1").isEmpty());
    EXPECT_TRUE (VariablesText::getBuiltInLines ("0").isEmpty());

    const auto builtIn = VariablesText::getBuiltInLines ("2");
    // fromLines() counts an empty line after a closing line break, so the end is trimmed before
    // counting.
    EXPECT_EQ (juce::StringArray::fromLines (builtIn.trimEnd()).size(), 17);
    EXPECT_TRUE (builtIn.endsWith ("\n"));

    Maps maps (builtIn);
    EXPECT_EQ (maps.strings["testString2"], "hello\nworld");
    EXPECT_DOUBLE_EQ (maps.doubles["testDouble"], 0.42);
    EXPECT_EQ (maps.strings["chordTransformActions"], "Test 1 = 20,9,0,0,0,0,0_;\nTest 2 = 2,9,0,0,0,0,0_;");
    // This key comes with the resource text only; the next test finds it there.
    EXPECT_FALSE (maps.strings.contains ("loadPatchesInQorDirectory"));
}

TEST (VariablesText, ResourceFollowsAndOverridesTheBuiltInLines)
{
    const auto text = VariablesText::getText ("2");
    // The built-in lines already end in a line break, so the added one leaves an empty line before
    // the resource text.
    ASSERT_TRUE (text.startsWith (VariablesText::getBuiltInLines ("2") + "\n"));
    EXPECT_TRUE (text.endsWith (VariablesText::getResourceText()));

    Maps maps (text);
    // The built-in text gives 0.42 here; the resource comes later and its plain "=" line wins.
    EXPECT_DOUBLE_EQ (maps.doubles["testDouble"], 4242.42);
    EXPECT_EQ (maps.strings["testString2"], "hello\nworld");
    EXPECT_EQ (maps.ints["uiWidth"], 900);
    EXPECT_EQ (maps.ints["uiHeight"], 510);
    EXPECT_EQ (maps.colours["playButtonActive"].getARGB(), 0xFF487E89u);
    // Replaced as a whole: none of the built-in "Test 1" and "Test 2" lines remain.
    EXPECT_EQ (maps.strings["chordTransformActions"],
               "Original = 0,0,0,0,0,0,0_;\nSmooth player = 9,20,0,0,0,0,0_;\nOpen chords = 9,20,2,0,0,0,0_;");
    EXPECT_EQ (maps.strings["automaticTagsFromNames"],
               "bass = bass; keys = keys; strings = strings; chords = chords; arpeggio = arpeggio, arp; "
               "melody = melody, melodic, lead;");
    EXPECT_TRUE (maps.strings.contains ("loadPatchesInQorDirectory"));
    // A missing key would give "" as well, so this only means something together with the
    // contains() check before it.
    EXPECT_EQ (maps.strings["loadPatchesInQorDirectory"], "");
}

TEST (VariablesText, ResourceJoinsEveryPartInFileNameOrder)
{
    auto parts = variablesSourceFolder().findChildFiles (juce::File::findFiles, false, "*.txt");
    // findChildFiles() promises no order, so the parts are sorted before their places are
    // compared.
    parts.sort();
    // Without any parts the loop below would pass without checking anything.
    ASSERT_FALSE (parts.isEmpty());

    const auto resource = VariablesText::getResourceText();
    int position = 0;
    for (const auto& part : parts)
    {
        const auto content = part.loadFileAsString();
        // The search starts where the previous part ended, so a part that stands too early is not
        // found and gives -1. Text between two parts is allowed. After a miss the position stays,
        // and the remaining parts are still checked.
        const int found = resource.indexOf (position, content);
        EXPECT_GE (found, position) << part.getFileName();
        if (found >= 0)
            position = found + content.length();
    }
}

namespace
{
    // A map's entries, in key order.
    template <typename Map, typename Convert>
    std::map<juce::String, juce::String> entriesOf (const Map& map, Convert toText)
    {
        // The hash map's own order depends on its slots; the std::map sorts by key, so equal
        // contents give equal lists.
        std::map<juce::String, juce::String> entries;
        for (typename Map::Iterator entry (map); entry.next();)
            entries[entry.getKey()] = toText (entry.getValue());
        return entries;
    }

    // Turns the four maps into one list that can be compared with ==. The kind stands in front of
    // each key because one key may be in two maps, as "iSum" is in strings and ints.
    juce::StringArray describe (const VariablesText::StringMap& strings, const VariablesText::IntMap& ints,
                                const VariablesText::DoubleMap& doubles, const VariablesText::ColourMap& colours)
    {
        juce::StringArray lines;
        for (auto& [key, value] : entriesOf (strings, [] (const juce::String& v) { return v; }))
            lines.add ("string " + key + " = " + value);
        for (auto& [key, value] : entriesOf (ints, [] (int v) { return juce::String (v); }))
            lines.add ("int " + key + " = " + value);
        // Seventeen decimal places, so that a small difference between two doubles is not rounded
        // away.
        for (auto& [key, value] : entriesOf (doubles, [] (double v) { return juce::String (v, 17); }))
            lines.add ("double " + key + " = " + value);
        for (auto& [key, value] : entriesOf (colours, [] (juce::Colour v) { return v.toString(); }))
            lines.add ("colour " + key + " = " + value);
        return lines;
    }
}

// Every instance starts from the parsed built-in text, parsed once for the process: each holds
// what parsing gives, and what one instance sets stays its own.
TEST (VariablesText, EveryInstanceHoldsTheParsedTextAndKeepsItsChangesToItself)
{
    const Maps parsed (VariablesText::getText (BuildIdentity::productVariantCode()));
    const auto expected = describe (parsed.strings, parsed.ints, parsed.doubles, parsed.colours);
    // Two empty lists would be equal too, so the text must have given a fair number of entries.
    ASSERT_GT (expected.size(), 10);

    auto first = std::make_unique<PluginModel>();
    EXPECT_EQ (describe (first->stringVariables, first->intVariables, first->doubleVariables, first->colourVariables), expected);

    // The loops run over the separate parse, not over the maps they change.
    for (auto& [key, value] : entriesOf (parsed.strings, [] (const juce::String& v) { return v; }))
        first->stringVariables.set (key, value + " changed");
    for (auto& [key, value] : entriesOf (parsed.ints, [] (int v) { return juce::String (v); }))
        first->intVariables.set (key, value.getIntValue() + 1);
    first->doubleVariables.set ("uiScaleFactor", 3.0);
    first->colourVariables.clear();

    PluginModel second;
    // Built while the changed first instance is still alive; the third is built after its end, so
    // neither its changes nor its destruction may reach what later instances start from.
    EXPECT_EQ (describe (second.stringVariables, second.intVariables, second.doubleVariables, second.colourVariables), expected);
    first.reset();
    PluginModel third;
    EXPECT_EQ (describe (third.stringVariables, third.intVariables, third.doubleVariables, third.colourVariables), expected);
}
