#pragma once

#include "JuceIncludes.h"
#include "chords/ChordProgressionRun.h"
#include "foundation/ScaleModel.h"

#include <functional>

// Produces new chord progressions from named rule algorithms. An algorithm is an ordered list of
// rule records (a key and one or more values); a run draws one value per record and lets the key
// decide what the value does.
class ChordProgressionGenerator
{
public:
    ChordProgressionGenerator();
    ~ChordProgressionGenerator();

    // Parses an algorithm text given as lines and registers it under the name of its "Name" line,
    // or under defaultName when it has none. A text without a usable record is not registered.
    void addAlgorithm (juce::String defaultName, juce::StringArray lines, bool visible);

    // Registers the algorithms that the variables "chordProgressionGeneratorsInvisible" and
    // "chordProgressionGenerators" list by variable name; lookUpVariable gives a variable's text,
    // empty when it is missing.
    void addAlgorithmsFromVariables (const std::function<juce::String (const juce::String&)>& lookUpVariable);

    // Runs the named algorithm. On success the file and the sequence hold the new progression and
    // lastAlgorithmName is the name; otherwise they keep their contents.
    void generateChordProgression (juce::String name, juce::MidiFile* file, juce::MidiMessageSequence* sequence,
                                   ScaleModel* scale, bool keepKeyAndScale);

    // Where the runs take their random draws from; each call gives a fresh generator.
    void setRandomFactory (ChordProgressionRandomFactory factory);

    juce::String lastAlgorithmName;
    juce::StringArray visibleAlgorithmNames;
    juce::HashMap<juce::String, juce::Array<juce::StringArray>> algorithms;

private:
    ChordProgressionRandomFactory randomFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordProgressionGenerator)
};
