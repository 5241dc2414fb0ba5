/*
 * Edits the steps of one pattern in place: repeating, stretching, shrinking and rotating them,
 * pasting pattern text over them, and changing note data from pitch strings. Whole-pattern
 * rebuilds join step tokens with "|" and hand the text back to the pattern, while local edits turn
 * fractions into an area and write its steps one by one. Steps are reached through getStep, whose
 * result is null for an empty pattern, so operations test the length, the active flag or the area
 * before using it. Operations that draw make one generator at their start, so the order of draws
 * decides what a seed produces.
 */
#include "patterns/Transformers.h"
#include "foundation/BuildIdentity.h"
#include "patterns/PatternModel.h"
#include "patterns/PatternText.h"
#include "patterns/StepData.h"

#include <limits>

namespace
{
    // Fractions outside 0..1 (and NaN) are limited to the pattern, so that no area reaches past
    // its last step.
    double limitFraction (double fraction)
    {
        // NaN is the one value unequal to itself. It has to be caught here because jlimit would
        // return it unchanged, both of its comparisons being false.
        if (! (fraction == fraction))
            return 0.0;

        return juce::jlimit (0.0, 1.0, fraction);
    }

    // Ticks per step after four straight steps became three.
    int getTripletTicksPerStep (int ticksPerStep)
    {
        // Where possible three new steps last as long as four old ones: 4 * 24 = 96 = 3 * 32. From
        // 96 upwards the result stays at 64, the largest value isTripletTicksPerStep accepts. Each
        // result is in that set, so a second tripletize changes nothing.
        switch (ticksPerStep)
        {
            case 6:   return 8;
            case 24:  return 32;
            case 48:
            case 96:
            case 192:
            case 384: return 64;
            default:  return 16;
        }
    }

    // Empty text gives no tokens at all, which is why callers test for a count of zero. An empty
    // stretch between two bars does give a token, so "a||b" yields three.
    juce::StringArray splitAtBars (const juce::String& text)
    {
        juce::StringArray tokens;
        tokens.addTokens (text, "|", "");
        return tokens;
    }

    // Pitch and note strings carry material, not rests.
    void removeRestTokens (juce::StringArray& tokens)
    {
        // Runs backwards because a removal moves the later tokens down by one; a forward loop
        // would skip the token after each removed one.
        for (int i = tokens.size(); --i >= 0;)
            if (tokens[i] == "#" || tokens[i] == "-")
                tokens.remove (i);
    }
}

//==================================================================================================
PatternTransformer::PatternTransformer (PluginModel* owner, PatternModel* patternToEdit, int seedValue)
    : pluginModel (owner),
      pattern (patternToEdit),
      seed (seedValue)
{
    // The sibling build of that name starts its areas at the truncated step itself.
    areaStartOffset = 1;

    if (BuildIdentity::projectIs ("Quillmarsh"))
        areaStartOffset = 0;
}

//==================================================================================================
int PatternTransformer::getLength() const
{
    return pattern != nullptr ? pattern->length : 0;
}

bool PatternTransformer::isActive() const
{
    return pattern != nullptr && pattern->active != 0;
}

StepData* PatternTransformer::getStep (int index) const
{
    const int length = getLength();
    if (length < 1)
        return nullptr;

    // The remainder of a negative index is negative in C++, so it is moved up once: with 16 steps,
    // index -1 gives -1 and then 15.
    int wrapped = index % length;
    if (wrapped < 0)
        wrapped += length;

    return pattern->getStepDataForStep (wrapped, false);
}

PatternTransformer::Area PatternTransformer::getAreaA (double from, double to) const
{
    const int length = getLength();
    if (length < 1)
        return {};

    Area area;
    area.start = PatternText::truncateToInt (limitFraction (from) * (length - 1));
    // With 16 steps and an offset of 1, from 0.5 gives trunc(7.5) = 7 and then 8, while to 0.5
    // gives 7. Areas 0..0.5 and 0.5..1 therefore meet at steps 7 and 8 without overlapping. From
    // 1.0 gives 16, past the end of 15, so the area is empty.
    if (area.start != 0)
        area.start += areaStartOffset;

    area.end = PatternText::truncateToInt (limitFraction (to) * (length - 1));
    return area;
}

