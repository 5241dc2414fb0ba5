#include "plugin/TimePositionReader.h"

#include <cmath>

namespace
{
    juce::Optional<double> finiteWithin (const juce::Optional<double>& value, double limit)
    {
        if (value.hasValue() && std::isfinite (*value) && std::abs (*value) <= limit)
            return *value;
        return juce::nullopt;
    }
}

void TimePositionReader::blockStarts (std::uint32_t numFrames) noexcept
{
    barBeatTimeline.blockStarts (numFrames);
}

void TimePositionReader::observe (std::int64_t frame, double beats, double beatsPerMinute, double beatUnitsPerQuarter, double sampleRate) noexcept
{
    // A first reading, a frame that did not move on or a position that went back by a beat (a
    // relocation, a loop): the observation starts again from here.
    if (! observing || frame <= lastFrame || beats < lastBeats - 1.0)
    {
        observing = true;
        lastFrame = frame;
        firstBeats = beats;
        lastBeats = beats;
        lastBeatsPerMinute = beatsPerMinute;
        expectedInBeatUnits = 0.0;
        return;
    }

    expectedInBeatUnits += (double) (frame - lastFrame) * lastBeatsPerMinute / 60.0 / sampleRate;
    lastFrame = frame;
    lastBeats = beats;
    lastBeatsPerMinute = beatsPerMinute;

    // A tempo in quarter notes moves the position by this many times the beats that one in beat
    // units does. Once either reading says that a whole beat has passed, the one nearer to how far
    // the host's position moved is the host's.
    const double expectedInQuarters = expectedInBeatUnits * beatUnitsPerQuarter;
    const double moved = beats - firstBeats;
    if (moved > 0.0 && juce::jmax (expectedInBeatUnits, expectedInQuarters) >= 1.0)
        quarterTempo = std::abs (std::log (moved / expectedInQuarters)) < std::abs (std::log (moved / expectedInBeatUnits));
}

void TimePositionReader::observeFraction (std::int64_t frame, std::int64_t bar, double barBeat, double beatsPerMinute,
                                          double beatLength, double sampleRate) noexcept
{
    // Pairs of readings within one whole beat, frames moving on, show how fast the fraction moves.
    const bool sameBeat = observingFraction && frame > fractionFrame && bar == fractionBar
                          && std::floor (barBeat) == std::floor (fractionBarBeat) && barBeat >= fractionBarBeat;
    if (sameBeat)
    {
        fractionMoved += barBeat - fractionBarBeat;
        tempoMoved += (double) (frame - fractionFrame) * fractionBeatsPerMinute / 60.0 / sampleRate;
    }

    observingFraction = true;
    fractionFrame = frame;
    fractionBar = bar;
    fractionBarBeat = barBeat;
    fractionBeatsPerMinute = beatsPerMinute;

    // The stated tempo moves beats of the beat unit this many times as fast as its number says:
    // once where it counts them, by the beats in a quarter note where it counts quarter notes. A
    // fraction in quarter notes moves a beat's length as far as one in beats. Hosts round each
    // reading to 1/1,920 beat; once the tempo says that sixteen of those passed within beats, the
    // rounding can no longer make the one reading look like the other, and the nearer of the two
    // is the host's. Until then the readings moved too little for either to be far off.
    if (tempoMoved >= 16.0 / 1920.0 && fractionMoved > 0.0)
    {
        const double inBeats = (quarterTempo ? 1.0 / beatLength : 1.0) * tempoMoved;
        const double inQuarters = inBeats * beatLength;
        quarterFraction = std::abs (std::log (fractionMoved / inQuarters)) < std::abs (std::log (fractionMoved / inBeats));
    }
}

