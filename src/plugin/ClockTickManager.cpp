#include "plugin/ClockTickManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Host positions are outside input: a position far out or not a number must not overflow the
    // conversions the tick arithmetic makes.
    juce::int64 truncateToInt32 (double value)
    {
        if (std::isnan (value))
            return 0;

        return (juce::int64) juce::jlimit ((double) std::numeric_limits<juce::int32>::min(),
                                           (double) std::numeric_limits<juce::int32>::max(),
                                           std::trunc (value));
    }

    juce::uint64 truncateToSampleIndex (double value)
    {
        if (std::isnan (value) || value <= 0.0)
            return 0;

        if (value >= 18446744073709551615.0)
            return std::numeric_limits<juce::uint64>::max();

        return (juce::uint64) value;
    }

    // Frames beyond this (about 6,000 years at 48 kHz) are taken as this, so that differences of
    // frames can neither overflow nor lose the single frame.
    constexpr juce::int64 frameLimit = juce::int64 (1) << 53;

    juce::int64 clampFrame (juce::int64 frame) { return juce::jlimit (-frameLimit, frameLimit, frame); }

    // A tempo the host can have played, against one it played or stated before: within a third and
    // three times that (the counted tempo is held to the same bounds around the stated one). A
    // stated tempo gone stale over a ramp or a step from 70 to 170 bpm is off by more than twice.
    constexpr double tempoReach = 3.0;
    bool withinTempoReach (double rate, double reference) { return rate > reference / tempoReach && rate < tempoReach * reference; }

    juce::AudioPlayHead::CurrentPositionInfo toPositionRecord (const juce::AudioPlayHead::PositionInfo& info)
    {
        juce::AudioPlayHead::CurrentPositionInfo record;

        if (const auto signature = info.getTimeSignature())
        {
            record.timeSigNumerator = signature->numerator;
            record.timeSigDenominator = signature->denominator;
        }

        if (const auto loop = info.getLoopPoints())
        {
            record.ppqLoopStart = loop->ppqStart;
            record.ppqLoopEnd = loop->ppqEnd;
        }

        if (const auto frameRate = info.getFrameRate())
            record.frameRate = *frameRate;

        if (const auto seconds = info.getTimeInSeconds())
            record.timeInSeconds = *seconds;

        if (const auto lastBarStart = info.getPpqPositionOfLastBarStart())
            record.ppqPositionOfLastBarStart = *lastBarStart;

        if (const auto position = info.getPpqPosition())
            record.ppqPosition = *position;

        if (const auto origin = info.getEditOriginTime())
            record.editOriginTime = *origin;

        if (const auto bpm = info.getBpm())
            record.bpm = *bpm;

        if (const auto samples = info.getTimeInSamples())
            record.timeInSamples = clampFrame (*samples);

        record.isPlaying = info.getIsPlaying();
        record.isRecording = info.getIsRecording();
        record.isLooping = info.getIsLooping();
        return record;
    }
}

ClockTickManager::ClockTickManager (juce::AudioSource* synthesizerToUse, juce::MidiMessageCollector* synthesizerMidiCollector)
    : synthesizer (synthesizerToUse),
      synthesizerMidi (synthesizerMidiCollector),
      hostType (juce::PluginHostType().type)
{
    outgoing.ensureSize ((size_t) reservedOutputBytes);
    tickMessages.ensureStorageAllocated (maxMessagesPerTick);
    recalculateTiming();
}

ClockTickManager::~ClockTickManager() = default;

void ClockTickManager::addClockTickSubscriber (ClockTickSubscriber* subscriber)
{
    subscribers.addIfNotAlreadyThere (subscriber);
}

void ClockTickManager::reset()
{
    hostPosition.resetToDefault();
    hasHostPosition = false;
    lastBlockNumSamples = 0;
    wasPlaying = false;
    restartCount = 0;
    sampleCounter = 0;
    currentTick = -1;
    previousTick = -1;
    tickCounter = 0;
    nextTickSample = 0.0;
    startPosition = -1.0;
    gridOffset = 0.0;
    waitForWholeQuarterNote = false;
    positionFollower.reset();
    frameKnown = false;
    observedRate = 0.0;
    observedChange = 0.0;
    observedHorizon = 0;
    givenCount = 0;
    std::fill (givenFrames, givenFrames + givenHistory, juce::int64 (0));
    std::fill (givenPositions, givenPositions + givenHistory, 0.0);
    givenTempo = 0.0;
    samplesSinceGiven = 0;
    lastGivenFrame = 0;
    lastGivenPosition = std::numeric_limits<double>::quiet_NaN();
    stoodAtLastGiven = false;
    frameStray = 0;
    skipOvershoot = 0.0;
    wrappedAheadBy = 0.0;
    stepPace = 1.0;
    statedRun = 0.0;
    lastStepPosition = std::numeric_limits<double>::quiet_NaN();
    lastStepStated = 0.0;
    longestBlock = 0;
    ticksMayJump = true;
    aligningAfterRestart = false;
    recalculateTiming();
    reserveSynthesizerQueue();
}

