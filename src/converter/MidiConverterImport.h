#pragma once

#include "JuceIncludes.h"

#include <vector>

// Reads a standard MIDI file (outside input) into what the converter shows: the notes, controller
// and pitch-bend points of the first track with a sounding note, the time signature, the length in
// bars and the key range, all at 96 ticks per quarter note. Pure: no model, no message.
//
// Every tick is cut into 0..maximumTick, so that no later sum or product can overflow an int, and
// a time signature whose bar would be shorter than a tick or absurdly long is read as 4/4.
namespace MidiConverterImport
{
    static constexpr int ticksPerQuarter = 96;
    static constexpr int pitchBendNumber = 200;
    static constexpr int sustainController = 64;
    // About 24 hours at 120 beats per minute.
    static constexpr int maximumTick = 1 << 24;
    // A denominator beyond 64 (a bar of 6 ticks per beat at most) is no time signature a file
    // means seriously.
    static constexpr int largestDenominator = 64;
    // A file the converter turns into a pattern of at most 512 steps; a bigger one is refused
    // unread, as every note of it costs a note model and its messages.
    static constexpr size_t maximumFileBytes = 1024 * 1024;

    struct Note
    {
        int noteNumber = 0, velocity = 0, startInTicks = 0, endInTicks = 0;
    };

    struct Point
    {
        int controllerNumber = 0, value = 0, positionInTicks = 0;
    };

    // The failure texts, shown as they stand.
    inline const juce::String couldNotLoad { "Couldn't load MIDI file!" };
    inline const juce::String unknownTimeFormat { "The MIDI file works with a time format that couldn't get recognized." };
    inline const juce::String noTracks { "The MIDI file doesn't contain any tracks." };
    inline const juce::String noNotes { "The MIDI file doesn't contain any notes." };
    inline const juce::String fileNotAvailable { "File not available: " };

    struct Result
    {
        juce::String error;   // empty when the file was read
        std::vector<Note> notes;
        std::vector<Point> points;   // in track order, the closing sustain point last
        juce::Array<int> usedControllerNumbers;
        int numerator = 4, denominator = 4;
        int barLengthInTicks = 384;
        int numberOfBars = 1;
        int lowestNoteShown = 36, highestNoteShown = 60;
        int maxVelocity = 0;

        bool ok() const noexcept { return error.isEmpty(); }
    };

    Result read (juce::InputStream& stream);
    Result read (const void* data, size_t size);

    // The ticks of one bar: 384 x numerator / denominator, computed the way the file's length is.
    int barLengthInTicks (int numerator, int denominator);

    // The time signature a file is read in: 4/4 for a numerator below 1 or a denominator outside
    // 1..largestDenominator.
    void sanitiseTimeSignature (int& numerator, int& denominator);

    // The shown key range of the notes: multiples of 12 around them, at least one octave; 36..60
    // without notes.
    void keyRangeFor (const std::vector<Note>& notes, int& lowest, int& highest);
}
