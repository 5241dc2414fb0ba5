#pragma once

#include "JuceIncludes.h"

// The built-in configuration text: lines of a key, "=" and a value; "+=" appends a line, "//"
// starts a comment, and a value containing "int ", "double " or "colour " is also kept typed.
// The plug-in model keeps the parsed values in its four variable maps.
class VariablesText
{
public:
    using StringMap = juce::HashMap<juce::String, juce::String>;
    using IntMap = juce::HashMap<juce::String, int>;
    using DoubleMap = juce::HashMap<juce::String, double>;
    using ColourMap = juce::HashMap<juce::String, juce::Colour>;

    // The lines compiled into the code (variant "2" only; empty otherwise).
    static juce::String getBuiltInLines (const juce::String& productVariantCode);

    // The embedded resource "variables" + project name + "_txt", each byte one character, up to the
    // first zero byte; empty when it is not embedded.
    static juce::String getResourceText();
    static juce::String getResourceName();

    // Built-in lines, then, when the resource exists, a line feed and the resource.
    static juce::String getText (const juce::String& productVariantCode);

    // Parses text into the maps. Entries already there are replaced or extended, never removed.
    static void parse (const juce::String& text, StringMap& strings, IntMap& ints, DoubleMap& doubles,
                       ColourMap& colours);
};
