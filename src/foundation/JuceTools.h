#pragma once

#include "JuceIncludes.h"

// Text helpers that the system's text formats are parsed with. Stateless.
class StringTools
{
public:
    // Key and value around the first separator, both trimmed. When the separator does not occur,
    // three empty strings and the trimmed text are returned, so callers test for two entries.
    static juce::StringArray getKeyValueFromString (juce::String text, juce::String separator);

    // Tokens split at any of the separator characters; a last token that is empty once trimmed is
    // dropped. Tokens are not trimmed and inner empty tokens are kept.
    static juce::StringArray getStringArrayFromString (juce::String text, juce::String separators, bool useQuotes);

    // The text between the first opening and the first closing delimiter; empty when the closing
    // one does not come after the opening one.
    static juce::String getStringValueFromStringWithBraces (juce::String text, juce::String opening, juce::String closing);

    // An optional sign and digits after leading white space; the first other character ends the
    // number and a text without digits gives 0. Saturates at the int range instead of wrapping,
    // since these texts come from files and the clipboard.
    static int readSaturatedInt (const juce::String& text);

    // A decimal number with optional exponent, read in the "C" locale after leading white space;
    // the first other character ends it and a text without a number gives 0. A number too large for
    // a double gives whenOutOfRange. (JUCE's own reading overflows an int on a long exponent.)
    static double readDouble (const juce::String& text, double whenOutOfRange);
};

class KeyValueStringPair
{
public:
    juce::String key;
    juce::String value;

    // Both parts empty unless the separator occurs in the text.
    static KeyValueStringPair fromString (juce::String text, juce::String separator);
};

// Static helpers shared by the whole system.
class Tools
{
public:
    // The text before / after the first blank of a scale name string; empty without a blank.
    static juce::String getBaseNoteFromScaleName (juce::String text);
    static juce::String getScaleFromScaleName (juce::String text);

    // <documents folder>/<maker folder>/<subFolder>; the shared documents folder when common is
    // true. Nothing is created or tested.
    static juce::File getBaseDirectory (juce::String subFolder, bool common);

    // The escaping of text values in settings.xml (slashes, backslashes, "<", ">", "&") and its reverse.
    static juce::String makeStringXmlSave (juce::String text);
    static juce::String getStringFromSaveXml (juce::String text);
};
