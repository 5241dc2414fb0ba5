// Operations of PatternTransformer that add, remove or swap steps, and those that mark notes and
// change marked notes.

#include "patterns/Transformers.h"
#include "patterns/PatternModel.h"
#include "patterns/PatternText.h"
#include "patterns/StepData.h"

namespace
{
    // The marker field exists on steps of other kinds as well, so the test for a note keeps a
    // marked stop or empty step out of the marker operations.
    bool carriesMarker (const StepData& step, int marker)
    {
        return step.isNote && step.marker == marker;
    }

    // As atoi reads it: leading blanks, an optional sign, digits.
    int readValueString (const juce::String& text)
    {
        return PatternText::readLeadingInt (text.trimStart());
    }
}

//==================================================================================================
// Adding and removing notes

void PatternTransformer::addSomeNotes (double from, double to, int count, int minimumValue, int maximumValue, bool evenStepsOnly,
                                       double minimumVelocity, double maximumVelocity)
{
    if (! isActive())
        return;

    addNotesOnHolds (getAreaA (from, to), count, minimumValue, maximumValue, evenStepsOnly, minimumVelocity, maximumVelocity);
}

void PatternTransformer::addSomeNotes (double from, int count, int minimumValue, int maximumValue, bool evenStepsOnly,
                                       double minimumVelocity, double maximumVelocity)
{
    if (! isActive())
        return;

    addNotesOnHolds (getAreaFrom (from), count, minimumValue, maximumValue, evenStepsOnly, minimumVelocity, maximumVelocity);
}

// Turns randomly picked empty steps of the area into notes. Both forms of addSomeNotes end here
// and differ only in how they choose the area.
void PatternTransformer::addNotesOnHolds (Area area, int count, int minimumValue, int maximumValue, bool evenStepsOnly,
                                          double minimumVelocity, double maximumVelocity)
{
    auto random = createRandom();
    auto candidates = collectHolds (area, evenStepsOnly);

    // A count above the number of free steps fills them all, and a negative count adds nothing.
    // Each pick leaves the list, so no step is chosen twice.
    const int picks = juce::jmin (count, candidates.size());

    for (int n = 0; n < picks; ++n)
    {
        auto* step = getStep (takeCandidate (random, candidates));
        const int value = drawInRange (random, minimumValue, maximumValue);

        step->setAsNote();
        step->setNoteValue (value);

        // nextDouble stays below 1, so the top velocity would hardly be met exactly; values above
        // 0.98 are raised to 1.0. Between 0.5 and 1.0, a draw of 0.97 gives 0.985 and so 1.0,
        // while 0.9 stays at 0.95. The exact 1.0 matters to the randomizeVelocity form that treats
        // full notes separately.
        const double velocity = minimumVelocity + random.nextDouble() * (maximumVelocity - minimumVelocity);
        step->setVelocityD (velocity > 0.98 ? 1.0 : velocity);
    }
}

void PatternTransformer::removeSomeNotes (double from, double to, double amount, bool asStop, bool keepOne)
{
    if (! isActive())
        return;

    auto random = createRandom();
    auto candidates = collectNotes (getAreaA (from, to));
    const int notes = candidates.size();
    if (notes == 0)
        return;

    // At least one note is asked for: 8 notes at 0.3 give 2, and at 0.05 still 1. When the request
    // covers all notes, keepOne spares one, so 8 notes at 1.0 lose 7 and a single note stays.
    const int wanted = juce::jmax (1, PatternText::truncateToInt (notes * amount));
    int picks = juce::jmin (notes, wanted);
    if (wanted >= notes && keepOne)
        --picks;

    for (int n = 0; n < picks; ++n)
        removeNote (*getStep (takeCandidate (random, candidates)), asStop);
}