PatternTransformer::Area PatternTransformer::getAreaB (double from, double to) const
{
    const int length = getLength();
    if (length < 1)
        return {};

    Area area;
    // Scaling by the full length needs no offset: with 16 steps, 0.5 gives 8 directly. From 1.0
    // gives 16, one past the last step, and so an empty area.
    area.start = PatternText::truncateToInt (limitFraction (from) * length);
    area.end = PatternText::truncateToInt (limitFraction (to) * (length - 1));
    return area;
}

PatternTransformer::Area PatternTransformer::getAreaFrom (double from) const
{
    const int length = getLength();
    if (length < 1)
        return {};

    Area area;
    area.start = PatternText::truncateToInt (limitFraction (from) * length);
    area.end = length - 1;
    return area;
}

PatternTransformer::Area PatternTransformer::getWholeArea() const
{
    // An empty pattern gives 0..-1, which isEmpty reports as empty and loops pass over.
    return { 0, getLength() - 1 };
}

juce::Array<int> PatternTransformer::collectNotes (Area area) const
{
    juce::Array<int> notes;

    // Indices are gathered in ascending order. Random picks are positions in this list, so another
    // order would change the result of a given seed.
    for (int i = area.start; i <= area.end; ++i)
        if (auto* step = getStep (i); step != nullptr && step->isNote)
            notes.add (i);

    return notes;
}

juce::Array<int> PatternTransformer::collectHolds (Area area, bool evenStepsOnly) const
{
    juce::Array<int> holds;

    // Even refers to the index in the pattern, not to the distance from the start of the area.
    for (int i = area.start; i <= area.end; ++i)
        if (auto* step = getStep (i); step != nullptr && step->isEmpty && (! evenStepsOnly || i % 2 == 0))
            holds.add (i);

    return holds;
}

juce::String PatternTransformer::getStepsText() const
{
    // Uses the pattern without a null test, so callers must have passed isActive first.
    return pattern->getPatternStringForArea (0, getLength());
}

juce::StringArray PatternTransformer::getStrippedTokens (const juce::String& patternString, bool apply) const
{
    return splitAtBars (pattern->removeDataPartFromPatternStringAndReturnMainString (patternString, apply).trim());
}

void PatternTransformer::removeNote (StepData& step, bool asStop)
{
    if (asStop)
        step.setAsStop();
    else
        step.setAsEmpty();
}

//==================================================================================================
juce::Random PatternTransformer::createRandom() const
{
    juce::Random random ((juce::int64) seed);

    if (seed == -1)
        random.setSeedRandomly();

    return random;
}

int PatternTransformer::drawBelow (juce::Random& random, int n)
{
    // Both paths advance the generator by one draw, and nextInt with a limit must not be called
    // with zero or less.
    if (n <= 0)
    {
        // Keeps the sequence of later draws where a stored seed expects it.
        random.nextInt();
        return 0;
    }

    return random.nextInt (n);
}

int PatternTransformer::drawInRange (juce::Random& random, int minimum, int maximum)
{
    // Worked out in 64 bits because maximum + 1 could overflow an int. For 3..5 the span is 3, the
    // offset 0..2 and the result 3, 4 or 5.
    const auto span = (juce::int64) maximum + 1 - minimum;
    const int offset = drawBelow (random, (int) juce::jmin (span, (juce::int64) std::numeric_limits<int>::max()));
    return (int) ((juce::int64) minimum + offset);
}

int PatternTransformer::takeCandidate (juce::Random& random, juce::Array<int>& candidates)
{
    // Callers must make sure a candidate is left: an empty juce array reads as 0, which would look
    // like a pick of step 0. From 2, 5, 9 a pick of 1 returns 5 and leaves 2, 9.
    const int pick = drawBelow (random, candidates.size());
    const int candidate = candidates[pick];
    candidates.remove (pick);
    return candidate;
}

void PatternTransformer::addNoteOffset (StepData& step, int offset)
{
    if (offset != 0 && step.isNote)
        step.setNoteValue (addClamped (step.noteValue, offset));
}

int PatternTransformer::addClamped (int a, juce::int64 b)
{
    // The sum is formed in 64 bits and limited before the cast, so extreme note values stay at the
    // int limits instead of wrapping round.
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               (juce::int64) a + b);
}

bool PatternTransformer::isTripletTicksPerStep (int ticksPerStep)
{
    switch (ticksPerStep)
    {
        case 2: case 4: case 8: case 16: case 32: case 64:
            return true;
        default:
            return false;
    }
}

