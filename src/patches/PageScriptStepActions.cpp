// Actions that edit the steps of an area of the target pattern: stops, velocities, note lengths,
// strums, thinning out, clearing, inverting and moving note values.

#include "patches/PageScriptActions.h"
#include "patches/PageScriptRun.h"
#include "foundation/JuceTools.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"
#include "patterns/Transformers.h"

#include <limits>

namespace
{
    using namespace PageScriptArguments;

    // Turns the two area texts into numbers and hands each step of the area to body by reference.
    // The actions that edit steps directly come through here; the others leave the area to the
    // transformer.
    template <typename Body>
    void forEachAreaStep (PageScriptRun& run, const juce::String& from, const juce::String& to, Body&& body)
    {
        run.forEachAreaStep (readDouble (from), readDouble (to), std::forward<Body> (body));
    }

    // "as stops": on when missing, otherwise any value but 0.
    bool readAsStops (const juce::StringArray& list, int index)
    {
        return list.size() <= index || readInt (list[index]) != 0;
    }

    // Adds in 64 bits and clamps to the int range, so a huge change from a script stops at the
    // limit instead of wrapping: 2147483647 plus 1 stays as it is.
    int addSaturated (int value, int change)
    {
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(),
                                   (juce::int64) value + change);
    }

    // Moves a note that repeats the one before it, by turns up and down by one: 5 5 5 5 becomes 5
    // 6 5 4. The comparison is with the value already moved, so the third 5 follows a 6 and is
    // kept.
    void dontUseSameTriggerTwice (PageScriptRun& run, const juce::StringArray& list)
    {
        // Stands for no note yet, so that a first note of another value is taken as it is.
        int previous = 1000;
        bool alternate = false;

        forEachAreaStep (run, list[0], list[1], [&] (StepData& step)
        {
            // Steps without a note leave previous alone, so two equal notes with a gap between
            // them still count as a repeat.
            if (! step.isNote)
                return;

            if (step.noteValue != previous)
            {
                previous = step.noteValue;
                return;
            }

            // At 0 or below the move is always up, and the next turn is then set to down: 0 0 0 0
            // becomes 0 1 0 1, so such a repeat is not pushed further below zero.
            const int move = (! alternate || previous <= 0) ? 1 : -1;
            step.setNoteValue (addSaturated (step.noteValue, move));
            alternate = ! alternate || previous <= 0;
            // Read back from the step, so the next comparison uses the value it really holds.
            previous = step.noteValue;
        });
    }

    // Turns a share into a number of notes. The share is of the notes in the whole pattern, while
    // the reduction gets the area's bounds.
    void reduceToRelativeMaximum (PageScriptRun& run, const juce::StringArray& list)
    {
        int notes = 0;
        const int length = run.getTargetLength();
        for (int i = 0; i < length; ++i)
            if (auto* step = run.getStep (i); step != nullptr && step->isNote)
                ++notes;

        // At least one note is allowed, also for a share of 0. The share is held between 0 and 1
        // and the product is cut down: 10 notes at 0.35 give 3.5, so 3.
        int maximum = 1;
        if (notes >= 2)
            maximum = juce::jmax (1, (int) (juce::jlimit (0.0, 1.0, readDouble (list[2])) * notes));

        run.targetTransformer->reduceToMaximumAmountOfNotes (readDouble (list[0]), readDouble (list[1]), maximum,
                                                             readAsStops (list, 3));
    }

    // Clears what lies outside the area in two calls, before it and after it. From 0.25 to 0.5
    // clears 0.0 to 0.25 and then 0.51 to 1.0. A bound on the pattern's own edge leaves its call
    // out.
    void keepOnlyArea (PageScriptRun& run, const juce::StringArray& list)
    {
        const double from = readDouble (list[0]);
        const double to = readDouble (list[1]);
        const int mode = readInt (list[2]);

        if (from != 0.0)
            run.targetTransformer->clearArea (0.0, from, mode);

        // The 0.01 allowance is kept as the library expects it: with to at 0.0 and up to 100
        // steps, the second area starts at step 0 and the whole pattern is cleared.
        if (to != 1.0)
            run.targetTransformer->clearArea (to + 0.01, 1.0, mode);
    }
}

