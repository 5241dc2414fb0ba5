#pragma once

#include "JuceIncludes.h"

class PluginModel;

// Stand-in for the generator patch until the patch scripts are built: the block processing reads
// only the plug-in model that the patch was made for.
class PatchModel : public juce::ActionBroadcaster
{
public:
    explicit PatchModel (PluginModel* owner) : pluginModel (owner) {}
    ~PatchModel() override = default;

    PluginModel* pluginModel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchModel)
};
