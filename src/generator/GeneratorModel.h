#pragma once

#include "JuceIncludes.h"

class PluginModel;
class ChordProgressionModel;

// Stand-in for the pattern generator until it is built: the tempo that the plug-in model's tick
// arithmetic uses, the chord-progression model and the editor's opening signal.
class GeneratorModel : public juce::ActionBroadcaster
{
public:
    explicit GeneratorModel (PluginModel* owner);
    ~GeneratorModel() override;

    // Sends "gmScrollToCurrentPatchIfPossible" while a scroll is pending.
    void signalThatUiOpens();

    PluginModel* pluginModel = nullptr;
    std::unique_ptr<ChordProgressionModel> chordProgressionModel;
    double bpm = 120.0;
    bool scrollToCurrentPatchPending = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorModel)
};
