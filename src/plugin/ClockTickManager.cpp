#include "plugin/ClockTickManager.h"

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
            record.timeInSamples = *samples;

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
    sampleCounter = 0;
    currentTick = -1;
    nextTickSample = 0.0;
    startPosition = -1.0;
    positionFollower.reset();
    framePosition.reset();
    standingPosition.reset();
    hostGaveFrames = false;
    holdsDeliveredTicks = false;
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
    const double samplesPerQuarterNote = rate * 60.0 / tempo;

    samplesPerTick = samplesPerQuarterNote / ticksPerQuarterNote;
    quarterNotesPerSample = 1.0 / samplesPerQuarterNote;
}

double FramePositionCounter::positionAt (juce::int64 frame, double quarterNotesPerFrame) noexcept
{
    if (! counting || frame == 0)
    {
        counting = true;
        anchorFrame = frame;
        anchorPosition = (double) frame * quarterNotesPerFrame;
        anchorRate = quarterNotesPerFrame;
        return anchorPosition;
    }

    const double position = anchorPosition + (double) (frame - anchorFrame) * anchorRate;

    if (quarterNotesPerFrame != anchorRate)
    {
        anchorFrame = frame;
        anchorPosition = position;
        anchorRate = quarterNotesPerFrame;
    }

    return position;
}

bool isSlowDownWithinBlock (double position, double previousPosition, int blockLength, double previousRate, double rate) noexcept
{
    // The block's start, read at the last block's tempo, and at the slower of that and the new one:
    // a tempo that fell somewhere within the last block leaves the position between the two.
    const double predicted = previousPosition + blockLength * previousRate;
    const double slowest = previousPosition + blockLength * juce::jmin (previousRate, rate);
    const double tolerance = 1.0e-9 * juce::jmax (1.0, std::abs (predicted));
    return position < predicted && position >= slowest - tolerance;
}

bool StandingPositionWatch::isFrozen (double position, juce::int64 frame, double standingLimit, double quarterNotesPerFrame) noexcept
{
    if (! watching || position != lastPosition || frame < frameWhenMoved)
    {
        watching = true;
        lastPosition = position;
        frameWhenMoved = frame;
        return false;
    }

    return (double) (frame - frameWhenMoved) * quarterNotesPerFrame > standingLimit;
}

void ClockTickManager::updatePosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostInfo)
{
    if (hostInfo.hasValue())
    {
        auto info = *hostInfo;
        const bool rolledOn = hasHostPosition && hostPosition.isPlaying && lastBlockNumSamples > 0;
        const double previousPosition = hostPosition.ppqPosition;
        const double previousRate = quarterNotesPerSample;
        const auto expectedFrame = hostPosition.timeInSamples + lastBlockNumSamples;
        std::optional<double> expected;
        if (rolledOn)
        {
            expected = previousPosition + lastBlockNumSamples * previousRate;

            // A host whose position stands still within a beat still counts its frames on over a
            // cycle it skipped: the own count moves on by as much.
            if (const auto frame = info.getTimeInSamples(); frame && hostGaveFrames && *frame > expectedFrame)
                *expected += (double) (*frame - expectedFrame) * previousRate;
        }

        hostPosition = toPositionRecord (info);
        hostGaveFrames = info.getTimeInSamples().hasValue();
        recalculateTiming();

        // A song position that stands still for longer than any host lets a beat stand, while the
        // frames move on, is a stale one passed on: the frames are followed instead.
        const auto position = info.getPpqPosition();
        const auto frame = info.getTimeInSamples();
        if (position && frame && info.getIsPlaying())
        {
            const auto signature = info.getTimeSignature();
            const double beatLength = signature && signature->denominator > 0 ? 4.0 / signature->denominator : 1.0;
            if (standingPosition.isFrozen (*position, *frame, beatLength + HostPositionFollower::allowedLead / 2, quarterNotesPerSample))
                info.setPpqPosition (juce::nullopt);
        }
        else
        {
            standingPosition.reset();
        }

        if (info.getPpqPosition())
            framePosition.reset();
        else if (frame)
            hostPosition.ppqPosition = framePosition.positionAt (*frame, quarterNotesPerSample);

        hostPosition.ppqPosition = positionFollower.follow (info, hostPosition.ppqPosition, expected);

        if (rolledOn && isSlowDownWithinBlock (hostPosition.ppqPosition, previousPosition, lastBlockNumSamples, previousRate, quarterNotesPerSample))
            holdsDeliveredTicks = true;

        hasHostPosition = true;
        applyHostPosition();
    }
    else if (hasHostPosition)
    {
        positionFollower.positionMissing();

        if (hostPosition.isPlaying && lastBlockNumSamples > 0)
        {
            hostPosition.ppqPosition += lastBlockNumSamples * quarterNotesPerSample;
            hostPosition.timeInSamples += lastBlockNumSamples;
            if (sampleRate > 0.0)
                hostPosition.timeInSeconds += lastBlockNumSamples / sampleRate;
        }

        applyHostPosition();
    }
    else
    {
        hostPosition.resetToDefault();
        recalculateTiming();
    }

    lastBlockNumSamples = 0;
}

