#pragma once

#include "JuceIncludes.h"

class PatternModel;
class PluginModel;

// Stand-in for the pattern row until its controls are built: it holds the row's pattern, follows
// it and can be re-bound to another pattern when the page view shows another page.
class PatternComponent : public juce::Component,
                         public juce::ActionListener
{
public:
    PatternComponent (PatternModel* pattern, bool isFirst, PluginModel* model);
    ~PatternComponent() override;

    void paint (juce::Graphics&) override;
    void actionListenerCallback (const juce::String&) override {}

    // Takes another pattern; true when the row looks different because the two patterns differ in
    // their active state or input source.
    bool rebindTo (PatternModel* pattern);
    void setDisplayFromModel() {}

    PatternModel* patternModel = nullptr;
    PluginModel* pluginModel = nullptr;
    bool isFirst = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternComponent)
};
