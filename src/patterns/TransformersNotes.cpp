// Operations of PatternTransformer on the data of existing notes: note values, note lengths,
// velocities and strums.

#include "patterns/Transformers.h"
#include "patterns/PatternModel.h"
#include "patterns/PatternText.h"
#include "patterns/StepData.h"

#include <cmath>
#include <cstdlib>

namespace
{
    // A curve through evenly spaced points, read at position 0..1 of an area. A single point is a
    // flat curve; the caller makes sure there is at least one.
    double getCurveValue (const juce::Array<double>& points, double position, int shape)
    {
        // At least two points are needed for a segment; with one point the width below would
        // divide by zero.
        const int count = points.size();
        if (count < 2)
            return points.getFirst();

        // With five points the width is 0.25, so position 0.6 falls in segment 2 (0.6 / 0.25 =
        // 2.4) with f = 0.4, and the result lies 40 % of the way from point 2 to point 3. Position
        // 1 would give segment 4, which has no right neighbour; the limit count - 2 puts it in
        // segment 3 with f = 1, which reads the last point.
        const double width = 1.0 / (count - 1);
        const int segment = juce::jmin (PatternText::truncateToInt (position / width), count - 2);
        const double a = points[segment];
        const double b = points[juce::jmin (segment + 1, count - 1)];
        const double f = (position - segment * width) / ((segment + 1) * width - segment * width);
        // Shape 1 eases in and out of each point along half a cosine wave: f = 0.25 gives about
        // 0.15, 0.5 gives 0.5 and 0.75 gives about 0.85. Other shapes join the points with
        // straight lines.
        const double g = shape == 1 ? (std::cos ((1.0 - f) * 3.14159) + 1.0) * 0.5 : f;

        return a + (b - a) * g;
    }

    // Position of step i in the area; a one-step area sits at the start of the curve.
    double getCurvePosition (int i, int start, int end)
    {
        // The division is done in double, so step 6 of the area 4 to 8 reads the curve at 0.5. The
        // test on end also avoids dividing zero by zero.
        return end > start ? (double) (i - start) / (double) (end - start) : 0.0;
    }
}

//==================================================================================================
// Note values

void PatternTransformer::changeSomeNotes (double from, double to, double amount, int maximumChange, bool onlyUp, juce::String extraData)
{
    auto random = createRandom();
    const auto area = getAreaA (from, to);
    if (area.isEmpty())
        return;

    auto candidates = collectNotes (area);

    // An amount of -1 or less asks for the first note of the area only.
    if (amount <= -1.0)
    {
        // Only the first entry survives here, and the amount is set to 0 so that the negative
        // request does not reach countFromAmount.
        candidates.removeRange (1, candidates.size());
        amount = 0.0;
    }

    moveSomeNotes (random, candidates, amount, maximumChange, onlyUp, extraData);
}

// This form works on the area given by getAreaFrom and hands the amount on unchanged; the special
// meaning of -1 belongs to the form with an end position.
void PatternTransformer::changeSomeNotes (double from, double amount, int maximumChange, bool onlyUp, juce::String extraData)
{
    if (! isActive())
        return;

    auto random = createRandom();
    moveSomeNotes (random, collectNotes (getAreaFrom (from)), amount, maximumChange, onlyUp, extraData);
}

// The candidates come by value because each pick is taken out of the list; the caller's list stays
// whole, and no note is picked twice.
void PatternTransformer::moveSomeNotes (juce::Random& random, juce::Array<int> candidates, double amount,
                                        int maximumChange, bool onlyUp, const juce::String& extraData)
{
    if (candidates.isEmpty())
        return;

    const int count = countFromAmount (candidates.size(), amount);

    // An amount above 1 cannot move a note twice: the picks end with the candidates.
    for (int n = 0; n < count && ! candidates.isEmpty(); ++n)
    {
        auto* step = getStep (takeCandidate (random, candidates));

        // A maximum change of 0 leaves the note values alone, so that a call can apply extra data
        // only.
        if (maximumChange != 0)
        {
            // A negative maximum change draws from an empty range and so moves by 1.
            const int distance = drawBelow (random, maximumChange) + 1;
            // With onlyUp the direction is not drawn at all, so the same random state leads to
            // different later picks than without it.
            const bool down = ! onlyUp && drawBelow (random, 2) == 1;
            step->setNoteValue (addClamped (step->noteValue, down ? -distance : distance));
        }

        // The word "none" means that the notes keep their extra data; other text, even an empty
        // string, goes to the step's parser.
        if (extraData != "none")
            step->setExtraDataValuesFromString (extraData);
    }
}

