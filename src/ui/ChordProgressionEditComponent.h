#pragma once

#include "JuceIncludes.h"
#include "plugin/PluginModel.h"


// Stand-in for the chord-progression edit page until it is built.
class ChordProgressionEditComponent : public juce::Component
{
public:
    explicit ChordProgressionEditComponent (PluginModel* model) : pluginModel (model) {}

    PluginModel* pluginModel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordProgressionEditComponent)
};