int PatternTransformer::countFromAmount (int candidates, double amount)
{
    // Of 10 candidates, 0.25 gives 2, 0.05 gives 0 and so 1, and -0.5 gives -1, which keeps a
    // counting loop from running. No candidates also gives 1 for ordinary amounts, so callers
    // check for an empty list themselves.
    const int count = PatternText::truncateToInt (candidates * amount);

    if (count < 0)
        return -1;

    return count == 0 ? 1 : count;
}

//==================================================================================================
// Length, timing and rotation

bool PatternTransformer::multiplyLength (int n)
{
    if (! isActive())
        return false;

    const int length = getLength();
    // The product is taken in 64 bits so that a huge n cannot overflow and slip under the limit.
    if (n < 1 || (juce::int64) n * length > PatternModel::maximumLength)
        return false;

    // Read once before anything is written, so each repeat is a copy of the original steps.
    const auto stepsText = getStepsText();
    auto text = stepsText;
    for (int i = 1; i < n; ++i)
        text << "|" << stepsText;

    pattern->setFromPatternString (text);
    pattern->setLength (n * length);
    return true;
}

void PatternTransformer::stretchPatternByFactor (int factor)
{
    const int length = getLength();
    if (factor < 2 || length < 1 || (juce::int64) factor * length > PatternModel::maximumLength)
        return;

    // Tokens are collected in full before the pattern is rewritten, since getStep reads the live
    // steps. With factor 3, A|B becomes A|-|-|B|-|-.
    juce::StringArray tokens;
    for (int i = 0; i < length; ++i)
    {
        tokens.add (getStep (i)->getString());
        for (int k = 1; k < factor; ++k)
            tokens.add ("-");
    }

    pattern->setFromPatternString (tokens.joinIntoString ("|"));
}

void PatternTransformer::shrinkPatternByFactor (int factor)
{
    const int length = getLength();
    if (factor < 2 || length < 1)
        return;

    juce::StringArray tokens;
    // Whole groups only: 10 steps with factor 4 give 2 groups, and steps 8 and 9 are dropped.
    const int groups = length / factor;

    for (int g = 0; g < groups; ++g)
    {
        StepData* firstNote = nullptr;
        StepData* lastStop = nullptr;
        StepData* last = nullptr;

        for (int i = g * factor; i < (g + 1) * factor; ++i)
        {
            auto* step = getStep (i);
            if (step->isNote && firstNote == nullptr)
                firstNote = step;
            if (step->isStop)
                lastStop = step;
            last = step;
        }

        // A note wins wherever it stands in the group, even after a stop. last is set on each
        // pass, and a group has at least two steps, so there is something to choose.
        auto* chosen = firstNote != nullptr ? firstNote : (lastStop != nullptr ? lastStop : last);
        tokens.add (chosen->getString());
    }

    pattern->setFromPatternString (tokens.joinIntoString ("|"));
}

bool PatternTransformer::appendPatternFromString (juce::String patternString)
{
    if (! isActive())
        return false;

    const auto stripped = pattern->removeDataPartFromPatternStringAndReturnMainString (patternString, false).trim();
    const int added = splitAtBars (stripped).size();
    const int length = getLength();

    if (length + added > PatternModel::maximumLength)
        return false;

    // Nothing to append counts as success. Going on would join a trailing bar to the text, which
    // splits into one more, empty token.
    if (added == 0)
        return true;

    pattern->setFromPatternString (getStepsText() + "|" + stripped);
    pattern->setLength (length + added);
    return true;
}

void PatternTransformer::tripletize()
{
    if (pattern == nullptr || isTripletTicksPerStep (pattern->noteLength))
        return;

    const int length = getLength();

    // Other lengths keep their steps, and only the ticks per step change below. 16 steps become
    // 12.
    if (length >= 1 && length % 4 == 0)
    {
        juce::StringArray tokens;

        for (int g = 0; g < length / 4; ++g)
        {
            auto* third = getStep (4 * g + 2);
            auto* fourth = getStep (4 * g + 3);

            tokens.add (getStep (4 * g)->getString());
            tokens.add (getStep (4 * g + 1)->getString());
            // A note on the last of the four survives when the third step only holds.
            tokens.add ((third->isEmpty && ! fourth->isEmpty) ? fourth->getString() : third->getString());
        }

        // The tokens already hold the new steps as text, so shortening the pattern first cannot
        // lose a step that is still to be read.
        pattern->setLength (length / 4 * 3);
        pattern->setFromPatternString (tokens.joinIntoString ("|"));
    }

    pattern->setNoteLength (getTripletTicksPerStep (pattern->noteLength));
}

