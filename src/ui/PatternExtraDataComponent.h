#pragma once

#include "JuceIncludes.h"

#include <array>
#include <map>

class PluginModel;
class StepData;

// The notice about pitch bend from VST3 plug-ins; a press opens the page it names.
class VST3InfoLabel : public juce::Label
{
public:
    VST3InfoLabel();
    ~VST3InfoLabel() override;

    void mouseDown (const juce::MouseEvent&) override;

    static constexpr const char* infoAddress = "www.lanternfold.com/halvorsine/vst3-midi-output";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VST3InfoLabel)
};

// The random and pitch-bend options of one step, edited in a panel over the editor. Each change of
// a control reaches the step at once; "Cancel" puts back what the step had when the panel opened.
// One panel per plug-in model, a hidden child of the model's root component.
class PatternExtraDataComponent : public juce::Component,
                                  public juce::ActionListener
{
public:
    explicit PatternExtraDataComponent (PluginModel* model);
    ~PatternExtraDataComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String&) override {}

    // Creates the model's panel inside root unless one exists.
    static void createInstanceIfNeeded (PluginModel* model, juce::Component& root);
    // The model's panel, created first when needed: inside the model's root component when the
    // editor is open, else without a parent. Null for a null model.
    static PatternExtraDataComponent* getOrCreate (PluginModel* model);
    // Hides the model's panel without touching its step.
    static void hideFor (PluginModel* model);
    static void deleteInstance (PluginModel* model);
    static PatternExtraDataComponent* getInstance (PluginModel* model);

    // Binds a step and shows its options (the caller places and shows the panel).
    void bindTo (StepData* step);
    void setDisplayFromModel();

    // The buttons' actions.
    void confirm();
    void cancel();
    void reset();
    void copy();
    void paste();

    // One option row: its key, its probability slider and (for most) a combo box of variants.
    struct Option
    {
        juce::String key;
        juce::String text;
        int y = 0;
        int defaultId = 0;   // 0: the option has no combo box
        juce::Slider slider;
        juce::Label label;
        juce::ComboBox combo;
    };

    PluginModel* pluginModel = nullptr;
    StepData* editedStep = nullptr;
    juce::String extraDataAtOpen;

    std::array<Option, 9> options;
    juce::Label probabilityHeading, effectHeading, noteHeading;
    VST3InfoLabel infoLabel;
    juce::Label pitchLabel, pitchProbabilityLabel, pitchIntensityLabel, pitchLengthLabel;
    juce::Slider pitchProbabilitySlider, pitchIntensitySlider;
    juce::ComboBox pitchLengthCombo, pitchCurveCombo, pitchModeCombo;
    juce::TextButton resetButton { "Reset" }, copyButton { "Copy" }, pasteButton { "Paste" }, okButton { "OK" },
        cancelButton { "Cancel" };

    // The clipboard of "Copy" and "Paste", shared by every plug-in instance of the process.
    static juce::String copyString;
    // The colour of each key of "-#rnvosmap" by its position; the step cells draw with it too.
    static const std::array<juce::uint32, 11> distinctColors;

    static constexpr int pitchDefaultIntensity = 50;
    static constexpr int pitchDefaultLengthId = 1002;
    static constexpr int pitchDefaultCurveId = 1001;
    static constexpr int pitchDefaultModeId = 1001;

private:
    Option* findOption (const juce::String& key);
    void writeOption (Option& option);
    void writePitch();
    static int valueOf (const juce::ComboBox& combo, int defaultId);

    static std::map<PluginModel*, std::unique_ptr<PatternExtraDataComponent>>& instances();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternExtraDataComponent)
};
