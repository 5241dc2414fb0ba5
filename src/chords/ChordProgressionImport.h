#pragma once

#include "JuceIncludes.h"

#include <functional>

// Reading the chords of a standard MIDI file, which is outside input: the file may be damaged, huge
// or hostile. Shared by the progression import and the developer converter.
namespace ChordProgressionImport
{
    enum class Error
    {
        none,
        unreadable,     // the file gave no bytes: missing, no regular file, far too large, a read error
        notMidi,        // bytes that are no standard MIDI file at all
        damaged,        // a standard MIDI file that does not parse: cut short or damaged
        timeFormat,     // SMPTE or zero ticks per quarter note
        noTracks,
        noNotes         // no track holds a note-on with a velocity above 0
    };

    // Why the file was refused, as a sentence of its own.
    juce::String getErrorText (Error error);

    // No chord-progression file comes anywhere near this. Every note of a file costs its event in
    // the whole file and again in the chord track, about sixty times its bytes in all: a file of
    // this size, all notes, takes some 120 MB to import, and one of twice the size went past 200 MB.
    constexpr juce::int64 maximumFileBytes = 2 * 1024 * 1024;

    struct Result
    {
        Error error = Error::none;
        // The reason of an unreadable file, which getErrorText cannot tell.
        juce::String readFailure;
        // The file as read (every track), up to the last tick the file's metre allows: the events
        // after it are walked over, never made.
        juce::MidiFile file;
        // The file's metre: its earliest time signature, 4/4 when it has none.
        int numerator = 4, denominator = 4;
        // The note events of the first track that holds a sounding note-on: note-ons (velocity 0
        // included) and note-offs at 96 ticks per quarter note (t * 96 / F, truncated), in file
        // order within a tick; pairs matched.
        juce::MidiMessageSequence events;
        // Note-ons beyond lastTick (or before 0) were left out, and note ends there clamped.
        bool cutAtLastTick = false;
    };

    // lastTickOfMetre: the latest tick (at 96 per quarter) a note may start at, for the file's
    // metre.
    using LastTick = std::function<juce::int64 (int numerator, int denominator)>;
    Result readChordTrack (const juce::File& file, const LastTick& lastTickOfMetre);

    // The whole message for a refused file, in the form every refused load takes.
    juce::String describeFailure (const juce::File& file, const Result& result);
}
