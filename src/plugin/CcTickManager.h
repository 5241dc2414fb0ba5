#pragma once

#include "JuceIncludes.h"

// One controller ramp on one MIDI channel; the step sequencer creates only pitch-bend ramps.
class CcTickRecord
{
public:
    static constexpr int pitchBend = -1;

    int channel = 1;
    int controller = pitchBend;
    // 1.0 bends the full range.
    double amount = 0.0;
    // Position step per tick; the ramp ends when its position passes 1.
    double increment = 0.0;
    int curve = 0;
    int mode = 0;
    double position = 0.0;
};

// The controller ramps of one plug-in model. At most one pitch-bend ramp exists per channel.
class CcTickManager
{
public:
    CcTickManager() = default;

    // Drops every ramp and asks for their pitch-bend channels to be bent back to the centre at the
    // next tick.
    void reset();

    // The pitch-bend ramp of the channel, or null.
    CcTickRecord* getPitchBendRecordForChannel (int channel) const noexcept;

    bool recentreRequested = false;
    juce::Array<int> recentreChannels;
    juce::OwnedArray<CcTickRecord> records;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CcTickManager)
};
