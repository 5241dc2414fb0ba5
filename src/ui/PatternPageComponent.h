#pragma once

#include "JuceIncludes.h"
#include "subprojects/CallBackReceiver.h"
#include "ui/StepSequencerComponent.h"

class PageModel;
class PatternModel;
class PluginModel;

// A full-window overlay in which a sub-project generator's control has one pattern edited in a
// sandbox of the current page. The caller opens it with prepareToEnter (the page is saved and
// emptied, page switches are refused, the host is given the state from before the edit), loads
// what is to be edited into the page, binds it with connectWithFirstActivePattern and shows the
// overlay. "OK" reports the edited pattern string (empty when unchanged) and then "OK" to the
// receiver; "Cancel" reports nothing. Either way the saved page is put back.
class PatternPageComponent : public juce::Component,
                             public juce::ActionListener
{
public:
    // Values of connectWithFirstActivePattern that leave a setting as it is.
    static constexpr int unchanged = 42;
    static constexpr int triggerTypeUnchanged = 4242;

    explicit PatternPageComponent (PluginModel* model);
    ~PatternPageComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;

    void prepareToEnter (CallBackReceiver* receiver);
    // Binds the first active top-level pattern of the current page and applies the settings; with
    // no such pattern nothing changes.
    void connectWithFirstActivePattern (juce::String patternString, int channel, int octaveShift, juce::String speedFactor,
                                        int repeat, double velocityFactor, int triggerType,
                                        juce::String inputTransformerData);
    void prepareToLeave();
    void doCancel();
    void setDisplayFromModel();

    // True between prepareToEnter and leaving.
    bool isEditOpen() const { return enteredPage != nullptr; }

    PluginModel* pluginModel = nullptr;
    PatternModel* patternModel = nullptr;
    StepSequencerComponent stepView { nullptr };
    CallBackReceiver* receiver = nullptr;
    juce::String entryPatternString;
    juce::Slider lengthSlider;
    juce::TextButton resetButton { "Reset" }, copyButton { "Copy" }, pasteButton { "Paste" }, loadButton { "Load" },
        saveButton { "Save" }, okButton { "OK" }, cancelButton { "Cancel" }, importButton { "Import" };
    juce::Label scaleHintLabel;

private:
    void confirm();
    void copyWithMenu();
    void listenToPattern (bool listen);
    void hideExtraDataEditor();

    // The page the edit runs on and its state at entry, kept here so that it is put back into that
    // page whatever happens to the model's page buffer meanwhile.
    PageModel* enteredPage = nullptr;
    juce::String pageAtEntry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternPageComponent)
};
