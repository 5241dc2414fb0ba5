#pragma once

#include "JuceIncludes.h"
#include "plugin/HostPositionFollower.h"

// Receives one call per tick of the clock, on the audio thread. Implementations must neither block
// nor allocate: they append the events of the tick to the array the clock hands them, whose
// storage the clock has reserved beforehand.
class ClockTickSubscriber
{
public:
    // tick: the clock's tick number; tickCounter: ticks delivered since the transport last started;
    // samplePosition: the tick's sample offset within the block. The clock always passes -1000 as
    // the unnamed int. Time stamps of the appended messages are ignored.
    virtual void newTickHasHappened (long long tick,
                                     long long tickCounter,
                                     bool isPlaying,
                                     juce::MidiBuffer* outputBuffer,
                                     double samplePosition,
                                     int,
                                     juce::Array<juce::MidiMessage>& tickMessages) = 0;

    // The tick number went backwards: the host looped or jumped back.
    virtual void loopRestartHasHappened() = 0;

protected:
    // Subscribers are owned elsewhere and never deleted through this interface.
    ~ClockTickSubscriber() = default;
};

// A song position in quarter notes for a host that gives frames and a tempo but no position in
// beats. The frames since the tempo last changed count at that tempo on top of the position where
// it changed, so a new tempo moves the position on from where it was instead of multiplying every
// frame so far by the new tempo (which would make the position leap back or forth). Frame 0 is the
// start of the song. Audio thread only.
class FramePositionCounter
{
public:
    // The position at this frame, the tempo given as quarter notes per frame from this frame on.
    double positionAt (juce::int64 frame, double quarterNotesPerFrame) noexcept;
    // Counts from the next frame on as if it were the first.
    void reset() noexcept { counting = false; }

private:
    bool counting = false;
    juce::int64 anchorFrame = 0;
    double anchorPosition = 0.0;
    double anchorRate = 0.0;
};

// Watches a host's song position for standing still while its frames move on. Audio thread only.
class StandingPositionWatch
{
public:
    // Whether the position has stood still over more than standingLimit quarter notes of frames.
    bool isFrozen (double position, juce::int64 frame, double standingLimit, double quarterNotesPerFrame) noexcept;
    void reset() noexcept { watching = false; }

private:
    bool watching = false;
    double lastPosition = 0.0;
    juce::int64 frameWhenMoved = 0;
};

// Whether a position that lies behind where the last block's tempo would have taken it is explained
// by a tempo that fell within that block (rate: the tempo now), not by a jump back.
bool isSlowDownWithinBlock (double position, double previousPosition, int blockLength, double previousRate, double rate) noexcept;

// Turns the host's tempo and position into ticks of 96 per quarter note and, at the sample where
// each tick falls, collects the subscribers' events for the host and the preview synthesizer.
// While the host is stopped it keeps ticking at the last tempo.
//
// Threads: everything but construction and addClockTickSubscriber runs on the audio thread, and
// nothing there allocates or locks, apart from the synthesizer's MIDI collector, whose lock is
// shared only with the synthesizer rendering in the same callback.
class ClockTickManager
{
public:
    // The synthesizer renders into the output at the end of every block and receives the tick
    // events through its MIDI collector; both may be null, and neither is owned.
    ClockTickManager (juce::AudioSource* synthesizerToUse, juce::MidiMessageCollector* synthesizerMidiCollector);
    ~ClockTickManager();

    // Appends the subscriber unless it is already there. Only before the first block.
    void addClockTickSubscriber (ClockTickSubscriber* subscriber);

    // Restarts the running state after a change of sample rate or stream (set sampleRate first).
    void reset();

    // Called before every block with what the host's play head reports. A host that gave a position
    // once and then gives none for a block (plug-in wrappers that forward the position only when
    // the host sends one) is taken to run on: its last position moves on by the previous block's
    // length. A host whose position stands still within a beat (or that gives only the bar, or only
    // the playing flag) gets its position counted on by the clock (HostPositionFollower). A host
    // that gives frames and a tempo but no beats gets its position counted from the frames at each
    // tempo in turn (FramePositionCounter), and so does a host whose song position stands still
    // longer than a beat and a little while its frames move (a stale position passed on). A change
    // of tempo is never taken for a jump. Without
    // any host position so far the clock runs free at 120 beats per minute, stopped.
    void updatePosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostInfo);

    // Ticks the subscribers over one block and renders the synthesizer into the buffer. Incoming
    // notes are dropped, other incoming events pass through at their sample positions; midiMessages
    // is emptied. The returned buffer holds the block's outgoing MIDI and stays valid until the
    // next call.
    const juce::MidiBuffer& processBlock (int numSamples, juce::MidiBuffer& midiMessages, juce::AudioBuffer<float>& buffer);

    // Reserved storage, so that the audio thread does not allocate up to these amounts.
    static constexpr int maxMessagesPerTick = 1024;
    static constexpr int reservedOutputBytes = 64 * 1024;
    // Messages a block may queue into the synthesizer's collector without it growing.
    static constexpr int reservedSynthesizerMessages = 2048;

    juce::AudioPlayHead::CurrentPositionInfo hostPosition;
    double sampleRate = 44100.0;
    double samplesPerTick = 0.0;
    double quarterNotesPerSample = 0.0;
    double startPosition = -1.0;
    bool wasPlaying = false;
    int restartCount = 0;
    double nextTickSample = 0.0;
    juce::uint64 sampleCounter = 0;
    juce::int64 currentTick = -1;
    juce::int64 previousTick = -1;
    juce::int64 tickCounter = 0;
    int ticksPerQuarterNote = 96;
    bool waitForWholeQuarterNote = false;
    juce::AudioSource* synthesizer = nullptr;
    juce::MidiMessageCollector* synthesizerMidi = nullptr;
    juce::PluginHostType::HostType hostType;
    juce::Array<ClockTickSubscriber*> subscribers;

    // Whether a host position arrived since construction, and the length of the last block: what
    // carrying the last position on needs.
    bool hasHostPosition = false;
    int lastBlockNumSamples = 0;
    HostPositionFollower positionFollower;
    FramePositionCounter framePosition;
    StandingPositionWatch standingPosition;
    // Whether the last host position had frames, so that the next one's frames show a skip.
    bool hostGaveFrames = false;
    // The host slowed down within a block: ticks below the last delivered one are not delivered
    // again until the position has passed it.
    bool holdsDeliveredTicks = false;

private:
    void recalculateTiming();
    void reserveSynthesizerQueue();
    void applyHostPosition();
    void chooseStartPosition (double position);
    // While the host plays: delivers each tick of the host's position where it first falls.
    void playTicks (int numSamples);
    // Moves the free-running phase over the block, and while stopped delivers its ticks.
    void advanceFreeRunningPhase (int numSamples, bool fireTicks);
    void deliverTick (int sampleIndex);

    juce::MidiBuffer outgoing;
    juce::Array<juce::MidiMessage> tickMessages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClockTickManager)
};
