#pragma once

#include "JuceIncludes.h"
#include "foundation/MonotonicClock.h"
#include "patterns/PageXmlExtension.h"

class PluginModel;
class PageModel;
class SubProjectParameter;
class SubProjectParameterString;

// The strip under a sub-project's panel that edits the current page's own settings. The editor
// layer provides it; the sub-project only creates, places, re-targets and deletes it.
class SubProjectPageHeader : public juce::Component
{
public:
    virtual void setNewPageModel (PageModel* page) = 0;
};

// A front end that rebuilds the plug-in model's current page from a few typed parameters.
//
// Every value, seed and parameter checksum is kept once per page slot (0..11; -1 in an argument is
// the current slot). Reads outside the slots give the neutral value (0, the empty text, seed 0);
// writes to a negative slot do nothing and writes beyond the end append, as juce::Array::set does.
//
// After a parameter changes the sub-project checks, once the change has settled (400 ms for
// numbers, 2 ms for texts), whether the current slot still matches the checksum of its last
// successful generation, and tells its panel: thereAreChangedParameters... means "generate".
class SubProject : public juce::ActionBroadcaster,
                   public juce::Timer,
                   public PageXmlExtension
{
public:
    static constexpr int numSlots = 12;
    static constexpr int initialSeed = 42;
    static constexpr int stringCheckDelayMs = 2;
    static constexpr const char* changedParametersMessage = "thereAreChangedParametersThatDidntTriggerANewGenerateYet";
    static constexpr const char* noChangedParametersMessage = "noChangedParameters";
    static constexpr const char* xmlTag = "subProject";
    static constexpr const char* version = "1.2.0";
    static constexpr const char* differentProductText = "The file was saved by a different product.";
    static constexpr const char* newerVersionText = "The file was saved with a newer version. Please do an update to be able to load the file.";

    using PageHeaderFactory = std::function<std::unique_ptr<SubProjectPageHeader> (PageModel*)>;

    explicit SubProject (PluginModel* model);
    ~SubProject() override;

    //==============================================================================================
    virtual void showBoardingInstructions() {}
    virtual juce::String getProjectName() = 0;
    // Builds the current page from the current slot's parameters.
    virtual void generate() = 0;
    virtual void callBeforePresetLoad() {}
    // After every attempt to load a page preset, also one that failed or had no element of ours.
    virtual void callAfterPresetLoadAttempt() {}
    virtual void callAfterLoadButBeforeGenerate() {}
    virtual void callBeforeCalculateGenerateButtonActiveState() {}
    virtual void callOnDisruption() {}
    // Places the parameter editors, their labels and the page header bar on the panel.
    virtual void mainComponentWasResized();
    void timerCallback() override;

    //==============================================================================================
    void setPageNumber (int slot, bool force);
    void createNewRndSeed();
    juce::String getChecksumText (int slot);
    juce::String getChecksumForParameters (int slot);
    void generateHasFinishedSuccessfully();
    void calculateGenerateButtonActiveState();
    void addRandomizeCondition (SubProjectParameterString* parameter, juce::String operation, juce::String value);

    // The element "subProject" of one slot; the caller owns it.
    juce::XmlElement* getXml (int slot) override;
    // False, with the reason in lastErrorMessage, for another product's or a newer element.
    bool setFromXml (juce::XmlElement* element, int slot) override;
    juce::String getXmlErrorText() const override { return lastErrorMessage; }
    juce::String getXmlTagName() const override { return xmlTag; }

    // A page preset load between the two preset hooks; load returns whether the page loaded.
    bool loadPreset (const std::function<bool()>& load);
    // Deletes the panel first; the concrete sub-project calls it before its parameters go.
    void deletePanel();
    // Stores the panel; when a page-header switch is on, the factory's bar goes along its bottom.
    void setMainComponent (juce::Component* component, const PageHeaderFactory& makePageHeader = {});
    // Points the page header bar (if any) at another page.
    void retargetPageHeaderBar (PageModel* page);
    // The parameter's check timer restart: strings settle at once, numbers after checkDelayMs.
    void restartCheckTimer (bool forString);

    PageModel* getCurrentPage() const;
    int getSeed (int slot) const;
    juce::String getRecordedChecksum (int slot) const;

    //==============================================================================================
    struct RandomizeCondition
    {
        SubProjectParameterString* parameter = nullptr;
        juce::String valueType { "string" };
        juce::String operation;
        juce::String value;
    };

    juce::Component* mainComponent = nullptr;
    // The panel that the editor layer made for this sub-project; it lives as long as the
    // sub-project, so the editor may close and open again without losing it.
    std::unique_ptr<juce::Component> ownedPanel;
    juce::Component* generateButton = nullptr;
    std::unique_ptr<SubProjectPageHeader> pageHeaderBar;
    juce::Array<SubProjectParameter*> parameters;
    juce::String lastErrorMessage;
    juce::StringArray parametersChecksums;
    int checkDelayMs = 400;
    // The settle delays are measured on this clock, counted from the last change; the timer only
    // wakes the check up. A test hands in a clock of its own.
    MonotonicClock* clock = &MonotonicClock::system();
    double checkDueMs = 0.0;
    juce::Array<RandomizeCondition> randomizeConditions;
    PluginModel* pluginModel = nullptr;
    int rndSeed = initialSeed;
    juce::Array<int> rndSeeds;
    int unscaledWidth = -1;
    int unscaledHeight = -1;
    bool showOctaveInPageHeader = false;
    bool showPageHeader = false;
    bool showSwingInPageHeader = false;
    int pageHeaderScaleChooserMode = 0;
    int currentSlot = 0;
    bool boardingInstructionsShown = false;

private:
    bool conditionHolds (const RandomizeCondition& condition) const;

    JUCE_DECLARE_NON_COPYABLE (SubProject)
};
