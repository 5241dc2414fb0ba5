#pragma once

#include "JuceIncludes.h"

class PluginModel;
class PatternModel;
class StepData;

// A small editor bound to one pattern: the operations with which patch scripts, sub-project
// generators and a few editor commands build and vary patterns. It is made for one pattern, used
// for one or more operations and destroyed; it owns nothing.
//
// Areas: most operations take fractions of the pattern (0.0 = first step, 1.0 = last step) that
// select steps by one of three rules (see getAreaA, getAreaB, getAreaFrom). Fractions outside
// 0..1 are limited to that range, so no area reaches past the last step.
//
// Random numbers: every operation that draws starts a fresh juce::Random from `seed`, so the same
// seed gives the same result on every machine; a seed of -1 seeds each operation randomly. The
// order of the draws is part of each operation's contract, because stored patch seeds rely on it.
//
// Operations marked "needs an active pattern" return at once, unchanged and without drawing,
// when the pattern is not active.
class PatternTransformer
{
public:
    // The names by which the patch scripts select the kinds of noteWalkAtEnd.
    enum NoteWalkKind
    {
        UP_FROM_START = 0,
        UP_TO_END = 1,
        DOWN_FROM_START = 2,
        DOWN_TO_END = 3,
        UP_FROM_ZERO = 4,
        DOWN_TO_ZERO = 5,
        INCREASING_ADD = 6,
        DECREASING_SUB = 7,
        NOTEWALK_NOTHING = 8,
        DOWN_FROM_ZERO = 9
    };

    // The pattern must outlive the transformer; the plug-in model is only stored.
    PatternTransformer (PluginModel* pluginModel, PatternModel* pattern, int seed);

    //==============================================================================================
    // Length, timing and rotation (whole pattern)

    // The steps repeated n times. Needs an active pattern; false, and no change, when the pattern
    // is inactive, n is below 1 or the result would pass 512 steps.
    bool multiplyLength (int n);
    // Every step followed by factor - 1 holds. Factors below 2, and results beyond 512 steps, are
    // ignored.
    void stretchPatternByFactor (int factor);
    // Every group of factor steps becomes one step: its first note, else its last stop, else its
    // last step. Steps after the last whole group are dropped.
    void shrinkPatternByFactor (int factor);
    // Appends the steps of a pattern string (its data part and flag words are not applied). Needs
    // an active pattern; false, and no change, when inactive or beyond 512 steps.
    bool appendPatternFromString (juce::String patternString);
    // Every 4 straight steps become 3 triplet steps; patterns already on triplet steps stay.
    void tripletize();
    // Steps rotated forward by n (step i shows what step i - n held); with onlyExtraData the
    // notes stay and only their extra data rotates.
    void shiftSteps (int n, bool onlyExtraData);

    //==============================================================================================
    // Pattern-string edits

    // Mode 1 repeats the string over the area, mode 0 writes it once, any other mode writes it once
    // and turns the rest of the area into holds. Needs an active pattern.
    void fillAreaWithPatternFromString (double from, double to, juce::String patternString, int mode, int noteOffset);
    // Writes the string's tokens from position on (or ending just before it). Needs an active pattern.
    void pastePatternDataStringAtPosition (int position, juce::String patternString, bool before, bool stopAfter, int noteOffset);
    // Adds the string's note values to the notes: mode 1 repeats the string step by step, any
    // other mode stretches it over the pattern. Needs an active pattern.
    void pitchByUsingPatternDataString (juce::String patternString, int mode);
    // Successive notes of the area take their note data from a randomly chosen pitch string.
    void changeNotesViaPitchStrings (double from, double to, juce::StringArray pitchStrings, bool add, bool cycle,
                                     int restartInterval, bool keepVelocity, bool keepOctave, bool keepStrum,
                                     bool keepExtraData, bool newStringOnRestart);
    // Some random notes shifted by the note value and octave shift of random tokens.
    void changeSomeNotesViaNoteString (double from, double to, double amount, juce::String noteString);

    //==============================================================================================
    // Note values