void ClockTickManager::reserveSynthesizerQueue()
{
    if (synthesizerMidi == nullptr)
        return;

    // The collector's queue keeps whatever storage it once had: filling it once here, off the audio
    // thread, keeps the ticks from growing it.
    const double rate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 44100.0;
    synthesizerMidi->reset (rate);
    const auto filler = juce::MidiMessage::controllerEvent (1, 0, 0).withTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    for (int i = 0; i < reservedSynthesizerMessages; ++i)
        synthesizerMidi->addMessageToQueue (filler);
    synthesizerMidi->reset (rate);
}

void ClockTickManager::recalculateTiming()
{
    const double tempo = (std::isfinite (hostPosition.bpm) && hostPosition.bpm > 0.0) ? hostPosition.bpm : 120.0;
    const double rate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 44100.0;
    double samplesPerQuarterNote = rate * 60.0 / tempo / stepPace;
    if (observedRate > 0.0)
    {
        const double stated = 1.0 / samplesPerQuarterNote;
        const double counted = observedRate + observedChange * (double) juce::jmin (samplesSinceGiven, observedHorizon);
        samplesPerQuarterNote = 1.0 / juce::jlimit (stated / tempoReach, tempoReach * stated, counted);
    }

    samplesPerTick = samplesPerQuarterNote / ticksPerQuarterNote;
    quarterNotesPerSample = 1.0 / samplesPerQuarterNote;
}

void ClockTickManager::observeGivenPositions (double statedRate)
{
    observedChange = 0.0;
    observedHorizon = 0;
    if (givenCount < 2)
    {
        observedRate = 0.0;
        return;
    }

    const auto f = givenFrames + givenCount - 2;
    const auto p = givenPositions + givenCount - 2;
    const double lastRate = (p[1] - p[0]) / (double) (f[1] - f[0]);
    observedRate = lastRate;
    if (givenCount < 3)
    {
        // One stretch too short to show a tempo through the host's rounding: the stated one counts.
        if (p[1] - p[0] < shortestStretch)
            observedRate = 0.0;
        return;
    }

    // The last stretch is still growing: the rate over the last two, and no change from it.
    if (p[1] - p[0] < shortestStretch)
    {
        observedRate = (p[1] - p[-1]) / (double) (f[1] - f[-1]);
        return;
    }

    // The average tempos of the last two stretches between given positions, each at its middle,
    // tell how fast the tempo changes. A tempo that held at the stated one over the earlier stretch
    // began changing only where it ended.
    const double earlierRate = (p[0] - p[-1]) / (double) (f[0] - f[-1]);
    const double earlierAt = std::abs (earlierRate - statedRate) * (double) (f[0] - f[-1]) <= continuityTolerance
                                 ? (double) f[0]
                                 : 0.5 * (double) (f[-1] + f[0]);
    const double lastMiddle = 0.5 * (double) (f[0] + f[1]);
    const double change = (lastRate - earlierRate) / (lastMiddle - earlierAt);
    const double rateNow = lastRate + change * ((double) f[1] - lastMiddle);
    if (! withinTempoReach (rateNow, statedRate))
        return;

    observedRate = rateNow;
    observedChange = change;
    // Not beyond the stretch the change was seen over.
    observedHorizon = f[1] - f[0];
}

void ClockTickManager::updatePosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostInfo)
{
    // The rule in its steps (ClockTickManager.h says what each decides).
    const auto count = countOn();

    if (! hostInfo.hasValue())
    {
        runOnWithoutPosition (count);
    }
    else
    {
        const auto& info = *hostInfo;
        const auto frames = readFrames (info, count);
        const auto claim = takeClaim (info, count, frames);
        const double sparseSlack = measureTempo (count, frames, claim);
        const auto judgement = judgeStep (count, frames, claim, sparseSlack);
        takeStep (judgement, count, frames, claim);
    }

    lastBlockNumSamples = 0;
}

ClockTickManager::Count ClockTickManager::countOn() const
{
    Count count;
    count.rolledOn = hasHostPosition && hostPosition.isPlaying && lastBlockNumSamples > 0;
    count.rate = quarterNotesPerSample;
    count.measured = observedRate > 0.0;
    count.position = hostPosition.ppqPosition + lastBlockNumSamples * count.rate;
    return count;
}

void ClockTickManager::runOnWithoutPosition (const Count& count)
{
    if (! hasHostPosition)
    {
        hostPosition.resetToDefault();
        recalculateTiming();
        return;
    }

    // A wrapper that passes a position on only when the host sends one: the host runs on.
    positionFollower.positionMissing();
    samplesSinceGiven += lastBlockNumSamples;
    Judgement judgement;
    if (count.rolledOn)
    {
        hostPosition.ppqPosition = count.position;
        hostPosition.timeInSamples = clampFrame (hostPosition.timeInSamples + lastBlockNumSamples);
        if (sampleRate > 0.0)
            hostPosition.timeInSeconds += lastBlockNumSamples / sampleRate;
        judgement.step = Step::continuity;
        judgement.behindCount = 0.0;
    }

    applyHostPosition (judgement);
}

