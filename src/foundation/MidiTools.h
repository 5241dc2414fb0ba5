#pragma once

#include "JuceIncludes.h"

#include <cstdlib>

// Static helpers on MIDI files and sequences. Sequences are taken by value: the caller's sequence
// is never changed. A chord is the set of note-ons that share one start tick (the time stamp cut
// to an integer).
class MidiTools
{
public:
    // Pitch class 0..11, also for notes that a transformation pushed below 0.
    static int pitchClass (int note) noexcept { return ((note % 12) + 12) % 12; }

    // Semitones between two pitch classes the shorter way round the octave (0..6).
    static int circularDistance (int noteA, int noteB) noexcept
    {
        const int d = std::abs (pitchClass (noteA) - pitchClass (noteB));
        return d < 12 - d ? d : 12 - d;
    }

    // The status byte of a channel message: base (0x80, 0x90, 0xE0, ...) with the channel 1 to 16;
    // channels above 16 give 16 and channels below 1 give the bare base (channel 1).
    static int statusForChannel (int base, int channel) noexcept
    {
        if (channel <= 0)
            return base;
        if (channel >= 16)
            return base | 15;
        return base | (channel - 1);
    }

    // The earliest time signature of all tracks (the earlier track wins a tie); 4/4 without one.
    // The denominator is two to the power of the stored exponent, saturated at 2^30 so that an
    // absurd exponent cannot overflow.
    // Writes the file as a standard MIDI file, replacing the file; false when that failed.
    static juce::Result writeMidiFile (const juce::MidiFile& midiFile, const juce::File& file);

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

    // The bytes that juce::MidiFile::writeTo gives for the file as type 1, written into one block
    // that is sized once instead of grown event by event and track by track.
    static juce::MemoryBlock toMidiFileBytes (const juce::MidiFile& midiFile);

    // Makes target what a copy of source would be (time format, tracks, events, note-off pairs),
    // writing into the event storage that target holds already instead of allocating it anew.
    static void copyInto (const juce::MidiFile& source, juce::MidiFile& target);
};