// Renumbers the last count notes of the area as a run chosen by kind, then puts stepToken on the
// step after the area if that step is free. With fewer than two notes there is no run, and the
// token is meant for the area's first step instead.
void PatternTransformer::noteWalkAtEnd (double from, double to, int count, int kind, juce::String stepToken)
{
    const int length = getLength();
    if (length < 1)
        return;

    const auto area = getAreaA (from, to);
    const auto notes = area.isEmpty() ? juce::Array<int>() : collectNotes (area);

    if (notes.size() < 2)
    {
        if (stepToken.isNotEmpty())
            if (auto* start = getStep (area.start); start->isEmpty)
                start->setFromString (stepToken);

        return;
    }

    // A count of 0 or less puts firstWalked at or past the end of the list, so first must not be
    // read from it; the loop is then skipped and only the token is placed. Both first and last are
    // read before the loop because the loop overwrites these notes.
    const int walked = juce::jmin (count, notes.size());
    const int firstWalked = notes.size() - walked;
    const int first = walked > 0 ? getStep (notes[firstWalked])->noteValue : 0;
    const int last = getStep (notes.getLast())->noteValue;

    for (int w = 0; w < walked; ++w)
    {
        auto* step = getStep (notes[firstWalked + w]);
        const auto own = (juce::int64) step->noteValue;
        juce::int64 value;

        // For notes 5, 3, 9, 4 and a count of 3, first is 3 and last is 4. UP_TO_END then writes
        // 2, 3, 4, DOWN_FROM_START 3, 2, 1, DOWN_TO_END 6, 5, 4 and UP_FROM_START 3, 4, 5, while
        // INCREASING_ADD keeps the notes' own shape and writes 4, 11, 7. The sums are 64 bits wide
        // so that extreme note values do not overflow before addClamped.
        switch (kind)
        {
            case UP_TO_END:        value = (juce::int64) last - walked + 1 + w; break;
            case DOWN_FROM_START:  value = (juce::int64) first - w; break;
            case DOWN_TO_END:      value = (juce::int64) last + walked - 1 - w; break;
            case UP_FROM_ZERO:     value = w; break;
            case DOWN_TO_ZERO:     value = walked - 1 - w; break;
            case INCREASING_ADD:   value = own + w + 1; break;
            case DECREASING_SUB:   value = own - w - 1; break;
            case NOTEWALK_NOTHING: value = own; break;
            case DOWN_FROM_ZERO:   value = -w; break;
            case UP_FROM_START:
            default:               value = (juce::int64) first + w; break;
        }

        step->setNoteValue (addClamped (0, value));
    }

    if (stepToken.isEmpty())
        return;

    // The token goes just behind the area and wraps to step 0 when the area reaches the end: in 16
    // steps, an area ending at 11 targets 12 and one ending at 15 targets 0. A step that already
    // holds something is left alone.
    const int target = area.end + 1 >= length ? 0 : area.end + 1;
    auto* targetStep = getStep (target);
    if (! targetStep->isEmpty)
        return;

    // A stop between the last note and the target means the walk has already ended there.
    if (target != 0)
        for (int i = area.end; i > notes.getLast(); --i)
            if (getStep (i)->isStop)
                return;

    targetStep->setFromString (stepToken);
}

void PatternTransformer::pitchCurve (double from, double to, int range, int shape, juce::Array<double> points)
{
    const auto area = getAreaA (from, to);
    if (area.isEmpty() || points.isEmpty())
        return;

    // The curve offset is added to the present value, not put in its place, so a second call
    // shifts the notes again. Range 12 with c = 0.5 gives 6.49, cut to 6, and c = 1 gives 12.987,
    // cut to 12. Without the factor 0.999 the top of the curve would give 13, one more than the
    // range.
    for (int i = area.start; i <= area.end; ++i)
    {
        const double c = getCurveValue (points, getCurvePosition (i, area.start, area.end), shape);

        if (auto* step = getStep (i); step->isNote)
            step->setNoteValue (addClamped (step->noteValue,
                                                    PatternText::truncateToInt (c * 0.999 * ((double) range + 1.0))));
    }
}