ClockTickManager::Frames ClockTickManager::readFrames (const juce::AudioPlayHead::PositionInfo& info, const Count& count) const
{
    Frames frames;
    auto& frame = frames.frame;
    frame = info.getTimeInSamples();
    if (frame)
        frame = clampFrame (*frame);

    // Frame 0 is a start, not a frame that follows on from the last block's.
    frames.follow = frame && frameKnown && *frame != 0;
    frames.moved = frames.follow ? *frame - hostPosition.timeInSamples : 0;
    frames.ranThrough = frames.follow && frames.moved == (juce::int64) lastBlockNumSamples;
    // Frames that moved on by less than the last block, or not at all: the transport stood for the
    // rest of it (a count-in, a server that gives a cycle's frame again), and its position lies
    // behind the count by up to what those frames would have moved. Frames that stray, each by
    // less than a block either way, may even step back by up to two blocks from a transport that
    // stands; further back is a loop or a locate.
    frames.stood = frame && frameKnown && *frame <= hostPosition.timeInSamples + lastBlockNumSamples
                           && *frame >= hostPosition.timeInSamples - 2 * (juce::int64) lastBlockNumSamples
                       ? hostPosition.timeInSamples + lastBlockNumSamples - *frame
                       : 0;

    // From the last block's position at the last block's tempo, so a skipped cycle shows and a new
    // tempo counts only from here on.
    frames.estimate = count.position;
    if (frames.follow)
        frames.estimate = hostPosition.ppqPosition + (double) (*frame - hostPosition.timeInSamples) * count.rate;

    return frames;
}

