#include "plugin/TimePositionReader.h"

#include <cmath>
#include <limits>

namespace
{
    juce::Optional<double> finiteWithin (const juce::Optional<double>& value, double limit)
    {
        if (value.hasValue() && std::isfinite (*value) && std::abs (*value) <= limit)
            return *value;
        return juce::nullopt;
    }

    // The time between two readings: what the blocks ran (frames that stray would bend it), or
    // what the frames moved where they moved on by more than twice that and the host's stray, or
    // two frames of rounding (cycles the host skipped).
    std::int64_t timeBetween (std::int64_t framesMoved, std::int64_t ran, std::int64_t stray)
    {
        return framesMoved > 2 * ran + juce::jmax (stray, std::int64_t (2)) ? framesMoved : ran;
    }

    // A reading held this long is longer than the host's rounding (a few steps of 1/1,920 beat)
    // explains even at the faster of the tempo's readings: the transport stands.
    bool heldPastRounding (std::int64_t samples, double beatsPerMinute, double beatLength, double sampleRate)
    {
        const double fastestBeatsPerSample = beatsPerMinute / 60.0 / sampleRate / juce::jmin (1.0, beatLength);
        return (double) samples * fastestBeatsPerSample > 8.0 / 1920.0;
    }
}

void TimePositionReader::blockStarts (std::uint32_t numFrames) noexcept
{
    barBeatTimeline.blockStarts (numFrames);
    framesRunSinceFraction += framesOfLastBlock;
    samplesRun += framesOfLastBlock;
    framesOfLastBlock = numFrames;
}

void TimePositionReader::observe (std::int64_t frame, double beats, double beatsPerMinute, double beatUnitsPerQuarter, double sampleRate) noexcept
{
    // A first reading, frames that went back beyond their stray or a position that went back by a
    // beat (a relocation, a loop), or a position held longer than the host's rounding explains at
    // the faster of the tempo's readings (a transport that stands: counted in, its stand would
    // read any later movement as the slower tempo): the observation starts again from here.
    const auto ran = samplesRun - lastRun;
    const auto framesMoved = frame - lastFrame;
    if (! observing || beats != lastBeats)
        heldSinceRun = samplesRun;
    const bool stands = observing && heldPastRounding (samplesRun - heldSinceRun, beatsPerMinute, 1.0 / beatUnitsPerQuarter, sampleRate);
    const bool wentBack = observing && (framesMoved < -2 * (std::int64_t) framesOfLastBlock || beats < lastBeats - 1.0);
    if (! observing || stands || wentBack)
    {
        observing = true;
        observedFromStand = stands;
        lastFrame = frame;
        lastRun = samplesRun;
        firstBeats = beats;
        lastBeats = beats;
        lastBeatsPerMinute = beatsPerMinute;
        expectedInBeatUnits = 0.0;
        return;
    }

    // From a stand the transport rolled for the frames it moved, where fewer than the blocks ran.
    auto elapsed = timeBetween (framesMoved, ran, frameStray);
    if (observedFromStand && framesMoved > 0)
        elapsed = juce::jmin (elapsed, framesMoved);
    observedFromStand = false;
    expectedInBeatUnits += (double) elapsed * lastBeatsPerMinute / 60.0 / sampleRate;
    lastFrame = frame;
    lastRun = samplesRun;
    lastBeats = beats;
    lastBeatsPerMinute = beatsPerMinute;

    // A tempo in quarter notes moves the position by this many times the beats that one in beat
    // units does. Once either reading says that a whole beat has passed, the one nearer to how far
    // the host's position moved is the host's, where the positions follow it closely: a stated
    // tempo that went stale (a ramp or a wobble the host does not state) moves them away from both,
    // and may bring them nearer to the wrong one, while how a host counts its tempo never changes.
    const double expectedInQuarters = expectedInBeatUnits * beatUnitsPerQuarter;
    const double moved = beats - firstBeats;
    if (moved > 0.0 && juce::jmax (expectedInBeatUnits, expectedInQuarters) >= 1.0)
    {
        const double offQuarters = std::abs (std::log (moved / expectedInQuarters));
        const double offBeatUnits = std::abs (std::log (moved / expectedInBeatUnits));
        if (juce::jmin (offQuarters, offBeatUnits) < std::log (1.25))
        {
            quarterTempo = offQuarters < offBeatUnits;
            tempoShown = true;
        }
    }
}

