/*
 * Checks the text helpers that split key and value pairs, token lists, braces and scale names, and
 * the reader for floating point numbers. The splitting tests are mostly tables of input and exact
 * result, concentrating on missing separators, empty parts and blanks. The number test compares
 * with the C library bit by bit and lists separately the texts whose result is fixed by hand.
 */
#include "TestSupport.h"
#include "foundation/JuceTools.h"

#include <cstdlib>
#include <cstring>
#include <utility>

TEST (StringTools, KeyValueSplits)
{
    struct Case { const char* text; const char* separator; juce::StringArray expected; };
    // Only the first separator splits, and both parts are trimmed. Without one the result has four
    // entries instead of two, with the trimmed text last, so callers can tell the cases apart by
    // size.
    const Case cases[] = {
        { "bpm: 120", ":", { "bpm", "120" } },
        { "a:b:c", ":", { "a", "b:c" } },
        { ":x", ":", { "", "x" } },
        { "abc", ":", { "", "", "", "abc" } },
        { "  abc ", ":", { "", "", "", "abc" } },
        { "key = some value ", "=", { "key", "some value" } },
        { "abc", "", { "", "bc" } },   // an empty separator drops the first character
        { "", ":", { "", "", "", "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StringTools::getKeyValueFromString (c.text, c.separator), c.expected) << c.text;
}

TEST (StringTools, KeyValuePair)
{
    auto pair = KeyValueStringPair::fromString ("tpq: 96", ":");
    EXPECT_EQ (pair.key, "tpq");
    EXPECT_EQ (pair.value, "96");

    // The pair does not carry over the unsplit text: without a separator both members are empty.
    pair = KeyValueStringPair::fromString ("abc", ":");
    EXPECT_TRUE (pair.key.isEmpty());
    EXPECT_TRUE (pair.value.isEmpty());
}

TEST (StringTools, TokenSplits)
{
    struct Case { const char* text; const char* separators; bool quotes; juce::StringArray expected; };
    // An empty or blank token is dropped at the end only; one in the middle is kept, and tokens
    // are not trimmed. Each character of the separator text splits on its own. Respecting quotes
    // protects the comma inside them but leaves the quote marks in the token.
    const Case cases[] = {
        { "a,b,", ",", false, { "a", "b" } },
        { "a,,b", ",", false, { "a", "", "b" } },
        { "a,x", ",", false, { "a", "x" } },
        { "a,b, ", ",", false, { "a", "b" } },
        { "", ",", false, {} },
        { " a , b", ",", false, { " a ", " b" } },
        { "a;b,c", ",;", false, { "a", "b", "c" } },
        { "x,\"a,b\",c", ",", true, { "x", "\"a,b\"", "c" } },
        { "x,\"a,b\",c", ",", false, { "x", "\"a", "b\"", "c" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StringTools::getStringArrayFromString (c.text, c.separators, c.quotes), c.expected) << c.text;
}

TEST (StringTools, ValueBetweenBraces)
{
    struct Case { const char* text; const char* opening; const char* closing; const char* expected; };
    // The first closing brace counts even when it stands before the opening one, so ")(4)" gives
    // nothing although a complete pair follows.
    const Case cases[] = {
        { "len(4)", "(", ")", "4" },
        { ")(4)", "(", ")", "" },
        { "(4", "(", ")", "" },
        { "a(b)c(d)", "(", ")", "b" },
        { "()", "(", ")", "" },
        { "x[12]", "[", "]", "12" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StringTools::getStringValueFromStringWithBraces (c.text, c.opening, c.closing), c.expected) << c.text;
}

TEST (Tools, ScaleNameParts)
{
    EXPECT_EQ (Tools::getBaseNoteFromScaleName ("C# Minor"), "C#");
    EXPECT_EQ (Tools::getScaleFromScaleName ("C# Minor"), "Minor");
    // The split is at the first blank and the rest is not trimmed here, so a second blank stays in
    // front of the scale.
    EXPECT_EQ (Tools::getScaleFromScaleName ("A  Dorian"), " Dorian");
    EXPECT_EQ (Tools::getBaseNoteFromScaleName ("Minor"), "");
    EXPECT_EQ (Tools::getScaleFromScaleName ("Minor"), "");
}

// Plain decimals are read from their bytes, everything else through the C locale's stream: both
// must give the double the C library reads, bit for bit, and the rest keeps its fallbacks.
TEST (StringTools, ReadDoubleGivesTheCLibrarysValue)
{
    // The long texts matter for rounding: the digits of 1234567890123456.5 taken as one integer
    // exceed 2^53 (9007199254740992), beyond which a double no longer holds every integer.
    for (const char* text : { "1", "1.0", "-0.5", "0.1", "0.30000000000000004", "123456789012345.123456789012345",
                              "0.000000000000001", "999999999999999", "1.05", "0.7", "2.675", "-0", "0.0", "007.50",
                              " 0.25", "+0.25", "1e3", "1.5x", "1234567890123456.5", "0.1234567890123456789" })
    {
        const double expected = std::strtod (text, nullptr);
        const double read = StringTools::readDouble (text, -1.0);
        // Comparing bytes also checks the sign of zero for "-0"; a comparison with == treats -0.0
        // and 0.0 as equal.
        EXPECT_EQ (std::memcmp (&read, &expected, sizeof (double)), 0) << text << ": " << read << " against " << expected;
    }

    // Text without a number reads as 0.0, not as the fallback; of these rows only the overflowing
    // 1e999 returns the -1.0 passed in.
    for (const auto& [text, expected] : { std::pair<const char*, double> { "", 0.0 }, { "abc", 0.0 }, { "-", 0.0 },
                                          { ".5", 0.5 }, { "1.", 1.0 }, { "1e999", -1.0 } })
        EXPECT_EQ (StringTools::readDouble (text, -1.0), expected) << text;
}
