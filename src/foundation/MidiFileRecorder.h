#pragma once

#include "JuceIncludes.h"

// Stand-in for the MIDI recorder until the block-processing engine is built; the plug-in model
// owns one from its start.
class MidiFileRecorder
{
public:
    MidiFileRecorder() = default;
    virtual ~MidiFileRecorder() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFileRecorder)
};