void PatternTransformer::shiftSteps (int n, bool onlyExtraData)
{
    const int length = getLength();
    if (length < 1)
        return;

    // The rotation goes through copies because writing in place would overwrite steps that later
    // ones still have to read.
    juce::OwnedArray<StepData> copies;

    for (int i = 0; i < length; ++i)
    {
        // With n = 1 and 4 steps, step 0 computes -1 and, after the correction, reads step 3. The
        // 64-bit subtraction keeps extreme values of n from overflowing.
        auto source = ((juce::int64) i - n) % length;
        if (source < 0)
            source += length;

        auto* copy = copies.add (new StepData ("-", i, nullptr, true));

        if (onlyExtraData)
        {
            // The copy first becomes step i itself, then takes only the extra data of the source
            // step, so the order of these two calls matters.
            copy->copyDataFromOtherModel (getStep (i));
            copy->setExtraDataValuesFromString (getStep ((int) source)->getExtraDataString());
        }
        else
        {
            copy->copyDataFromOtherModel (getStep ((int) source));
        }
    }

    for (int i = 0; i < length; ++i)
        getStep (i)->copyDataFromOtherModel (copies.getUnchecked (i));
}

//==================================================================================================
// Pattern-string edits

void PatternTransformer::fillAreaWithPatternFromString (double from, double to, juce::String patternString, int mode, int noteOffset)
{
    if (! isActive())
        return;

    const auto tokens = getStrippedTokens (patternString, false);
    const auto area = getAreaB (from, to);
    if (area.isEmpty())
        return;

    const int count = tokens.size();

    for (int i = area.start; i <= area.end; ++i)
    {
        // For an area 4..9 and four tokens, step 8 has j = 4: mode 1 starts again at token 0, mode
        // 0 stops there, and other modes turn steps 8 and 9 into holds.
        const int j = i - area.start;
        auto* step = getStep (i);

        if (mode == 1)
        {
            // Without any token every step reads the empty token.
            step->setFromString (count > 0 ? tokens[j % count] : juce::String());
        }
        else if (j < count)
        {
            step->setFromString (tokens[j]);
        }
        else
        {
            if (mode == 0)
                break;

            step->setAsEmpty();
            continue;
        }

        addNoteOffset (*step, noteOffset);
    }
}

void PatternTransformer::pastePatternDataStringAtPosition (int position, juce::String patternString, bool before, bool stopAfter, int noteOffset)
{
    if (! isActive())
        return;

    const auto tokens = getStrippedTokens (patternString, false);
    const int count = tokens.size();
    if (count == 0)
        return;

    const auto length = (juce::int64) getLength();
    juce::int64 first, last;

    if (! before)
    {
        first = position;
        // Cuts the paste at the pattern end: position 14 with 4 tokens in 16 steps fills steps 14
        // and 15, and the last two tokens are dropped.
        last = length < (juce::int64) position + count ? length - 1 : (juce::int64) position + count - 1;
    }
    else
    {
        first = (juce::int64) position - count;
        last = length < position ? length - 1 : (juce::int64) position - 1;
    }

    // Covers both directions. A paste that would begin before step 0 is refused whole, not
    // clipped: ending before position 3 with 4 tokens gives first = -1 and writes nothing.
    if (first < 0 || first >= length)
        return;

    for (auto i = first; i <= last; ++i)
    {
        auto* step = getStep ((int) i);
        step->setFromString (tokens[(int) (i - first)]);
        addNoteOffset (*step, noteOffset);
    }

    if (stopAfter)
    {
        // After a paste up to the last step, the following step is step 0. Only a hold is turned
        // into a stop, so a note already there stays.
        auto* next = getStep (last + 1 == length ? 0 : (int) (last + 1));
        if (next->isEmpty)
            next->setAsStop();
    }
}

