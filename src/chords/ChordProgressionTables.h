#pragma once

#include "JuceIncludes.h"

#include <map>

// The fixed data the rule algorithms draw from: bass-degree strings, relative bass patterns, the
// degree successions of the bass walk, the harmonic rhythm grids and the chord sets. The order of
// every list matters: random draws index it.
struct ChordProgressionTables
{
    // A bass line of up to eight chords as scale degrees counted from 0 (the root).
    static const juce::StringArray& degreeStringsStartingOnTonic();
    static const juce::StringArray& degreeStringsEndingOnTonic();
    static const juce::StringArray& degreeStringsAroundTonic();

    // Relative scale degrees; negative values lie below the root.
    using Pattern = juce::Array<int>;
    static const juce::Array<Pattern>& trancePatterns();
    static const juce::Array<Pattern>& psytrancePatterns();

    // Degree numbers (1 = root .. 7) that may follow, or precede, the given degree number.
    static juce::Array<int> forwardSuccessors (int degreeNumber);
    static juce::Array<int> backwardSuccessors (int degreeNumber);

    // Number of chord starts -> rhythm grids. A grid has one character per eighth ("-" holds, any
    // other character starts a chord) and blanks that only group it for reading.
    using GridTable = std::map<int, juce::StringArray>;
    static GridTable fourBarBackfocusGrids();
    static GridTable twoBarBackfocusGrids();
    static GridTable eightBarStraightGrids();
    static GridTable oneBarGrids();
    static GridTable twoBarRegularGrids();
    static GridTable twoBarLooseGrids();

    // The grids for a number of starts; empty when the table has none.
    static juce::StringArray getGrids (const GridTable& table, int starts);

    // Which chord types may stand on the root, on the other degrees, in the second attempt and as a
    // last resort, and whether inverted forms count.
    struct ChordSet
    {
        juce::StringArray rootTypes;
        juce::StringArray degreeTypes;
        bool degreeInversions = false;
        juce::StringArray secondPassTypes;
        bool secondPassInversions = false;
        juce::StringArray fallbackTypes;
    };

    // The chord set of a lower-case name; an unknown name gives four empty lists.
    static ChordSet getChordSet (const juce::String& name);
};
