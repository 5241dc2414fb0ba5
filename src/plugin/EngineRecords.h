#pragma once

#include "JuceIncludes.h"

class Sequencer;

// A note on a MIDI channel: channel 1 to 16, note 0 to 127.
struct ChannelNotePair
{
    int channel = 1;
    int note = 0;

    bool operator== (const ChannelNotePair& other) const noexcept { return channel == other.channel && note == other.note; }
    bool operator!= (const ChannelNotePair& other) const noexcept { return ! operator== (other); }
};

struct ChannelNotePairHash
{
    int generateHash (const ChannelNotePair& pair, int upperLimit) const noexcept
    {
        return (int) ((juce::uint32) (pair.channel * 200 + pair.note) % (juce::uint32) upperLimit);
    }
};

// A note held at the engine's input. The sequencer started for it is only compared, never
// followed: it may have ended since.
struct InputNote
{
    Sequencer* sequencer = nullptr;
    int note = 0;
    juce::uint8 velocity = 0;
};
