// Actions that re-pitch notes from pitch strings, bend note values along a curve and rescale or
// reshape velocities.

#include "patches/PageScriptActions.h"
#include "patches/PageScriptRun.h"
#include "patterns/PatternModel.h"
#include "patterns/Transformers.h"

namespace
{
    using namespace PageScriptArguments;

    // The curve operations place each step at k / (end - start); a one-step area has no such
    // position, so it is left as it is.
    bool areaHasTwoSteps (PageScriptRun& run, double from, double to)
    {
        // The area is resolved by the run from the two positions, so its size in steps is known
        // only here and not from the arguments.
        const auto area = run.getArea (from, to);
        return area.end > area.start;
    }

    // Points from the given entry on; a collection form first replaces the whole list by a string
    // drawn from its collection (data part dropped) and then reads from entry 0.
    juce::Array<double> readPoints (PageScriptRun& run, juce::StringArray list, int firstPoint, bool fromCollection)
    {
        // The list is taken by value because a drawn string may replace it here, while the
        // caller's list stays as it was.
        if (fromCollection)
        {
            const auto* collection = run.findCollection (list[firstPoint].trim());
            firstPoint = 0;

            if (collection != nullptr && ! collection->isEmpty())
            {
                auto drawn = run.drawFromCollection (*collection);
                // Only what follows the last "]]" holds points: "[[x]]0,0.5,1" leaves "0,0.5,1".
                if (drawn.contains ("]]"))
                    drawn = drawn.fromLastOccurrenceOf ("]]", false, false);
                list = split (drawn);
            }
        }

        // Every entry becomes a point, and one without a number counts as 0, so the number of
        // points equals the number of entries read.
        juce::Array<double> points;
        for (int i = firstPoint; i < list.size(); ++i)
            points.add (readDouble (list[i]));
        return points;
    }

    // Expects from, to, range and shape, then either the points themselves or the name of a
    // collection. "0,1,12,0,0,0.5,1" gives range 12, shape 0 and the points 0, 0.5 and 1.
    void pitchCurve (PageScriptRun& run, const juce::String& arguments, bool fromCollection)
    {
        const auto list = split (arguments);
        if (list.size() < 5)
            return;

        const double from = readDouble (list[0]);
        const double to = readDouble (list[1]);
        const int range = readInt (list[2]);
        const int shape = readInt (list[3]);
        // In the collection form the draw happens before the area is checked, so it is made even
        // when the notes are then left alone. Testing the area first would skip that draw.
        const auto points = readPoints (run, list, 4, fromCollection);

        // A curve needs at least two points; with fewer, the pattern stays unchanged.
        if (points.size() >= 2 && areaHasTwoSteps (run, from, to))
            run.targetTransformer->pitchCurve (from, to, range, shape, points);
    }

    // Works like pitchCurve, but two velocity limits and a multiply value stand in place of the
    // range, so the points or the collection name begin at entry 6.
    void velocityCurve (PageScriptRun& run, const juce::String& arguments, bool fromCollection)
    {
        const auto list = split (arguments);
        if (list.size() < 5)
            return;

        const double from = readDouble (list[0]);
        const double to = readDouble (list[1]);
        const double minimum = readDouble (list[2]);
        const double maximum = readDouble (list[3]);
        const int multiply = readInt (list[4]);
        const int shape = readInt (list[5]);
        const auto points = readPoints (run, list, 6, fromCollection);

        if (points.size() >= 2 && areaHasTwoSteps (run, from, to))
            run.targetTransformer->velocityCurve (from, to, minimum, maximum, multiply, shape, points);
    }
}

// Assigning through operator[] replaces an entry of the same name, so a name used by two groups
// would end up with the action registered last.
void PageScriptActions::addCurveActions (Table& table)
{
    table["changeNotesViaPitchStrings"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        // Split with respect for quotes, so a quoted pattern list that contains commas stays one
        // entry at index 2.
        const auto list = splitWithQuotes (arguments);
        if (list.size() < 3)
            return;

        // Only the number 1 switches a flag on; 0, 2 or plain text switch it off. The default
        // applies only when the entry is absent, so a blank entry between commas reads as off even
        // where the default is on.
        const auto flag = [&list] (int index, bool whenMissing)
        {
            return index < list.size() ? readInt (list[index]) == 1 : whenMissing;
        };

        // Everything after the third entry is optional. Because arguments go by position, setting
        // a later one means writing out all those before it.
        run.targetTransformer->changeNotesViaPitchStrings (readDouble (list[0]), readDouble (list[1]),
                                                           run.readPatternList (list[2]),
                                                           flag (3, false), flag (4, true),
                                                           list.size() > 5 ? readInt (list[5]) : 1000,
                                                           flag (6, true), flag (7, false), flag (8, true),
                                                           flag (9, false), flag (10, true));
    };

    table["pitchCurve"] = [] (PageScriptRun& run, const juce::String& arguments) { pitchCurve (run, arguments, false); };
    table["pitchCurveFromCollection"] = [] (PageScriptRun& run, const juce::String& arguments) { pitchCurve (run, arguments, true); };

    table["velocityRange"] = [] (PageScriptRun& run, const juce::String& arguments)
    {
        const auto list = split (arguments);
        // Fewer than four entries change nothing, and entries beyond the fourth are ignored.
        if (list.size() >= 4)
            run.targetTransformer->velocityRange (readDouble (list[0]), readDouble (list[1]), readDouble (list[2]),
                                                  readDouble (list[3]));
    };

    table["velocityCurve"] = [] (PageScriptRun& run, const juce::String& arguments) { velocityCurve (run, arguments, false); };
    table["velocityCurveFromCollection"] = [] (PageScriptRun& run, const juce::String& arguments) { velocityCurve (run, arguments, true); };
}
