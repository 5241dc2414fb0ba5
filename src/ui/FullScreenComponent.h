#pragma once

#include "JuceIncludes.h"

class PluginModel;

// Stand-in for the editor's root component until the editor is built: it registers with the
// plug-in model for the time it exists and holds the converter window.
class FullScreenComponent : public juce::Component
{
public:
    explicit FullScreenComponent (PluginModel* model);
    ~FullScreenComponent() override;

    PluginModel* pluginModel = nullptr;
    // The MIDI-converter window; hidden until the plug-in model shows it.
    std::unique_ptr<juce::Component> midiConverterComponent;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullScreenComponent)
};
