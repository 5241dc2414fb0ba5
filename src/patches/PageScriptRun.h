#pragma once

#include "JuceIncludes.h"

#include <memory>

class PageModel;
class PatternModel;
class PatternTransformer;
class PluginModel;
class PatchModel;
class PatchPageModel;
class PatchScriptServices;
class StepData;

// One run of a page script: the state that lives from the first line to the last and the frame
// of the language (select blocks, conditions, line statements, THEN parts, placeholders, target
// choice and the hand-over of actions). Conditions and actions are looked up in their own tables
// (PageScriptConditions, PageScriptActions), so new ones need no change here.
class PageScriptRun
{
public:
    static constexpr int numPatternSlots = 6;
    static constexpr int maximumSteps = 512;
    static inline const juce::String emptySlotText { "0|-|-|-" };

    // Sets up the run: the page seed from the patch name and page index, fresh slots and variables.
    // The page is the one the run edits (not owned).
    PageScriptRun (PatchPageModel& owner, PageModel* pageToEdit);
    ~PageScriptRun();

    // Runs every line of the script in order.
    void run (const juce::StringArray& lines);
    // One line outside a select block (the chosen candidate of a block included).
    void runLine (const juce::String& line);
    // One part of a line, placeholders not yet replaced.
    void runPart (juce::String part);

    // Makes the n-th active pattern of the page (from 1) the target; none when there is no such.
    void selectTarget (int n);
    bool hasTarget() const noexcept { return targetTransformer != nullptr; }
    int getTargetLength() const;
    int getTargetTicksPerStep() const;
    // totalTicks / ticks per step of the target, limited to 1..512.
    int getCurrentRunNumberOfSteps() const;

    // The steps an action names by two fractions: start = int(from x (L - 1)), moved on by the
    // target transformer's area offset unless 0, to end = int(to x (L - 1)). Fractions are limited
    // to 0..1, so no index is negative or far past the pattern.
    struct Area
    {
        int start = 0;
        int end = -1;
    };
    Area getArea (double from, double to) const;
    // The target's step at index modulo its length; null without a target or steps.
    StepData* getStep (int index) const;
    // Calls body (StepData&) for each step of the area, in order.
    template <typename Body>
    void forEachAreaStep (double from, double to, Body&& body) const
    {
        const auto area = getArea (from, to);
        for (int i = area.start; i <= area.end; ++i)
            if (auto* step = getStep (i))
                body (*step);
    }

    // The generator's collection of that name; null when there is none.
    const juce::StringArray* findCollection (const juce::String& name) const;
    // One string of the collection drawn with pageRandom (one draw); empty for an empty collection
    // (no draw) and for the draw INT_MIN, which has no index.
    juce::String drawFromCollection (const juce::StringArray& collection);
    // A pattern-string argument: "useCollection" and a name give all strings of that collection
    // (none when missing); any other text, quotes removed and trimmed, is the only string.
    juce::StringArray readPatternList (const juce::String& argument) const;

    juce::String replacePlaceholders (juce::String text) const;
    juce::String getSeedText() const;
    // |v| modulo n for a draw v of pageRandom, in 64 bits; n must be above 0.
    int drawIndex (int n);

    //==============================================================================================
    PatchPageModel& patchPage;
    PatchModel& patch;
    PluginModel* pluginModel = nullptr;
    PatchScriptServices* services = nullptr;
    PageModel* page = nullptr;

    std::unique_ptr<PatternTransformer> targetTransformer;
    PatternModel* targetPattern = nullptr;
    int pageSeed = 0;
    juce::Random pageRandom;
    juce::String patternSlots[numPatternSlots];
    juce::String multiStringSlot;
    juce::String temporaryVariables[4];

    int eventPosition = 0;
    int eventPositionRangeStart = 0;
    int eventPositionInCurrentSteps = 0;
    int eventPositionRangeStartInCurrentSteps = 0;
    double eventPositionRelative = 0.0;
    double eventPositionRangeStartRelative = 0.0;
    double eventFilterProbability = 1.0;
    int eventFilterMaxNumberOfEvents = 10000;
    bool pageCacheable = true;
    // The run put in the render's number of steps or took event positions: what it built holds
    // for this render's length only.
    bool readRenderInputs = false;

    bool inSelectBlock = false;
    juce::StringArray selectCandidates;

private:
    void handleSelectBlockLine (const juce::String& line);
    void runLineStatements (const juce::String& text);
    void runAction (juce::String part);
    void setEventPosition (const juce::String& value);
    void setTemporaryVariable (const juce::String& part);
    void setArpType (const juce::String& value);

    JUCE_DECLARE_NON_COPYABLE (PageScriptRun)
};