void ClockTickManager::applyHostPosition()
{
    recalculateTiming();

    if (! hostPosition.isPlaying)
        return;

    const double position = hostPosition.ppqPosition;
    const double tickLength = 1.0 / ticksPerQuarterNote;

    if (startPosition < 0.0)
        chooseStartPosition (position);

    const bool jumpedBack = (double) truncateToInt32 ((double) currentTick) / ticksPerQuarterNote - 0.5
                                > position - startPosition;

    if (jumpedBack)
    {
        holdsDeliveredTicks = false;
        restartCount = wasPlaying ? restartCount + 1 : 0;
        sampleCounter = 0;
        currentTick = -1;
        nextTickSample = 0.0;
        chooseStartPosition (position);
        // previousTick keeps the last delivered tick, so the next delivery reports the loop restart.
        return;
    }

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

void ClockTickManager::chooseStartPosition (double position)
{
    const double tickLength = 1.0 / ticksPerQuarterNote;
    startPosition = position;

    if (position >= 0.0 && position != std::floor (position))
    {
        waitForWholeQuarterNote = true;
        if (restartCount <= 0)
            startPosition = std::floor (position) + 1.0 + tickLength;
    }
    else if (position < 0.0)
    {
        waitForWholeQuarterNote = true;
        if (restartCount <= 0)
            startPosition = tickLength;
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
        holdsDeliveredTicks = false;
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
    const double tickLength = 1.0 / ticksPerQuarterNote;
    const double offset = hostPosition.ppqPosition - startPosition;
    // The tick under a sample of the block, from the host's position at its start. It never goes
    // down within a block (each step of the arithmetic keeps the order of its inputs), so the
    // sample where it next changes can be found by bisection.
    const auto tickAt = [&] (int sampleIndex) { return truncateToInt32 ((sampleIndex * quarterNotesPerSample + offset) / tickLength); };

    int sample = 0;

    if (holdsDeliveredTicks && numSamples > 0 && currentTick >= 0 && tickAt (0) < currentTick)
    {
        // The host slowed down within the last block, so its position lies a little behind ticks
        // already delivered. They are not delivered again (the subscribers would take that for a
        // jump back): the next tick falls where the position passes the last one delivered.
        if (tickAt (numSamples - 1) <= currentTick)
            return;

        int low = 0, high = numSamples - 1;
        while (high - low > 1)
        {
            const int middle = low + (high - low) / 2;
            if (tickAt (middle) <= currentTick)
                low = middle;
            else
                high = middle;
        }
        sample = high;
    }

    while (sample < numSamples)
    {
        const juce::int64 tick = tickAt (sample);
        if (tick != currentTick)
        {
            if (tick > currentTick)
                holdsDeliveredTicks = false;

            currentTick = tick;
            if (! (waitForWholeQuarterNote && currentTick < 0))
                deliverTick (sample);
        }

        if (tickAt (numSamples - 1) == currentTick)
            break;

        // The first sample after this one whose tick differs: it exists, and lies in (sample, last].
        int low = sample, high = numSamples - 1;
        while (high - low > 1)
        {
            const int middle = low + (high - low) / 2;
            if (tickAt (middle) == currentTick)
                low = middle;
            else
                high = middle;
        }
        sample = high;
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
