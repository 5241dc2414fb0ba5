#pragma once

#include "foundation/BuildIdentity.h"
#include "JuceIncludes.h"
#include "ui/MainScreenComponent.h"
#include "ui/MidiConverterComponent.h"

class PluginModel;

// The editor's root: the views of every product variant laid over the whole window, from back to
// front the main screen, the pattern page, the generator view, the MIDI converter window and (from
// the first paint on) the step extra-data editor. Which of them shows depends on the product
// variant; in this product only the generator view does, unless the settings folder cannot be
// written, when the root shows the model's error text instead.
//
// Every layout ends with the model message "calledByFullscreenPaint", on which the main screen
// tells the model that the editor is visible.
class FullScreenComponent : public juce::Component
{
public:
    explicit FullScreenComponent (PluginModel* model, const juce::String& productVariantCode = BuildIdentity::productVariantCode());
    ~FullScreenComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<juce::Component> generatorView;
    PluginModel* pluginModel = nullptr;
    MainScreenComponent mainScreen;
    PatternPageComponent patternPage;
    // The MIDI-converter window: shown from the start in the stand-alone converter, otherwise
    // hidden until the plug-in model opens it for a pattern.
    std::unique_ptr<MidiConverterComponent> midiConverterComponent;
    const juce::String productVariantCode;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullScreenComponent)
};
