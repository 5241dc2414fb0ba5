#pragma once

#include "JuceIncludes.h"
#include "foundation/KeptObjectList.h"

class MidiFileRecorder;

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

// The ramps of a manager in order of creation, owned, and the ended ones kept for reuse, so that
// starting and ending ramps on the audio thread neither allocates nor frees.
class CcTickRecordList : public KeptObjectList<CcTickRecord>
{
public:
    CcTickRecordList() : KeptObjectList (32) {}

    // A record in its initial state, kept or new; it runs once added.
    CcTickRecord* make();
    void reserve (int count);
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

    // One tick of every ramp, at the tick's sample position: first the re-centring of cut-short
    // channels (output only), then one value per ramp into the output, the recorder (while it
    // records) and the preview synthesizer's collector (null offline) at collectorTimeStamp.
    void processTick (juce::MidiBuffer& output, int samplePosition, MidiFileRecorder* recorder,
                      juce::MidiMessageCollector* collector, double collectorTimeStamp);

    // The pitch-bend value 0..16383 of the ramp at its current position; 8192 on its last tick.
    static int getValueForPosition (const CcTickRecord& record) noexcept;

    // One kept record per MIDI channel, so that a ramp on every channel starts without allocating.
    void reserve();
    // What reserve keeps room for: ramps, and channels to bend back to the centre.
    static constexpr int reservedRamps = 16;
    static constexpr int reservedRecentres = 32;

    bool recentreRequested = false;
    juce::Array<int> recentreChannels;
    CcTickRecordList records;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CcTickManager)
};
