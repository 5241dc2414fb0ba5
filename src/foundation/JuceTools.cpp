/*
 * Turns settings and version texts into keys, numbers and parts, and built-in resource bytes into
 * strings and drawables. The text splitting reports a missing separator through the number of
 * entries, which the key/value pair relies on. Numbers go through two readers that don't reject
 * bad input but give 0 or a bounded or caller-chosen value, and version comparison is built on the
 * integer one. The resource texts are the only state kept between calls, in a map guarded by a
 * mutex.
 */
#include "foundation/JuceTools.h"

#include <BinaryData.h>
#include <locale>
#include <charconv>
#include <sstream>

#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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

    // A separator at position 0 gives an empty key but still two entries, so "=b" split at "="
    // counts as found, with the value "b".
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

    // Only one trailing token goes: "a;;" split at ";" gives "a", "" and "", and comes back as "a"
    // and "".
    if (! tokens.isEmpty() && tokens[tokens.size() - 1].trim().isEmpty())
        tokens.remove (tokens.size() - 1);

    return tokens;
}

juce::String StringTools::getStringValueFromStringWithBraces (juce::String text, juce::String opening, juce::String closing)
{
    const int a = opening.isEmpty() ? 0 : text.indexOf (opening);
    const int b = closing.isEmpty() ? 0 : text.indexOf (closing);

    // Both positions are first occurrences in the whole text, so ")(a)" gives nothing: b is 0 and
    // a is 1. For "x(ab)" a is 1 and b is 4, which cuts out "ab".
    if (a >= 0 && a < b)
        return text.substring (a + 1, b);

    return {};
}

namespace
{
    // A plain decimal ("1", "-0.5", "1.0"), nothing before or after it, of at most 15 digits on
    // either side of the point: its value is read from the bytes directly. Both ways round the
    // decimal correctly, so they give the same double; pages carry thousands of such numbers.
    bool readPlainDecimal (const char* text, double& value)
    {
        const char* p = text;
        if (*p == '-')
            ++p;

        const auto digitsFrom = [] (const char* q) { int n = 0; while (q[n] >= '0' && q[n] <= '9') ++n; return n; };

        const int whole = digitsFrom (p);
        if (whole < 1 || whole > 15)
            return false;
        p += whole;

        if (*p == '.')
        {
            const int fraction = digitsFrom (p + 1);
            if (fraction < 1 || fraction > 15)
                return false;
            p += 1 + fraction;
        }

        // Anything left over, such as an exponent or a trailing blank, sends the text to the
        // slower stream reading in readDouble.
        if (*p != 0)
            return false;

        const auto result = std::from_chars (text, p, value);
        return result.ec == std::errc() && result.ptr == p;
    }
}

double StringTools::readDouble (const juce::String& text, double whenOutOfRange)
{
    if (double plain = 0.0; readPlainDecimal (text.toRawUTF8(), plain))
        return plain;

    std::istringstream stream (text.trimStart().toStdString());
    // A new stream takes the global locale, which a host may have set to one with a decimal comma;
    // "0.5" would then stop at the point.
    stream.imbue (std::locale::classic());

    double value = 0.0;
    stream >> value;

    // The stored value tells the two failures apart: the stream leaves 0 when it finds no number
    // and a huge nonzero value when the number is too large.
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
    // One more than the largest int, so that -2147483648 can be reached before the sign is
    // applied. Clamping at every digit keeps value * 10 + 9 far inside 64 bits however long the
    // text is; a positive 2147483648 is brought down to 2147483647 by the final jlimit.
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
    // A text without the separator yields four entries, so the pair stays empty.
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
    // Only the first blank splits, so "C harmonic minor" gives "harmonic minor".
    return blank < 0 ? juce::String() : text.substring (blank + 1);
}

std::unique_ptr<juce::Drawable> Tools::createDrawableFromSVG (const char* svgText)
{
    if (svgText == nullptr)
        return {};

    const auto element = juce::XmlDocument::parse (juce::String (juce::CharPointer_UTF8 (svgText)));
    if (element == nullptr)
        return {};

    return juce::Drawable::createFromSVG (*element);
}

juce::String Tools::getResourceAsText (const juce::String& resourceName)
{
    // The resources are compiled in and never change, and every plug-in instance reads the same
    // ones as it starts: each text is made once per process and handed out as a shared, immutable
    // string.
    static std::mutex madeLock;
    static std::map<std::string, juce::String> made;

    const auto key = resourceName.toStdString();
    {
        // The lock covers only the lookup and is released before the text is built, so two threads
        // may build the same text at once.
        const std::lock_guard<std::mutex> guard (madeLock);
        if (const auto found = made.find (key); found != made.end())
            return found->second;
    }

    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size);
    if (data == nullptr)
        return {};

    std::vector<juce::juce_wchar> characters;
    characters.reserve ((size_t) size + 1);
    // The cast through unsigned char keeps bytes from 128 up positive where char is signed: 0xE9
    // becomes 233. The loop ends at a zero byte, not at size, which only sets the reservation.
    for (auto* byte = data; *byte != 0; ++byte)
        characters.push_back ((juce::juce_wchar) (unsigned char) *byte);
    characters.push_back (0);

    const juce::String text (juce::CharPointer_UTF32 (characters.data()));
    const std::lock_guard<std::mutex> guard (madeLock);
    // If another thread stored this text meanwhile, emplace keeps the earlier entry, and that one
    // is returned.
    return made.emplace (key, text).first->second;
}

namespace
{
    juce::StringArray splitVersion (const juce::String& version)
    {
        juce::StringArray parts;
        parts.addTokens (version, ".", "\"");
        return parts;
    }
}

juce::String Tools::getSmallVersionString (juce::String version)
{
    const auto parts = splitVersion (version);
    if (parts.size() < 2)
        return version;

    return parts[0] + "." + parts[1];
}

bool Tools::isVersionString1BiggerThanVersionString2 (juce::String version1, juce::String version2)
{
    const auto first = splitVersion (version1);
    const auto second = splitVersion (version2);

    for (int i = 0; i < 4; ++i)
    {
        // a missing part reads as "0", which is what the empty text reads as too
        const auto a = StringTools::readSaturatedInt (first[i]);
        const auto b = StringTools::readSaturatedInt (second[i]);

        if (a != b)
            return a > b;
    }

    // Versions equal in their first four parts are not bigger either way round, so "1.2" against
    // "1.2.0" gives false in both orders, and a fifth part is ignored.
    return false;
}
