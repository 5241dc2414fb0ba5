#pragma once

#include "JuceIncludes.h"
#include "foundation/ScaleModel.h"

#include <functional>
#include <memory>

// The random draws of a generation run. The product draws from a randomly seeded juce::Random;
// tests put scripted draws in its place so that every stage can be driven deterministically.
class ChordProgressionRandom
{
public:
    virtual ~ChordProgressionRandom() = default;

    // A uniform integer from 0 to maxValue - 1. A maxValue below 1 still uses up one draw and
    // gives 0, so the order of the later draws does not depend on empty lists.
    virtual int nextInt (int maxValue) = 0;
};

// juce::Random constructed with seed 1 and then seeded randomly twice.
class ChordProgressionJuceRandom : public ChordProgressionRandom
{
public:
    ChordProgressionJuceRandom();
    int nextInt (int maxValue) override;

private:
    juce::Random random { 1 };
};

using ChordProgressionRandomFactory = std::function<std::unique_ptr<ChordProgressionRandom>()>;

// The state of one chord-progression run, shared by all stages. Entry i of chordStarts,
// bassNotes and chordNotes belongs to chord i; chordNotes hold the notes above the bass only.
struct ChordProgressionRun
{
    ChordProgressionRun (ScaleModel& scaleToUse, ChordProgressionRandom& mainRandom,
                         ChordProgressionRandomFactory makeChoiceRandom);

    ScaleModel& scale;
    ChordProgressionRandom& random;

    // Source of the separate generators that the degree walk makes for each of its choices.
    ChordProgressionRandomFactory makeChoiceRandom;

    juce::Array<int> scaleNotes;
    int keyNote = 36;
    int barsAmount = 2;
    int chordsAmount = 2;
    int totalLength = 768;
    int randomizeFromBar = 1000;
    int closeNotesResetInterval = 4000;
    double passingChordLength = 1.0;
    juce::StringArray passingChordAlgorithms { "inversion", "bass", "sus" };

    juce::Array<int> chordStarts;
    juce::Array<int> bassNotes;
    juce::Array<juce::Array<int>> chordNotes;

    juce::String savedScaleName;

    // Entry k: root note plus the jumps 0..k of the current scale.
    void updateScaleNotes();

    // Reads outside the lists give 0, a chord start of 0 and an empty chord; the stages rely on it.
    int scaleNote (int index) const { return scaleNotes[index]; }
    int chordStart (int index) const { return chordStarts[index]; }
    int bassNote (int index) const { return bassNotes[index]; }
    juce::Array<int> chordNotesAt (int index) const { return chordNotes[index]; }

    static constexpr int ticksPerBar = 384;
    static constexpr int ticksPerEighth = 48;
};
