#pragma once

#include "JuceIncludes.h"
#include "foundation/InputTransformerModel.h"
#include "patterns/MessageGate.h"
#include "patterns/PageHost.h"
#include "patterns/PatternPage.h"
#include "patterns/StepData.h"

class PluginModel;
class PageModel;

// One step pattern: 1 to 512 steps with the settings that tell the step sequencer how to play it.
// Created and owned by the plug-in model's pattern registry, which gives it its id; a page refers
// to it by that id. Its text form is the pattern string: step tokens joined by "|", optionally with
// flag words and a leading data part in double square brackets.
class PatternModel : public juce::ActionBroadcaster,
                     public juce::ActionListener,
                     public MessageGate
{
public:
    static constexpr int maximumLength = 512;
    static constexpr int modeInput = 1;
    static constexpr int modeFullChord = 2;

    PatternModel (juce::String patternString, PageHost* host);
    explicit PatternModel (PageHost* host);
    ~PatternModel() override;

    //==============================================================================================
    // Pattern strings
    void setFromPatternString (juce::String text);
    // Overwrites steps from position on; the length stays and tokens beyond it are dropped.
    void setToPositionFromPatternString (int position, juce::String text, bool applyDataPart);
    juce::String getPatternStringForArea (int start, int count);
    // Strips the flag words and the data part; applies them to this pattern when apply is set.
    juce::String removeDataPartFromPatternStringAndReturnMainString (juce::String text, bool apply);

    //==============================================================================================
    // Settings: a call with the current value changes nothing and sends nothing.
    void setLength (int newLength);
    void setActive (int newActive, bool markTouched);
    void setChannel (int newChannel);
    void setInputSource (int newInputSource);
    void setDisplayStepOffset (int offset);
    void setWeight (int newWeight);
    void setStartHere (int newStartHere);
    void setRepeat (int newRepeat);
    void setOctShift (int newOctShift);
    void setGate (double newGate);
    void setMode (int newMode);
    void setNoteLength (int ticksPerStep);

    void init (bool stepsOnly, bool resetChannel);
    void doReset();

    //==============================================================================================
    void extendStepDataMemoryIfNeeded (int count);
    // The step at step modulo length (null for a negative step or an empty pattern); with
    // copyIntoSpecialStep a note is also copied into the special chord-change step.
    StepData* getStepDataForStep (int step, bool copyIntoSpecialStep);
    StepData* getStepDataForSpecialChordChanges();
    bool needsAScale();
    int getMaximumNoteRunLength (bool wrapAround);

    //==============================================================================================
    // The gate that every message of the pattern and of its steps passes: open without a page;
    // closed for pages above index 30, muted pages and while the plug-in model renders a patch.
    bool messageGateIsOpen() const override;
    void sendGatedMessage (const juce::String& message);

    void actionListenerCallback (const juce::String& message) override;

    //==============================================================================================
    int length = 4;
    int id = 0;
    juce::OwnedArray<StepData> steps;
    StepData specialChordChangeStep;
    int weight = 10;
    int active = 0;
    int startHere = 0;
    int inputSource = 0;
    int repeat = 0;
    int octShift = 0;
    double gate = 1.0;
    int mode = modeInput;
    int noteLength = 24;
    int channel = 1;
    int hasBeenTouched = 0;
    InputTransformer inputTransformer;
    int displayStepOffset = 0;
    // The plug-in model that owns the pattern, as the layers above reach it; this layer calls host.
    PluginModel* pluginModel = nullptr;
    PageHost* host = nullptr;
    // The page that lists the pattern (null for none), and the same page as this layer asks it.
    PageModel* pageModel = nullptr;
    PatternPage* page = nullptr;

    // The gate of the engine that plays this pattern (null without a plug-in model).
    EngineGate* engineGate() const noexcept override;

private:
    // The engine reads the pattern's settings while it plays: a new value lands between two blocks.
    template <typename Value>
    void storeBetweenBlocks (Value& field, Value value)
    {
        const EngineGate::Scope betweenBlocks (engineGate());
        field = value;
    }

    void stopRunningSequencersIfGateIsOpen();

    JUCE_DECLARE_NON_COPYABLE (PatternModel)
    JUCE_LEAK_DETECTOR (PatternModel)
};
