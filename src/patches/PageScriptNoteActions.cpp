// Actions that change single notes: walks towards an end, random moves, thinning out, filling in
// and resetting note values.

#include "patches/PageScriptActions.h"
#include "patches/PageScriptRun.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"
#include "patterns/Transformers.h"

namespace
{
    using namespace PageScriptArguments;

    // The kind names of the note walk, replaced in this order (so "DOWN_FROM_ZERO" goes before
    // "DOWN_TO_END" and "UP_FROM_ZERO" cannot meet a half-replaced name).
    int readWalkKind (juce::String text)
    {
        // Each name stands for the digit that noteWalkAtEnd passes to the transformer. The digits
        // are part of that call's contract, so the rows may not be renumbered by their position:
        // "DOWN_FROM_ZERO" is fourth but gives 9.
        static const std::pair<const char*, const char*> names[] = {
            { "UP_FROM_START", "0" }, { "UP_TO_END", "1" }, { "DOWN_FROM_START", "2" }, { "DOWN_FROM_ZERO", "9" },
            { "DOWN_TO_END", "3" }, { "UP_FROM_ZERO", "4" }, { "DOWN_TO_ZERO", "5" }, { "INCREASING_ADD", "6" },
            { "DECREASING_SUB", "7" }, { "NOTEWALK_NOTHING", "8" }
        };

        // Replacing inside the text, instead of looking the whole text up, lets a script write
        // either form: "UP_TO_END" turns into "1", while a plain "1" matches no name and goes
        // through unchanged. The match is case-sensitive.
        for (auto& name : names)
            text = text.replace (name.first, name.second);

        return readInt (text);
    }

    // "not 0" flags that are on when missing.
    bool flagOnUnlessZero (const juce::StringArray& list, int index)
    {
        // The index counts from 0, so index 3 is the fourth argument; a list of three entries
        // leaves that flag on.
        return list.size() <= index || readInt (list[index]) != 0;
    }
}

// Adds its entries to the table that it is given, under the names used in scripts. As
// PageScriptRun runs actions only with a target chosen, the entries call targetTransformer
// directly. A list of unsuitable length makes an entry return without a change or a message.
void PageScriptActions::addNoteActions (Table& table)
{
    table["noteWalkAtEnd"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() >= 4)
            run.targetTransformer->noteWalkAtEnd (readDouble (list[0]), readDouble (list[1]), readInt (list[2]),
                                                  readWalkKind (list[3]), readText (list[4]));
    };

    table["changeSomeNotes"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = splitWithQuotes (arguments);
        // The first five arguments are required, the on/off number at the fifth place included;
        // only the extra data may be left out.
        if (list.size() < 5)
            return;

        // The extra data keeps its blanks: " none" is not "none".
        const auto extraData = list.size() > 5 ? list[5].removeCharacters ("\"") : juce::String ("none");
        run.targetTransformer->changeSomeNotes (readDouble (list[0]), readDouble (list[1]), readDouble (list[2]),
                                                readInt (list[3]), readInt (list[4]) != 0, extraData);
    };

    table["changeSomeNotesViaNoteString"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = splitWithQuotes (arguments);
        if (list.size() >= 4)
            run.targetTransformer->changeSomeNotesViaNoteString (readDouble (list[0]), readDouble (list[1]),
                                                                 readDouble (list[2]), readText (list[3]));
    };

    // Three arguments are enough, and both flags are then on; a script has to write 0 to turn one
    // off.
    table["removeSomeNotes"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() >= 3)
            run.targetTransformer->removeSomeNotes (readDouble (list[0]), readDouble (list[1]), readDouble (list[2]),
                                                    flagOnUnlessZero (list, 3), flagOnUnlessZero (list, 4));
    };

    table["addSomeNotes"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = splitWithQuotes (arguments);
        if (list.size() < 6)
            return;

        // The two velocities count only as a pair. With seven arguments the seventh is ignored and
        // both values are 1.0.
        const bool velocitiesGiven = list.size() >= 8;
        // The sixth argument is on only for exactly 1, unlike the flags read by flagOnUnlessZero,
        // where 2 would be on too.
        run.targetTransformer->addSomeNotes (readDouble (list[0]), readDouble (list[1]), readInt (list[2]),
                                             readInt (list[3]), readInt (list[4]), readInt (list[5]) == 1,
                                             velocitiesGiven ? readDouble (list[6]) : 1.0,
                                             velocitiesGiven ? readDouble (list[7]) : 1.0);
    };

    table["resetNoteValues"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        // The flag is on when the third argument is missing or not 0.
        if (list.size() >= 2)
            run.targetTransformer->resetNoteValues (readDouble (list[0]), readDouble (list[1]), flagOnUnlessZero (list, 2));
    };

    table["makeFirstNoteZero"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        // Needs exactly two arguments: a third one makes the action do nothing, where the other
        // kinds of entry ignore extras.
        if (list.size() != 2)
            return;

        // Both ends belong to the area, hence the <= in the loop. Without steps the area is 0 to
        // -1 and the loop never runs.
        const auto area = run.getArea (readDouble (list[0]), readDouble (list[1]));
        for (int i = area.start; i <= area.end; ++i)
            if (auto* step = run.getStep (i); step != nullptr && step->isNote)
            {
                // A first note that already has the value 0 counts too: the search ends there and
                // later notes keep their values.
                step->setNoteValue (0);
                return;
            }
    };

    table["makeFirstStepStopIfNeeded"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        if (list.size() != 2)
            return;

        // Only the first step of the area counts; "to" is read and has no effect.
        const auto area = run.getArea (readDouble (list[0]), 1.0);
        // Only a step that is neither a note nor a stop is changed, so a note at the start of the
        // area keeps sounding and running the action twice gives the same result. The null test
        // covers a pattern without steps.
        if (auto* step = run.getStep (area.start); step != nullptr && ! step->isNote && ! step->isStop)
            step->setAsStop();
    };
}
