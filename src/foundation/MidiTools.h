#pragma once

#include "JuceIncludes.h"

// Static helpers on MIDI files and sequences. Sequences are taken by value: the caller's sequence
// is never changed. A chord is the set of note-ons that share one start tick (the time stamp cut
// to an integer).
class MidiTools
{
public:
    // The earliest time signature of all tracks (the earlier track wins a tie); 4/4 without one.
    // The denominator is two to the power of the stored exponent, saturated at 2^30 so that an
    // absurd exponent cannot overflow.
    static void getNumeratorAndDenominatorForMidiFile (juce::MidiFile midiFile, int& numerator, int& denominator);

    // Moves the upper notes of every chord down by whole octaves, by the least amount that any
    // chord needs to bring its lowest upper note within 17 semitones of its bass.
    static juce::MidiMessageSequence moveBassAndRestCloseToEachOther (juce::MidiMessageSequence sequence);

    // Transposes every note-on and its note-off, keeping notes within 0..127.
    static juce::MidiMessageSequence moveEverythingBySemitones (juce::MidiMessageSequence sequence, int semitones);

    // Counts the chords and the chords with a separate bass (4 or more distinct notes whose two
    // lowest lie more than 5 semitones apart); averageBassNote is only written when there is one.
    static void getChordProgressionStatistics (juce::MidiMessageSequence sequence,
                                               int& numberOfChords,
                                               int& numberOfChordsWithSeparateBass,
                                               int& averageBassNote);

    static int getNumberOfChords (juce::MidiMessageSequence sequence);

    // The chords whose start tick lies in [from, to) of the sequence's length (the time of its last
    // event), in ascending order; their relative positions are appended to chordPositions.
    static juce::Array<juce::Array<int>> getChords (juce::MidiMessageSequence sequence,
                                                    double fromFraction,
                                                    double toFraction,
                                                    juce::Array<double>* chordPositions = nullptr);

    // Flats under "Major", sharps except B flat under "Minor", sharps otherwise.
    static juce::String getNoteNameForNote (int note, juce::String scaleName);
};