ClockTickManager::Claim ClockTickManager::takeClaim (const juce::AudioPlayHead::PositionInfo& info, const Count& count, const Frames& frames)
{
    Claim claim;
    const auto& frame = frames.frame;

    const double statedTempoBefore = hostPosition.bpm;
    const double statedRateOfLastBlock = std::isfinite (statedTempoBefore) && statedTempoBefore > 0.0 && sampleRate > 0.0
                                             ? statedTempoBefore / 60.0 / sampleRate
                                             : 0.0;
    hostPosition = toPositionRecord (info);
    // A new stated tempo is a new claim that no positions have measured yet.
    if (hostPosition.bpm != statedTempoBefore || ! count.rolledOn)
    {
        observedRate = 0.0;
        observedChange = 0.0;
    }
    recalculateTiming();

    // Frames without anything to count them from: the song's start at frame 0, at this tempo.
    double estimate = frames.estimate;
    if (frame && ! frames.follow)
        estimate = (double) *frame * quarterNotesPerSample;

    // Frames that went back further than frames stray, while the host gives its loop points and the
    // count ran to the loop's end: the host wrapped. It lies as far past the loop's start as the
    // count ran past its end, or at the start where the last block was one the host split there;
    // frames counted at one tempo across the loop would misplace it where the loop holds a tempo
    // change.
    double loopStart = 0.0, loopEnd = 0.0;
    const bool framesWentBack = count.rolledOn && frames.follow && frames.moved < -2 * (juce::int64) lastBlockNumSamples;
    if (framesWentBack && hostLoop (loopStart, loopEnd)
        && count.position >= loopEnd - continuityTolerance
        && count.position <= loopEnd + lastBlockNumSamples * count.rate + continuityTolerance)
    {
        const bool splitCycle = lastBlockNumSamples < longestBlock;
        estimate = loopStart + (splitCycle ? 0.0 : juce::jmax (0.0, count.position - loopEnd));
    }
    else if (framesWentBack && wrappedAheadBy > 0.0 && hostLoop (loopStart, loopEnd)
             && count.position >= loopStart - continuityTolerance && count.position < loopStart + wrapLead)
    {
        // The count wrapped at the loop's end on its own a little before the host did: it is in the
        // new pass already, and the host wrapped to where the count is, or to the loop's start where
        // it split its cycle there.
        estimate = lastBlockNumSamples < longestBlock ? loopStart : count.position;
    }

    frameKnown = frame.hasValue();
    auto span = positionFollower.read (info, estimate, count.rolledOn);

    // Frames that moved further than the last block while the position moved on by just that block:
    // a host that skipped cycles and passes on the position it expected to reach, not the one it
    // reached (its next position may come only when something changes). The frames tell where it is.
    // A skipped cycle is a whole one: frames that stray by less than a block, or by no more than
    // this host's frames strayed before (frameStray), are the host's rounding or jitter, and its
    // position is the truth.
    const bool cyclesSkipped = frames.follow && frames.moved >= 2 * (juce::int64) lastBlockNumSamples + frameStray;
    const bool framesSkippedAhead = count.rolledOn && cyclesSkipped && ! frames.ranThrough
                                    && estimate - count.position > continuityTolerance;
    if (framesSkippedAhead && span.low == span.high && std::abs (span.low - count.position) <= continuityTolerance)
        span = { estimate, estimate };
    // A host that gives its position in whole steps, and moved on by one since the last block,
    // reached that step within the block, unless its frames show skipped cycles: it lies no further
    // on than the block carries it at about the counted tempo. Held to that, a count at a stated
    // tempo a little off the host's comes back to the host's grid at every step instead of running
    // ahead of it step after step. A count further on than a jump back's allowance is left to the
    // judgement.
    if (span.stepTaken && count.rolledOn && frames.follow && ! cyclesSkipped && count.position - span.low < jumpBackLimit)
        span.high = juce::jmin (span.high, span.low + 1.1 * lastBlockNumSamples * count.rate + continuityTolerance);

    // The count wrapped at the loop's end on its own while the host, a little behind it, has not
    // reached the end yet: the host's position before the end belongs to the count's new pass, not
    // to a skip back to where the last pass ended.
    if (wrappedAheadBy > 0.0)
    {
        const double unwrapped = count.position + wrappedAheadBy;
        const bool spanHoldsCount = count.position >= span.low - continuityTolerance && count.position <= span.high + continuityTolerance;
        const bool hostBehind = count.rolledOn && ! framesWentBack && ! spanHoldsCount && hostLoop (loopStart, loopEnd)
                                && span.low < loopEnd - continuityTolerance
                                && unwrapped >= span.low - wrapLead && unwrapped <= span.high + wrapLead;
        if (hostBehind)
        {
            span.low -= wrappedAheadBy;
            span.high -= wrappedAheadBy;
        }
        else
        {
            wrappedAheadBy = 0.0;
        }
    }
    if (count.rolledOn && frames.follow && std::abs (frames.moved - lastBlockNumSamples) < (juce::int64) lastBlockNumSamples)
        frameStray = juce::jmax (frameStray, std::abs (frames.moved - (juce::int64) lastBlockNumSamples));

    // The point of the host's span nearest to where the clock's count says the host is; a count
    // far beyond the span means the host went back, to the span's start.
    double position = 0.0;
    if (count.rolledOn && std::isfinite (estimate) && ! (estimate > span.high + jumpBackLimit))
        position = juce::jlimit (span.low, span.high, estimate);
    else if (std::isfinite (span.low))
        position = span.low;
    if (! std::isfinite (position))
        position = 0.0;
    position = juce::jlimit (-positionLimit, positionLimit, position);

    hostPosition.ppqPosition = position;
    hasHostPosition = true;

    claim.position = position;
    claim.exact = span.low == span.high;
    claim.low = juce::jlimit (-positionLimit, positionLimit, std::isfinite (span.low) ? span.low : position);
    claim.cyclesSkipped = cyclesSkipped;

    claim.stepTaken = span.stepTaken && count.rolledOn && frames.follow && ! cyclesSkipped && ! framesWentBack && ! claim.exact;
    claim.sinceStepUnknown = ! count.rolledOn || ! frames.follow || cyclesSkipped || framesWentBack;
    claim.statedRateBefore = statedRateOfLastBlock;
    claim.pointGiven = frame.hasValue() && claim.exact && info.getPpqPosition().hasValue();
    return claim;
}

void ClockTickManager::measureStepPace (bool stepTaken, bool sinceStepUnknown, double stepAt, double statedRateOfLastBlock)
{
    // A host that gives points, or no stated tempo: nothing to measure, and the count is the
    // stated tempo's.
    if (statedRateOfLastBlock <= 0.0)
    {
        lastStepPosition = std::numeric_limits<double>::quiet_NaN();
        if (stepPace != 1.0)
        {
            stepPace = 1.0;
            recalculateTiming();
        }
        return;
    }
    // Across a start, a skip or a jump the stretch from the last step is unknown; the pace stays.
    if (sinceStepUnknown)
        lastStepPosition = std::numeric_limits<double>::quiet_NaN();

    const double blockInStated = (double) lastBlockNumSamples * statedRateOfLastBlock;
    statedRun += blockInStated;
    if (! stepTaken)
        return;

    // The step came somewhere within the last block: in the middle of it, give or take half of it
    // at each of two steps, a block in all.
    const double stepStated = statedRun - 0.5 * blockInStated;
    const double moved = stepAt - lastStepPosition;
    const double statedMoved = stepStated - lastStepStated;
    // Measured to within a quarter of a percent, and no further off than frames that run off the
    // rate go; anything else (a tempo the host does not state) is left to the steps themselves.
    if (std::isfinite (moved) && moved > 0.0 && statedMoved > 0.0 && blockInStated <= 0.0025 * statedMoved)
    {
        const double pace = moved / statedMoved;
        if (pace > 0.95 && pace < 1.05)
        {
            stepPace = pace;
            recalculateTiming();
        }
    }
    lastStepPosition = stepAt;
    lastStepStated = stepStated;
}

