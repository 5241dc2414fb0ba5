#include "ui/FullScreenComponent.h"
#include "plugin/PluginModel.h"

FullScreenComponent::FullScreenComponent (PluginModel* model)
    : pluginModel (model),
      midiConverterComponent (std::make_unique<juce::Component>())
{
    addChildComponent (*midiConverterComponent);
    pluginModel->fullScreenComponent = this;
}

FullScreenComponent::~FullScreenComponent()
{
    if (pluginModel->fullScreenComponent == this)
        pluginModel->fullScreenComponent = nullptr;
}
