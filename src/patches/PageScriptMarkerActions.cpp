// Actions that set step markers and act on the notes that carry a marker. Markers are stored
// straight into the steps; storing one sends no message.

#include "patches/PageScriptActions.h"
#include "patches/PageScriptRun.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"
#include "patterns/Transformers.h"

namespace
{
    using namespace PageScriptArguments;

    // Reads an optional flag by its position, counted from 0, so index 5 needs six arguments. A
    // missing entry gives whenMissing, while an entry that is there counts as on for each number
    // but 0, so 2 and -1 are on as well.
    bool flagNotZero (const juce::StringArray& list, int index, bool whenMissing)
    {
        return index < list.size() ? readInt (list[index]) != 0 : whenMissing;
    }

    // Lets trailing arguments be left out of a script line: the default applies only when the list
    // is too short, not when the entry reads as 0.
    int intOr (const juce::StringArray& list, int index, int whenMissing)
    {
        return index < list.size() ? readInt (list[index]) : whenMissing;
    }

    // Every note of the whole pattern whose marker matches (or, with keep, does not) becomes a stop.
    void stopNotesByMarker (PageScriptRun& run, const juce::String& arguments, bool removeMatching)
    {
        // The marker is the one argument used here; further entries are ignored.
        const auto list = splitWithQuotes (arguments);
        if (list.isEmpty())
            return;

        const int marker = readInt (list[0]);
        const int length = run.getTargetLength();
        // Comparing the match with removeMatching serves both actions. With marker 3, removing
        // stops the notes that carry 3, and keeping stops a note that carries 5, since false ==
        // false. Steps that are not notes stay as they are in both cases.
        for (int i = 0; i < length; ++i)
            if (auto* step = run.getStep (i); step != nullptr && step->isNote && (step->marker == marker) == removeMatching)
                step->setAsStop();
    }
}

// Registers the entries under the names that scripts write before the colon.
// PageScriptRun::runPart hands over an action only while hasTarget() holds, which is why the
// entries use targetTransformer without a null test; a new caller has to keep to that.
void PageScriptActions::addMarkerActions (Table& table)
{
    table["noteValueToMarker"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = splitWithQuotes (arguments);
        if (list.size() < 2)
            return;

        // The two fractions scale with the last index, not the length: in a pattern of 16 steps, 0
        // to 0.5 covers steps 0 to int(0.5 x 15) = 7.
        run.forEachAreaStep (readDouble (list[0]), readDouble (list[1]), [] (StepData& step)
        {
            // Steps that are not notes keep the marker they had, so an earlier one can remain
            // inside the area.
            if (step.isNote)
                step.marker = step.noteValue;
        });
    };

    // The last flag is on unless a sixth argument reads as 0.
    table["setRndNoteMarkers"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = splitWithQuotes (arguments);
        if (list.size() >= 4)
            run.targetTransformer->setRndNoteMarkers (readDouble (list[0]), readDouble (list[1]), readInt (list[2]),
                                                      readInt (list[3]), readDouble (list[4]), flagNotZero (list, 5, true));
    };

    table["markNotesAtSpecialPositions"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = splitWithQuotes (arguments);
        // Two fractions are enough; the three numbers after them then become 0, 0 and 1.
        if (list.size() >= 2)
            run.targetTransformer->markNotesAtSpecialPositions (readDouble (list[0]), readDouble (list[1]), intOr (list, 2, 0),
                                                                intOr (list, 3, 0), intOr (list, 4, 1));
    };

    table["resetMarkers"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = splitWithQuotes (arguments);
        if (list.size() < 2)
            return;

        // Clears the marker of each step in the area, notes or not. As 0 is compared like any
        // other marker, removeMarkedNotes with 0 afterwards stops the notes reset here.
        run.forEachAreaStep (readDouble (list[0]), readDouble (list[1]), [] (StepData& step) { step.marker = 0; });
    };

    table["removeMarkedNotes"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        stopNotesByMarker (run, arguments, true);
    };

    table["keepOnlyMarkedNotes"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        stopNotesByMarker (run, arguments, false);
    };

    table["rndPitchMarkedNotes"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = splitWithQuotes (arguments);
        if (list.size() < 2)
            return;

        // One quoted argument carries several values, parted by bars: "0|3|7" becomes three
        // strings, handed on as text and not as numbers.
        juce::StringArray values;
        values.addTokens (readText (list[1]), "|", "");
        run.targetTransformer->rndPitchMarkedNotes (readInt (list[0]), values, flagNotZero (list, 2, false));
    };

    table["makeOneMarkedNoteThePeakIfNeeded"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = splitWithQuotes (arguments);
        // The marker alone is enough; the two numbers after it default to 1 and 4.
        if (! list.isEmpty())
            run.targetTransformer->makeOneMarkedNoteThePeakIfNeeded (readInt (list[0]), intOr (list, 1, 1), intOr (list, 2, 4));
    };

    table["walkOnMarkedNotes"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = splitWithQuotes (arguments);
        // With only a marker given, the other three numbers are 0, 0 and 4.
        if (! list.isEmpty())
            run.targetTransformer->walkOnMarkedNotes (readInt (list[0]), intOr (list, 1, 0), intOr (list, 2, 0), intOr (list, 3, 4));
    };

    table["rndReplaceMarkedNotesWithPattern"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = splitWithQuotes (arguments);
        // The second argument is either one pattern string or "useCollection" with a name, which
        // yields all strings of that collection. An unknown name yields an empty list, which is
        // still passed on. When left out, the first flag is off and the other two are on.
        if (list.size() >= 2)
            run.targetTransformer->rndReplaceMarkedNotesWithPattern (readInt (list[0]), run.readPatternList (list[1]),
                                                                     flagNotZero (list, 2, false), flagNotZero (list, 3, true),
                                                                     flagNotZero (list, 4, true));
    };
}
