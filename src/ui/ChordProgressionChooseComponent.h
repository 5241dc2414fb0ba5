#pragma once

#include "JuceIncludes.h"
#include "plugin/PluginModel.h"


// Stand-in for the chord-progression choose page until it is built.
class ChordProgressionChooseComponent : public juce::Component
{
public:
    explicit ChordProgressionChooseComponent (PluginModel* model) : pluginModel (model) {}
    void setDisplayFromModel() {}

    PluginModel* pluginModel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordProgressionChooseComponent)
};