void PatternTransformer::resetNoteValues (double from, double to, bool alsoOctave)
{
    const auto area = getAreaA (from, to);

    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);
        if (! step->isNote)
            continue;

        // The octave shift is stored apart from the note value, so it survives unless alsoOctave
        // asks for its reset.
        step->setNoteValue (0);
        if (alsoOctave)
            step->setOctaveShift (0);
    }
}

// Measures each note while walking through the area and, once it has lasted minimumLength steps,
// moves it to the nearest entry of values. A note that began before the area is not measured,
// since counting starts at a note inside it.
void PatternTransformer::setLongNoteToCloseNoteValue (double from, double to, int minimumLength, juce::Array<int> values)
{
    const auto area = getAreaA (from, to);

    StepData* current = nullptr;
    int runLength = 0;
    bool done = false;

    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);

        if (step->isNote)
        {
            current = step;
            runLength = 1;
            done = false;
        }
        else if (step->isStop)
        {
            current = nullptr;
        }
        else if (current != nullptr)
        {
            ++runLength;
        }

        // With a minimum of 4, a note on step 2 held through step 5 reaches runLength 4 there, and
        // current still points back to step 2. The done flag limits this to one change per note,
        // however long it goes on.
        if (current != nullptr && ! done && runLength >= minimumLength)
        {
            int closest = 0;
            juce::int64 closestDistance = 1000;

            for (auto value : values)
            {
                // The strict comparison lets the earlier entry win a tie: value 2 with the entries
                // 0 and 4 becomes 0, while value 5 with 0, 4 and 7 becomes 4.
                const auto distance = std::abs ((juce::int64) value - current->noteValue);
                if (distance < closestDistance)
                {
                    closest = value;
                    closestDistance = distance;
                }
            }

            current->setNoteValue (closest);
            done = true;
        }
    }
}

void PatternTransformer::transformScaleTriggersFromScaleAtoB (juce::String, juce::String, int)
{
    // Carrying notes written for one scale over to another is not defined for step patterns, whose
    // note values index the played chord: no step changes.
}

//==================================================================================================
// Note lengths

void PatternTransformer::randomizeNoteLength (double from, double to, int minimum, int maximum)
{
    randomizeNoteLengthInArea (getAreaA (from, to), minimum, maximum);
}

void PatternTransformer::randomizeNoteLength (double, int minimum, int maximum)
{
    randomizeNoteLengthInArea (getWholeArea(), minimum, maximum);
}

// Draws a new length for each note, writes a stop where it runs out and clears the old stops
// behind the area's first note. A note drawn as 3 on step 0 gets its stop on step 3, and an old
// stop on step 5 goes. If another note comes first, it replaces the end mark and no stop is
// written for the earlier one.
void PatternTransformer::randomizeNoteLengthInArea (Area area, int minimum, int maximum)
{
    auto random = createRandom();
    // The value -1 means that no note has been met yet; until then old stops stay, because they
    // may end a note from before the area.
    juce::int64 endMark = -1;

    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);

        // The order of the branches matters: testing for old stops before the end mark would clear
        // a stop that already sits exactly on the mark.
        if (step->isNote)
            endMark = (juce::int64) i + drawInRange (random, minimum, maximum);
        else if (i == endMark)
            step->setAsStop();
        else if (endMark != -1 && step->isStop)
            step->setAsEmpty();
    }
}

