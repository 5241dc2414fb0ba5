#pragma once

#include "chords/ChordProgressionRun.h"

// The stages a rule algorithm runs on a generation run. Each takes the value drawn for its record;
// where a stage lower-cases or trims that value it does so itself.
struct ChordProgressionStages
{
    // "bars and chords amount": "bars, chords"; any other form changes nothing.
    static void applyBarsAndChordsAmount (ChordProgressionRun& run, const juce::String& value);

    // "modify": changes a setting of a later stage.
    static void applyModify (ChordProgressionRun& run, const juce::String& value);

    // "harmonic rhythm style": replaces the chord starts from the rhythm grids.
    static void applyHarmonicRhythm (ChordProgressionRun& run, const juce::String& value);

    // "bass notes": replaces the bass line.
    static void applyBassNotes (ChordProgressionRun& run, const juce::String& value);

    // The bass line from the fixed degree-string lists; lowers the chords amount to 8 when larger.
    static juce::Array<int> bassNotesFromDegreeStrings (ChordProgressionRun& run);

    // "chords from bass notes": puts a chord of the named set on every bass note.
    static void applyChordsFromBassNotes (ChordProgressionRun& run, const juce::String& value);

    // "flow": one voicing stage, or passing chords.
    static void applyFlow (ChordProgressionRun& run, const juce::String& value);

    static void wrapBass (ChordProgressionRun& run);
    static void addLeadingNote (ChordProgressionRun& run);
    static void moveChords (ChordProgressionRun& run, const juce::String& lowerCaseValue);
    static void openChords (ChordProgressionRun& run);
    static void leadTopAndBass (ChordProgressionRun& run, const juce::String& lowerCaseValue);
    static void closeNotes (ChordProgressionRun& run);
    static void addPassingChords (ChordProgressionRun& run, const juce::String& lowerCaseValue);

    // One passing chord between the previous and the next chord, by a named rule. The bass note is
    // updated in place when the rule moves it.
    static juce::Array<int> makePassingChord (ChordProgressionRun& run, const juce::String& lowerCaseRule,
                                              const juce::Array<int>& previousNotes, const juce::Array<int>& nextNotes,
                                              int nextBass, int& bass);

    // Writes the progression as one track at 96 ticks per quarter note.
    static void writeMidi (const ChordProgressionRun& run, juce::MidiFile& file, juce::MidiMessageSequence& sequence);

    // Notes outside 0..127 moved by octaves into that range.
    static int foldIntoMidiRange (int note);
};
