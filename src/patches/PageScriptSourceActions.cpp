// Actions that bring whole patterns or fragments into the target pattern, keep patterns in the
// run's slots and steer the run's random numbers.

#include "patches/PageScriptActions.h"
#include "patches/PageScriptRun.h"
#include "patches/PatchModel.h"
#include "patches/PatchScriptServices.h"
#include "patterns/PatternModel.h"
#include "patterns/Transformers.h"
#include "plugin/PluginModel.h"

#include <limits>

namespace
{
    using namespace PageScriptArguments;

    // One string drawn from a collection with pageRandom; empty (and no draw) for a missing or
    // empty collection. The draw INT_MIN has no index and gives the empty text too.
    juce::String drawFromCollection (PageScriptRun& run, const juce::String& collectionName)
    {
        const auto* collection = run.services != nullptr ? run.services->findCollection (collectionName) : nullptr;
        if (collection == nullptr || collection->isEmpty())
            return {};

        // A full-range draw is folded to a non-negative index below. INT_MIN is turned away first
        // because its negation does not fit an int. Each call with a usable collection moves
        // pageRandom on by one draw, so the order of the script's actions decides what later draws
        // give.
        const int drawn = run.pageRandom.nextInt();
        if (drawn == std::numeric_limits<int>::min())
            return {};

        // The sign goes before the remainder is taken, as a negative remainder would be no valid
        // index: a draw of -7 from 5 strings gives 7 % 5, index 2.
        return (*collection)[(drawn < 0 ? -drawn : drawn) % collection->size()];
    }

    // In developer mode the patch header tells which script lines define the pattern string used.
    void recordDeveloperInfo (PageScriptRun& run, const juce::String& patternString)
    {
        // Without a plug-in model, its developer mode or the services, the header stays as it is.
        if (run.pluginModel == nullptr || ! run.pluginModel->developerMode || run.services == nullptr)
            return;

        // Filled by findDeveloperInfo. With line numbers "12" and the text "[[ticksPerStep24]]1 2"
        // the header entry reads "12 - 1 2". A later pattern that is found overwrites the entry,
        // so it tells about the last one.
        juce::String lineNumbers;
        if (run.services->findDeveloperInfo (patternString, lineNumbers))
            run.patch.header.set ("developerInfoString",
                                  lineNumbers + " - " + patternString.replace ("[[ticksPerStep12]]", "")
                                                                     .replace ("[[ticksPerStep24]]", ""));
    }

    // Shared by the two paste actions, which differ only in the flag before. The arguments are the
    // position, the collection name and an optional stop flag; with fewer than two nothing is
    // drawn.
    void pasteRandomPattern (PageScriptRun& run, const juce::String& arguments, bool before)
    {
        const auto list = split (arguments);
        if (list.size() < 2)
            return;

        const int position = readInt (list[0]);
        // On when the third argument is missing; when it is given, only the text "1" turns it on.
        const bool stopAfter = list.size() < 3 || list[2].trim() == "1";
        const auto drawn = drawFromCollection (run, list[1].trim());
        // Only the main part of the drawn string is pasted. If it is empty the pattern stays
        // unchanged, but the draw has still been used up.
        const auto mainPart = run.targetPattern->removeDataPartFromPatternStringAndReturnMainString (drawn, false);

        if (mainPart.isNotEmpty())
            run.targetTransformer->pastePatternDataStringAtPosition (position, mainPart, before, stopAfter, 0);
    }

    // Seeds the transformer and pageRandom from the patch's seed text, the hash of chords and
    // scale, or both joined. The word must match exactly, as it is not trimmed; an unknown word
    // returns before anything is changed.
    void setRndSource (PageScriptRun& run, const juce::String& arguments)
    {
        juce::String seedText;
        // A hash of 0 means that no chords are there to seed from; missing services count as the
        // same.
        const int hash = run.services != nullptr ? run.services->getHashCodeForChordsAndScale() : 0;

        if (arguments == "RND_NAME")
            seedText = run.getSeedText();
        else if (arguments == "RND_CHORDS")
            seedText = hash != 0 ? juce::String (hash) : juce::String();
        else if (arguments == "RND_CHORDS_AND_NAME")
            seedText = hash != 0 ? run.getSeedText() + juce::String (hash) : juce::String();
        else
            return;

        // The page follows the chord progression from now on (also while none is confirmed yet).
        run.pageCacheable = false;

        // With no seed text the earlier seeds stay in force, so the run goes on with the random
        // numbers it had.
        if (seedText.isEmpty())
            return;

        // The seed lies between 0 and 99990. The transformer and pageRandom get the same one, and
        // pageRandom starts its sequence again, so draws made before this action are not affected
        // by it.
        const int seed = PatchModel::getSeedFromText (seedText);
        run.targetTransformer->seed = seed;
        run.pageRandom.setSeed (seed);
    }
}