double ClockTickManager::measureTempo (const Count& count, const Frames& frames, const Claim& claim)
{
    // Two positions the host gave, with the frames that ran between them, tell the tempo it plays,
    // which a host that sends a position only now and then may state wrongly (the tempo a ramp
    // started from); three tell how that tempo changes. Its later positions are counted that way,
    // and what the count missed since the last given position, at a tempo the host can have played
    // over that stretch, is the same transport rolling on.
    // A host that gives whole steps shows its pace only step to step.
    measureStepPace (claim.stepTaken, claim.sinceStepUnknown, claim.low, claim.exact ? 0.0 : claim.statedRateBefore);

    double sparseSlack = 0.0;
    const auto& frame = frames.frame;
    const double position = claim.position;
    // The samples the clock ran since the last given position, while the host's frames moved on
    // about as far: frames a whole block further, beyond the host's stray, are cycles the host
    // skipped, whose stretch shows no tempo; less, or frames that stepped back by no more than
    // that stray, is jitter, and the samples run measure the stretch.
    // A stretch from a position where the transport stood (a count-in that ended within it) is
    // measured by the frames that moved, if fewer: the samples ran also count those it stood.
    const juce::int64 samplesRan = samplesSinceGiven + lastBlockNumSamples;
    const juce::int64 framesMoved = frame ? *frame - lastGivenFrame : 0;
    const juce::int64 ran = stoodAtLastGiven ? juce::jmin (framesMoved, samplesRan) : samplesRan;
    const bool follows = count.rolledOn && claim.pointGiven && givenCount > 0 && ran > 0 && *frame + frameStray > lastGivenFrame
                         && framesMoved - ran < juce::jmax (1, lastBlockNumSamples) + frameStray;
    const double statedRate = hostPosition.bpm / 60.0 / sampleRate;
    bool plausible = false;
    if (follows)
    {
        // A tempo the host can have played over the stretch: near the one its positions showed
        // before, or without such, near the one it stated.
        const double observed = (position - givenPositions[givenCount - 1]) / (double) ran;
        const double reference = observedRate > 0.0 ? observedRate : givenTempo / 60.0 / sampleRate;
        plausible = withinTempoReach (observed, reference);
        if (plausible && samplesSinceGiven > 0)
            sparseSlack = std::abs (position - count.position);
    }

    // The history starts again where the stretch since the last given position shows no tempo the
    // host can have played, or the host states another tempo.
    if (! (plausible && hostPosition.bpm == givenTempo))
        givenCount = 0;
    if (claim.pointGiven)
    {
        // Counted in the samples the clock ran, so that frames that jitter do not bend the tempo.
        const juce::int64 at = givenCount > 0 ? givenFrames[givenCount - 1] + ran : 0;
        // A stretch too short for the host's rounding to be a small part of it grows until it is.
        if (givenCount >= 2 && givenPositions[givenCount - 1] - givenPositions[givenCount - 2] < shortestStretch)
            --givenCount;
        if (givenCount == givenHistory)
        {
            std::copy (givenFrames + 1, givenFrames + givenHistory, givenFrames);
            std::copy (givenPositions + 1, givenPositions + givenHistory, givenPositions);
            --givenCount;
        }
        givenFrames[givenCount] = at;
        givenPositions[givenCount] = position;
        ++givenCount;
        givenTempo = hostPosition.bpm;
        stoodAtLastGiven = count.rolledOn && position == lastGivenPosition;
        lastGivenPosition = position;
        lastGivenFrame = *frame;
    }
    samplesSinceGiven = 0;

    observeGivenPositions (statedRate);
    recalculateTiming();
    return sparseSlack;
}

