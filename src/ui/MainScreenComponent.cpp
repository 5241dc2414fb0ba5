#include "ui/MainScreenComponent.h"

#include "plugin/PluginModel.h"

MainScreenComponent::MainScreenComponent (PluginModel* model)
    : pluginModel (model)
{
    pluginModel->addActionListener (this);
}

MainScreenComponent::~MainScreenComponent()
{
    pluginModel->removeActionListener (this);
}

void MainScreenComponent::actionListenerCallback (const juce::String& message)
{
    if (message == "calledByFullscreenPaint")
        pluginModel->theUiOpensAndIsVisibleNow();
}

//==================================================================================================
std::map<PluginModel*, std::unique_ptr<PatternExtraDataComponent>>& PatternExtraDataComponent::instances()
{
    static std::map<PluginModel*, std::unique_ptr<PatternExtraDataComponent>> map;
    return map;
}

void PatternExtraDataComponent::createInstanceIfNeeded (PluginModel* model, juce::Component& root)
{
    auto& map = instances();
    if (map.find (model) != map.end())
        return;

    auto editor = std::make_unique<PatternExtraDataComponent> (model);
    editor->setBounds (100, 181, 823, 276);
    root.addChildComponent (*editor);
    map[model] = std::move (editor);
}

void PatternExtraDataComponent::deleteInstance (PluginModel* model)
{
    instances().erase (model);
}

PatternExtraDataComponent* PatternExtraDataComponent::getInstance (PluginModel* model)
{
    const auto it = instances().find (model);
    return it != instances().end() ? it->second.get() : nullptr;
}
