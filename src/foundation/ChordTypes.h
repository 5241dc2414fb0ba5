#pragma once

#include "JuceIncludes.h"

// The chord types that the scale model names and the input transformer recognises, and the names
// of the twelve pitch classes. Shared by both, so neither has to reach the other for them.
namespace ChordTypes
{
    // In a fixed order: the scale model's chord tables are filled in this order.
    int getNumChordTypes();
    // Empty outside 0 .. getNumChordTypes() - 1.
    juce::String getChordTypeName (int index);
    juce::Array<int> getChordTypeOffsets (int index);

    // "C", "C#", ... "B"; empty outside 0..11.
    juce::String getNoteName (int pitchClass);
    // -1 for a text that names no pitch class (case is ignored).
    int getPitchClassForNoteName (const juce::String& name);

    // The chord of these pitch classes in closed root position with its root at base + its pitch
    // class (an octave higher when that lies below minimum); empty when the pitch classes form no
    // known chord type or there are fewer than three notes.
    juce::Array<int> getCalculatedClosedRootChord (juce::Array<int> chord, int base, int minimum);
    // The same into out, reusing its storage; false (and out empty) when there is no such chord.
    bool getCalculatedClosedRootChordInto (const juce::Array<int>& chord, int base, int minimum, juce::Array<int>& out);

    // Builds the table of chord templates now, so that no audio thread builds it on first use.
    void prepareChordTemplates();
}
