#pragma once

#include "JuceIncludes.h"

#include <functional>
#include <map>

class PageScriptRun;

// The actions of the page scripts, by name. An action runs only while the run has a target
// pattern; it gets the argument text with placeholders and "currentRunNumberOfSteps" already
// replaced. Actions never report errors: arguments they cannot use change nothing.
namespace PageScriptActions
{
    using Action = std::function<void (PageScriptRun&, const juce::String& arguments)>;
    using Table = std::map<juce::String, Action>;

    // Null for a name that is no action (names are compared whole and case-sensitively).
    const Action* find (const juce::String& name);
    juce::StringArray getAllNames();

    // Each group of actions adds itself to the table.
    void addSourceSlotAndSeedActions (Table& table);
    void addShapeActions (Table& table);
    void addStepActions (Table& table);
    void addCurveActions (Table& table);
    void addNoteActions (Table& table);
    void addMarkerActions (Table& table);
}

// Reading of action arguments.
namespace PageScriptArguments
{
    // Split at every ",", entries not trimmed, a blank last entry dropped.
    juce::StringArray split (const juce::String& text);
    // The same, but a "," between double quotes does not split (the quotes stay in the entry).
    juce::StringArray splitWithQuotes (const juce::String& text);
    // A text argument: double quotes removed, trimmed.
    juce::String readText (const juce::String& text);
    // Leading white space skipped; no number, or a value that is not finite, reads 0.
    double readDouble (const juce::String& text);
    // Like atoi, saturated to the int range.
    int readInt (const juce::String& text);
    // Slot numbers beyond the six slots are clamped to 0..5.
    int readSlot (const juce::String& text);
    // int(fraction x count) with the fraction limited to 0..1, so the index stays inside 0..count.
    int indexFromFraction (double fraction, int count);
}
