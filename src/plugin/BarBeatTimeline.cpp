#include "plugin/BarBeatTimeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void BarBeatTimeline::blockStarts (std::uint32_t numFrames) noexcept
{
    if (hasLast && last.rolling)
    {
        expectedFrame += framesOfBlock;
        ranSinceFirstGiven += framesOfBlock;
    }

    framesOfBlock = numFrames;
}

double BarBeatTimeline::positionAt (const Reading& reading, double sampleRate) noexcept
{
    double beats = reading.beats;

    // The bar, beat and tempo the last reading gave, given again at its frame or a later one: the
    // same reading passed on, not a new one (a server that could not finish a cycle gives its frame
    // again; a master that stands still gives the same bar and beat while the frames move on). It
    // belongs to the last reading's frame, and where that was stale, it is stale here too.
    const bool sameReading = hasLast && last.rolling && reading.rolling && reading.beats == lastGivenBeats
                             && reading.beatsPerMinute == last.beatsPerMinute;
    const bool givenAgain = sameReading && reading.frame >= last.frame;
    // Frames that moved on, since the reading was first given, by less than half of what the blocks
    // ran since belong to a transport that stands (a count-in), their movement the host's stray:
    // the reading stands with them. Judged over the whole stretch, not block by block, so that
    // frames that stray by most of a block do not set a standing transport running for a block.
    const auto movedSinceFirstGiven = reading.frame - firstGiven.frame;
    const bool framesRanOn = 2 * movedSinceFirstGiven >= ranSinceFirstGiven;
    if (givenAgain && sampleRate > 0.0)
    {
        if (framesRanOn)
            beats = firstGiven.beats + (double) movedSinceFirstGiven * firstGiven.beatsPerMinute / 60.0 / sampleRate;
        else
            beats = firstGiven.beats;
    }
    else if (hasLast && last.rolling && reading.rolling && sampleRate > 0.0 && last.beatsPerMinute > 0.0)
    {
        const auto skipped = reading.frame - expectedFrame;

        // A server skips whole cycles: frames that stray by less than one, or by no more than this
        // host's frames strayed before while its transport ran on, are the host's jitter, and the
        // bar and beat belong to where the transport is.
        const bool skippedCycles = skipped > 0 && skipped >= (std::int64_t) framesOfBlock + largestStray;
        if (! skippedCycles && std::abs (skipped) < (std::int64_t) framesOfBlock)
            largestStray = std::max (largestStray, std::abs (skipped));
        if (skippedCycles)
        {
            const double lastBeatsPerFrame = last.beatsPerMinute / 60.0 / sampleRate;
            const double atExpected = last.beats + (double) (expectedFrame - last.frame) * lastBeatsPerFrame;
            const double atReached = atExpected + (double) skipped * lastBeatsPerFrame;

            // A tempo that changed since the last reading moves the expected position by at most
            // the frames between the two at the difference of the tempos.
            const double drift = (double) (expectedFrame - last.frame) * std::abs (reading.beatsPerMinute - last.beatsPerMinute)
                                 / 60.0 / sampleRate;
            const double offExpected = std::abs (beats - atExpected);

            // Bar and beat of the frame expected, or of one before it (a tempo master that missed
            // a cycle itself): a stale reading, never the truth. From where the transport was
            // expected, the skipped frames at the tempo given move it to the frame reached.
            const bool stale = offExpected < std::abs (beats - atReached) && beats <= atExpected + roundingInBeats + drift;
            if (stale)
            {
                const double tempo = reading.beatsPerMinute > 0.0 ? reading.beatsPerMinute : last.beatsPerMinute;
                const double from = offExpected <= roundingInBeats + drift ? beats : atExpected;
                beats = from + (double) skipped * tempo / 60.0 / sampleRate;
            }
        }
    }

    if (! sameReading)
    {
        firstGiven = reading;
        firstGiven.beats = beats;
        ranSinceFirstGiven = 0;
    }
    hasLast = true;
    lastGivenBeats = reading.beats;
    last = reading;
    last.beats = beats;
    expectedFrame = reading.frame;
    return beats;
}
