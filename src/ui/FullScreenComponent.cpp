#include "ui/FullScreenComponent.h"

#include "plugin/PluginModel.h"
#include "ui/GeneratorViewWrapperComponent.h"
#include "ui/SubProjectPanels.h"
#include "plugin/PluginMessages.h"

FullScreenComponent::FullScreenComponent (PluginModel* model, const juce::String& variant)
    : pluginModel (model),
      mainScreen (model),
      patternPage (model),
      productVariantCode (variant)
{
    if (productVariantCode == "2" || productVariantCode == "3")
        addChildComponent (mainScreen);
    else
        addAndMakeVisible (mainScreen);

    addChildComponent (patternPage);

    // The sub-project's panel stands where the page editors would.
    if (pluginModel->subProject != nullptr)
    {
        if (auto* panel = SubProjectPanels::getOrCreatePanel (*pluginModel->subProject))
        {
            mainScreen.subProjectPanel = panel;
            mainScreen.addAndMakeVisible (panel);
            mainScreen.actionListenerCallback (PluginModelMessages::mainScreenPageChange);
        }
    }

    if (productVariantCode == "2" && pluginModel->generatorModel != nullptr)
    {
        generatorView = std::make_unique<GeneratorViewWrapperComponent> (pluginModel);
        if (pluginModel->settingsFolderNotWritable)
            addChildComponent (*generatorView);
        else
            addAndMakeVisible (*generatorView);
    }
    else
    {
        generatorView = std::make_unique<juce::Component>();
        addChildComponent (*generatorView);
    }

    midiConverterComponent = std::make_unique<MidiConverterComponent> (pluginModel, productVariantCode == "3" ? 0 : 1,
                                                                       productVariantCode);
    if (productVariantCode == "3")
        addAndMakeVisible (*midiConverterComponent);
    else
        addChildComponent (*midiConverterComponent);
}

FullScreenComponent::~FullScreenComponent()
{
    PatternExtraDataComponent::deleteInstance (pluginModel);
    generatorView.reset();
    midiConverterComponent.reset();

    if (pluginModel->fullScreenComponent == this)
    {
        pluginModel->fullScreenComponent = nullptr;
        pluginModel->rootView = nullptr;
        pluginModel->midiConverterView = nullptr;
    }
}

void FullScreenComponent::paint (juce::Graphics& g)
{
    if (productVariantCode == "2" && pluginModel->settingsFolderNotWritable)
    {
        g.setColour (juce::Colours::white);
        g.setFont (14.0f);
        g.drawMultiLineText (pluginModel->settingsFolderErrorText, 0, getHeight() / 2, getWidth(),
                             juce::Justification::centred);
    }

    PatternExtraDataComponent::createInstanceIfNeeded (pluginModel, *this);
}

void FullScreenComponent::resized()
{
    const auto area = getLocalBounds();
    patternPage.setBounds (area);
    if (generatorView != nullptr)
        generatorView->setBounds (area);
    if (midiConverterComponent != nullptr)
        midiConverterComponent->setBounds (area);
    mainScreen.setBounds (area);

    pluginModel->sendActionMessage (PluginModelMessages::calledByFullscreenPaint);
}