void PatternTransformer::pitchByUsingPatternDataString (juce::String patternString, int mode)
{
    if (! isActive())
        return;

    const auto tokens = getStrippedTokens (patternString, false);
    const int count = tokens.size();
    // Nothing to add, and nothing to repeat step by step.
    if (count == 0)
        return;

    const int length = getLength();
    // A single step would otherwise divide by zero.
    const double spread = length < 2 ? 1.0 : (double) (length - 1);
    StepData reader ("-", 0, nullptr, true);
    int offset = 0;

    for (int i = 0; i < length; ++i)
    {
        int j;
        // Stretched over 16 steps, 4 tokens cover 4 steps each: step 3 gives trunc(0.8) = 0 and
        // step 4 gives trunc(1.07) = 1. Step 15 gives 4 and is limited to the last token, 3.
        if (mode == 1)
            j = i % count;
        else
            j = juce::jmin (PatternText::truncateToInt ((double) i / spread * count), count - 1);

        reader.setFromString (tokens[j]);
        // A token that is not a note leaves the previous offset in force; before the first note
        // token it is 0.
        if (reader.isNote)
            offset = reader.noteValue;

        auto* step = getStep (i);
        if (step->isNote)
            step->setNoteValue (addClamped (step->noteValue, offset));
    }
}

void PatternTransformer::changeNotesViaPitchStrings (double from, double to, juce::StringArray pitchStrings, bool add, bool cycle,
                                                     int restartInterval, bool keepVelocity, bool keepOctave, bool keepStrum,
                                                     bool keepExtraData, bool newStringOnRestart)
{
    if (pitchStrings.isEmpty())
        return;

    auto random = createRandom();
    const auto area = getAreaA (from, to);
    if (area.isEmpty())
        return;

    juce::StringArray tokens;
    int index = 0;
    int stepCounter = 0;
    bool pick = true;

    for (int i = area.start; i <= area.end; ++i)
    {
        if (pick)
        {
            // Draws once per pick, even when there is only one string to choose from, so later
            // picks depend on how often this point was reached.
            const auto& chosen = pitchStrings[drawBelow (random, pitchStrings.size())];
            tokens = getStrippedTokens (chosen, true);
            removeRestTokens (tokens);

            // A string made of rests alone ends the whole operation; notes changed before this
            // point keep their new data.
            if (tokens.isEmpty())
                return;

            index = 0;
            pick = false;
        }

        auto* step = getStep (i);

        if (step->isNote)
        {
            // A fresh reader per note, so that a hold token gives the neutral note data.
            StepData source ("-", i, pattern, false);
            source.setFromString (index < tokens.size() ? tokens[index] : juce::String ("-"));

            step->setNoteValue (add ? addClamped (step->noteValue, source.noteValue) : source.noteValue);
            if (! keepVelocity)
                step->setVelocityD (source.velocity);
            if (! keepOctave)
                step->setOctaveShift (source.octaveShift);
            if (! keepStrum)
                step->setStrum (source.strum);
            if (! keepExtraData)
                step->setExtraDataValuesFromString (source.getExtraDataString());

            // Advances on notes only, whereas stepCounter below counts holds and stops too. A
            // restart interval of 4 therefore means four steps, however many notes they hold.
            ++index;
        }

        // The counter is at least 1 when compared, so an interval of 0 or less never restarts the
        // string.
        if (++stepCounter == restartInterval)
        {
            stepCounter = 0;
            if (newStringOnRestart)
                pick = true;
            else
                index = 0;
        }

        // Setting pick only asks for a new string on the next step, so no draw is made after the
        // last step, and a restart falling together with the end of the string costs one draw.
        if (index >= tokens.size() && cycle)
        {
            if (newStringOnRestart)
                pick = true;
            else
                index = 0;
        }
    }
}

void PatternTransformer::changeSomeNotesViaNoteString (double from, double to, double amount, juce::String noteString)
{
    auto random = createRandom();

    auto tokens = getStrippedTokens (noteString, true);
    removeRestTokens (tokens);
    if (tokens.isEmpty())
        return;

    const auto area = getAreaA (from, to);
    if (area.isEmpty())
        return;

    auto candidates = collectNotes (area);
    if (candidates.isEmpty())
        return;

    const int count = countFromAmount (candidates.size(), amount);

    // An amount above 1 cannot change a note twice: the picks end with the candidates.
    for (int n = 0; n < count && ! candidates.isEmpty(); ++n)
    {
        // Each changed note takes two draws, first the note and then the token. Swapping them
        // would change the result of a given seed.
        auto* step = getStep (takeCandidate (random, candidates));

        StepData source ("-", 0, pattern, false);
        source.setFromString (tokens[drawBelow (random, tokens.size())]);

        // Both values are added to what the note already has; the token's velocity, strum and
        // extra data are not used.
        step->setNoteValue (addClamped (step->noteValue, source.noteValue));
        step->setOctaveShift (addClamped (step->octaveShift, source.octaveShift));
    }
}
