#pragma once

#include "JuceIncludes.h"
#include "ui/ModificatorPanel.h"
#include "ui/RasterSliderLookAndFeel.h"
#include "ui/StepSequencerComponent.h"

class PatternModel;
class PluginModel;

// The strip of controls of one pattern of the page view: active, link to the pattern above, start
// here, input mode, step size, octave, weight, run mode, length, its input-transformer chain, copy,
// paste, save, load, import and reset, and the step view. Showing a pattern never changes it: the
// refresh writes no setting back, whatever the lists can show.
class PatternComponent : public juce::Component,
                         public juce::ActionListener
{
public:
    PatternComponent (PatternModel* pattern, bool isFirst, PluginModel* model);
    ~PatternComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;
    void setDisplayFromModel();

    // Takes another pattern (the page view shows another page); true when the row looks different
    // because the two differ in their active state or input source.
    bool rebindTo (PatternModel* pattern);

    // The row colour of a pattern id.
    static juce::Colour getRowColour (int patternId);

    PatternModel* patternModel = nullptr;
    PluginModel* pluginModel = nullptr;
    juce::Colour rowColour;
    juce::DrawableButton activeButton { "activeButton", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton startHereButton { "startHereButton", juce::DrawableButton::ImageOnButtonBackground };
    juce::TextButton cfxButton { "CFX" }, resetButton { "Reset" };
    juce::ImageButton linkButton;
    juce::ComboBox modeBox, stepSizeBox;
    juce::TextButton copyButton { "Copy" }, pasteButton { "Paste" }, saveButton { "Save" }, loadButton { "Load" },
        importButton { "Import" };
    RasterSliderLookAndFeel octaveLookAndFeel;
    juce::Slider octaveSlider;
    std::array<juce::ImageButton, 3> runModeButtons;
    juce::Slider lengthSlider, weightSlider;
    StepSequencerComponent stepView;
    LabelComponent weightLabel { "Weight", true }, octaveLabel { "Octave", true }, modeLabel { "Mode", false },
        stepSizeLabel { "Step size", false }, runModeLabel { "Run mode", false }, boxLabel { "", false }, tabLabel { "", false };
    bool isFirst = false;

    static constexpr int runModeRadioGroup = 22489;
    static constexpr int defaultWeight = 10;

private:
    void fillModeBox (int triggerType);
    void editInputTransformer();
    int currentTriggerType() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternComponent)
};
