/*
 * Looks up page-script actions by name in one table and turns pieces of their argument text into
 * numbers, strings and indices. The group functions fill the table on first use and it stays
 * constant afterwards, so a pointer handed out by find remains valid. The argument readers keep no
 * state and report no errors; text without a number reads as 0.
 */
#include "patches/PageScriptActions.h"
#include "foundation/JuceTools.h"

#include <cmath>

namespace PageScriptActions
{
    namespace
    {
        Table buildTable()
        {
            Table table;
            addSourceSlotAndSeedActions (table);
            addShapeActions (table);
            addStepActions (table);
            addCurveActions (table);
            addNoteActions (table);
            addMarkerActions (table);
            return table;
        }

        const Table& getTable()
        {
            static const Table table = buildTable();
            return table;
        }
    }

    const Action* find (const juce::String& name)
    {
        const auto& table = getTable();
        const auto found = table.find (name);
        return found != table.end() ? &found->second : nullptr;
    }

    juce::StringArray getAllNames()
    {
        juce::StringArray names;
        // std::map keeps its keys sorted, so the names come out in string order, not in the order
        // of registration.
        for (auto& entry : getTable())
            names.add (entry.first);
        return names;
    }
}

//==================================================================================================
namespace PageScriptArguments
{
    juce::StringArray split (const juce::String& text)
    {
        return StringTools::getStringArrayFromString (text, ",", false);
    }

    juce::StringArray splitWithQuotes (const juce::String& text)
    {
        return StringTools::getStringArrayFromString (text, ",", true);
    }

    juce::String readText (const juce::String& text)
    {
        return text.removeCharacters ("\"").trim();
    }

    double readDouble (const juce::String& text)
    {
        auto pointer = text.getCharPointer();
        const auto value = juce::CharacterFunctions::readDoubleValue (pointer);
        return std::isfinite (value) ? value : 0.0;
    }

    int readInt (const juce::String& text)
    {
        return StringTools::readSaturatedInt (text);
    }

    int readSlot (const juce::String& text)
    {
        return juce::jlimit (0, 5, readInt (text));
    }

    int indexFromFraction (double fraction, int count)
    {
        // NaN would pass through jlimit and make the cast to int undefined. Infinity gives 0 here
        // too, not count.
        if (! std::isfinite (fraction))
            return 0;

        // A fraction of 1 gives count itself, one past the last index; 0.5 of 5 gives 2.
        return (int) (juce::jlimit (0.0, 1.0, fraction) * count);
    }
}
