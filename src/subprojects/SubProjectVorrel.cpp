/*
 * Fills the patterns of the current page with evenly spread rhythms whose length and hit count are
 * drawn at random within the user's settings. generate() seeds a random source and passes it to
 * generateWith(), which resets the page and its patterns and then calls generatePattern() for each
 * one that exists. There the small helpers turn settings and draws into a length, a rhythm text
 * and a step length, and a PatternTransformer then varies velocity, thins out, sets stops and
 * shifts. The single Random is shared by all patterns, so the number and order of draws in one
 * affect those that follow.
 */
#include "subprojects/SubProjectVorrel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/Transformers.h"
#include "plugin/PluginModel.h"

namespace
{
    constexpr auto noBox = juce::Slider::NoTextBox;
    constexpr auto boxRight = juce::Slider::TextBoxRight;
    constexpr int randomizedEachTime = -1;
    constexpr int sameEachTime = 1234;
    constexpr int repeatForever = -2;
    constexpr int straightStep = 24;
}

SubProjectVorrel::SubProjectVorrel (PluginModel* model)
    : SubProject (model),
      velocity (this, "velocity", "Velocity range", 200, 25, 347, 69, false, 0.0, 1.0, 0.0, {}, "slider", noBox),
      maxLength (this, "maxLength", "Max rhythm length", 200, 25, 48, 69, false, 3, 16, 12, {}, "slider", boxRight),
      offBeatProbability (this, "offBeatProbability", "Offbeat probability", 200, 25, 347, 138, false, 0.0, 1.0, 0.0, {},
                          "slider", noBox),
      lengthType (this, "lengthType", "Length options", 200, 25, 347, 276, false,
                  { "All", "Only even", "Only four to the floor" }, "All", "combobox"),
      noteDuration (this, "noteDuration", "Note duration", 200, 25, 48, 207, false, 1, 16, 2, {}, "slider", boxRight),
      deterministic (this, "deterministic", "Input mapping", 200, 25, 48, 276, false,
                     { "Always same output", "Randomize output each time" }, "Always same output", "combobox"),
      noteLength (this, "noteLength", "Note type", 200, 25, 48, 138, false,
                  { "1/8", "1/8 T", "1/16", "1/16 T", "1/32", "1/32 T" }, "1/16", "combobox"),
      dropOutFactor (this, "dropOutFactor", "Thin out factor", 200, 25, 347, 207, false, 0.0, 0.5, 0.0, {}, "slider", noBox)
{
    unscaledWidth = 900;
    unscaledHeight = 465;
    showOctaveInPageHeader = false;
    showPageHeader = true;
    showSwingInPageHeader = true;
    pageHeaderScaleChooserMode = 0;

    for (auto* parameter : parameters)
        parameter->showDisplayNameBelowEditor();
}

SubProjectVorrel::~SubProjectVorrel()
{
    // This body runs before the parameter members are destroyed, so the panel goes while they
    // still exist.
    deletePanel();
}

//==================================================================================================
int SubProjectVorrel::getStepLengthForNoteType (const juce::String& noteType)
{
    // The lengths share one scale on which 1/16 is 24; a triplet step is two thirds of its
    // straight one, as 48 to 32. Unknown text falls back to the 1/16 value.
    if (noteType == "1/8") return 48;
    if (noteType == "1/8 T") return 32;
    if (noteType == "1/16") return 24;
    if (noteType == "1/16 T") return 16;
    if (noteType == "1/32") return 12;
    if (noteType == "1/32 T") return 8;
    return straightStep;
}

int SubProjectVorrel::getOffbeatShiftInSteps (const juce::String& noteType)
{
    // The shift always lasts one eighth of the chosen grid, whatever the step: 1/8 gives 48 / 48 =
    // 1 step, 1/16 gives 2, 1/32 T gives 32 / 8 = 4.
    return (isTripletNoteType (noteType) ? 32 : 48) / getStepLengthForNoteType (noteType);
}

// Maps the drawn length n to one the chosen option permits. The result can be longer than maximum:
// with "Only even", 15 becomes 16, and with triplets under "Only four to the floor", 7 becomes 12.
int SubProjectVorrel::getPatternLength (int n, int maximum, const juce::String& type, bool triplet)
{
    if (type == "All")
        return n;

    if (type == "Only even")
        return n + (n % 2);

    if (triplet)
        return n <= 3 ? 3 : (n <= 6 ? 6 : 12);

    if (maximum < 8)
        return 4;

    // Here n only serves to pick among the lengths. A maximum of 8 to 15 chooses between 4 and 8,
    // and only 16 lets 16 in: n = 14 leaves remainder 2 and gives 16, while n = 16 leaves 1 and
    // gives 8.
    const int r = n % (maximum < 16 ? 2 : 3);
    return r == 0 ? 4 : (r == 1 ? 8 : 16);
}

