#pragma once

#include "JuceIncludes.h"

class PluginModel;

// Stand-in for the page-and-pattern main screen until its screens are built. Under every variant it
// already does what the editor relies on: it follows the plug-in model and answers the root
// component's "calledByFullscreenPaint" by telling the model that the editor is now visible.
class MainScreenComponent : public juce::Component,
                            private juce::ActionListener
{
public:
    explicit MainScreenComponent (PluginModel* model);
    ~MainScreenComponent() override;

    PluginModel* pluginModel = nullptr;

private:
    void actionListenerCallback (const juce::String& message) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainScreenComponent)
};

// Stand-in for the pattern page editor until it is built: hidden in this product; leaving it
// cancels nothing yet.
class PatternPageComponent : public juce::Component
{
public:
    explicit PatternPageComponent (PluginModel* model) : pluginModel (model) {}

    void doCancel() {}

    PluginModel* pluginModel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternPageComponent)
};

// Stand-in for the step extra-data editor until it is built: one per plug-in model, created hidden
// in the model's root component on its first paint and deleted with that root component.
class PatternExtraDataComponent : public juce::Component
{
public:
    explicit PatternExtraDataComponent (PluginModel* model) : pluginModel (model) {}

    // Creates the model's editor inside root unless one exists.
    static void createInstanceIfNeeded (PluginModel* model, juce::Component& root);
    // Deletes the model's editor, if any.
    static void deleteInstance (PluginModel* model);
    static PatternExtraDataComponent* getInstance (PluginModel* model);

    PluginModel* pluginModel = nullptr;

private:
    static std::map<PluginModel*, std::unique_ptr<PatternExtraDataComponent>>& instances();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternExtraDataComponent)
};
