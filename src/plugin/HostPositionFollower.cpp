#include "plugin/HostPositionFollower.h"

#include <cmath>
#include <limits>

namespace
{
    struct HostPositionReading
    {
        double position = 0.0;
        // The span within which the host's position may stand still while time moves on.
        double resolution = std::numeric_limits<double>::infinity();
        // A position between two steps of that span: the host moves its position within steps.
        bool betweenSteps = false;
    };

    HostPositionReading read (const juce::AudioPlayHead::PositionInfo& info, double reported)
    {
        int beatsPerBar = 4;
        double beatLength = 1.0;
        if (const auto signature = info.getTimeSignature(); signature && signature->numerator > 0 && signature->denominator > 0)
        {
            beatsPerBar = signature->numerator;
            beatLength = 4.0 / signature->denominator;
        }

        const double barLength = beatsPerBar * beatLength;
        const auto bar = info.getBarCount();
        HostPositionReading reading { reported };

        if (info.getPpqPosition())
        {
            reading.resolution = beatLength;

            // A beat that lies within the first bar while the bar number says otherwise is the beat
            // within the bar: the bars in front of it are added.
            if (bar && *bar >= 1 && ! info.getPpqPositionOfLastBarStart() && reported >= 0.0 && reported < beatsPerBar)
                reading.position = (double) *bar * barLength + reported * beatLength;
        }
        else if (info.getTimeInSamples())
        {
            reading.betweenSteps = true;   // counted from frames, so it moves with them
        }
        else if (bar)
        {
            reading.position = (double) *bar * barLength;
            reading.resolution = barLength;
        }

        if (std::isfinite (reading.resolution))
        {
            const double steps = reading.position / reading.resolution;
            reading.betweenSteps = std::abs (steps - std::round (steps)) > 1.0e-9;
        }

        return reading;
    }
}

double HostPositionFollower::follow (const juce::AudioPlayHead::PositionInfo& info, double reported, std::optional<double> expected)
{
    const auto reading = read (info, reported);
    const bool moved = hasPrevious && reading.position != previousPosition;
    const bool stoodStill = expected.has_value() && hasPrevious && ! moved;
    hasPrevious = true;
    previousPosition = reading.position;

    if (stoodStill && info.getIsPlaying())
        countsOn = true;
    else if (moved && reading.betweenSteps)
        countsOn = false;   // the host does move its position within a step after all

    if (! countsOn || ! expected.has_value() || ! info.getIsPlaying() || ! std::isfinite (*expected))
        return reading.position;

    const double ownCount = *expected;
    if (ownCount <= reading.position)
        return reading.position;   // the host moved on past the own count: a new step or a jump forward

    if (ownCount < reading.position + reading.resolution + allowedLead)
        return ownCount;

    return reading.position;   // far behind the own count: the host jumped back
}

void HostPositionFollower::reset() noexcept
{
    countsOn = false;
    hasPrevious = false;
    previousPosition = 0.0;
}
