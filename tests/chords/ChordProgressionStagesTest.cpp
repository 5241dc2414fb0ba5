#include "ChordTestSupport.h"
#include "chords/ChordProgressionStages.h"
#include "chords/ChordProgressionTables.h"

using chordtest::ints;
using chordtest::RunFixture;
using Chords = juce::Array<juce::Array<int>>;

// -------------------------------------------------------------------------------------------------
// Harmonic rhythm grids

TEST (ChordProgressionStages, RhythmGrids)
{
    struct Case
    {
        const char* word;
        int bars;
        int chords;
        std::initializer_list<int> draws;
        juce::Array<int> requests;
        juce::Array<int> starts;
    };
    const Case cases[] = {
        // whole four-bar grid: bar 1, bar 4 beat 1, bar 4 beat 3
        { "BackFocus", 4, 3, { 0 }, { 1 }, { 1, 1153, 1345 } },
        { "backfocus", 2, 3, { 1 }, { 2 }, { 1, 577, 673 } },
        { "Straight", 8, 8, { 0 }, { 1 }, { 1, 385, 769, 1153, 1537, 1921, 2305, 2689 } },
        { "straight", 8, 7, { 2 }, { 3 }, { 1, 385, 769, 1153, 1537, 2305, 2689 } },
        // too many chords for the four-bar table: two-bar pairs from the regular table (4, then 5)
        { "backfocus", 4, 9, { 0, 0 }, { 1, 1 }, { 1, 193, 385, 577, 769, 961, 1153, 1345, 1441 } },
        // four bars straight are pairs too; with fewer than six bars the last pair draws again
        { "straight", 4, 4, { 0, 0 }, { 1, 1 }, { 1, 385, 769, 1153 } },
        { "loose", 2, 3, { 0, 1 }, { 2, 2 }, { 1, 385, 625 } },
        { "regular", 8, 7, { 0, 0 }, { 1, 1 }, { 1, 769, 1537, 2305, 2497, 2689, 2881 } },
        // a single bar takes the one-bar table without the extra tick
        { "straight", 1, 4, { 0 }, { 1 }, { 0, 96, 192, 288 } },
        // an odd bar after the pairs gets nothing: the pairs placed every chord
        { "straight", 3, 4, { 0, 0, 0 }, { 1, 1, 0 }, { 1, 193, 385, 577 } },
        { "straight", 0, 4, {}, {}, {} },
        { "straight", -3, 4, {}, {}, {} },
        { "backfocus", 4, 0, { 0 }, { 0 }, {} },
        // more chords per pair than any grid holds: no starts, the draw is made all the same
        { "straight", 2, 13, { 0, 0 }, { 0, 0 }, {} },
    };

    for (const auto& c : cases)
    {
        RunFixture f;
        f.run->barsAmount = c.bars;
        f.run->chordsAmount = c.chords;
        f.run->chordStarts = { 5, 6 };
        f.script (c.draws);

        ChordProgressionStages::applyHarmonicRhythm (*f.run, c.word);

        const auto label = juce::String (c.word) + " " + juce::String (c.bars) + "/" + juce::String (c.chords);
        EXPECT_EQ (f.run->chordStarts, c.starts) << label;
        EXPECT_EQ (f.draws->requests, c.requests) << label;
        EXPECT_FALSE (f.draws->exhausted) << label;
    }
}

// -------------------------------------------------------------------------------------------------
// Bass lines

