#pragma once

#include "JuceIncludes.h"

#include <optional>

// Hosts fill the play head's position in different ways. Most give a song position in quarter
// notes that moves with every block. Some give the beat within the bar (a whole number that stands
// still for a whole beat) beside the bar number, some only the bar, some only the playing flag. A
// clock that read such a position as it stands would see the same position at the start of every
// block of a beat and fire the same tick again and again.
//
// The follower turns what the host gives into a song position: it adds the bars in front of a beat
// within the bar, and once the host's position has stood still across a played block it counts the
// position on by itself, block by block, taking the host's position only as the point it must not
// fall behind, or as a jump when the host moves back by more than its own resolution. A host whose
// position moves with every block gets its own position back unchanged.
//
// Audio thread only; no allocation.
class HostPositionFollower
{
public:
    // The song position, in quarter notes, at the start of the block. reported: the position the
    // clock read from info (the song position, or one counted from frames); expected: where the last
    // block's position has moved on to, when the transport played through a block that had a
    // position, else empty.
    double follow (const juce::AudioPlayHead::PositionInfo& info, double reported, std::optional<double> expected);

    // The host gave no position for a block: what it gives next is not compared with what it gave
    // before.
    void positionMissing() noexcept { hasPrevious = false; }

    // Forgets what it learnt about the host (a new stream).
    void reset() noexcept;

    // Whether the host's position was seen standing still while the transport played.
    bool countsOnItsOwn() const noexcept { return countsOn; }

    // How far the own count may run ahead of the end of the host's current step before the host's
    // position is taken as a jump back, in quarter notes.
    static constexpr double allowedLead = 0.5;

private:
    bool countsOn = false;
    bool hasPrevious = false;
    double previousPosition = 0.0;
};
