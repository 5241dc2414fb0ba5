#pragma once

#include "JuceIncludes.h"

// One chord change of a rendered input, in ticks of the rendered timeline. The pattern generator
// builds the list before an offline render and hands it to the block processing with the render.
class ChordChangeInfo
{
public:
    int position = 0;
    // 127 until the first note is added.
    int lowestNote = 127;
    // Distinct notes, ascending.
    juce::Array<int> notes;
    // Against the previous chord change (the last one for the first, as the progression loops).
    int lowestNoteMove = 0;
    juce::Array<int> noteMoves;
    int previousPosition = 0;
};