void PatternTransformer::removeSomeNotes (double from, double amount, bool asStop)
{
    if (! isActive())
        return;

    auto random = createRandom();
    const int barLength = isTripletTicksPerStep (pattern->noteLength) ? 12 : 16;

    auto candidates = collectNotes (getAreaFrom (from));
    // Notes on the first step of a bar are protected. Bars are counted from step 0 of the pattern,
    // not from the start of the area, so with 16 steps per bar the notes on 0, 16 and 32 stay. The
    // amount below then refers to the remaining notes only.
    candidates.removeIf ([barLength] (int i) { return i % barLength == 0; });
    if (candidates.isEmpty())
        return;

    const int count = countFromAmount (candidates.size(), amount);

    // An amount above 1 cannot remove more than every candidate.
    for (int n = 0; n < count && ! candidates.isEmpty(); ++n)
        removeNote (*getStep (takeCandidate (random, candidates)), asStop);
}

void PatternTransformer::reduceToMaximumAmountOfNotes (double from, double to, int maximum, bool asStop)
{
    auto random = createRandom();
    auto candidates = collectNotes (getAreaA (from, to));

    // A negative maximum removes every note of the area, no more.
    const auto surplus = juce::jmin ((juce::int64) candidates.size(), (juce::int64) candidates.size() - maximum);

    // With 10 notes and a maximum of 6, four random notes go. A maximum at or above the number of
    // notes gives a surplus of 0 or less, and the loop does not run.
    for (juce::int64 n = 0; n < surplus; ++n)
        removeNote (*getStep (takeCandidate (random, candidates)), asStop);
}

void PatternTransformer::removeAllNotes (double from, bool asStop, bool clearExtraData, bool clearChordChange)
{
    if (! isActive())
        return;

    // The chord change belongs to the pattern's input transformer and not to a step, so it is
    // reset even when the area has no notes.
    if (clearChordChange)
        pattern->inputTransformer.setChordChangeValue (0);

    // The list of notes is complete before the first one is removed. Extra data is cleared only on
    // the steps that held notes; removeAllExtraData covers the other steps of its area too.
    for (auto i : collectNotes (getAreaFrom (from)))
    {
        auto* step = getStep (i);
        removeNote (*step, asStop);

        if (clearExtraData)
            step->clearExtraDataValues();
    }
}

void PatternTransformer::setEverythingToStopSymbols (double from, bool clearExtraData)
{
    if (! isActive())
        return;

    const auto area = getAreaFrom (from);

    // Empty steps become stops as well, unlike in removeAllNotes, which touches only the steps
    // with notes.
    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);
        step->setAsStop();

        if (clearExtraData)
            step->clearExtraDataValues();
    }
}

void PatternTransformer::removeAllExtraData (double from)
{
    if (! isActive())
        return;

    const auto area = getAreaFrom (from);

    for (int i = area.start; i <= area.end; ++i)
        getStep (i)->clearExtraDataValues();
}

void PatternTransformer::clearArea (double from, double to, int mode)
{
    const auto area = getAreaA (from, to);

    for (int i = area.start; i <= area.end; ++i)
    {
        // An empty step lets an earlier note sound on, so clearing alone would stretch a note from
        // before the area across it. Mode 1 puts a stop on the first step to end that note there.
        if (mode == 1 && i == area.start)
            getStep (i)->setAsStop();
        else
            getStep (i)->setAsEmpty();
    }
}

// Swaps notes and stops while empty steps stay, so that sounding stretches become silent and
// silent ones sound. The sequence note, empty, stop, empty turns into stop, empty, note, empty.
// The old note values are not kept for a second inversion, as new notes start at value 0.
void PatternTransformer::invertPattern (double from, double to)
{
    const auto area = getAreaA (from, to);
    if (area.isEmpty())
        return;

    // A note reaching into the area from before it ends at the area's start.
    if (auto* start = getStep (area.start); start->isEmpty)
        start->setAsStop();

    // A stop just written on an empty first step is swapped like the others, so the area then
    // begins with a note.
    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);

        if (step->isNote)
        {
            step->setAsStop();
        }
        else if (step->isStop)
        {
            step->setAsNote();
            step->setNoteValue (0);
        }
    }
}

