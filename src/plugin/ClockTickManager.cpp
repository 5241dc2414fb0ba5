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

    juce::AudioPlayHead::CurrentPositionInfo toPositionRecord (const juce::AudioPlayHead::PositionInfo& info, double sampleRate)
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
        else if (const auto frame = info.getTimeInSamples(); frame && sampleRate > 0.0)
        {
            // Some hosts give a transport in frames and a tempo but no position in beats (an LV2 host
            // on a JACK transport sends bar and beat-in-bar, which the wrapper does not pass on):
            // the beats are counted from the frames at the given tempo.
            const auto tempo = info.getBpm();
            const double bpm = tempo && std::isfinite (*tempo) && *tempo > 0.0 ? *tempo : 120.0;
            record.ppqPosition = (double) *frame / sampleRate * bpm / 60.0;
        }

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

void ClockTickManager::updatePosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostInfo)
{
    if (hostInfo.hasValue())
    {
        std::optional<double> expected;
        if (hasHostPosition && hostPosition.isPlaying && lastBlockNumSamples > 0)
            expected = hostPosition.ppqPosition + lastBlockNumSamples * quarterNotesPerSample;

        hostPosition = toPositionRecord (*hostInfo, sampleRate);
        hostPosition.ppqPosition = positionFollower.follow (*hostInfo, hostPosition.ppqPosition, expected);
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
    while (sample < numSamples)
    {
        const juce::int64 tick = tickAt (sample);
        if (tick != currentTick)
        {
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