juce::String SubProjectVorrel::getRhythmText (int length, int hits)
{
    juce::StringArray tokens;
    int accumulator = 0;
    int firstHit = -1;

    // Each position adds hits, and a hit falls whenever the sum reaches length. For hits from 1 to
    // length this yields exactly that many: length 8 with 3 hits strikes at 2, 5 and 7, which the
    // rotation below turns into 0|-|-|0|-|0|-|-.
    for (int position = 0; position < length; ++position)
    {
        accumulator += hits;
        const bool hit = accumulator >= length;
        if (hit)
        {
            accumulator -= length;
            if (firstHit < 0)
                firstHit = position;
        }
        tokens.add (hit ? "0" : "-");
    }

    // The written rhythm starts on its first hit; the holds before it go to the end.
    if (firstHit > 0)
    {
        juce::StringArray rotated;
        for (int i = 0; i < length; ++i)
            rotated.add (tokens[(firstHit + i) % length]);
        tokens = rotated;
    }

    return tokens.joinIntoString ("|");
}

bool SubProjectVorrel::thinsOut (int hits, double factor)
{
    // The product is cut to a whole number, so few hits or a small factor mean no thinning: 3 hits
    // at 0.25 give 0, 4 hits at 0.5 give 2. The second test requires that at least one hit would
    // be left.
    const int m = (int) (hits * factor);
    return m != 0 && hits - 1 >= m;
}

int SubProjectVorrel::drawBelow (juce::Random& random, int bound)
{
    // Random::nextInt needs a bound above zero. A smaller one gives 0 but still uses up a draw, so
    // the sequence advances as it would otherwise.
    if (bound < 1)
    {
        random.nextInt();
        return 0;
    }

    return random.nextInt (bound);
}

//==================================================================================================
void SubProjectVorrel::generate()
{
    juce::Random random;
    random.setSeedRandomly();
    generateWith (random);
}

void SubProjectVorrel::generateWith (juce::Random& random)
{
    isGenerating = true;

    if (auto* page = getCurrentPage())
    {
        page->setArpType (0);
        page->inputTransformer.reset();

        const auto patterns = page->getPatternModels();
        for (auto* pattern : patterns)
            if (pattern != nullptr)
                pattern->init (false, true);

        page->setPatternTriggerType (0);
        page->setDeterministicFactor (deterministic.getValue (-1) == "Randomize output each time" ? randomizedEachTime
                                                                                                  : sameEachTime);

        for (int i = 0; i < patterns.size(); ++i)
            if (auto* pattern = patterns.getUnchecked (i))
                generatePattern (pattern, i, random);
    }

    // Reached without a current page too, so the flag is cleared and the finish is reported even
    // when nothing was generated.
    isGenerating = false;
    generateHasFinishedSuccessfully();
}

void SubProjectVorrel::generatePattern (PatternModel* pattern, int index, juce::Random& random)
{
    // Restored values are already within range; these limits keep a hand-set value harmless too.
    const double velocityRange = juce::jlimit (0.0, 1.0, velocity.getValue (-1));
    // The lower limit of 3 keeps maximum - 2 at 1 or more, so the draw below yields lengths from 3
    // to maximum.
    const int maximum = juce::jlimit (3, 16, maxLength.getValue (-1));
    const double offbeat = offBeatProbability.getValue (-1);
    const int duration = juce::jlimit (1, 16, noteDuration.getValue (-1));
    const double dropOut = juce::jlimit (0.0, 0.5, dropOutFactor.getValue (-1));
    const auto type = noteLength.getValue (-1);
    const bool triplet = isTripletNoteType (type);
    const int stepLength = getStepLengthForNoteType (type);

    // Drawn for the first pattern as well, although its value is then replaced by maximum.
    int n = 3 + drawBelow (random, maximum - 2);
    if (index == 0)
        n = maximum;

    const int length = getPatternLength (n, maximum, lengthType.getValue (-1), triplet);
    // Gives 1 to length - 1 hits, so a rhythm has at least one hit and at least one hold.
    const int hits = 1 + drawBelow (random, length - 1);

    pattern->setLength (length);
    pattern->setFromPatternString (getRhythmText (length, hits));
    pattern->setActive (1, true);
    pattern->setNoteLength (straightStep);
    pattern->setMode (PatternModel::modeInput);
    PatternTransformer (pluginModel, pattern, -1).setStopSymbols (1);
    pattern->setRepeat (repeatForever);

    PatternTransformer transformer (pluginModel, pattern, -1);

    if (velocityRange != 0.0)
    {
        transformer.randomizeVelocity (1.0, velocityRange, 1.0, velocityRange);
        transformer.sanitizeVelocity();
    }

    if (dropOut != 0.0)
    {
        // The result is dropped; the draw happens whether or not notes are removed, so later draws
        // do not depend on the hit count.
        random.nextInt();
        if (thinsOut (hits, dropOut))
            transformer.removeSomeNotes (0.0, dropOut, true);
    }

    if (duration != 1)
    {
        // The stops set earlier for a duration of 1 must be cleared before new ones are placed for
        // the longer duration.
        for (int s = 0; s < pattern->length; ++s)
            if (auto* step = pattern->steps[s]; step != nullptr && step->isStop)
                step->setAsEmpty();

        transformer.setStopSymbols (duration);
    }

    // nextDouble() is below 1 and can be 0, so a probability of 0 never shifts and 1 always does.
    if (offbeat > random.nextDouble())
        transformer.shiftSteps (getOffbeatShiftInSteps (type), false);

    // The steps above were worked out at length 24; the chosen note type takes effect only here,
    // after the transformer has finished.
    pattern->setNoteLength (stepLength);
}