// In these actions the first two arguments are the area's bounds, except in
// transformScaleTriggersFromScaleAtoB. Each checks its argument count before it reads the list and
// changes nothing when it does not fit; those with optional arguments ask for a minimum, the
// others for an exact count.
void PageScriptActions::addStepActions (Table& table)
{
    table["removeStopSymbols"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() == 2)
            forEachAreaStep (run, list[0], list[1], [] (StepData& step) { if (step.isStop) step.setAsEmpty(); });
    };

    // Sets the notes to full velocity, 1.0; stops and empty steps are left alone.
    table["removeVelocityChanges"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() == 2)
            forEachAreaStep (run, list[0], list[1], [] (StepData& step) { if (step.isNote) step.setVelocityD (1.0); });
    };

    // The product is held between 0 and 1: 0.8 times 1.5 gives 1.0, and a negative factor gives
    // 0.0. What is cut off is lost, so a later smaller factor does not bring back the old
    // differences.
    table["multiplyVelocity"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() != 3)
            return;

        const double factor = readDouble (list[2]);
        forEachAreaStep (run, list[0], list[1], [factor] (StepData& step)
        {
            if (step.isNote)
                step.setVelocityD (juce::jlimit (0.0, 1.0, step.velocity * factor));
        });
    };

    // The third argument is the length as a whole number; setMinimumNoteLength takes the same
    // form.
    table["setMaximumNoteLength"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() == 3)
            run.targetTransformer->setMaximumNoteLength (readDouble (list[0]), readDouble (list[1]), readInt (list[2]), 1);
    };

    table["setMinimumNoteLength"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() == 3)
            run.targetTransformer->setMinimumNoteLength (readDouble (list[0]), readDouble (list[1]), readInt (list[2]), 1);
    };

    table["randomizeNoteLength"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() == 4)
            run.targetTransformer->randomizeNoteLength (readDouble (list[0]), readDouble (list[1]),
                                                        readInt (list[2]), readInt (list[3]));
    };

    // The fourth argument is a list of note values separated by bars, as the whole call must split
    // into exactly four arguments.
    table["setLongNoteToCloseNoteValue"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() != 4)
            return;

        juce::StringArray parts;
        // The quotation marks are taken out first, so they neither group tokens nor reach readInt:
        // "0|2|4" in quotes gives 0, 2 and 4. An empty text gives no values.
        parts.addTokens (list[3].removeCharacters ("\"").trim(), "|", "");
        juce::Array<int> values;
        for (auto& part : parts)
            values.add (readInt (part));

        run.targetTransformer->setLongNoteToCloseNoteValue (readDouble (list[0]), readDouble (list[1]), readInt (list[2]), values);
    };

    // The fourth argument is optional: StringArray returns an empty text for an index past its
    // end, so reading it here is allowed.
    table["randomizeVelocity"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() >= 3)
            run.targetTransformer->randomizeVelocity (readDouble (list[0]), readDouble (list[1]), readDouble (list[2]),
                                                      readInt (list[3]));
    };

    // Needs four arguments. The fifth is an optional switch that only the number 1 turns on,
    // unlike the stop flags read by readAsStops, where any value but 0 does.
    table["randomizeStrum"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() >= 4)
            run.targetTransformer->randomizeStrum (readDouble (list[0]), readDouble (list[1]), readInt (list[2]),
                                                   readInt (list[3]), readInt (list[4]) == 1);
    };

    table["dontUseSameTriggerTwice"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() >= 2)
            dontUseSameTriggerTwice (run, list);
    };

    // Takes the maximum as a note count; reduceToRelativeMaximumAmountOfNotes takes it as a share.
    // In both a missing fourth argument means that stops are on.
    table["reduceToMaximumAmountOfNotes"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() >= 3)
            run.targetTransformer->reduceToMaximumAmountOfNotes (readDouble (list[0]), readDouble (list[1]),
                                                                 readInt (list[2]), readAsStops (list, 3));
    };

    table["reduceToRelativeMaximumAmountOfNotes"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() >= 3)
            reduceToRelativeMaximum (run, list);
    };

    table["clearArea"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() == 3)
            run.targetTransformer->clearArea (readDouble (list[0]), readDouble (list[1]), readInt (list[2]));
    };

    table["keepOnlyArea"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() == 3)
            keepOnlyArea (run, list);
    };

    table["invertPattern"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() == 2)
            run.targetTransformer->invertPattern (readDouble (list[0]), readDouble (list[1]));
    };

    // Adds the same change to each note of the area; a negative one moves down. The change is read
    // once, before the steps are visited.
    table["pitchNotes"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() < 3)
            return;

        const int change = readInt (list[2]);
        forEachAreaStep (run, list[0], list[1], [change] (StepData& step)
        {
            if (step.isNote)
                step.setNoteValue (addSaturated (step.noteValue, change));
        });
    };

    // Takes two scale texts instead of an area and splits with splitWithQuotes, unlike the other
    // actions here. The third argument may be missing.
    table["transformScaleTriggersFromScaleAtoB"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = splitWithQuotes (arguments);
        if (list.size() >= 2)
            run.targetTransformer->transformScaleTriggersFromScaleAtoB (list[0], list[1], readInt (list[2]));
    };
}