void PatternTransformer::setMaximumNoteLength (double from, double to, int maximum, int mode)
{
    const auto area = getAreaA (from, to);
    if (area.isEmpty())
        return;

    // Mode 1 ends a note that sounds into the area from before it. This has to come before the
    // loop, which does not measure such a note.
    if (mode == 1)
        if (auto* start = getStep (area.start); start->isEmpty)
            start->setAsStop();

    // The large negative number means that no note is sounding. Empty steps still count up from
    // it, but it lies far enough below a normal maximum that they do not turn into stops.
    juce::int64 distance = -10000;

    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);

        if (step->isNote)
        {
            distance = 0;
        }
        else if (step->isStop)
        {
            distance = -10000;
        }
        else
        {
            // With a maximum of 3, a note on step 4 reaches distance 3 on step 7, which becomes
            // the stop, so the note lasts steps 4 to 6.
            ++distance;
            if (distance >= maximum)
            {
                step->setAsStop();
                distance = -10000;
            }
        }
    }
}

void PatternTransformer::setMinimumNoteLength (double from, double to, int minimum, int mode)
{
    const auto area = getAreaA (from, to);
    if (area.isEmpty())
        return;

    if (mode == 1)
        if (auto* start = getStep (area.start); start->isEmpty)
            start->setAsStop();

    juce::int64 distance = -10000;
    bool lengthen = false;

    // At the top of each pass, distance is the number of steps since the last note. With a minimum
    // of 4, a note on step 0 and a stop on step 2, the stop is met at distance 2 and emptied,
    // lengthen stays set, and the new stop is written on step 4. A note in between clears
    // lengthen, as it ends the earlier note itself.
    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);
        juce::int64 next;

        if (step->isNote)
        {
            lengthen = false;
            next = 1;
        }
        else
        {
            if (step->isStop)
                lengthen = true;

            next = distance + 1;

            if (lengthen)
            {
                if (distance >= minimum)
                {
                    step->setAsStop();
                    next = -10000;
                    lengthen = false;
                }
                else if (step->isStop)
                {
                    step->setAsEmpty();
                }
            }
        }

        distance = next;
    }
}

// Ends each held stretch after n steps, in two passes over the whole pattern. The first pass may
// write several stops in a row; the second keeps only the first stop after each note.
void PatternTransformer::setStopSymbols (int n)
{
    const int length = getLength();
    juce::int64 counter = 0;

    for (int j = 0; j < length; ++j)
    {
        auto* step = getStep (j);
        // Setting -1 makes the increment below give 0 on the note or stop itself, so with n = 4 a
        // note on step 0 gets stops from step 4 onwards. n has to be at least 1, since at 0 the
        // notes themselves pass the test.
        if (step->isNote || step->isStop)
            counter = -1;

        if (++counter >= n)
            step->setAsStop();
    }

    // The flag stays set across empty steps and is cleared only by a note, so stops that are not
    // adjacent are thinned out too.
    bool afterStop = false;

    for (int j = 0; j < length; ++j)
    {
        auto* step = getStep (j);

        if (step->isStop)
        {
            if (afterStop)
                step->setAsEmpty();
            else
                afterStop = true;
        }
        else if (step->isNote)
        {
            afterStop = false;
        }
    }
}

//==================================================================================================
// Velocity and strum

void PatternTransformer::randomizeVelocity (double from, double to, double amount, int kind)
{
    auto random = createRandom();
    const auto area = getAreaA (from, to);

    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);
        if (! step->isNote)
            continue;

        // For v = 0.6, amount = 0.2 and r = 0.75, kind 0 gives 0.45, kind 1 gives 0.75 and the
        // others give 0.65, as their change is centred on the old velocity.
        const double r = random.nextDouble();
        const double v = step->velocity;
        double changed;

        if (kind == 0)
            changed = v - r * amount;
        else if (kind == 1)
            changed = v + r * amount;
        else
            changed = v + r * amount - amount * 0.5;

        // The lower limit of 0.01 keeps a note from being turned down to zero.
        step->setVelocityD (juce::jmin (1.0, juce::jmax (0.01, changed)));
    }
}