ClockTickManager::Judgement ClockTickManager::judgeStep (const Count& count, const Frames& frames, const Claim& claim, double sparseSlack) const
{
    Judgement judgement;
    judgement.overshoot = skipOvershoot;
    if (! count.rolledOn)
        return judgement;

    // The one allowance for both sides: how far from the count a tempo the host can have played
    // over the last block carries it, on the side where the tempo moved from the one counted at by
    // `change` a sample. It holds the host's rounding, what the count missed since the last given
    // position at such a tempo, the change over the whole block, and, where the frames show the
    // host ran the block through, a tenth of the block (a tempo that rose and fell again within it:
    // no host's tempo map gains more). A count at a stated tempo that no positions have measured
    // yet, in a meter whose beat is no quarter note, may run at half or twice the host's: the tempo
    // may count beats of another note value than the clock took (the LV2 reading tells only from
    // how the positions move).
    const bool tempoUnitUnknown = ! count.measured && hostPosition.timeSigDenominator != 4;
    const auto reachable = [&] (double change)
    {
        double reach = continuityTolerance + sparseSlack + juce::jmax (0.0, change) * lastBlockNumSamples;
        if (tempoUnitUnknown)
            reach += (change >= 0.0 ? 1.0 : 0.5) * count.rate * lastBlockNumSamples;
        if (frames.ranThrough)
            reach += 0.1 * lastBlockNumSamples * juce::jmax (count.rate, quarterNotesPerSample);
        return reach;
    };

    // Further ahead than a rising tempo reaches is a skip. Within a host's step, where its frames
    // place it, only the step's start beyond that, or frames that skipped cycles, are one.
    const double ahead = claim.exact || claim.cyclesSkipped ? claim.position : claim.low;
    judgement.step = ahead - count.position > reachable (quarterNotesPerSample - count.rate) ? Step::skip : Step::continuity;

    // A step back from the count beyond what a falling tempo reaches, and what frames that stood
    // explain, is the host jumping back. A host that gives its position only in steps is known
    // only to its step's length.
    if (claim.exact)
        judgement.backLimit = reachable (count.rate - quarterNotesPerSample) + (double) frames.stood * count.rate;
    judgement.behindCount = count.position - claim.position;
    judgement.jumpsBack = judgement.behindCount > judgement.backLimit;
    return judgement;
}

void ClockTickManager::takeStep (const Judgement& judgement, const Count& count, const Frames& frames, const Claim& claim)
{
    // Across a skip or a jump no stretch shows the tempo: the measure starts again from here.
    if (judgement.step == Step::skip || judgement.jumpsBack)
    {
        if (claim.pointGiven && givenCount > 1)
        {
            givenFrames[0] = givenFrames[givenCount - 1];
            givenPositions[0] = givenPositions[givenCount - 1];
            givenCount = 1;
        }
        observedRate = 0.0;
        observedChange = 0.0;
    }

    // A skip moved on at a tempo the host may have left within it: its next position may lie
    // behind by as much as the skip went ahead of the count (judgement.overshoot, for this step).
    // A transport that stood gives no fresh position: what the skip before overshot still stands.
    if (judgement.step == Step::skip)
        skipOvershoot = claim.position - count.position;
    else if (frames.stood == 0)
        skipOvershoot = 0.0;

    applyHostPosition (judgement);
}

void ClockTickManager::applyHostPosition (const Judgement& judgement)
{
    recalculateTiming();

    if (! hostPosition.isPlaying)
        return;

    const double position = hostPosition.ppqPosition;
    const double tickLength = 1.0 / ticksPerQuarterNote;

    if (startPosition < 0.0)
        chooseStartPosition (position);

    // While the numbering waits for its first whole quarter note, its negative ticks are no
    // position the host gave, and only a step back by a whole step is a jump.
    const double limit = currentTick >= 0 ? judgement.backLimit : jumpBackLimit;
    // The host's step back from the clock's count, or, without a count to compare with, from the
    // last tick delivered. Ticks delivered ahead of a tempo that fell are held, not a jump.
    const double stepBack = ! std::isnan (judgement.behindCount)
                                ? judgement.behindCount
                                : (double) truncateToInt32 ((double) currentTick) / ticksPerQuarterNote - (position - startPosition);
    const bool jumpedBack = stepBack > limit;

    // Behind where the last skip took the numbering, by no more than that skip went ahead: the host
    // did not jump, the skip overshot. The numbering steps back to the host's position, and the
    // ticks the skip passed over are delivered as the host reaches them.
    if (jumpedBack && currentTick >= 0 && stepBack <= judgement.overshoot + continuityTolerance + tickLength)
    {
        const auto at = truncateToInt32 ((position - startPosition) / tickLength);
        currentTick = at - 1;
        previousTick = juce::jmin (previousTick, currentTick);
        ticksMayJump = true;
        return;
    }

    if (jumpedBack)
    {
        sampleCounter = 0;
        nextTickSample = 0.0;
        if (wasPlaying)
        {
            // A block shorter than the host's others that ended where it jumped back: the host split
            // its cycle there, and the new position is where it goes on from. After a full block it
            // may have wrapped anywhere inside it.
            const bool splitCycle = lastBlockNumSamples > 0 && lastBlockNumSamples < longestBlock;
            restartNumbering (position, splitCycle);
        }
        else
        {
            restartCount = 0;
            currentTick = -1;
            chooseStartPosition (position);
            ticksMayJump = true;
            aligningAfterRestart = false;
        }
        return;
    }

    if (judgement.step != Step::continuity)
        ticksMayJump = true;

    if (currentTick >= 0)
    {
        const juce::int64 behind = truncateToInt32 ((position - startPosition) / tickLength)
                                   - (nextTickSample == 0.0 ? 1 : 0)
                                   - currentTick;
        if (behind > 0)
            nextTickSample = (double) sampleCounter;
        else if (behind < 0)
            nextTickSample += samplesPerTick;
    }
}

