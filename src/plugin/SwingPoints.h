#pragma once

#include "JuceIncludes.h"

#include <limits>

// The points at which steps shorter than the swing unit start: first + (int) (j * spacing) for
// j = 0, 1, 2 ... as long as a point does not pass last; a spacing of 0 or less gives first alone.
// The sequencer asks whether a tick is one of them and which tick comes next on every tick that
// steps, so both are answered by arithmetic rather than by walking the points. The answers are those
// of the walk, rounding included: (int) (j * spacing) never falls as j grows, so the first j whose
// product reaches a value decides whether any point lands on it.
struct SwingPoints
{
    int first = 0;
    double spacing = 0.0;
    int last = 0;

    // Whether tick is one of the points.
    bool contains (juce::int64 tick) const noexcept
    {
        if (tick < first || tick > last)
            return false;

        const auto offset = tick - first;
        if (! (spacing > 0.0))
            return offset == 0;

        return offsetAt (firstIndexReaching (offset)) == offset;
    }

    // contains (tick) and contains (tick + 1), with one search: a sequencer asks both in every tick
    // that steps, whether a step starts and whether one starts in the next tick.
    struct TickAndNext
    {
        bool atTick = false;
        bool atNext = false;
    };

    TickAndNext containsTickAndNext (juce::int64 tick) const noexcept
    {
        const auto offset = tick - first;
        if (offset < -1 || tick > last)
            return {};

        const bool nextInRange = tick + 1 <= last;
        if (offset == -1 || ! (spacing > 0.0))
            return { offset == 0, offset == -1 && nextInRange };

        const auto index = firstIndexReaching (offset);
        const auto point = offsetAt (index);
        if (! nextInRange)
            return { point == offset, false };
        // A point past tick is the first one after it; else the next point is the first after
        // index whose product reaches the next tick.
        if (point > offset)
            return { false, point == offset + 1 };

        auto after = index + 1;
        while ((double) (int) after * spacing < (double) (offset + 1))
            ++after;
        return { true, offsetAt (after) == offset + 1 };
    }

    // The first point after tick, or none (noPoint) when every point lies at or before it.
    static constexpr juce::int64 noPoint = std::numeric_limits<juce::int64>::max();

    juce::int64 firstAfter (juce::int64 tick) const noexcept
    {
        const auto offset = tick + 1 - first;
        juce::int64 index = 0;
        if (offset > 0)
        {
            // Beyond the last point nothing is left to find; before it the index stays small.
            if (! (spacing > 0.0) || tick >= last)
                return noPoint;
            index = firstIndexReaching (offset);
        }

        const auto point = (juce::int64) first + offsetAt (index);
        return point > last ? noPoint : point;
    }

private:
    juce::int64 offsetAt (juce::int64 index) const noexcept
    {
        return (juce::int64) (int) ((double) (int) index * spacing);
    }

    // The smallest index whose product with the spacing reaches offset (offset > 0, spacing > 0).
    juce::int64 firstIndexReaching (juce::int64 offset) const noexcept
    {
        // A guess from the quotient, set right by the products themselves, which the walk compares.
        auto index = (juce::int64) ((double) offset / spacing);
        while (index > 0 && (double) (int) (index - 1) * spacing >= (double) offset)
            --index;
        while ((double) (int) index * spacing < (double) offset)
            ++index;
        return index;
    }
};
