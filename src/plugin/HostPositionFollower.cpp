#include "plugin/HostPositionFollower.h"

#include <cmath>
#include <limits>

HostPositionFollower::Span HostPositionFollower::read (const juce::AudioPlayHead::PositionInfo& info, double estimate, bool rolledOn)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();

    int beatsPerBar = 4;
    double beatLength = 1.0;
    if (const auto signature = info.getTimeSignature(); signature && signature->numerator > 0 && signature->denominator > 0)
    {
        beatsPerBar = signature->numerator;
        beatLength = 4.0 / signature->denominator;
    }

    const double barLength = beatsPerBar * beatLength;
    const auto bar = info.getBarCount();

    if (const auto ppq = info.getPpqPosition(); ppq && std::isfinite (*ppq))
    {
        double position = *ppq;

        // Beside a bar number and no bar start, a whole beat that lies within the first bar while the
        // bar number says otherwise is the beat within the bar: the bars in front of it are added.
        // In bar 0 the two readings differ only outside 4/4: there a whole number counts beats as
        // long as the host has given nothing but whole numbers (a song position moves between
        // them), or where it lies past the bar's length in quarter notes.
        const bool whole = position == std::floor (position);
        if (! whole)
            onlyWholeNumbers = false;
        const bool beatWithinBar = bar && ! info.getPpqPositionOfLastBarStart() && position >= 0.0 && position < beatsPerBar
                                   && (*bar >= 1 || (*bar == 0 && whole && (onlyWholeNumbers || position >= barLength)));
        if (beatWithinBar)
            position = (double) *bar * barLength + position * beatLength;

        // Hosts that round give whole beats or whole quarter notes, whichever is shorter, and hold
        // each for a beat or a quarter note, whichever is longer. Standing is judged against that
        // longer step: a host that gives whole quarter notes in 6/8 is not frozen after half of one.
        const double step = juce::jmin (1.0, beatLength);
        const double standing = juce::jmax (1.0, beatLength);
        const double steps = position / step;
        const bool betweenSteps = std::abs (steps - std::round (steps)) > 1.0e-9;

        // A position that stands beside frames that stand too is a transport that stood (a server
        // that could not finish a cycle gives its frame again), not a host that holds its position
        // within a step.
        const auto frame = info.getTimeInSamples();
        const bool framesStood = frame && hasPreviousFrame && *frame == previousFrame;
        const bool moved = hasPrevious && position != previousPosition;
        const double stepMoved = position - previousPosition;
        const bool oneStepOn = moved && ! betweenSteps && (std::abs (stepMoved - step) < 1.0e-9 || std::abs (stepMoved - standing) < 1.0e-9);
        const bool stoodStill = rolledOn && hasPrevious && ! moved && ! framesStood && info.getIsPlaying();
        hasPrevious = true;
        previousPosition = position;
        hasPreviousFrame = frame.hasValue();
        previousFrame = frame.orFallback (0);

        if (stoodStill)
            countsOn = true;
        else if (moved && betweenSteps)
            countsOn = false;   // the host does move its position within a step after all

        if (! countsOn || ! rolledOn || ! info.getIsPlaying())
            return { position, position };

        // Frames that moved on past any step while the position stood: the host passes on a stale
        // position, and the frames tell where it is. A position that has just moved is fresh, even
        // when it lies behind the frames' count: the host looped or jumped back.
        if (! moved && info.getTimeInSamples() && estimate > position + standing + standingMargin)
            return { estimate, estimate };

        return { position, position + standing, oneStepOn };
    }

    if (info.getTimeInSamples())
        return { estimate, estimate };

    if (bar)
    {
        const double start = (double) *bar * barLength;
        return { start, start + barLength };
    }

    return { -infinity, infinity };
}

void HostPositionFollower::reset() noexcept
{
    countsOn = false;
    onlyWholeNumbers = true;
    hasPrevious = false;
    previousPosition = 0.0;
    hasPreviousFrame = false;
    previousFrame = 0;
}
