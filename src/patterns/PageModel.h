#pragma once

#include "JuceIncludes.h"
#include "foundation/ChangeRecording.h"
#include "foundation/EngineGate.h"
#include "foundation/InputTransformerModel.h"
#include "foundation/ScaleModel.h"
#include "patterns/PageHost.h"
#include "patterns/PatternPage.h"

#include <functional>

class PluginModel;
class PatternModel;

// One preset of the step sequencer: page settings, its own scale and input transformer, and the
// ids of its 30 patterns. The patterns belong to the plug-in model's registry, not to the page.
class PageModel : public juce::ActionBroadcaster,
                  public juce::ActionListener,
                  public PatternPage,
                  public GateSender
{
public:
    static constexpr int numPatterns = 30;
    static constexpr int pluginModelMarkerValue = 123456;
    // Pages above this index never send messages.
    static constexpr int highestAnnouncingIndex = 30;
    static constexpr int clipboardPageIndex = 1234;
    static constexpr int patchPageIndex = 424242;
    static constexpr int temporaryPageIndex = 42;

    // Registers 30 new patterns "0|-|-|-" with the host, which must not be null.
    PageModel (PageHost* host, int index);
    // A copy of original made aside, with copies of its patterns: no engine plays it, its patterns
    // are found only here, and what its changes announce goes to the thread's ChangeRecording.
    struct AsideCopy {};
    PageModel (const PageModel& original, AsideCopy);
    ~PageModel() override;

    // Changes that the engine must see whole (a page load): change runs on a copy made aside,
    // which then lands here, settings, key, transformer, pattern order and every pattern, in one
    // hold of the engine gate; this page, its patterns and their steps then announce what the
    // copy's change announced, in order. Directly when no engine plays the page.
    void changeAside (const std::function<void (PageModel&)>& change);
    bool isAside() const noexcept { return aside; }
    // The page's pattern of that id: the copy's own for a copy aside.
    PatternModel* findPattern (int patternId) const noexcept;
    // A copy aside: its own patterns (none for a page that is not a copy).
    const juce::OwnedArray<PatternModel>& getPatternsAside() const noexcept { return asidePatterns; }

    //==============================================================================================
    // Setters: an unchanged value does nothing; otherwise the value is stored, the side effect runs
    // and the message passes the page gate.
    void setSwing (double newSwing);
    void setSwingType (int newSwingType);
    void setSpeedModificator (double newSpeedModificator);
    void setOctaveShift (int newOctaveShift);
    void setPresetName (juce::String newPresetName);
    void setDeterministicFactor (int newDeterministicFactor);
    void setTags (juce::String newTags);
    void setArpType (int newArpType);
    void setPatternTriggerType (int newPatternTriggerType);

    // patternTriggerType survives both forms.
    void init (bool resetPageSettings, bool resetChannel);
    // init (false, false) for a caller that initialises the patterns in initialisedLater itself
    // afterwards (as init does, whatever the page's settings are then): those are left to it.
    void initLeavingPatterns (const juce::Array<PatternModel*>& initialisedLater);
    // The same for init (resetPageSettings, resetChannel).
    void initLeavingPatterns (const juce::Array<PatternModel*>& initialisedLater, bool resetPageSettings, bool resetChannel);
    // Sets a page that no engine plays and no view shows back to what its constructor made, its
    // patterns' steps included, but keeps the patterns and the steps they have grown: a page that
    // one script run after another edits need not build thirty patterns each time. In place, and
    // it announces nothing (its input transformers must have no listeners).
    void returnToNew();
    // returnToNew, then read (*this). A read that returns true must have initialised every pattern
    // of the page (as reading a page's XML or its preset does): the patterns' own reset to new is
    // then left to it. A read that returns false leaves the page as returnToNew would.
    void returnToNewAndRead (const std::function<bool (PageModel&)>& read);

    //==============================================================================================
    // Pattern groups: a toplevel pattern (input source 0 or more) and the children (-1) after it.
    juce::Array<PatternModel*> getPatternModels();
    juce::Array<int> getActiveToplevelPatternIDs (bool onlyStartHere);
    juce::Array<int> getAllAssociatedPatternIDsForID (int patternId);
    // The same into the caller's list (emptied first), which the sequencer keeps reserved.
    void getActiveToplevelPatternIDs (bool onlyStartHere, juce::Array<int>& ids);
    void getAllAssociatedPatternIDsForID (int patternId, juce::Array<int>& ids);
    int getLastPositionOfToplevelPattern (int group);

    // Group copies from another page, through the pattern XML of the plug-in model's LoadSave.
    juce::Array<PatternModel*> addActivePatternsFromSecondPage (PageModel* source, int firstTarget, bool makeChildren);
    juce::Array<PatternModel*> addToplevelGroupFromSecondPage (int targetGroup, PageModel* source, int sourceGroup, bool unused);

    bool needsAScale();
    void sendNewMessageToAllPatterns (juce::String message);

    //==============================================================================================
    // Open for pages up to index 30 that are not muted while the plug-in model renders no patch.
    bool isMessageGateOpen() const override;
    int getChordChangeCode() const noexcept override { return inputTransformer.chordChangeValue; }
    int getPatternTriggerType() const noexcept override { return patternTriggerType; }

    void actionListenerCallback (const juce::String& message) override;

    //==============================================================================================
    // The plug-in model that owns the page, as the layers above reach it; this layer calls host.
    PluginModel* pluginModel = nullptr;
    PageHost* host = nullptr;
    int pluginModelMarker = 0;
    int index = 0;
    bool muteMessages = false;
    bool subProjectGeneratedDataBefore = false;
    int patternTriggerType = 1;
    juce::Array<int> patternIds;
    int arpType = 0;
    double swing = 0.5;
    int swingType = 16;
    int octaveShift = 0;
    juce::String presetName;
    int deterministicFactor = -1;
    juce::String tags;
    ScaleModel scaleModel;
    InputTransformer inputTransformer;
    double speedModificator = 1.0;

    // The gate of the engine that plays this page (null without a plug-in model).
    EngineGate* engineGate() const noexcept;

private:
    // The engine reads the page's settings while it plays: a new value lands between two blocks.
    template <typename Value>
    void storeBetweenBlocks (Value& field, Value value)
    {
        const EngineGate::Scope betweenBlocks (engineGate());
        field = value;
    }

    // The host hears of the change first, then the views.
    void sendGatedMessage (const juce::String& message);
    void sendNow (const juce::String& message) override;
    // The engine commands of the setters; a copy aside records them.
    void postEngineCommand (ChangeRecording::Command command, int value = 0);
    void resetTo (bool resetPageSettings, bool resetChannel);
    // resetTo without the patterns.
    void resetSettingsTo (bool resetPageSettings);
    void takeSettingsFrom (PageModel& copy) noexcept;
    void restartFreeRunningPlayback();
    bool copyPatternThroughXml (PatternModel* source, PatternModel* target);
    // changeAside for a change that names the patterns it wrote: the patterns of this page that
    // carry their ids.
    juce::Array<PatternModel*> changeAsideWritingPatterns (const std::function<juce::Array<PatternModel*> (PageModel&)>& change);
    juce::Array<PatternModel*> copyActivePatternsFrom (PageModel* source, int firstTarget, bool makeChildren);
    juce::Array<PatternModel*> copyToplevelGroupFrom (int targetGroup, PageModel* source, int sourceGroup);

    const bool aside = false;
    juce::OwnedArray<PatternModel> asidePatterns;
    // Their ids, in the same order: the live engine looks its patterns up in the first block of a
    // new copy, and the ids side by side are a few cache lines against one per pattern.
    juce::Array<int> asidePatternIds;

    JUCE_DECLARE_NON_COPYABLE (PageModel)
    JUCE_LEAK_DETECTOR (PageModel)
};
