#pragma once

#include "JuceIncludes.h"
#include "plugin/HostPositionFollower.h"

#include <limits>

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

    // Called before every block with what the host's play head reports.
    //
    // The rule: the host's song position is a function of its frames, and every position it gives,
    // with its frame, is a sample of that function. The tempo that places the ticks inside a block
    // is the one the host's own recent positions show against the samples run between them, and
    // how that tempo is changing; the stated tempo serves only where no such measure exists yet
    // (the first block after a start or a jump, a new stated tempo) or the positions are too coarse
    // to show one. A position that no tempo the recent positions allow could reach from the
    // clock's own count is a skip (ahead) or a jump back (behind); anything else is continuity,
    // taken up without delivering a tick twice or leaving one out. A stated tempo that disagrees
    // with the positions never wins: it only bounds the count to within half and twice it, and a
    // new one starts the measure again.
    //
    // It reads as that rule in five steps, each a function below, in this order:
    // 1. countOn, readFrames: where the clock's own count says the host is, and where the host's
    //    frames put it, counted on from the last block at the last block's tempo;
    // 2. takeClaim: what the host claims (its span of positions, HostPositionFollower), and the
    //    point of that span nearest to where the count says the host is;
    // 3. measureTempo: the tempo the host's given positions show (the history of given positions,
    //    observeGivenPositions), or, from a host that gives whole steps, the pace of its steps
    //    against its stated tempo (measureStepPace), which counts from here on;
    // 4. judgeStep: continuity, a skip or a jump back, against one allowance for what a tempo the
    //    host can have played reaches, built once for both sides;
    // 5. takeStep, applyHostPosition: the measure starts again across a skip or a jump; the
    //    numbering goes on tick by tick (continuity), moves on to the host's position (a skip),
    //    steps back where a skip overshot, or restarts at the exact new position (tick 0 at the
    //    loop's start where the host gives its loop points), unless the host may have wrapped
    //    inside the last block, where it keeps the host's quarter-note grid.
    // A host that gives no position for a block is taken to run on from its last one
    // (runOnWithoutPosition). Without any host position so far the clock runs free at 120 beats
    // per minute, stopped.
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
    // The longest block run so far: a block shorter than that which ends where the host then jumps
    // back is a cycle the host split at its loop's end.
    int longestBlock = 0;
    HostPositionFollower positionFollower;
    // Whether hostPosition.timeInSamples holds the frame of the last block's start (given by the
    // host, or counted on), so that the next frame shows how far the host moved.
    bool frameKnown = false;
    // The tempo the host's last given positions showed at the last of them, in quarter notes per
    // sample, while it states the same tempo; 0 when none. Counts in place of the stated one,
    // changing by observedChange a sample (what the positions showed the tempo doing) for up to
    // observedHorizon samples after the last given position.
    double observedRate = 0.0;
    double observedChange = 0.0;
    juce::int64 observedHorizon = 0;
    // The last positions the host gave as points with their frames, oldest first, while it stated
    // the same tempo (givenTempo) and the stretch to each showed a tempo it can have played; each
    // frame is the one before it plus the samples the clock ran between them (not the host's
    // frame, which may jitter), and a stretch shorter than shortestStretch grows in place of
    // adding one. samplesSinceGiven: the samples run since the last (blocks without a position).
    static constexpr int givenHistory = 3;
    int givenCount = 0;
    juce::int64 givenFrames[givenHistory] {};
    double givenPositions[givenHistory] {};
    double givenTempo = 0.0;
    juce::int64 samplesSinceGiven = 0;
    // The host's own frame at the last given position: frames that moved on a whole block further
    // than the clock ran since are skipped cycles, whose stretch shows no tempo.
    juce::int64 lastGivenFrame = 0;
    // The last given position, and whether it stood where the one given before it was (the
    // transport stood there).
    double lastGivenPosition = std::numeric_limits<double>::quiet_NaN();
    bool stoodAtLastGiven = false;
    // How far, less than a block, the host's frames have strayed from moving on by the last block
    // while its transport rolled: its jitter, which cycles it skipped must go beyond.
    juce::int64 frameStray = 0;
    // The shortest stretch of given positions, in quarter notes, whose rate shows the host's tempo:
    // a host's rounding of 1/1,920 beat at either end stays a small part of it.
    static constexpr double shortestStretch = 32.0 / 1920.0;
    // A host that gives its position only in whole steps shows how fast it moves only where its
    // number changes: within the block in which it did. Where the blocks are short against the
    // stretch between two changes, that stretch against what the stated tempo counted over it
    // (statedRun, in quarter notes) is how much faster or slower than its stated tempo the host
    // moves (frames that run off the sample rate), stepPace, which the count takes on. lastStep*:
    // the last change seen, its place and where the stated tempo's count stood then (NaN: none).
    double stepPace = 1.0;
    double statedRun = 0.0;
    double lastStepPosition = std::numeric_limits<double>::quiet_NaN();
    double lastStepStated = 0.0;
    // How far the last position update's skip went ahead of the clock's count; 0 after any other.
    double skipOvershoot = 0.0;
    // The loop's length where the count reached the host's loop end and wrapped on its own: until
    // the host shows it wrapped too, its positions before the loop's end lie that far ahead of the
    // count's new pass. 0 otherwise.
    double wrappedAheadBy = 0.0;
    // How far past a whole quarter note the numbering's tick 0 lies: a tick where the transport
    // started between quarter notes, else 0. Restarts keep it.
    double gridOffset = 0.0;
    // The next block's first tick may lie past the one after the last delivered: the transport
    // started, or the host skipped ahead. Otherwise ticks are delivered one by one.
    bool ticksMayJump = true;
    // After a restart the new numbering's tick 0 is not delivered: like the first tick after the
    // transport starts, it only places the grid, so that every pass plays on the same ticks.
    bool aligningAfterRestart = false;

    // How far the host's position may differ from the clock's own count and still be the same
    // transport rolling on, in quarter notes. Hosts that round give positions in whole ticks of
    // 1/1,920 beat, up to one such tick behind the truth; the clock's count carries the rounding of
    // the positions it measured the tempo from as well, so the two may differ by up to two of those
    // ticks. Four leave room for hosts that round the frames they convert besides.
    static constexpr double continuityTolerance = 4.0 / 1920.0;
    // A step back by more than this, in quarter notes, from a host that gives its position only in
    // steps (a whole beat, a bar) is the host jumping back. From a host that gives its position as
    // it is, any step back beyond its rounding and what a falling tempo explains is one.
    static constexpr double jumpBackLimit = 0.5;
    // How far ahead of the host a count may wrap at the host's loop end on its own.
    static constexpr double wrapLead = 0.25;
    // Host positions beyond this many quarter notes either way are taken as this.
    static constexpr double positionLimit = 1.0e9;