//==================================================================================================
// Markers

void PatternTransformer::setRndNoteMarkers (double from, double to, int requiredMarker, int marker, double amount, bool amountIsCount)
{
    auto random = createRandom();
    auto candidates = collectNotes (getAreaA (from, to));

    // A required marker of -1 accepts notes with any marker; other values narrow the choice to
    // notes that already carry that marker.
    if (requiredMarker != -1)
        candidates.removeIf ([this, requiredMarker] (int i) { return getStep (i)->marker != requiredMarker; });

    if (candidates.isEmpty())
        return;

    // The amount is either a number of notes or a share of them: 3.7 as a count marks 3, and 0.25
    // of 10 notes marks 2. A result of 0 is raised to 1, while a negative one marks nothing.
    int count = amountIsCount ? juce::jmin (PatternText::truncateToInt (amount), candidates.size())
                              : PatternText::truncateToInt (candidates.size() * amount);
    if (count == 0)
        count = 1;

    for (int n = 0; n < count && ! candidates.isEmpty(); ++n)
        getStep (takeCandidate (random, candidates))->marker = marker;
}

void PatternTransformer::markNotesAtSpecialPositions (double from, double to, int marker, int position, int groupSize)
{
    const auto area = getAreaA (from, to);
    const auto notes = collectNotes (area);
    // Groups are built under a temporary marker, so that notes already carrying the final marker
    // are not taken for group heads.
    const int firstMark = groupSize < 2 ? marker : temporaryGroupMarker;

    if (! notes.isEmpty())
    {
        if (position == 0)
            getStep (notes.getFirst())->marker = firstMark;
        else if (position == 1)
            getStep (notes.getLast())->marker = firstMark;
    }

    if (groupSize < 2)
        return;

    // The group heads are taken before any group is marked, so that a group does not spread.
    juce::Array<int> heads;
    for (int w = 0; w < notes.size(); ++w)
        if (getStep (notes[w])->marker == temporaryGroupMarker)
            heads.add (w);

    const int count = notes.size();

    for (auto w : heads)
    {
        // Groups are counted in notes, not steps, and cut off at the ends of the list. Of 6 notes
        // with a group size of 3, position 1 marks notes 3 to 5, reaching back from the last, and
        // position 0 marks notes 0 to 2.
        const int first = position == 1 ? (int) juce::jmax ((juce::int64) 0, (juce::int64) w - groupSize + 1) : w;
        const int last = position == 1 ? w : (int) juce::jmin ((juce::int64) count - 1, (juce::int64) w + groupSize - 1);

        for (int k = first; k <= last; ++k)
            getStep (notes[k])->marker = temporaryGroupMarker;
    }

    // The temporary marker is replaced only after all groups are complete. It has to differ from
    // the markers in normal use, because each step of the area that carries it is rewritten here.
    for (int i = area.start; i <= area.end; ++i)
        if (auto* step = getStep (i); step->marker == temporaryGroupMarker)
            step->marker = marker;
}

void PatternTransformer::rndPitchMarkedNotes (int marker, juce::StringArray values, bool add)
{
    auto random = createRandom();
    const auto area = getWholeArea();

    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);
        if (! carriesMarker (*step, marker))
            continue;

        // Each marked note draws its own entry. An entry "3" turns value 5 into 8 with add and
        // into 3 without it; an empty list counts as the value 0.
        const int pick = drawBelow (random, values.size());
        const int value = values.isEmpty() ? 0 : readValueString (values[pick]);
        step->setNoteValue (add ? addClamped (step->noteValue, value) : value);
    }
}

