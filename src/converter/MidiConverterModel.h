#pragma once

#include "JuceIncludes.h"

class PluginModel;
class PatternModel;

// Stand-in for the MIDI-file-to-pattern converter's model until the converter is built: it holds
// the pattern it converts for and that pattern's string, and its "current state" is that string
// unchanged.
class MidiConverterModel : public juce::ActionBroadcaster
{
public:
    explicit MidiConverterModel (PluginModel* owner);
    ~MidiConverterModel() override;

    // Stores a new step size and sends "mcgmSetTicksPerStep" (while notifying); an unchanged value
    // does nothing.
    void setTicksPerStep (int ticksPerStep);

    // Applies the converted pattern string to the target pattern when both exist.
    void setPatternModelToCurrentState();

    PluginModel* pluginModel = nullptr;
    PatternModel* targetPatternModel = nullptr;
    juce::String patternString;
    int ticksPerStep = 24;
    bool notify = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiConverterModel)
};