void TimePositionReader::observeFraction (std::int64_t frame, std::int64_t bar, double barBeat, double beatsPerMinute,
                                          double beatLength, int beatsPerBar, double sampleRate) noexcept
{
    // A reading the host gave before: its rounding holds a reading while the transport moves by less
    // than a few steps of it, and the pair counts from the reading's first block. Held longer, even
    // by the faster of the tempo's readings, the transport stands (a count-in), and only what moves
    // from here on shows the fraction's pace: a stand counted as frames that moved the fraction by
    // nothing would read any later movement as a fraction in quarter notes, the slower one.
    if (observingFraction && bar == fractionBar && barBeat == fractionBarBeat)
    {
        if (heldPastRounding (framesRunSinceFraction, beatsPerMinute, beatLength, sampleRate))
        {
            fractionFrame = frame;
            fractionBeatsPerMinute = beatsPerMinute;
            framesRunSinceFraction = 0;
        }
        return;
    }

    // Pairs of readings within one whole beat, frames moving on as far as the blocks ran, show how
    // fast the fraction moves; across skipped cycles the tempo may have changed unseen. The time
    // between them is what the blocks ran, not what the frames moved: frames that stray would bend
    // it by up to a block either way.
    const auto framesMoved = frame - fractionFrame;
    const bool sameBeat = observingFraction && framesMoved > 0 && bar == fractionBar
                          && std::abs ((double) (framesMoved - framesRunSinceFraction)) <= 0.5 * (double) framesRunSinceFraction
                          && std::floor (barBeat) == std::floor (fractionBarBeat) && barBeat >= fractionBarBeat;
    if (sameBeat)
    {
        fractionMoved += barBeat - fractionBarBeat;
        tempoMoved += (double) framesRunSinceFraction * fractionBeatsPerMinute / 60.0 / sampleRate;
    }
    else if (observingFraction && tempoShown && fractionMoved == 0.0 && framesMoved > 0 && bar >= fractionBar
             && std::abs ((double) (framesMoved - framesRunSinceFraction)) <= 0.5 * (double) framesRunSinceFraction)
    {
        // A host that never gives two readings within one beat (a position once a quarter note in
        // x/8, blocks longer than a beat) shows the fraction's pace only across beats: the two
        // readings of the pair, each taken both ways, moved as far as the tempo says in one of
        // them. Where the fractions of the pair differ by too little the two agree and tell nothing;
        // elsewhere the one that misses the tempo's movement by less than a quarter of what the
        // other misses by is the host's.
        const auto inBeats = [&] (std::int64_t b, double value, bool quarters)
        {
            const double whole = std::floor (value);
            return (double) b * beatsPerBar + whole + (quarters ? (value - whole) / beatLength : value - whole);
        };
        const double expected = (double) framesRunSinceFraction * fractionBeatsPerMinute / 60.0 / sampleRate
                                * (quarterTempo ? 1.0 / beatLength : 1.0);
        const double missInBeats = std::abs (inBeats (bar, barBeat, false) - inBeats (fractionBar, fractionBarBeat, false) - expected);
        const double missInQuarters = std::abs (inBeats (bar, barBeat, true) - inBeats (fractionBar, fractionBarBeat, true) - expected);
        if (std::abs (missInBeats - missInQuarters) >= 16.0 / 1920.0)
        {
            if (missInQuarters < 0.25 * missInBeats)
                quarterFraction = true;
            else if (missInBeats < 0.25 * missInQuarters)
                quarterFraction = false;
        }
    }
    framesRunSinceFraction = 0;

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

bool TimePositionReader::Track::movedOn (std::int64_t atFrame, std::int64_t atRun) const noexcept
{
    return atFrame > frame && 2 * (atFrame - frame) > atRun - run;
}

std::int64_t TimePositionReader::Track::elapsed (std::int64_t atFrame, std::int64_t atRun) const noexcept
{
    return timeBetween (atFrame - frame, atRun - run, stray);
}

double TimePositionReader::Track::expected (std::int64_t atFrame, std::int64_t atRun) const noexcept
{
    return beats + (double) elapsed (atFrame, atRun) * beatsPerSample;
}

double TimePositionReader::Track::miss (std::int64_t atFrame, std::int64_t atRun, double at) const noexcept
{
    if (readings < 2 || ! movedOn (atFrame, atRun))
        return 0.0;
    return std::abs (at - expected (atFrame, atRun));
}

void TimePositionReader::Track::take (std::int64_t atFrame, std::int64_t atRun, double at, bool stepped) noexcept
{
    // Frames that stood show no pace; the reading is where the pace counts from once they move.
    const bool stood = readings > 0 && ! movedOn (atFrame, atRun);
    if (readings > 0 && ! stood && ! stepped)
        beatsPerSample = (at - beats) / (double) juce::jmax (std::int64_t (1), elapsed (atFrame, atRun));
    if (! stood)
        ++readings;
    frame = atFrame;
    run = atRun;
    beats = at;
}

double TimePositionReader::longBeats (juce::Optional<std::int64_t> rollingFrame, std::int64_t bar, double barBeat, int beatsPerBar,
                                      double beatLength, double beatsOfFrame) noexcept
{
    // Without a frame the transport rolls from, nothing is followed: the reading the host showed.
    const auto frame = rollingFrame.orFallback (0);
    // Half the distance between two places one value can stand for: a reading that misses its own
    // track by more has stepped.
    const double stepped = 0.5 * (1.0 - 1.0 / beatLength);
    const double barStart = (double) bar * beatsPerBar;
    const double asBeats = barStart + barBeat;

    // Read in quarter notes, the value is a whole beat k and a fraction below one beat's length of
    // quarter notes; of the beats it can belong to, the one nearest where the track expects it,
    // or, where the host went elsewhere, the latest (a host locates to whole beats). Such a host
    // counts the bar on as soon as the value passes the bar's beats: the bar's last beat then
    // runs on under the next bar's number, as beat -1 of it.
    const double first = std::floor (barBeat - beatLength) + 1.0;
    const double last = juce::jmin (std::floor (barBeat), (double) beatsPerBar - 1.0);
    // Frames that went back by more than a block are a relocation (a loop, a locate): what the
    // tracks saw before tells nothing of where the host goes on from. Less is the host's jitter.
    if (rollingFrame.hasValue() && frame + (std::int64_t) framesOfLastBlock < quartersTrack.frame)
    {
        beatsTrack = {};
        quartersTrack = {};
    }

    beatsTrack.stray = quartersTrack.stray = frameStray;
    // Frames that jitter may stand or step back a little: the samples run and the track's pace
    // still place them.
    const bool expects = rollingFrame.hasValue() && quartersTrack.readings >= 2;
    const double expected = quartersTrack.expected (frame, samplesRun);
    // One reading before in this roll shows no pace yet, and a host that gives its position only
    // now and then may have moved a beat or more since: of the beats the value can belong to, the
    // nearest on from that reading, the slower move, as everywhere while the readings are unsure.
    const bool movesOn = rollingFrame.hasValue() && quartersTrack.readings == 1;
    // The first reading of a roll, where the frame counted at the stated tempo lies clearly at one
    // of the places (a loop that starts between the host's beats at an even tempo), is there.
    const bool firstOfRoll = rollingFrame.hasValue() && quartersTrack.readings == 0 && std::isfinite (beatsOfFrame);
    double asQuarters = asBeats;
    bool fits = false, placedByFrame = false;
    for (double k = last; k >= first && ! placedByFrame; k -= 1.0)
    {
        const double candidate = barStart + k + (barBeat - k) / beatLength;
        const bool onFromLast = movesOn && candidate >= quartersTrack.beats;
        placedByFrame = firstOfRoll && std::abs (beatsOfFrame - candidate) < 0.5 * stepped;
        if (! fits || (expects && std::abs (candidate - expected) < std::abs (asQuarters - expected)) || onFromLast || placedByFrame)
            asQuarters = candidate;
        fits = true;
    }
    // Past the places next to it, the host went elsewhere. Next to them, the track had been placed
    // on the wrong one of two places (after a skip its pace cannot tell them apart): the nearest.
    if (expects && std::abs (asQuarters - expected) > 3.0 * stepped && fits)
        asQuarters = barStart + last + (barBeat - last) / beatLength;

    if (! rollingFrame.hasValue())
        return longFractionInBeats ? asBeats : asQuarters;

    // The first reading of a roll has no movement to show which reading is the host's; its frame,
    // counted at the stated tempo from the song's start, is a claim too. Where it lies clearly at
    // one of the two (a transport that rolls from a locate between beats at an even tempo), that
    // one is taken; elsewhere (a tempo that changed before, another note value) it tells nothing.
    if (beatsTrack.readings == 0 && std::isfinite (beatsOfFrame) && ! longFractionShown)
    {
        const double gap = std::abs (asBeats - asQuarters);
        if (std::abs (beatsOfFrame - asBeats) < 0.25 * gap)
            longFractionInBeats = true;
        else if (std::abs (beatsOfFrame - asQuarters) < 0.25 * gap)
            longFractionInBeats = false;
    }

    const double missInBeats = beatsTrack.miss (frame, samplesRun, asBeats);
    const double missInQuarters = fits ? quartersTrack.miss (frame, samplesRun, asQuarters) : stepped + 1.0;
    // Once one reading has moved on smoothly where the other stepped, the host has shown how it
    // counts, which never changes: a track placed on the wrong one of two places (after a skip)
    // misses too, and tells nothing of it.
    if (! longFractionShown && missInQuarters > stepped && missInBeats <= stepped)
        longFractionInBeats = longFractionShown = true;
    else if (! longFractionShown && missInBeats > stepped && missInQuarters <= stepped)
    {
        longFractionInBeats = false;
        longFractionShown = true;
    }

    beatsTrack.take (frame, samplesRun, asBeats, missInBeats > stepped);
    quartersTrack.take (frame, samplesRun, asQuarters, missInQuarters > stepped);
    return longFractionInBeats ? asBeats : asQuarters;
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

    // How far this host's frames stray from moving on by what the blocks ran, while it rolls: cycles
    // it skipped must go beyond that.
    if (frame.hasValue() && rolling && strayKnown)
    {
        const auto ran = samplesRun - strayRun;
        const auto off = std::abs (*frame - strayFrame - ran);
        if (ran > 0 && off < ran)
            frameStray = juce::jmax (frameStray, off);
    }
    strayKnown = frame.hasValue() && rolling;
    strayFrame = frame.orFallback (0);
    strayRun = samplesRun;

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

    // The bar and the beat within it are the position wherever the host gives them: time:beat is
    // taken as the song position only without them. One host gives there the whole beat within the
    // bar, back to 0 at each bar, which the bar and the beat within it contradict.
    const bool fromBarAndBeat = signature && bar.hasValue() && barBeat.hasValue();
    const bool longBeat = fromBarAndBeat && beatLength > 1.0;
    double beats = 0.0;   // in beats of the host
    if (longBeat)
    {
        const double beatsOfFrame = frame.hasValue() && beatsPerMinute > 0.0 && rate > 0.0
                                        ? (double) *frame * beatsPerMinute / 60.0 / rate
                                        : std::numeric_limits<double>::quiet_NaN();
        beats = longBeats (rolling ? frame : juce::nullopt, *bar, *barBeat, beatsPerBar, beatLength, beatsOfFrame);
    }
    else if (fromBarAndBeat)
        beats = (double) *bar * beatsPerBar + *barBeat;
    else if (beat.hasValue())
        beats = *beat / beatLength;

    if (rolling && frame.hasValue() && beatsPerMinute > 0.0 && rate > 0.0 && beatUnit > 0 && beatUnit != 4
        && (fromBarAndBeat || beat.hasValue()))
    {
        observe (*frame, beats, beatsPerMinute, 1.0 / beatLength, rate);
        if (fromBarAndBeat && ! longBeat)
            observeFraction (*frame, *bar, *barBeat, beatsPerMinute, beatLength, beatsPerBar, rate);
    }
    else if (! rolling)
    {
        observing = false;
        observingFraction = false;
        beatsTrack = {};
        quartersTrack = {};
    }

    // A fraction within a beat shorter than a quarter note that runs in quarter notes: a beat's
    // length of it is a whole beat.
    if (fromBarAndBeat && quarterFraction && beatLength < 1.0)
    {
        const double whole = std::floor (*barBeat);
        beats = (double) *bar * beatsPerBar + whole + juce::jlimit (0.0, 1.0, (*barBeat - whole) / beatLength);
    }

    // The tempo in beats of the host, and in quarter notes for the play head.
    double beatsPerMinuteOfBeats = 0.0;
    if (beatsPerMinute > 0.0)
    {
        // Until the positions have shown which, the slower of the two readings: where it was wrong
        // the host lies ahead of the clock's count, which skips on to it, instead of behind it,
        // which would restart the clip. In x/8 that is beats of the beat unit; in x/2 quarter notes,
        // the reading the fraction within a long beat starts from too, unless the fraction has
        // shown itself in beats, as only a tempo in beats goes with.
        const bool inQuarters = tempoShown ? quarterTempo : beatLength > 1.0 && ! longFractionInBeats;
        beatsPerMinuteOfBeats = inQuarters ? beatsPerMinute / beatLength : beatsPerMinute;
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
