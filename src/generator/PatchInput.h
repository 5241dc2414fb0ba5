#pragma once

#include "JuceIncludes.h"

class ScaleModel;

// An input mode at a position of the timeline. Only the text is read today; one mode holds for the
// whole clip.
struct PositionStringPair
{
    int position = 0;
    juce::String text;
};

// The input that a patch's pages play: the chord progression as it is, rewritten ("chordsWithoutBass",
// "chordsOpen"), or a flat input of notes chosen from the generator scale and the progression's
// pitch classes, held from tick 0 to the clip's last tick ("flatScalePentatonic", "flatHarmonic<N>",
// "flatScaleHarmonic<N>", "flatScaleTonicHarmonic<N>", "flatScaleTSDHarmonic<N>").
//
// Pure: reads the scale and the sequence, changes nothing. Any thread.
namespace PatchInput
{
    // Exactly one mode is supported: zero or several give an empty sequence. Modes compare exactly
    // (letter case counts); an unknown mode, the empty text and "chords" return the input unchanged.
    // Every other result is sorted with its note pairs matched; flat notes are on channel 1 with
    // velocity 100, between root + 36 and root + 47.
    juce::MidiMessageSequence transform (const juce::MidiMessageSequence& sequence,
                                         const juce::Array<PositionStringPair>& inputModes,
                                         int clipLengthInTicks, const ScaleModel& scale);

    // Dissonance of an interval class 0..6 (the shorter distance between two pitch classes).
    int dissonanceOfIntervalClass (int intervalClass);
}
