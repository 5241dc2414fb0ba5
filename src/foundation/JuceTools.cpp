#include "foundation/JuceTools.h"

#include <locale>
#include <sstream>

#include <limits>

juce::StringArray StringTools::getKeyValueFromString (juce::String text, juce::String separator)
{
    juce::StringArray result;
    int position = -1;

    if (separator.isEmpty())
    {
        position = 0;
    }
    else
    {
        position = text.indexOf (separator);
        if (position < 0)
            result.add ({}), result.add ({});
    }

    const auto key = position > 0 ? text.substring (0, position).trim() : juce::String();
    const auto value = position >= 0 ? text.substring (position + 1).trim() : text.trim();
    result.add (key);
    result.add (value);
    return result;
}

juce::StringArray StringTools::getStringArrayFromString (juce::String text, juce::String separators, bool useQuotes)
{
    juce::StringArray tokens;
    tokens.addTokens (text, separators, useQuotes ? "\"" : "");

    if (! tokens.isEmpty() && tokens[tokens.size() - 1].trim().isEmpty())
        tokens.remove (tokens.size() - 1);

    return tokens;
}

juce::String StringTools::getStringValueFromStringWithBraces (juce::String text, juce::String opening, juce::String closing)
{
    const int a = opening.isEmpty() ? 0 : text.indexOf (opening);
    const int b = closing.isEmpty() ? 0 : text.indexOf (closing);

    if (a >= 0 && a < b)
        return text.substring (a + 1, b);

    return {};
}

double StringTools::readDouble (const juce::String& text, double whenOutOfRange)
{
    std::istringstream stream (text.trimStart().toStdString());
    stream.imbue (std::locale::classic());

    double value = 0.0;
    stream >> value;

    if (stream.fail())
        return value == 0.0 ? 0.0 : whenOutOfRange;   // no number at all, or beyond the double range

    return value;
}

int StringTools::readSaturatedInt (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 value = 0;
    const juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    while (p.isDigit())
    {
        value = juce::jmin (limit, value * 10 + (juce::int64) (*p - '0'));
        ++p;
    }

    if (negative)
        value = -value;

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               value);
}

KeyValueStringPair KeyValueStringPair::fromString (juce::String text, juce::String separator)
{
    KeyValueStringPair pair;
    const auto parts = StringTools::getKeyValueFromString (text, separator);
    if (parts.size() == 2)
    {
        pair.key = parts[0];
        pair.value = parts[1];
    }
    return pair;
}

juce::String Tools::getBaseNoteFromScaleName (juce::String text)
{
    const int blank = text.indexOfChar (' ');
    return blank < 0 ? juce::String() : text.substring (0, blank);
}

juce::String Tools::getScaleFromScaleName (juce::String text)
{
    const int blank = text.indexOfChar (' ');
    return blank < 0 ? juce::String() : text.substring (blank + 1);
}