void ClockTickManager::restartNumbering (double position, bool exact)
{
    restartCount = wasPlaying ? restartCount + 1 : 0;
    currentTick = -1;
    ticksMayJump = true;
    aligningAfterRestart = wasPlaying;
    waitForWholeQuarterNote = false;

    // The new numbering starts at the exact new position: at the loop's start when the host loops
    // and says where, at the position where the host split its cycle there. Where the host may have
    // wrapped inside the last block, the position lies past wherever it went back to, by as much as
    // that block ran on: the numbering keeps the host's quarter-note grid then (a numbering that
    // began between quarter notes lies a tick past them, chooseStartPosition), and the ticks between
    // there and the position are not played late (playTicks).
    startPosition = exact ? position : std::floor (position + continuityTolerance - gridOffset) + gridOffset;
    double loopStart = 0.0, loopEnd = 0.0;
    if (hostLoop (loopStart, loopEnd) && position >= loopStart - continuityTolerance && position < loopEnd)
        startPosition = loopStart;
    // previousTick keeps the last delivered tick, so the next delivery reports the loop restart.
}

bool ClockTickManager::hostLoop (double& loopStart, double& loopEnd) const
{
    loopStart = hostPosition.ppqLoopStart;
    loopEnd = hostPosition.ppqLoopEnd;
    const double tickLength = 1.0 / ticksPerQuarterNote;
    return hostPosition.isLooping && std::isfinite (loopStart) && std::isfinite (loopEnd)
           && std::abs (loopStart) <= positionLimit && std::abs (loopEnd) <= positionLimit
           && loopEnd - loopStart >= tickLength;
}

void ClockTickManager::chooseStartPosition (double position)
{
    // The same grid at every start, the transport's and every restart's: tick 0 on a whole quarter
    // note the host stands on (within its rounding), else one tick past the next whole one.
    const double tickLength = 1.0 / ticksPerQuarterNote;
    const double nearestWhole = std::round (position);
    startPosition = position;
    gridOffset = 0.0;

    if (position < -continuityTolerance)
    {
        waitForWholeQuarterNote = true;
        startPosition = tickLength;
        gridOffset = tickLength;
    }
    else if (std::abs (position - nearestWhole) <= continuityTolerance)
    {
        startPosition = nearestWhole;
    }
    else
    {
        waitForWholeQuarterNote = true;
        startPosition = std::floor (position) + 1.0 + tickLength;
        gridOffset = tickLength;
    }

    // This host gets the ticks before the first whole quarter note too, with negative numbers.
    if (hostType == juce::PluginHostType::Reaper)
        waitForWholeQuarterNote = false;
}

const juce::MidiBuffer& ClockTickManager::processBlock (int numSamples, juce::MidiBuffer& midiMessages, juce::AudioBuffer<float>& buffer)
{
    numSamples = juce::jmax (0, numSamples);
    outgoing.clear();

    for (const auto metadata : midiMessages)
    {
        if (metadata.numBytes <= 0)
            continue;

        const int kind = metadata.data[0] & 0xf0;
        if (kind != 0x80 && kind != 0x90)
            outgoing.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
    }

    const bool playing = hostPosition.isPlaying;

    if (playing && ! wasPlaying)
    {
        restartCount = 0;
        currentTick = -1;
        previousTick = -1;
        tickCounter = 0;
        wasPlaying = true;
        ticksMayJump = true;
        aligningAfterRestart = false;
    }

    // Ticks are looked for tick by tick, not sample by sample: an instance that only waits (the
    // transport stopped, a tick every few hundred samples) costs the same for any block length.
    if (playing)
    {
        playTicks (numSamples);
        // The free-running phase keeps pace while playing, so a stop continues without a jump.
        advanceFreeRunningPhase (numSamples, false);
    }
    else
    {
        advanceFreeRunningPhase (numSamples, true);
    }

    sampleCounter += (juce::uint64) numSamples;
    lastBlockNumSamples = numSamples;
    longestBlock = juce::jmax (longestBlock, numSamples);
    midiMessages.clear();

    if (synthesizer != nullptr)
        synthesizer->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, buffer.getNumSamples()));

    if (! playing && wasPlaying)
    {
        wasPlaying = false;
        restartCount = 0;
        waitForWholeQuarterNote = false;
    }

    return outgoing;
}