// The entries keep nothing themselves: what one action leaves for the next lives in the run, in
// its pattern slots, multiStringSlot, pageRandom and the transformer's seed. A script must
// therefore fill a slot or set the seed before the action that uses it.
void PageScriptActions::addSourceSlotAndSeedActions (Table& table)
{
    //==============================================================================================
    // Literal text
    table["replaceWithPattern"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        // An empty text is a missing argument, not a pattern.
        if (arguments.isEmpty())
            return;

        recordDeveloperInfo (run, arguments);
        run.targetPattern->setFromPatternString (arguments);
    };

    // Keeps the whole text for replaceWithPatternFromMultiStringSection and leaves the target
    // pattern alone. An empty text empties the slot.
    table["replaceMultiStringSlotWithString"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        recordDeveloperInfo (run, arguments);
        run.multiStringSlot = arguments;
    };

    // Takes the text between "!!" plus the argument and the next "!!". With the slot "!!A1 2!!B3
    // 4" and the argument "A", rest is "1 2!!B3 4" and the pattern is set from "1 2". The last
    // section has no closing marker and runs to the end; a marker not found changes nothing.
    table["replaceWithPatternFromMultiStringSection"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto marker = "!!" + arguments;
        const int start = run.multiStringSlot.indexOf (marker);
        if (start < 0)
            return;

        const auto rest = run.multiStringSlot.substring (start + marker.length());
        const int end = rest.indexOf ("!!");
        run.targetPattern->setFromPatternString (end < 0 ? rest : rest.substring (0, end));
    };

    //==============================================================================================
    // Collections
    table["appendRandomPatternFrom"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto drawn = drawFromCollection (run, arguments.trim());
        if (drawn.isNotEmpty())
            run.targetTransformer->appendPatternFromString (drawn);
    };

    // Takes the collection name first, then the two area bounds and an optional mode, which is 1
    // when missing.
    table["fillAreaWithRandomPatternFrom"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() < 3)
            return;

        const int mode = list.size() > 3 ? readInt (list[3]) : 1;
        const auto drawn = drawFromCollection (run, list[0].trim());
        if (drawn.isNotEmpty())
            run.targetTransformer->fillAreaWithPatternFromString (readDouble (list[1]), readDouble (list[2]), drawn, mode, 0);
    };

    table["pasteRandomPatternBeforePosition"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        pasteRandomPattern (run, arguments, true);
    };

    table["pasteRandomPatternAfterPosition"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        pasteRandomPattern (run, arguments, false);
    };

    //==============================================================================================
    // Slots
    table["copyPatternAreaToSlot"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() != 3)
            return;

        // Both ends belong to the area, so the second fraction is scaled to the last index, length
        // - 1, and the count needs the + 1: first 4 and last 7 copy 4 steps.
        const int length = run.getTargetLength();
        const int first = indexFromFraction (readDouble (list[0]), length);
        const int last = indexFromFraction (readDouble (list[1]), length - 1);
        run.patternSlots[readSlot (list[2])] = run.targetPattern->getPatternStringForArea (first, last - first + 1);
    };

    table["copyPatternToSlot"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() == 1)
            run.patternSlots[readSlot (list[0])] = run.targetPattern->getPatternStringForArea (0, run.getTargetLength());
    };

    // Replaces the target pattern with the slot's text; the slot keeps it and can be pasted again.
    table["pastePatternFromSlot"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() == 1)
            run.targetPattern->setFromPatternString (run.patternSlots[readSlot (list[0])]);
    };

    // The slot comes first and the position second. The position is a fraction of the target's
    // current length, so an earlier change of length moves the place it names.
    table["pastePatternFromSlotToPosition"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() != 2)
            return;

        const int position = indexFromFraction (readDouble (list[1]), run.getTargetLength());
        run.targetPattern->setToPositionFromPatternString (position, run.patternSlots[readSlot (list[0])], false);
    };

    // The slot's text serves as pitch data for the transformer. The mode is 1 when missing.
    table["pitchByUsingSlotData"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.isEmpty())
            return;

        const int mode = list.size() > 1 ? readInt (list[1]) : 1;
        run.targetTransformer->pitchByUsingPatternDataString (run.patternSlots[readSlot (list[0])], mode);
    };

    //==============================================================================================
    // Seeds
    table["setRndSource"] = setRndSource;

    // Moves only the transformer's seed; pageRandom is not seeded again, so draws from collections
    // go on as before. The sum is made in 64 bits and held in the int range: 2147483647 plus 1
    // stays 2147483647.
    table["addValueToRndSeed"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto sum = (juce::int64) run.targetTransformer->seed + readInt (arguments);
        run.targetTransformer->seed = (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                                          (juce::int64) std::numeric_limits<int>::max(), sum);
    };

    // This entry and the next accept any arguments and leave the run unchanged.
    table["noOperation"] = [] (PageScriptRun&, const juce::String&) {};
    table["debug"] = [] (PageScriptRun&, const juce::String&) {};
}