    // Some random notes moved by 1..maximumChange and/or given extra data ("none" leaves it).
    void changeSomeNotes (double from, double to, double amount, int maximumChange, bool onlyUp, juce::String extraData);
    // The same from a start fraction to the end. Needs an active pattern.
    void changeSomeNotes (double from, double amount, int maximumChange, bool onlyUp, juce::String extraData);
    // The last count notes of the area rewritten as a walk (NoteWalkKind); an optional step token
    // is written after the area.
    void noteWalkAtEnd (double from, double to, int count, int kind, juce::String stepToken);
    // Adds a curve through evenly spaced points (shape 1: cosine ease, else straight lines).
    void pitchCurve (double from, double to, int range, int shape, juce::Array<double> points);
    void resetNoteValues (double from, double to, bool alsoOctave);
    // Notes that reach minimumLength steps snap to the closest listed value.
    void setLongNoteToCloseNoteValue (double from, double to, int minimumLength, juce::Array<int> values);
    // Changes no step (scale names: "currentScale" would stand for the owning page's scale).
    void transformScaleTriggersFromScaleAtoB (juce::String scaleA, juce::String scaleB, int unused);

    //==============================================================================================
    // Note lengths

    // Every note of the area lasts minimum..maximum steps.
    void randomizeNoteLength (double from, double to, int minimum, int maximum);
    // The same over the whole pattern; the fraction is not read.
    void randomizeNoteLength (double unused, int minimum, int maximum);
    // Notes longer than maximum steps are cut; mode 1 first cuts a note reaching into the area.
    void setMaximumNoteLength (double from, double to, int maximum, int mode);
    // Notes shorter than minimum steps are lengthened.
    void setMinimumNoteLength (double from, double to, int minimum, int mode);
    // Every note or silence cut n steps after it starts; doubled stops removed.
    void setStopSymbols (int n);

    //==============================================================================================
    // Velocity and strum

    // kind 0 lowers, kind 1 raises, any other kind moves each velocity by a random part of amount.
    void randomizeVelocity (double from, double to, double amount, int kind);
    // Full-velocity notes and the other notes change with their own chance and amount. Needs an
    // active pattern.
    void randomizeVelocity (double chanceFull, double amountFull, double chanceOther, double amountOther);
    // Velocities set from a curve through evenly spaced points, scaled into minimum..maximum.
    void velocityCurve (double from, double to, double minimum, double maximum, int multiply, int shape,
                        juce::Array<double> points);
    // Velocities of the area rescaled linearly into newMinimum..newMaximum.
    void velocityRange (double from, double to, double newMinimum, double newMaximum);
    // Velocities scaled so that the loudest note is at 1.0.
    void sanitizeVelocity();
    void randomizeStrum (double from, double to, int minimum, int maximum, bool add);

    //==============================================================================================
    // Adding and removing notes

    // Needs an active pattern: count random holds become notes.
    void addSomeNotes (double from, double to, int count, int minimumValue, int maximumValue, bool evenStepsOnly,
                       double minimumVelocity, double maximumVelocity);
    void addSomeNotes (double from, int count, int minimumValue, int maximumValue, bool evenStepsOnly,
                       double minimumVelocity, double maximumVelocity);
    // Needs an active pattern: a share of the notes removed (at least one; keepOne leaves one).
    void removeSomeNotes (double from, double to, double amount, bool asStop, bool keepOne);
    // Needs an active pattern: a share of the notes off the bar starts removed.
    void removeSomeNotes (double from, double amount, bool asStop);
    void reduceToMaximumAmountOfNotes (double from, double to, int maximum, bool asStop);
    // Needs an active pattern.
    void removeAllNotes (double from, bool asStop, bool clearExtraData, bool clearChordChange);
    // Needs an active pattern.
    void setEverythingToStopSymbols (double from, bool clearExtraData);
    // Needs an active pattern.
    void removeAllExtraData (double from);
    // Mode 1 starts the area with a stop; every other step of the area becomes a hold.
    void clearArea (double from, double to, int mode);
    // Notes and stops swapped.
    void invertPattern (double from, double to);

