#pragma once

#include "JuceIncludes.h"
#include "foundation/ChangeRecording.h"
#include "foundation/InputTransformerModel.h"
#include "patterns/MessageGate.h"
#include "patterns/PageHost.h"
#include "patterns/PatternPage.h"
#include "patterns/StepData.h"

#include <functional>
#include <vector>

class PluginModel;
class PageModel;

// One step pattern: 1 to 512 steps with the settings that tell the step sequencer how to play it.
// Created and owned by the plug-in model's pattern registry, which gives it its id; a page refers
// to it by that id. Its text form is the pattern string: step tokens joined by "|", optionally with
// flag words and a leading data part in double square brackets.
class PatternModel : public juce::ActionBroadcaster,
                     public juce::ActionListener,
                     public MessageGate,
                     public GateSender
{
public:
    static constexpr int maximumLength = 512;
    static constexpr int modeInput = 1;
    static constexpr int modeFullChord = 2;

    // A note on the first step and holds after it: readDefaultPatternString sets the same steps.
    static constexpr const char* defaultPatternString = "0|-|-|-";

    PatternModel (juce::String patternString, PageHost* host);
    // Reads defaultPatternString.
    explicit PatternModel (PageHost* host);
    // A copy of original made aside, listed by asidePage (which may be original's own page): no
    // engine plays it, and what its changes announce goes to the thread's ChangeRecording.
    PatternModel (const PatternModel& original, PatternPage* asidePage, PageModel* asidePageModel);
    ~PatternModel() override;

    //==============================================================================================
    // Changes that the engine must see whole: change runs on a copy made aside, whose content then
    // lands here in one hold of the engine gate, and this pattern and its steps announce what the
    // copy's change announced, in order. Directly when no engine plays the pattern.
    void changeAside (const std::function<void (PatternModel&)>& change);

    // The steps of changeAside, for a page that lands several patterns in one hold: prepare
    // allocates (before the hold), land only stores and swaps (in it), finish frees (after it),
    // announce sends (after that).
    struct Landing
    {
        // The step list with the steps the copy added, swapped in when the pattern grows.
        juce::OwnedArray<StepData> grownSteps;
        bool grows = false;
        InputTransformer::Handover transformer;

        Landing() = default;
        Landing (Landing&&) = default;
        ~Landing();
        JUCE_DECLARE_NON_COPYABLE (Landing)
    };
    Landing prepareLanding (const PatternModel& aside);
    void land (PatternModel& aside, Landing& landing) noexcept;
    void finishLanding (Landing& landing);
    // True when the entry came from aside (the copy, one of its steps or its transformer).
    bool announceRecorded (const ChangeRecording::Entry& entry, const PatternModel& aside);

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
    // What the constructor made, every step's content that of newStep before the default pattern
    // string is read, the grown steps kept; in place (see PageModel::returnToNew).
    void returnToNew (const StepData& newStep, bool stepsReturnedAlready = false);
    // The part of returnToNew that initialising the pattern does not do: every step's content that
    // of newStep, and the channel 1. returnToNew (newStep, true) after it does the rest.
    void returnStepsToNew (const StepData& newStep);
    void doReset();

    //==============================================================================================
    void extendStepDataMemoryIfNeeded (int count);
    // The step at step modulo length (null for a negative step or an empty pattern); with
    // copyIntoSpecialStep a note is also copied into the special chord-change step.
    StepData* getStepDataForStep (int step, bool copyIntoSpecialStep);
    StepData* getStepDataForSpecialChordChanges();
    // The same for the chord-change code that the caller found for this pattern.
    StepData* getStepDataForSpecialChordChanges (int code);
    // A copy aside whose chord-change step the engine may have changed since the copy was made:
    // until then it holds what every new copy's holds, and a new copy of the page needs nothing
    // from it.
    bool chordChangeStepInUse() const noexcept { return specialStepInUse; }
    // The chord-change step of old into this pattern's, as the engine goes on in a new copy.
    void carryChordChangeStepFrom (PatternModel& old);
    bool needsAScale();
    int getMaximumNoteRunLength (bool wrapAround);

    //==============================================================================================
    // The gate that every message of the pattern and of its steps passes: open without a page;
    // closed for pages above index 30, muted pages and while the plug-in model renders a patch.
    bool messageGateIsOpen() const override;
    void sendGatedMessage (const juce::String& message);
    void sendNow (const juce::String& message) override;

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

    // The gate of the engine that plays this pattern (null without a plug-in model, and for a copy
    // aside).
    EngineGate* engineGate() const noexcept override;
    // No engine plays the pattern, it is still being built, or a patch render builds it on the
    // render thread: a change needs no copy aside.
    bool changesInPlace() const noexcept override;
    bool isAside() const noexcept { return aside; }

private:
    // The engine reads the pattern's settings while it plays: a new value lands between two blocks.
    template <typename Value>
    void storeBetweenBlocks (Value& field, Value value)
    {
        const EngineGate::Scope betweenBlocks (engineGate());
        field = value;
    }

    void stopRunningSequencersIfGateIsOpen();
    void readPatternString (juce::String text);
    void readDefaultPatternString();
    void readPatternStringAt (int position, juce::String text, bool applyDataPart);
    void resizeSteps (int newLength);
    void resetTo (bool stepsOnly, bool resetChannel);
    // The steps of resetTo: emptied, and the default pattern string's set.
    void resetStepsToDefault();
    void resetQuietlyInPlace();
    // Where resetTo (stepsOnly, resetChannel) would go the quiet way: whether it would leave every
    // step, the chord-change step and every setting as it finds them.
    bool resetChangesNothing (bool stepsOnly, bool resetChannel) const noexcept;
    // setAsEmpty on every step, messages included.
    void setEveryStepEmpty();
    // The key under which this pattern and its steps record (the steps know it as their gate).
    const void* recordingKey() const noexcept { return static_cast<const MessageGate*> (this); }

    const bool aside = false;
    // See chordChangeStepInUse; only the engine that plays the copy writes and reads it.
    bool specialStepInUse = false;
    // Set while the constructor runs: the pattern is in no page and no registry yet.
    bool constructing = false;
    // Of a copy aside: the longest it has been, so that landing covers every step it changed.
    int longestLength = 0;
    // Of a copy aside: init set the chord-change step back, which the original does when landing.
    bool specialStepReset = false;

    JUCE_DECLARE_NON_COPYABLE (PatternModel)
    JUCE_LEAK_DETECTOR (PatternModel)
};