juce::AudioPlayHead::PositionInfo TimePositionReader::read (const Fields& fields, double sampleRate) noexcept
{
    juce::AudioPlayHead::PositionInfo info;

    const float speed = fields.speed.orFallback (0.0f);
    const bool rolling = std::isfinite (speed) && speed != 0.0f;
    info.setIsPlaying (rolling);

    juce::Optional<std::int64_t> frame;
    if (fields.frame.hasValue() && std::abs (*fields.frame) <= frameLimit)
        frame = *fields.frame;

    juce::Optional<std::int64_t> bar;
    if (fields.bar.hasValue() && std::abs (*fields.bar) <= (std::int64_t) beatLimit)
        bar = *fields.bar;

    const auto beat = finiteWithin (fields.beat, beatLimit);
    const auto barBeat = finiteWithin (fields.barBeat, beatLimit);
    // 0 where the host gave no usable tempo.
    const auto givenTempo = finiteWithin (fields.beatsPerMinute, 1.0e6);
    const double beatsPerMinute = givenTempo.hasValue() && *givenTempo > 0.0 ? *givenTempo : 0.0;

    // A time signature the clock can count: whole beats per bar, a beat unit of a power of two.
    int beatsPerBar = 0, beatUnit = 0;
    if (fields.beatsPerBar.hasValue() && std::isfinite (*fields.beatsPerBar) && *fields.beatsPerBar >= 1.0f && *fields.beatsPerBar <= 1024.0f)
        beatsPerBar = (int) *fields.beatsPerBar;
    if (fields.beatUnit.hasValue() && *fields.beatUnit >= 1 && *fields.beatUnit <= 256)
        beatUnit = *fields.beatUnit;

    const bool signature = beatsPerBar > 0 && beatUnit > 0;
    if (signature)
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { beatsPerBar, beatUnit });

    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0;
    // Quarter notes in one beat of the host.
    const double beatLength = beatUnit > 0 ? 4.0 / beatUnit : 1.0;

    info.setBarCount (bar);
    info.setPpqPosition (beat);

    const bool fromBarAndBeat = ! beat.hasValue() && signature && bar.hasValue() && barBeat.hasValue();
    double beats = 0.0;   // in beats of the host
    if (fromBarAndBeat)
        beats = (double) *bar * beatsPerBar + *barBeat;
    else if (beat.hasValue())
        beats = *beat / beatLength;

    if (rolling && frame.hasValue() && beatsPerMinute > 0.0 && rate > 0.0 && beatUnit > 0 && beatUnit != 4
        && (fromBarAndBeat || beat.hasValue()))
    {
        observe (*frame, beats, beatsPerMinute, 1.0 / beatLength, rate);
        if (fromBarAndBeat)
            observeFraction (*frame, *bar, *barBeat, beatsPerMinute, beatLength, rate);
    }
    else if (! rolling)
    {
        observing = false;
        observingFraction = false;
    }

    // A fraction within the beat that runs in quarter notes: a beat's length of it is a whole beat.
    if (fromBarAndBeat && quarterFraction && beatUnit != 4)
    {
        const double whole = std::floor (*barBeat);
        beats = (double) *bar * beatsPerBar + whole + juce::jlimit (0.0, 1.0, (*barBeat - whole) / beatLength);
    }

    // The tempo in beats of the host, and in quarter notes for the play head.
    double beatsPerMinuteOfBeats = 0.0;
    if (beatsPerMinute > 0.0)
    {
        beatsPerMinuteOfBeats = quarterTempo ? beatsPerMinute / beatLength : beatsPerMinute;
        info.setBpm (beatsPerMinuteOfBeats * beatLength);
    }

    if (fromBarAndBeat)
    {
        if (frame.hasValue())
        {
            BarBeatTimeline::Reading reading;
            reading.frame = *frame;
            reading.beats = beats;
            reading.beatsPerMinute = beatsPerMinuteOfBeats;
            reading.rolling = rolling;
            beats = barBeatTimeline.positionAt (reading, rate);
        }

        const double movedBar = std::floor (beats / beatsPerBar);
        info.setBarCount ((std::int64_t) movedBar);
        info.setPpqPositionOfLastBarStart (movedBar * beatsPerBar * beatLength);
        info.setPpqPosition (beats * beatLength);
    }

    if (frame.hasValue())
    {
        info.setTimeInSamples (*frame);
        if (rate > 0.0)
            info.setTimeInSeconds ((double) *frame / rate);
    }

    return info;
}
