#pragma once

#include "JuceIncludes.h"

#include <cstring>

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

    // Orders texts by their UTF-8 bytes, which is the order of their characters: for map keys that
    // are long and share their start (datastrings), where a byte compare beats decoding.
    struct ByteOrder
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept
        {
            return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
        }
    };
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
    // true (on Linux, where that folder is not writable, <user documents>/<maker folder>/Shared/
    // <subFolder>). Nothing is created or tested.
    static juce::File getBaseDirectory (juce::String subFolder, bool common);

    // The escaping of text values in settings.xml (slashes, backslashes, "<", ">", "&") and its reverse.
    static juce::String makeStringXmlSave (juce::String text);
    static juce::String getStringFromSaveXml (juce::String text);

    // The built-in resource of that name as 8-bit text (bytes 128..255 are the Latin-1 characters
    // of the same code), up to its first zero byte; empty when there is no such resource.
    static juce::String getResourceAsText (const juce::String& resourceName);

    // An OK/Cancel box in front of associatedComponent (when it still exists), through the platform
    // services. Empty button texts become "OK" and "Cancel" (translated). Callable from any thread:
    // the box runs on the message thread. Without a callback the call waits and returns true for the
    // first button; with one it returns false at once and the callback receives 1 or 0.
    static bool showOkCancelBox (juce::MessageBoxIconType iconType, const juce::String& title, const juce::String& message,
                                 const juce::String& button1Text, const juce::String& button2Text,
                                 juce::Component* associatedComponent,
                                 juce::ModalComponentManager::Callback* callback);

    // A drawable of a built-in SVG text (the editor's icons); empty when the text does not parse.
    static std::unique_ptr<juce::Drawable> createDrawableFromSVG (const char* svgText);

    // The dotted "versionCode" texts of the XML files. Both split at every "." outside double
    // quotes; empty parts count, the empty text has none.
    // The first two parts joined by "."; a version of fewer than two parts comes back unchanged.
    static juce::String getSmallVersionString (juce::String version);
    // Whether version1 is newer: the first four parts (missing ones count as 0) compared in turn
    // as integers read like C's atoi, so "1.10" is newer than "1.9" and "2b" reads as 2.
    static bool isVersionString1BiggerThanVersionString2 (juce::String version1, juce::String version2);

    // Concepts: families of page files ("beat.pge", "beat 01.pge", "beat 02.pge", ...) that share a
    // name and differ in a trailing number.
    // The concept names of every ".pge" file below the folder (subfolders too): the file name
    // without extension and trailing number; each distinct name once, sorted ignoring case.
    static juce::StringArray getAllConceptNamesForDirectory (juce::File folder);
    // One file of the concept picked with juce::Random from the seed (-1: seeded randomly; -42:
    // only a concept of exactly one file). The numbered files are searched from 01 on until three
    // numbers in a row are missing. Without a usable file, a file of the folder that does not exist.
    static juce::File getPatternForConceptName (juce::File folder, juce::String conceptName, int seed);
};
