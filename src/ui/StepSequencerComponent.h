#pragma once

#include "JuceIncludes.h"
#include "ui/PlaybackWatch.h"

class PatternModel;
class PluginModel;
class StepData;

// A button of a step cell that a drag can start from and land on: the main button moves or copies
// the whole step, the extra-data button only the step's extra data. Drags of the two kinds never
// mix. Command (Ctrl here) held at the drop copies, otherwise the source is emptied.
class StepDragButton : public juce::TextButton,
                       public juce::DragAndDropTarget
{
public:
    StepDragButton (const juce::String& buttonText, PluginModel* model, juce::String dragDescription);
    ~StepDragButton() override;

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // What a drop from source does; copy stands for the Command key held at the drop.
    virtual void dropFrom (juce::Component* source, bool copy) = 0;

    PluginModel* pluginModel = nullptr;
    StepData* stepData = nullptr;
    bool dragOver = false;
    const juce::String description;

protected:
    // The white frame of a hovering drag, with "+" while it would copy.
    void paintDragOver (juce::Graphics&);
    // Binds the model's extra-data editor to the step without showing it, as an opening would.
    void bindExtraDataEditorTo (StepData* step);
    void hideExtraDataEditor();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepDragButton)
};

// Shows the step's kind ("-", "#" or the note value); a click cycles hold -> note -> stop -> hold.
class MainButton : public StepDragButton
{
public:
    MainButton (const juce::String& buttonText, PluginModel* model) : StepDragButton (buttonText, model, dragDescription) {}

    void paint (juce::Graphics&) override;
    void dropFrom (juce::Component* source, bool copy) override;

    static constexpr const char* dragDescription = "_mainButton_";
};

// Shows the step's extra data as one bar per option, as high as its probability.
class ExtraDataButton : public StepDragButton
{
public:
    ExtraDataButton (const juce::String& buttonText, PluginModel* model) : StepDragButton (buttonText, model, dragDescription) {}

    void paint (juce::Graphics&) override;
    void itemDragExit (const SourceDetails&) override;
    void dropFrom (juce::Component* source, bool copy) override;

    // The extra-data string last painted; "init" makes the first refresh paint.
    juce::String lastExtraData { "init" };

    static constexpr const char* dragDescription = "_extraDataButton_";
};

// Cycles the octave shift of a note on mouse-down: up 0, 1, 2, 0 with the left button, down
// 0, -1, -2, 0 with the right one.
class OctButton : public juce::TextButton
{
public:
    explicit OctButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}
    ~OctButton() override;

    void mouseDown (const juce::MouseEvent&) override;

    StepData* stepData = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OctButton)
};

// One step of a pattern: its number, kind, note value, octave, velocity, strum and extra data.
class StepComponent : public juce::Component,
                      public juce::ActionListener
{
public:
    StepComponent (StepData* step, PatternModel* pattern);
    ~StepComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;

    void setDisplayFromModel();
    void displayStepLabel();
    void clickExtraDataButton();
    // Listens to another step (the view paged or took another pattern).
    void bindToStep (StepData* step);

    StepData* stepData = nullptr;
    juce::Label stepLabel;
    MainButton mainButton;
    ExtraDataButton extraDataButton;
    juce::TextButton plusButton { "+" }, minusButton { "-" };
    OctButton octButton { "Oct" };
    juce::Slider velocitySlider, strumSlider;
    int stepsPerBeat = 4;
    bool showStrum = false;
    PatternModel* patternModel = nullptr;

private:
    PluginModel* pluginModelOrNull() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepComponent)
};

// Sixteen steps of a pattern from its display offset on, with "<" and ">" to page through it.
// The owner re-binds it to another pattern with showPattern and answers the pattern's
// "displayStepOffsetChange" with pageHasChanged.
class StepSequencerComponent : public juce::Component,
                               public juce::DragAndDropContainer,
                               private juce::Timer,
                               private PlaybackWatch::Follower
{
public:
    static constexpr int stepsShown = 16;

    explicit StepSequencerComponent (PatternModel* pattern);
    ~StepSequencerComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Takes another pattern (or none); the cells are made with the first pattern.
    void showPattern (PatternModel* pattern);
    void createStepDataIfPossibleAndNeeded();
    void pageHasChanged();
    void setShowStrum (bool show);
    // 3 in triplet step lengths, else 4: which step labels stand out as beats.
    void setStepsPerBeat (int steps);
    void setDisplayFromModel();

    PatternModel* patternModel = nullptr;
    juce::OwnedArray<StepComponent> stepComponents;
    juce::TextButton previousButton { "<" }, nextButton { ">" };

    // How often the cells' steps are asked whether the sequencer changed their activity lights,
    // while it changes any; a quiet sequencer is left to the shared watch.
    static constexpr int activityLightPollMs = 40;
    // Polls without a change, about a second, before the lights rest: steps at a slow tempo come
    // further apart than one poll.
    static constexpr int quietPollsBeforeRest = 25;

    // One poll of the cells' lights, as the timer makes it.
    void timerCallback() override;
    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;

private:
    void lookForNews() override;
    bool sendChangedLights();

    juce::SharedResourcePointer<PlaybackWatch> watch;
    int quietPolls = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSequencerComponent)
};