void ClockTickManager::playTicks (int numSamples)
{
    if (numSamples <= 0)
        return;

    // A host loop whose end falls inside the block: the host goes on from the loop's start at the
    // sample where its position reaches the end, and so does the numbering.
    double position = hostPosition.ppqPosition;
    double loopStart = 0.0, loopEnd = 0.0;
    const bool looping = hostLoop (loopStart, loopEnd) && quarterNotesPerSample > 0.0;
    int from = 0;

    while (looping && position >= loopStart - continuityTolerance && position < loopEnd)
    {
        const double toEnd = std::ceil ((loopEnd - position) / quarterNotesPerSample - 1.0e-9);
        if (toEnd >= (double) (numSamples - from))
            break;

        const int wrapAt = from + juce::jmax (1, (int) toEnd);
        playTickRange (from, wrapAt, position);
        position = loopStart + (position + (wrapAt - from) * quarterNotesPerSample - loopEnd);
        from = wrapAt;
        restartNumbering (position, true);
        wrappedAheadBy = loopEnd - loopStart;
    }

    playTickRange (from, numSamples, position);

    // The next block's position is compared with where this one's count ends: after a wrap that is
    // inside the loop, as if the block had started that far before the loop's start.
    hostPosition.ppqPosition = position - from * quarterNotesPerSample;
}

void ClockTickManager::playTickRange (int from, int to, double positionAtFrom)
{
    if (to <= from)
        return;

    const double tickLength = 1.0 / ticksPerQuarterNote;
    const double offset = positionAtFrom - from * quarterNotesPerSample - startPosition;
    // The tick under a sample of the block, from the host's position at its start. It never goes
    // down within a block (each step of the arithmetic keeps the order of its inputs), so the
    // sample where it reaches a number can be found by bisection.
    const auto tickAt = [&] (int sampleIndex) { return truncateToInt32 ((sampleIndex * quarterNotesPerSample + offset) / tickLength); };
    const auto fire = [&] (int sampleIndex)
    {
        const bool aligning = aligningAfterRestart && currentTick <= 0;
        if (! aligning && ! (waitForWholeQuarterNote && currentTick < 0))
        {
            aligningAfterRestart = false;
            deliverTick (sampleIndex);
        }
    };

    int sample = from;

    if (ticksMayJump)
    {
        // The transport started, restarted or skipped ahead: the first tick is the host's, wherever
        // the last one was (never one below a tick already delivered since the numbering began).
        ticksMayJump = false;
        const auto first = tickAt (from);
        if (first > currentTick || (currentTick < 0 && first != currentTick))
        {
            currentTick = first;
            // After a restart, a tick whose place lies before the block is left out, not played late.
            const double late = positionAtFrom - startPosition - (double) first * tickLength;
            if (! (aligningAfterRestart && first > 0 && late > continuityTolerance))
                fire (from);
            sample = from + 1;
        }
    }

    // From here on each tick in turn, at the first sample whose position reaches it: a position a
    // little behind the last delivered tick delivers nothing until it passes it, one a little ahead
    // (a tempo that rose within the last block) delivers the ticks it passed one sample apart.
    const juce::int64 lastTick = tickAt (to - 1);
    while (sample < to && lastTick > currentTick)
    {
        const juce::int64 next = currentTick + 1;
        int at = sample;
        if (tickAt (sample) < next)
        {
            int low = sample, high = to - 1;
            while (high - low > 1)
            {
                const int middle = low + (high - low) / 2;
                if (tickAt (middle) < next)
                    low = middle;
                else
                    high = middle;
            }
            at = high;
        }

        currentTick = next;
        fire (at);
        sample = at + 1;
    }
}

void ClockTickManager::advanceFreeRunningPhase (int numSamples, bool fireTicks)
{
    // At most one tick per sample, at the first sample at or past the tick's (fractional) sample.
    int sample = 0;
    while (sample < numSamples)
    {
        const juce::uint64 absoluteSample = sampleCounter + (juce::uint64) sample;
        const juce::uint64 due = truncateToSampleIndex (nextTickSample);

        if (absoluteSample < due)
        {
            const juce::uint64 wait = due - absoluteSample;
            if (wait >= (juce::uint64) (numSamples - sample))
                break;

            sample += (int) wait;
            continue;
        }

        nextTickSample += samplesPerTick;

        if (fireTicks)
        {
            ++currentTick;
            if (! (waitForWholeQuarterNote && currentTick < 0))
                deliverTick (sample);
        }

        ++sample;
    }
}

void ClockTickManager::deliverTick (int sampleIndex)
{
    if (previousTick > currentTick)
        for (auto* subscriber : subscribers)
            subscriber->loopRestartHasHappened();

    for (auto* subscriber : subscribers)
    {
        tickMessages.clearQuick();
        subscriber->newTickHasHappened (currentTick, tickCounter, hostPosition.isPlaying, &outgoing,
                                        (double) sampleIndex, -1000, tickMessages);

        for (const auto& message : tickMessages)
        {
            outgoing.addEvent (message, sampleIndex);

            if (synthesizerMidi != nullptr)
            {
                auto queued = message;
                queued.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001 + sampleIndex / sampleRate);
                synthesizerMidi->addMessageToQueue (queued);
            }
        }
    }

    previousTick = currentTick;
    ++tickCounter;
}
