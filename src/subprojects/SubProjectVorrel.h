#pragma once

#include "subprojects/SubProject.h"
#include "subprojects/SubProjectParameters.h"

class PatternModel;

// The rhythm generator: fills all 30 patterns of the current page with random one-note rhythms,
// each a random length with its hits spread as evenly as possible, then optional velocity
// variation, thinning out, note durations and an offbeat shift. Every generation draws anew; the
// slot's seed is not used.
class SubProjectVorrel : public SubProject
{
public:
    explicit SubProjectVorrel (PluginModel* model);
    ~SubProjectVorrel() override;

    juce::String getProjectName() override { return "vorrel"; }
    void generate() override;
    // The generation with the given random generator; generate() seeds it randomly.
    void generateWith (juce::Random& random);

    //==============================================================================================
    // The pieces of one pattern, apart from the page so that they can be checked by themselves.

    // Ticks per step of a note type ("1/8" 48 ... "1/32 T" 8; anything else 24).
    static int getStepLengthForNoteType (const juce::String& noteType);
    static bool isTripletNoteType (const juce::String& noteType) { return noteType.endsWith ("T"); }
    // One eighth note (or eighth-note triplet) in steps.
    static int getOffbeatShiftInSteps (const juce::String& noteType);
    // The pattern length for the drawn length n under the length type.
    static int getPatternLength (int drawnLength, int maximumLength, const juce::String& lengthType, bool triplet);
    // hits spread evenly over length steps, starting with a hit: "0" a hit, "-" a hold.
    static juce::String getRhythmText (int length, int hits);
    // Whether thinning out applies to a pattern of that many hits: it would remove at least one
    // and leave one.
    static bool thinsOut (int hits, double factor);
    // juce::Random::nextInt with a bound, and 0 (the draw still made) for a bound below 1, which
    // the framework does not allow.
    static int drawBelow (juce::Random& random, int bound);

    bool isGenerating = false;

    SubProjectParameterDouble velocity;
    SubProjectParameterInt maxLength;
    SubProjectParameterDouble offBeatProbability;
    SubProjectParameterString lengthType;
    SubProjectParameterInt noteDuration;
    SubProjectParameterString deterministic;
    SubProjectParameterString noteLength;
    SubProjectParameterDouble dropOutFactor;

private:
    void generatePattern (PatternModel* pattern, int index, juce::Random& random);

    JUCE_DECLARE_NON_COPYABLE (SubProjectVorrel)
};