    //==============================================================================================
    // Markers (written straight into the steps, without a message)

    void setRndNoteMarkers (double from, double to, int requiredMarker, int marker, double amount, bool amountIsCount);
    // Position 0 marks the first notes of the area, position 1 the last ones.
    void markNotesAtSpecialPositions (double from, double to, int marker, int position, int groupSize);
    void rndPitchMarkedNotes (int marker, juce::StringArray values, bool add);
    // Of several equally high marked notes one is raised by amount.
    void makeOneMarkedNoteThePeakIfNeeded (int marker, int amount, int octaveWeight);
    // Changes no step and draws nothing.
    void walkOnMarkedNotes (int marker, int, int, int);
    // Each marked note, with its holds, replaced by a random pattern string.
    void rndReplaceMarkedNotesWithPattern (int marker, juce::StringArray patternStrings, bool matchLength,
                                           bool keepMarker, bool transpose);

    //==============================================================================================
    PluginModel* pluginModel = nullptr;
    PatternModel* pattern = nullptr;
    // Public: the patch-script interpreter changes it between operations.
    int seed = -1;
    // The first step of a rule-A area that does not start at step 0 is moved on by this.
    int areaStartOffset = 1;

    // Marker that markNotesAtSpecialPositions uses while it builds a group.
    static constexpr int temporaryGroupMarker = 4242;

private:
    struct Area
    {
        int start = 0;
        int end = -1;
        bool isEmpty() const noexcept { return end < start; }
    };

    int getLength() const;
    bool isActive() const;
    // Index taken modulo the pattern length (also for negative indices); null for an empty pattern.
    StepData* getStep (int index) const;

    // Rule A: start = trunc(from * (L - 1)) plus the area-start offset unless 0, end = trunc(to * (L - 1)).
    Area getAreaA (double from, double to) const;
    // Rule B: start = trunc(from * L) without offset, end = trunc(to * (L - 1)).
    Area getAreaB (double from, double to) const;
    // Rule C: trunc(from * L) to the last step.
    Area getAreaFrom (double from) const;
    Area getWholeArea() const;

    juce::Array<int> collectNotes (Area area) const;
    juce::Array<int> collectHolds (Area area, bool evenStepsOnly) const;
    // The step tokens of steps 0..L-1 joined by "|".
    juce::String getStepsText() const;
    // Data part and flag words removed (applied to the pattern when apply is set), trimmed, split at "|".
    juce::StringArray getStrippedTokens (const juce::String& patternString, bool apply) const;
    void removeNote (StepData& step, bool asStop);
    // Adds offset to the note value when the step is a note.
    static void addNoteOffset (StepData& step, int offset);

    // Shared bodies of the operations that come as an area form and a start-fraction form.
    void moveSomeNotes (juce::Random& random, juce::Array<int> candidates, double amount, int maximumChange,
                        bool onlyUp, const juce::String& extraData);
    void randomizeNoteLengthInArea (Area area, int minimum, int maximum);
    void addNotesOnHolds (Area area, int count, int minimumValue, int maximumValue, bool evenStepsOnly,
                          double minimumVelocity, double maximumVelocity);

    juce::Random createRandom() const;
    // nextInt(n) as the stored seeds expect it; n <= 0 still advances the generator and gives 0.
    static int drawBelow (juce::Random& random, int n);
    // minimum + nextInt(maximum + 1 - minimum); minimum when maximum < minimum.
    static int drawInRange (juce::Random& random, int minimum, int maximum);
    // Picks one candidate with nextInt(candidates left) and removes it, keeping the order of the rest.
    static int takeCandidate (juce::Random& random, juce::Array<int>& candidates);
    // count = trunc(candidates * amount); 0 becomes 1; -1 means nothing (a negative count).
    static int countFromAmount (int candidates, double amount);
    // a + b limited to the int range.
    static int addClamped (int a, juce::int64 b);
    // Ticks per step of triplet steps: 2, 4, 8, 16, 32 or 64.
    static bool isTripletTicksPerStep (int ticksPerStep);

    JUCE_DECLARE_NON_COPYABLE (PatternTransformer)
};
