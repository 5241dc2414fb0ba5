#pragma once

#include "JuceIncludes.h"

class PatternModel;

// Stand-in for the step-sequencer view until its cells are built: it holds the row's pattern and
// the settings the row hands it.
class StepSequencerComponent : public juce::Component
{
public:
    explicit StepSequencerComponent (PatternModel* pattern) : patternModel (pattern) {}

    void createStepDataIfPossibleAndNeeded() {}
    void pageHasChanged() {}
    void setDisplayFromModel() {}
    void setShowStrum (bool show) { showStrum = show; }
    void setStepsPerBeat (int steps) { stepsPerBeat = steps; }

    PatternModel* patternModel = nullptr;
    bool showStrum = false;
    int stepsPerBeat = 4;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSequencerComponent)
};
