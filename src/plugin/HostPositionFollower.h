#pragma once

#include "JuceIncludes.h"

// Hosts fill the play head's position in different ways. Most give a song position in quarter
// notes that moves with every block. Some give the beat within the bar (a whole number that stands
// still for a whole beat) beside the bar number, some the position in whole quarter notes, some
// only the bar, some only the playing flag, some only frames and a tempo. A few pass on the last
// position they had while their frames move on.
//
// The follower turns what the host gives into the span of song positions the host can be at, at
// the start of a block: a point for a host that gives its position as it is, a step's length from
// a position that stands still within a step, everything for a host that gives nothing. The clock
// then takes the point of that span nearest to its own estimate of where the host is.
//
// Audio thread only; no allocation.
class HostPositionFollower
{
public:
    struct Span
    {
        double low = 0.0;
        double high = 0.0;
        // The position moved on by one whole step since the last block: the host reached low
        // within that block, if no cycles were skipped (which only the clock can tell).
        bool stepTaken = false;
    };

    // info: what the host gave for this block. estimate: where the host is by the clock's own
    // count: the frames since the last block counted at that block's tempo from its position; for
    // frames with nothing to count them from, the song's start at frame 0; without frames, the last
    // block's length. rolledOn: the transport played through the last block from a known position.
    Span read (const juce::AudioPlayHead::PositionInfo& info, double estimate, bool rolledOn);

    // The host gave no position for a block: what it gives next is not compared with what it gave
    // before.
    void positionMissing() noexcept { hasPrevious = hasPreviousFrame = false; }

    // Forgets what it learnt about the host (a new stream).
    void reset() noexcept;

    // How far the clock's frame count may run past the end of a step that stands still before the
    // host's position is taken as a stale one passed on, in quarter notes: a little more than the
    // rounding of a host's position. Counting on from frames a hair too early costs nothing, as the
    // host's next step brings the position back into its span; waiting longer would hold the clip.
    static constexpr double standingMargin = 4.0 / 1920.0;

private:
    bool countsOn = false;
    bool onlyWholeNumbers = true;
    bool hasPrevious = false;
    double previousPosition = 0.0;
    bool hasPreviousFrame = false;
    juce::int64 previousFrame = 0;
};