private:
    void recalculateTiming();
    // What the host's given positions show of its tempo: observedRate, observedChange and
    // observedHorizon from the history of given positions.
    void observeGivenPositions (double statedRate);
    void reserveSynthesizerQueue();

    // The steps of updatePosition, in its order. Each takes the facts the ones before it found.

    // 1. Where the clock's own count says the host is, from what the last block left.
    struct Count
    {
        // The transport played through the last block from a known position.
        bool rolledOn = false;
        // The count ran at a tempo the host's positions showed, not at the stated one.
        bool measured = false;
        // The tempo the last block was counted at, in quarter notes per sample.
        double rate = 0.0;
        // The last block's position moved on by the block's length at that tempo.
        double position = 0.0;
    };
    Count countOn() const;
    // No position for this block: the host runs on from its last one.
    void runOnWithoutPosition (const Count& count);

    // 1. How the host's frame moved since the last block's, and where it puts the host.
    struct Frames
    {
        // This block's frame, clamped; none when the host gives none.
        juce::Optional<juce::int64> frame;
        // The last block's frame is known and this one counts on from it.
        bool follow = false;
        // How far the frames moved since the last block's, when they follow; else 0.
        juce::int64 moved = 0;
        // They moved by exactly the last block.
        bool ranThrough = false;
        // How far short of where the last block ended the frames are, where a transport that stood
        // explains it (frames that stray may even step back by up to two blocks); else 0.
        juce::int64 stood = 0;
        // Where the frames put the host: the last block's position moved on by the frames at the
        // count's tempo; the count where the frames do not follow.
        double estimate = 0.0;
    };
    Frames readFrames (const juce::AudioPlayHead::PositionInfo& info, const Count& count) const;

    // 2. The host's claim for this block, taken into hostPosition.
    struct Claim
    {
        // The point of the host's span nearest to where the clock says the host is.
        double position = 0.0;
        // The span is a point: the host gives its position as it is, not only to within a step.
        bool exact = false;
        // The earliest place of the span, and whether the frames show cycles the host skipped:
        // within a span only these tell a skip, as the frames that place the host in it may stray.
        double low = 0.0;
        bool cyclesSkipped = false;
        // The host's step moved on by one within the last block, which it rolled through; or what
        // lies since the last step is unknown (a start, a skip, a jump). The stated tempo the last
        // block was counted at, in quarter notes per sample (0 without one).
        bool stepTaken = false;
        bool sinceStepUnknown = false;
        double statedRateBefore = 0.0;
        // A point given as a song position with its frame: a sample of the host's position against
        // its frames, which measures its tempo.
        bool pointGiven = false;
    };
    Claim takeClaim (const juce::AudioPlayHead::PositionInfo& info, const Count& count, const Frames& frames);

    // 3. Measures the tempo from the given positions, for the count from here on. Returns what the
    // count missed since the last given position at a tempo the host can have played over that
    // stretch (0 unless blocks without a position came between): continuity's allowance grows by it.
    double measureTempo (const Count& count, const Frames& frames, const Claim& claim);
    // Part of it: from a step the host took within the last block (reached at stepAt there), the
    // pace of its steps against the stated tempo's count; a claim of a point forgets the last step
    // and the pace.
    void measureStepPace (bool stepTaken, bool sinceStepUnknown, double stepAt, double statedRateOfLastBlock);

    // 4. What the host's position is against the count.
    enum class Step { start, continuity, skip };
    struct Judgement
    {
        // start: no count to compare with (the transport did not roll through the last block).
        Step step = Step::start;
        // How far the host may lie behind the count and still roll on.
        double backLimit = jumpBackLimit;
        // How far the host's position lies behind the count; not a number without a count.
        double behindCount = std::numeric_limits<double>::quiet_NaN();
        // Behind the count by more than backLimit (never without a count).
        bool jumpsBack = false;
        // How far the last skip before this block went ahead of the count.
        double overshoot = 0.0;
    };
    Judgement judgeStep (const Count& count, const Frames& frames, const Claim& claim, double sparseSlack) const;

    // 5. Takes the step: the measure across it, what a skip overshot, and the numbering.
    void takeStep (const Judgement& judgement, const Count& count, const Frames& frames, const Claim& claim);
    // Moves the numbering as the judgement says. Before the numbering reaches its tick 0 (its
    // negative ticks are no position the host gave) only a step back by jumpBackLimit is a jump.
    void applyHostPosition (const Judgement& judgement);
    void chooseStartPosition (double position);
    // The host jumped back or its loop wrapped: the numbering starts again at the position, exactly
    // there or, where the host may have wrapped inside the last block, on its quarter-note grid.
    void restartNumbering (double position, bool exact);
    // Whether the host loops between the points it gives, and where.
    bool hostLoop (double& loopStart, double& loopEnd) const;
    // While the host plays: delivers each tick of the host's position where it first falls, one by
    // one from the last delivered (at most one a sample), unless the ticks may jump.
    void playTicks (int numSamples);
    // The same over samples [from, to) of the block, from the host's position at from.
    void playTickRange (int from, int to, double positionAtFrom);
    // Moves the free-running phase over the block, and while stopped delivers its ticks.
    void advanceFreeRunningPhase (int numSamples, bool fireTicks);
    void deliverTick (int sampleIndex);

    juce::MidiBuffer outgoing;
    juce::Array<juce::MidiMessage> tickMessages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClockTickManager)
};
