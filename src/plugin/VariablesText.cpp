/*
 * Builds a plain-text configuration and splits it into four typed maps. getText joins the lines
 * compiled in for one product variant with an embedded resource, and parse takes such text line by
 * line. Each entry goes into the string map as raw text, and one whose value carries a type marker
 * is also converted into the int, double or colour map. The functions keep no state between calls:
 * what parse adds to or extends is whatever the caller's maps already hold.
 */
#include "plugin/VariablesText.h"
#include "foundation/BuildIdentity.h"
#include "foundation/JuceTools.h"

#include <BinaryData.h>

#include <cstdlib>

juce::String VariablesText::getBuiltInLines (const juce::String& productVariantCode)
{
    if (productVariantCode != "2")
        return {};

    static const char* const lines[] = {
        "testString = hello world",
        "testString2 = hello",
        "testString2 += world",
        "testInt = int 42",
        "testDouble = double 0.42",
        "testColour = colour #424242",
        "playButtonActive = colour #FF487E89",
        "playButtonInactive = colour #FF4E4E4E",
        "cModificatorComponentsHolder = colour #FF1B1B1B",
        "cMainPanel = colour #FF2A2A2A",
        "cMainBackground = colour #FF2A2A2A",
        "uiWidth = int 900",
        "uiHeight = int 510",
        "chordTransformActions =  Test 1 = 20,9,0,0,0,0,0_;",
        "chordTransformActions += Test 2 = 2,9,0,0,0,0,0_;",
        "// loadPatchesInQorDirectory = Tessivane/presets",
        "automaticTagsFromNames = piano = piano, keys; melodic = melody, melodic, lead; glide = glide",
    };

    juce::String text;
    for (auto* line : lines)
        text << line << "\n";

    return text;
}

juce::String VariablesText::getResourceName()
{
    return juce::String ("variables") + BuildIdentity::projectName() + "_txt";
}

juce::String VariablesText::getResourceText()
{
    return Tools::getResourceAsText (getResourceName());
}

juce::String VariablesText::getText (const juce::String& productVariantCode)
{
    auto text = getBuiltInLines (productVariantCode);

    int size = 0;
    // The lookup is only a test for existence, as its size result is not used further. Without the
    // resource the built-in lines are returned with no trailing blank line.
    if (BinaryData::getNamedResource (getResourceName().toRawUTF8(), size) != nullptr)
        text << "\n" << getResourceText();

    return text;
}

namespace
{
    // C's atoi rule: optional blanks and sign, then leading digits; 0 without digits. Out-of-range
    // values saturate instead of overflowing.
    int readLeadingInt (const juce::String& text)
    {
        // strtoll saturates at the 64-bit range and the clamp below narrows that to int, so
        // 3000000000 becomes 2147483647.
        const auto value = std::strtoll (text.toRawUTF8(), nullptr, 10);
        return (int) juce::jlimit ((long long) std::numeric_limits<int>::min(),
                                   (long long) std::numeric_limits<int>::max(), value);
    }

    double readLeadingDouble (const juce::String& text)
    {
        // readDoubleValue moves the pointer it is given past the number, so it needs a named
        // local.
        auto characters = text.getCharPointer();
        return juce::CharacterFunctions::readDoubleValue (characters);
    }
}

void VariablesText::parse (const juce::String& text, StringMap& strings, IntMap& ints, DoubleMap& doubles,
                           ColourMap& colours)
{
    juce::StringArray lines;
    lines.addLines (text);
    lines.trim();
    lines.removeEmptyStrings (true);

    for (auto line : lines)
    {
        // The comment goes before the search for an equals sign, so a commented-out assignment
        // leaves an empty line that is skipped below.
        if (line.contains ("//"))
            line = line.upToFirstOccurrenceOf ("//", false, false);

        juce::String key, value;
        bool append = false;

        // This has to be tested before the plain "=", which every "+=" line contains as well.
        if (line.contains ("+="))
        {
            append = true;
            key = line.upToFirstOccurrenceOf ("+=", false, false).trim();
            value = line.fromFirstOccurrenceOf ("+=", false, false).trim();

            // With "hello" stored, appending "world" gives two lines in one string; a key not seen
            // before just takes the value.
            strings.set (key, strings.contains (key) ? strings[key] + "\n" + value : value);
        }
        else if (line.contains ("="))
        {
            // Only the first "=" splits the line, so a value may contain more of them, as the
            // chordTransformActions lines do.
            key = line.upToFirstOccurrenceOf ("=", false, false).trim();
            value = line.fromFirstOccurrenceOf ("=", false, false).trim();

            strings.set (key, value);
        }
        else
        {
            continue;
        }

        if (value.contains ("int "))
        {
            const int number = readLeadingInt (value.replace ("int ", "").trim());
            // Appending to a number adds: "int 42" followed by += "int 3" gives 45. The marker
            // must be in the appended value itself, as the joined string is not looked at.
            ints.set (key, append && ints.contains (key) ? ints[key] + number : number);
        }
        else if (value.contains ("double "))
        {
            const double number = readLeadingDouble (value.replace ("double ", "").trim());
            doubles.set (key, append && doubles.contains (key) ? doubles[key] + number : number);
        }
        else if (value.contains ("colour "))
        {
            // Colours have no sum, so "+=" replaces the earlier one. Eight digits are read as
            // alpha, red, green, blue: FF487E89 is opaque.
            colours.set (key, juce::Colour::fromString (value.replace ("colour ", "").trim()));
        }
    }
}