// Looks for the highest marked notes and, only if two or more share the top, raises one of them at
// random by amount. Heights 4, 9, 9, 2 lead to a change; 4, 9, 2 do not.
void PatternTransformer::makeOneMarkedNoteThePeakIfNeeded (int marker, int amount, int octaveWeight)
{
    auto random = createRandom();
    const auto area = getWholeArea();

    juce::int64 highest = 0;
    juce::Array<int> peaks;

    for (int i = area.start; i <= area.end; ++i)
    {
        auto* step = getStep (i);
        if (! carriesMarker (*step, marker))
            continue;

        // The octave counts towards the height: with a weight of 7, value 2 one octave up gives 9
        // and ties with value 9 in octave 0.
        const auto height = (juce::int64) octaveWeight * step->octaveShift + step->noteValue;
        if (height < -1000)
            continue;

        // The test for an empty list is needed because highest starts at 0: when all heights are
        // negative, the first one would otherwise not be accepted.
        if (peaks.isEmpty() || height > highest)
        {
            highest = height;
            peaks.clearQuick();
        }

        // This follows the reset above so that a new highest note enters the list it has just
        // cleared.
        if (height == highest)
            peaks.add (i);
    }

    if (peaks.size() < 2)
        return;

    auto* step = getStep (peaks[drawBelow (random, peaks.size())]);
    step->setNoteValue (addClamped (step->noteValue, amount));
}

void PatternTransformer::walkOnMarkedNotes (int, int, int, int)
{
    // What a walk over the runs of marked notes should change is not defined; the pattern stays.
}

void PatternTransformer::rndReplaceMarkedNotesWithPattern (int marker, juce::StringArray patternStrings, bool matchLength,
                                                           bool keepMarker, bool transpose)
{
    auto random = createRandom();
    const int length = getLength();
    juce::Array<int> written;

    for (int i = 0; i < length;)
    {
        auto* step = getStep (i);
        if (! carriesMarker (*step, marker))
        {
            ++i;
            continue;
        }

        // The extent is the note and the empty steps it is held over, up to the next note, the
        // next stop or the end of the pattern; it does not wrap to step 0.
        int extent = 1;
        while (i + extent < length && getStep (i + extent)->isEmpty)
            ++extent;

        // Both values are saved first, because the first token overwrites this very step.
        const int keptValue = step->noteValue;
        const int keptOctave = step->octaveShift;

        juce::Array<int> candidates;
        for (int s = 0; s < patternStrings.size(); ++s)
        {
            juce::StringArray rawTokens;
            rawTokens.addTokens (patternStrings[s], "|", "");

            // The length test counts the raw pieces between the bars, including empty ones, so
            // "a||b" counts as three and fits only a note of three steps.
            if (! matchLength || rawTokens.size() == extent)
                candidates.add (s);
        }

        if (! candidates.isEmpty())
        {
            const auto& chosen = patternStrings[candidates[drawBelow (random, candidates.size())]];
            const auto tokens = getStrippedTokens (chosen, false);

            // A string without tokens has nothing to repeat: the note stays as it is.
            if (! tokens.isEmpty())
            {
                // The tokens repeat until the extent is filled, and surplus ones are dropped: two
                // tokens over five steps are used as 0, 1, 0, 1, 0. Steps outside the extent stay
                // untouched.
                for (int j = 0; j < extent; ++j)
                {
                    auto* target = getStep (i + j);
                    target->setFromString (tokens[j % tokens.size()]);

                    // Transposing reads the pattern's values relative to the replaced note: a
                    // token with value 3 in place of a note with value 2 gives 5, and octave
                    // shifts add up the same way.
                    if (transpose && target->isNote)
                    {
                        target->setNoteValue (addClamped (target->noteValue, keptValue));
                        target->setOctaveShift (addClamped (target->octaveShift, keptOctave));
                    }

                    written.add (i + j);
                }
            }
        }

        // Jumping over the whole extent keeps the steps just written from being examined and
        // replaced again.
        i += extent;
    }

    // The marker goes on all written steps, including stops and empty ones; carriesMarker passes
    // over those as long as they are not notes.
    if (keepMarker)
        for (auto i : written)
            getStep (i)->marker = marker;
}
