#pragma once

#include "JuceIncludes.h"

class TagBrowserDataModel;

// Stand-in for the preset and package browser until it is built: the presets page of the main
// screen holds it, and the plug-in model listens to it.
class TagBrowserComponent : public juce::Component,
                            public juce::ActionBroadcaster
{
public:
    TagBrowserComponent (TagBrowserDataModel* database, juce::Component* parent)
        : dataModel (database), parentComponent (parent) {}

    TagBrowserDataModel* dataModel = nullptr;
    juce::Component* parentComponent = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagBrowserComponent)
};
