#pragma once

#include "JuceIncludes.h"

class PluginModel;
class GeneratorModel;

// Stand-in for the chord-progression model until the chord progressions are built: it keeps the
// last chord-progression data string it was given and announces it.
class ChordProgressionModel : public juce::ActionBroadcaster
{
public:
    explicit ChordProgressionModel (PluginModel* owner);
    ~ChordProgressionModel() override;

    // Keeps the data string and sends "cpmChordProgressionAvailable".
    void loadChordProgressionFromDataString (juce::String dataString, bool deriveSeedHash);

    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    juce::String loadedDataString;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordProgressionModel)
};