TEST (ChordProgressionStages, DegreeWalk)
{
    struct Case { int chords; std::initializer_list<int> direction; std::initializer_list<int> choices; juce::Array<int> bass; juce::Array<int> choiceRanges; };
    const Case cases[] = {
        // forward from I: V (the only way on is I), then I, then II
        { 4, { 1 }, { 3, 0, 0 }, { 45, 52, 45, 47 }, { 6, 1, 6 } },
        // backward: I <- VII <- IV, reversed so that the line ends on the root
        { 3, { 0 }, { 1, 2 }, { 50, 55, 45 }, { 2, 3 } },
        { 1, { 0 }, {}, { 45 }, {} },
        { 0, { 1 }, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        RunFixture f;
        f.run->chordsAmount = c.chords;
        f.script (c.direction);
        f.choices->values.assign (c.choices);

        ChordProgressionStages::applyBassNotes (*f.run, "Generated");

        EXPECT_EQ (f.run->bassNotes, c.bass) << c.chords;
        EXPECT_EQ (f.draws->requests, ints ({ 2 })) << "the main generator only picks the direction";
        EXPECT_EQ (f.choices->requests, c.choiceRanges);
    }
}

TEST (ChordProgressionStages, PatternLines)
{
    struct Case
    {
        const char* value;
        const char* root;
        const char* scale;
        int chords;
        std::initializer_list<int> draws;
        juce::Array<int> bass;
        juce::Array<int> requests;
    };
    const Case cases[] = {
        // repeat mode (draw 0 -> 0), pattern 0: the first three entries
        { "From Chordlist Trance", "A", "Minor", 3, { 0, 0 }, { 45, 43, 38 }, { 5678, 43 } },
        // 100 mod 100 is repeat mode too; pattern 0 twice for eight chords
        { "from chordlist trance", "A", "Minor", 8, { 100, 0 }, { 45, 43, 38, 40, 45, 43, 38, 40 }, { 5678, 43 } },
        // stretch (95): a four-entry pattern for eight chords plays each entry twice
        { "From Chordlist Trance", "A", "Minor", 8, { 95, 1 }, { 45, 45, 53, 53, 48, 48, 52, 52 }, { 5678, 43 } },
        // stretch: an eight-entry pattern for four chords takes entries 0, 2, 4, 6
        { "From Chordlist Trance", "A", "Minor", 4, { 5590, 5 }, { 45, 41, 45, 41 }, { 5678, 43 } },
        // chain (85): a repeat of the previous pattern is drawn again
        { "From Chordlist Trance", "A", "Minor", 8, { 85, 0, 0, 2 }, { 45, 43, 38, 40, 45, 47, 48, 48 }, { 5678, 43, 43, 43 } },
        // chain: after the tenth draw for a place the repeat is taken
        { "From Chordlist Psytrance", "A", "Minor", 8, { 85, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 },
          { 45, 48, 43, 47, 45, 48, 43, 47 }, { 5678, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8 } },
        // five-note scale: -5 is the root an octave down, -4 the second scale note an octave down
        { "From Chordlist Trance", "C", "Minor Pentatonic", 4, { 0, 42 }, { 36, 31, 27, 24 }, { 5678, 43 } },
        { "From Chordlist House", "A", "Minor", 4, {}, {}, {} },
        { "From Chordlist Trance", "A", "Minor", 0, { 0, 0 }, {}, { 5678, 43 } },
        { "From Chordlist Trance", "A", "Minor", 0, { 85 }, {}, { 5678 } },
    };

    for (const auto& c : cases)
    {
        RunFixture f (c.root, c.scale);
        f.run->chordsAmount = c.chords;
        f.run->bassNotes = { 1, 2, 3 };
        f.script (c.draws);

        ChordProgressionStages::applyBassNotes (*f.run, c.value);

        const auto label = juce::String (c.value) + " " + c.scale + " " + juce::String (c.chords);
        EXPECT_EQ (f.run->bassNotes, c.bass) << label;
        EXPECT_EQ (f.draws->requests, c.requests) << label;
        EXPECT_TRUE (f.draws->values.empty()) << label;
    }
}

TEST (ChordProgressionStages, UnknownBassValueEmptiesTheLine)
{
    RunFixture f;
    f.run->bassNotes = { 45, 47 };
    ChordProgressionStages::applyBassNotes (*f.run, "From the moon");
    EXPECT_TRUE (f.run->bassNotes.isEmpty());
    EXPECT_TRUE (f.draws->requests.isEmpty());
}

TEST (ChordProgressionStages, DegreeStringLines)
{
    struct Case
    {
        const char* scale;
        int chords;
        std::initializer_list<int> draws;
        juce::Array<int> bass;
        juce::Array<int> requests;
    };
    const Case cases[] = {
        // starting on the tonic, "04535353": its first four digits
        { "Minor", 4, { 0, 0 }, { 45, 52, 53, 50 }, { 4, 62 } },
        // ending on the tonic, "45341230": the last three digits 2, 3, 0
        { "Minor", 3, { 1, 0 }, { 48, 50, 45 }, { 4, 58 } },
        // around the tonic, "54342305": the window starts at its "0" and runs out after two digits
        { "Minor", 4, { 2, 5, 0 }, { 45, 53, 45, 45 }, { 4, 238, 4 } },
        { "Minor", 4, { 3, 5, 3 }, { 52, 48, 50, 45 }, { 4, 238, 4 } },
        // more than eight chords: eight bass notes
        { "Minor", 12, { 0, 0 }, { 45, 52, 53, 50, 53, 50, 53, 50 }, { 4, 62 } },
        // five-note scale: degree 5 does not exist and gives note 36
        { "Minor Pentatonic", 8, { 0, 0 }, { 45, 55, 36, 52, 36, 52, 36, 52 }, { 4, 62 } },
        { "Minor", 0, { 2, 5, 0 }, {}, { 4, 238, 0 } },
    };

    for (const auto& c : cases)
    {
        RunFixture f ("A", c.scale);
        f.run->chordsAmount = c.chords;
        f.script (c.draws);

        ChordProgressionStages::applyBassNotes (*f.run, "From Marrowby Chordlist");

        EXPECT_EQ (f.run->bassNotes, c.bass) << c.chords;
        EXPECT_EQ (f.draws->requests, c.requests) << c.chords;
        EXPECT_EQ (f.run->chordsAmount, juce::jmin (8, c.chords));
    }
}

TEST (ChordProgressionStages, DegreeStringsWithoutTonicAreRedrawnUpToThirtyTimes)
{
    // "45435325" holds no "0"; after thirty such draws it is taken, from its start
    RunFixture f;
    f.run->chordsAmount = 4;
    f.script ({ 3 });
    for (int i = 0; i < 30; ++i)
        f.script ({ 6 });

    ChordProgressionStages::applyBassNotes (*f.run, "from marrowby chordlist");

    EXPECT_EQ (f.run->bassNotes, ints ({ 52, 53, 52, 50 }));
    EXPECT_EQ (f.draws->requests.size(), 31);

    // a draw that holds a "0" ends the search
    RunFixture g;
    g.run->chordsAmount = 2;
    g.script ({ 2, 6, 6, 5, 0 });
    ChordProgressionStages::applyBassNotes (*g.run, "from marrowby chordlist");
    EXPECT_EQ (g.run->bassNotes, ints ({ 45, 53 }));
    EXPECT_EQ (g.draws->requests, ints ({ 4, 238, 238, 238, 2 }));
}

TEST (ChordProgressionStages, DegreeStringListsHoldTheirShape)
{
    const auto& starting = ChordProgressionTables::degreeStringsStartingOnTonic();
    const auto& ending = ChordProgressionTables::degreeStringsEndingOnTonic();
    const auto& around = ChordProgressionTables::degreeStringsAroundTonic();
    ASSERT_EQ (starting.size(), 62);
    ASSERT_EQ (ending.size(), 58);
    ASSERT_EQ (around.size(), 238);

    int aroundWithTonic = 0;
    for (const auto* list : { &starting, &ending, &around })
        for (const auto& entry : *list)
            EXPECT_TRUE (entry.length() == 8 && entry.containsOnly ("012345")) << entry;
    for (const auto& entry : starting)
        EXPECT_TRUE (entry.startsWith ("0")) << entry;
    for (const auto& entry : ending)
        EXPECT_TRUE (entry.endsWith ("0")) << entry;
    for (const auto& entry : around)
    {
        EXPECT_FALSE (entry.startsWith ("0") || entry.endsWith ("0")) << entry;
        aroundWithTonic += entry.containsChar ('0') ? 1 : 0;
    }
    EXPECT_EQ (aroundWithTonic, 180);
    EXPECT_EQ (around[237], "50252352");
}