void PatternTransformer::randomizeVelocity (double chanceFull, double amountFull, double chanceOther, double amountOther)
{
    if (! isActive())
        return;

    auto random = createRandom();
    const auto area = getWholeArea();

    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);
        if (! step->isNote)
            continue;

        const double r = random.nextDouble();
        const double v = step->velocity;
        double changed;

        // Notes at exactly 1.0 form a group of their own with their own chance and amount, and can
        // only get quieter. An amount of 0.3 and a draw of 0.5 turn 1.0 into 0.85.
        if (v == 1.0)
        {
            if (r > chanceFull)
                continue;

            changed = 1.0 - random.nextDouble() * amountFull;
        }
        else
        {
            if (r > chanceOther)
                continue;

            // Direction comes from the lowest bit of a separate draw. Swapping these two draws
            // would change the results for the same random state.
            const int direction = random.nextInt();
            const double change = random.nextDouble() * amountOther;
            changed = (direction & 1) != 0 ? v + change : v - change;
        }

        step->setVelocityD (juce::jlimit (0.02, 1.0, changed));
    }
}

void PatternTransformer::velocityCurve (double from, double to, double minimum, double maximum, int multiply, int shape,
                                        juce::Array<double> points)
{
    const auto area = getAreaA (from, to);
    if (area.isEmpty() || points.isEmpty())
        return;

    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);
        if (! step->isNote)
            continue;

        // The curve value is stretched from 0..1 to minimum..maximum: 0.5 between 0.2 and 0.8
        // gives 0.5, and with multiply set a note at 0.6 ends at 0.3. A maximum below the minimum
        // turns the curve upside down.
        const double c = getCurveValue (points, getCurvePosition (i, area.start, area.end), shape);
        double v = c * (maximum - minimum) + minimum;

        if (multiply != 0)
            v *= step->velocity;

        step->setVelocityD (v > 1.0 ? 1.0 : (v < 0.0 ? 0.0 : v));
    }
}

void PatternTransformer::velocityRange (double from, double to, double newMinimum, double newMaximum)
{
    const auto area = getAreaA (from, to);
    const auto notes = area.isEmpty() ? juce::Array<int>() : collectNotes (area);
    if (notes.isEmpty())
        return;

    // Both start values lie outside the velocity range, so the first note replaces them. The
    // extremes must be complete before the second loop starts to overwrite velocities.
    double lowest = 1000.0;
    double highest = -1.0;

    for (auto i : notes)
    {
        lowest = juce::jmin (lowest, getStep (i)->velocity);
        highest = juce::jmax (highest, getStep (i)->velocity);
    }

    for (auto i : notes)
    {
        auto* step = getStep (i);

        // Velocities 0.4, 0.6 and 0.8 mapped to 0.5..1.0 become 0.5, 0.75 and 1.0. Equal
        // velocities have no spread to divide by and all take the new maximum.
        if (highest != lowest)
        {
            const double v = (step->velocity - lowest) / (highest - lowest) * (newMaximum - newMinimum) + newMinimum;
            step->setVelocityD (v > 1.0 ? 1.0 : (v < 0.0 ? 0.0 : v));
        }
        else
        {
            step->setVelocityD (newMaximum);
        }
    }
}

void PatternTransformer::sanitizeVelocity()
{
    const auto notes = collectNotes (getWholeArea());

    // Starting at 0.01 limits the gain to 100 and avoids a division by zero when the notes are all
    // at velocity 0.
    double top = 0.01;
    for (auto i : notes)
        top = juce::jmax (top, getStep (i)->velocity);

    if (top == 1.0)
        return;

    // One common factor brings the loudest note to 1.0 and keeps the proportions: 0.4 and 0.8
    // become 0.5 and 1.0. The upper limit catches rounding just above 1.
    for (auto i : notes)
    {
        auto* step = getStep (i);
        step->setVelocityD (juce::jmin (1.0, step->velocity * (1.0 / top)));
    }
}

void PatternTransformer::randomizeStrum (double from, double to, int minimum, int maximum, bool add)
{
    auto random = createRandom();
    const auto area = getAreaA (from, to);

    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);
        if (! step->isNote)
            continue;

        // The sum is 64 bits wide so that adding the old strum cannot overflow before the limit to
        // -10..10; a strum of 7 with a draw of 5 ends at 10.
        auto strum = (juce::int64) drawInRange (random, minimum, maximum);
        if (add)
            strum += step->strum;

        step->setStrum ((int) juce::jlimit ((juce::int64) -10, (juce::int64) 10, strum));
    }
}
