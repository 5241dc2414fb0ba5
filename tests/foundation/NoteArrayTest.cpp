/*
 * Pins down the note tables that NoteArray derives from a chord, a scale and the playing modes,
 * and the cache that keeps them. Most tests send their inputs straight to calculate and compare
 * the table and its anchor index with values worked out by hand. The later ones check that
 * different inputs give different keys, and that lookUpOrCalculate stores a table once and never
 * an empty one. That cache is static and outlives a single test, so tests that look into it depend
 * on which inputs the others use.
 */
#include "TestSupport.h"
#include "foundation/NoteArray.h"

#include <set>

namespace
{
    // Each number is the step from the previous scale note, the first one from the root; the
    // running sums here are 0, 2, 4, 5, 7, 9, 11.
    const juce::Array<int> cMajor { 0, 2, 2, 1, 2, 2, 2 };
    const juce::Array<int> chromatic { 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };

    // Only the addresses of chord and jumps are stored, so both arrays must live as long as the
    // returned inputs are used.
    NoteArray::Inputs inputsFor (const juce::Array<int>& chord, int triggerType, int mode, int arpType,
                                 const juce::Array<int>& jumps = cMajor, int root = 0)
    {
        NoteArray::Inputs in;
        in.triggerType = triggerType;
        in.mode = mode;
        in.arpType = arpType;
        in.rootNote = root;
        in.scaleJumps = &jumps;
        in.chord = &chord;
        return in;
    }

    NoteArray tableFor (const juce::Array<int>& chord, int triggerType, int mode, int arpType,
                        const juce::Array<int>& jumps = cMajor, int root = 0)
    {
        NoteArray result;
        NoteArray::calculate (inputsFor (chord, triggerType, mode, arpType, jumps, root), result);
        return result;
    }

    // The pitch-class pattern repeated over the note range: every entry from 0 to 127 whose pitch
    // class is listed, ascending.
    juce::Array<int> everyOctave (std::initializer_list<int> pitchClasses)
    {
        std::set<int> classes (pitchClasses);
        juce::Array<int> notes;
        for (int note = 0; note <= 127; ++note)
            if (classes.count (note % 12) > 0)
                notes.add (note);
        return notes;
    }

    juce::Array<int> range (int from, int to, int step)
    {
        juce::Array<int> notes;
        for (int note = from; note <= to; note += step)
            notes.add (note);
        return notes;
    }
}

TEST (NoteArray, ChordModeSpreadsTheChordByOctavesWithItsFirstNoteAsAnchor)
{
    const auto table = tableFor ({ 60, 64, 67 }, 1, NoteArray::modeInput, NoteArray::arpConstantDirection);

    EXPECT_EQ (table.notes, everyOctave ({ 0, 4, 7 }));
    // Octaves 0 to 10 hold three notes each, the last being 127. Five full octaves lie below 60,
    // which puts the anchor at 5 * 3 = 15.
    EXPECT_EQ (table.notes.size(), 33);
    EXPECT_EQ (table.anchorIndex, 15);
    EXPECT_EQ (table.notes[table.anchorIndex], 60);
}

TEST (NoteArray, ScaleModeGivesTheScaleOverTheNoteRange)
{
    const auto table = tableFor ({ 60, 64, 67 }, 1, NoteArray::modeScale, NoteArray::arpConstantDirection);

    EXPECT_EQ (table.notes, everyOctave ({ 0, 2, 4, 5, 7, 9, 11 }));
    // Ten full octaves of seven notes, then 120, 122, 124, 125 and 127.
    EXPECT_EQ (table.notes.size(), 75);
    EXPECT_EQ (table.anchorIndex, 35);
}

TEST (NoteArray, WideChordUsesTheSmallestOctaveMultipleAsPeriod)
{
    // The chord spans 29 semitones, so the period is 36: 40 goes down to 4 and up to 76 and 112,
    // while 65 + 72 = 137 is out of range.
    const auto constant = tableFor ({ 40, 65, 69 }, 1, NoteArray::modeInput, NoteArray::arpConstantDirection);
    EXPECT_EQ (constant.notes, juce::Array<int> ({ 4, 29, 33, 40, 65, 69, 76, 101, 105, 112 }));
    EXPECT_EQ (constant.anchorIndex, 3);

    const auto cycle = tableFor ({ 40, 65, 69 }, 1, NoteArray::modeInput, NoteArray::arpOctaveCycle);
    // Here the whole chord moves by 12 at a time, so values rise and fall. Each direction ends at
    // its first value out of range: after 125 comes 129, so 112 from the next repetition is
    // absent, and below 17 comes -8, so 9 and 5 are absent too.
    EXPECT_EQ (cycle.notes, juce::Array<int> ({ 17, 21, 4, 29, 33, 16, 41, 45, 28, 53, 57,
                                                40, 65, 69, 52, 77, 81, 64, 89, 93, 76, 101, 105, 88, 113, 117, 100, 125 }));
    EXPECT_EQ (cycle.anchorIndex, 11);
}

TEST (NoteArray, OctaveCycleKeepsRepeatedValuesAndAnchorsOnTheFirstCandidate)
{
    const auto table = tableFor ({ 48, 60 }, 1, NoteArray::modeInput, NoteArray::arpOctaveCycle);

    ASSERT_GE (table.notes.size(), 12);
    EXPECT_EQ (table.notes.getFirst(), 0);
    EXPECT_EQ (table.notes[1], 0);
    EXPECT_EQ (table.notes[2], 12);
    EXPECT_EQ (table.notes[3], 12);
    // Index 8 holds 48 as well, as the top note of the chord one octave lower. The anchor has to
    // be the 48 that starts the held chord, so that 60 follows it.
    EXPECT_EQ (table.anchorIndex, 9);
    EXPECT_EQ (table.notes[table.anchorIndex], 48);
    EXPECT_EQ (table.notes[table.anchorIndex + 1], 60);
}

TEST (NoteArray, FilteredScaleModesDropNeighboursASemitoneApart)
{
    // All cases use C major with root 0. In the C# case, class 1 joins the table although the
    // scale lacks it, and D, F and B go; F goes even though the chord holds it, because only the
    // first note counts there. The last two cases differ in 66, whose class 6 is added only when
    // all chord notes are.
    struct Case { const char* name; juce::Array<int> chord; int mode; std::initializer_list<int> classes; };
    const Case cases[] = {
        { "around the root",        { 60 },         NoteArray::modeScaleAroundRoot,      { 0, 2, 4, 7, 9 } },
        { "around the chord D F A", { 62, 65, 69 }, NoteArray::modeScaleAroundChord,     { 0, 2, 5, 7, 9 } },
        { "around C# (C# F G#)",    { 61, 65, 68 }, NoteArray::modeScaleAroundFirstNote, { 0, 1, 4, 7, 9 } },
        { "scale with chord notes", { 61, 66 },     NoteArray::modeScaleWithChordNotes,  { 0, 1, 2, 4, 5, 6, 7, 9, 11 } },
        { "scale with first note",  { 61, 66 },     NoteArray::modeScaleWithFirstNote,   { 0, 1, 2, 4, 5, 7, 9, 11 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tableFor (c.chord, 1, c.mode, NoteArray::arpConstantDirection).notes, everyOctave (c.classes)) << c.name;
}

TEST (NoteArray, OneSequencerPerNoteMakesEveryModeAScaleTable)
{
    const juce::Array<int> chord { 61, 65, 68 };

    // Trigger type 0 mixes in the first note alone: 61 adds class 1, but class 8 of the held 68
    // stays out, even in the mode that otherwise adds all chord notes.
    for (int mode : { NoteArray::modeInput, NoteArray::modeFullChord, NoteArray::modeScaleWithChordNotes })
        EXPECT_EQ (tableFor (chord, 0, mode, NoteArray::arpConstantDirection).notes, everyOctave ({ 0, 1, 2, 4, 5, 7, 9, 11 }))
            << "mode " << mode;

    // Scale modes leave the note out when it is not in the scale.
    EXPECT_EQ (tableFor (chord, 0, NoteArray::modeScale, NoteArray::arpConstantDirection).notes,
               everyOctave ({ 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (tableFor (chord, 0, NoteArray::modeScaleAroundRoot, NoteArray::arpConstantDirection).notes,
               everyOctave ({ 0, 2, 4, 7, 9 }));
    // This mode keeps the first note even outside the scale, giving the same table as trigger type
    // 1 does for this chord.
    EXPECT_EQ (tableFor (chord, 0, NoteArray::modeScaleAroundFirstNote, NoteArray::arpConstantDirection).notes,
               everyOctave ({ 0, 1, 4, 7, 9 }));
}

TEST (NoteArray, AnchorOfANoteBetweenTwoEntries)
{
    // C# lies between C and D of the C major table: the lower wins scanning upwards, the later
    // index wins in the octave cycle.
    const auto constant = tableFor ({ 61 }, 1, NoteArray::modeScale, NoteArray::arpConstantDirection);
    // 60 and 62 are equally near to 61, so the tie rule alone decides.
    EXPECT_EQ (constant.notes[constant.anchorIndex], 60);

    const auto cycle = tableFor ({ 61 }, 1, NoteArray::modeScale, NoteArray::arpOctaveCycle);
    EXPECT_EQ (cycle.notes[cycle.anchorIndex], 62);
}

TEST (NoteArray, NotesOutsideTheMidiRange)
{
    // Above: no upward value, the downward pass fills in, the anchor is the top entry.
    const auto high = tableFor ({ 130 }, 1, NoteArray::modeInput, NoteArray::arpConstantDirection);
    // 130 itself is left out; 118 is the first octave below it that fits.
    EXPECT_EQ (high.notes, range (10, 118, 12));
    EXPECT_EQ (high.anchorIndex, high.notes.size() - 1);

    // Below: the anchor is the lowest candidate's place in the table.
    const auto low = tableFor ({ -5, 2 }, 1, NoteArray::modeInput, NoteArray::arpConstantDirection);
    // A held note below 0 stays in the table, so its entries can be negative.
    EXPECT_EQ (low.notes.getFirst(), -5);
    EXPECT_EQ (low.anchorIndex, 0);

    const auto lowCycle = tableFor ({ -5, 2 }, 1, NoteArray::modeInput, NoteArray::arpOctaveCycle);
    EXPECT_EQ (lowCycle.anchorIndex, 0);
    EXPECT_EQ (lowCycle.notes.getFirst(), -5);
}

TEST (NoteArray, WithoutHeldNotes)
{
    // Leftover content shows that calculate clears the table even when it returns false.
    NoteArray table;
    table.notes.add (99);
    table.anchorIndex = 5;

    const juce::Array<int> none;
    EXPECT_FALSE (NoteArray::calculate (inputsFor (none, 1, NoteArray::modeInput, 0), table));
    EXPECT_TRUE (table.notes.isEmpty());
    EXPECT_EQ (table.anchorIndex, 0);

    // Scale modes still have the scale; the first note counts as 0.
    EXPECT_TRUE (NoteArray::calculate (inputsFor (none, 1, NoteArray::modeScale, 0), table));
    EXPECT_EQ (table.notes, everyOctave ({ 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (table.anchorIndex, 0);
}

TEST (NoteArray, RootAndScaleShapeTheTable)
{
    // D minor: the partial bottom repetition below 0 is not added, so the table begins at 2.
    const juce::Array<int> minor { 0, 2, 1, 2, 2, 1, 2 };
    // Note 0 belongs to D minor too, but to the repetition that starts at -10.
    const auto dMinor = tableFor ({ 62 }, 1, NoteArray::modeScale, NoteArray::arpConstantDirection, minor, 2);
    EXPECT_EQ (dMinor.notes.getFirst(), 2);
    EXPECT_EQ (dMinor.notes[dMinor.anchorIndex], 62);

    const auto chromaticTable = tableFor ({ 60 }, 1, NoteArray::modeScale, NoteArray::arpConstantDirection, chromatic);
    EXPECT_EQ (chromaticTable.notes, range (0, 127, 1));
}

TEST (NoteArray, KeysNeverCoincideForDifferentInputs)
{
    // Each pair concatenates to the same digits ("10120", "111").
    const std::pair<juce::Array<int>, juce::Array<int>> chords[] = {
        { { 10, 120 }, { 101, 20 } },
        { { 1, 11 }, { 111 } },
    };

    for (const auto& [first, second] : chords)
    {
        juce::Array<int> keyA, keyB;
        NoteArray::makeKey (inputsFor (first, 1, 1, 0), keyA);
        NoteArray::makeKey (inputsFor (second, 1, 1, 0), keyB);
        EXPECT_NE (keyA, keyB);

        // With equal keys the second chord would be served the first one's table from the cache,
        // so both results are compared with a direct calculation.
        NoteArray tableA, tableB;
        juce::Array<int> scratch;
        NoteArray::lookUpOrCalculate (inputsFor (first, 1, 1, 0), tableA, scratch);
        NoteArray::lookUpOrCalculate (inputsFor (second, 1, 1, 0), tableB, scratch);
        EXPECT_EQ (tableA.notes, tableFor (first, 1, 1, 0).notes);
        EXPECT_EQ (tableB.notes, tableFor (second, 1, 1, 0).notes);
        EXPECT_NE (tableA.notes, tableB.notes);
    }

    // Root and jumps are separate parts: root 1 with jumps 0,0,2 is not root 10 with jumps 0,2.
    const juce::Array<int> chord { 60 };
    // Written one after the other, both give the digits 1002.
    const juce::Array<int> jumpsA { 0, 0, 2 }, jumpsB { 0, 2 };
    juce::Array<int> keyA, keyB;
    NoteArray::makeKey (inputsFor (chord, 1, 3, 0, jumpsA, 1), keyA);
    NoteArray::makeKey (inputsFor (chord, 1, 3, 0, jumpsB, 10), keyB);
    EXPECT_NE (keyA, keyB);

    // Nor does a number move between the jumps and the chord.
    const juce::Array<int> longerChord { 2, 60 }, jumpsC { 0, 2, 2 };
    // Both lists run together as 0, 2, 2, 60, so the key must also record where the jumps end.
    NoteArray::makeKey (inputsFor (chord, 1, 3, 0, jumpsC, 0), keyA);
    NoteArray::makeKey (inputsFor (longerChord, 1, 3, 0, jumpsB, 0), keyB);
    EXPECT_NE (keyA, keyB);
}

TEST (NoteArray, AKeyIsRecognisedExactlyWhenMakeKeyWouldMakeIt)
{
    const juce::Array<int> none, chord { 60, 64, 67 }, minorChord { 60, 63, 67 }, shorterChord { 60, 64 }, longerChord { 2, 60, 64, 67 };
    const juce::Array<int> jumpsA { 0, 2, 2 }, jumpsB { 0, 2 }, jumpsC { 0, 2, 3 };
    // Most cases differ from another in a single input or list element. The pair of jumpsA with
    // chord and jumpsB with longerChord has the same numbers in a row, 0, 2, 2, 60, 64, 67, split
    // at another place.
    const NoteArray::Inputs cases[] = {
        inputsFor (chord, 1, 1, 0),
        inputsFor (minorChord, 1, 1, 0),
        inputsFor (chord, 0, 1, 0),
        inputsFor (chord, 1, 2, 0),
        inputsFor (chord, 1, 1, 1),
        inputsFor (chord, 1, 1, 0, cMajor, 5),
        inputsFor (chord, 1, 1, 0, jumpsA),
        inputsFor (chord, 1, 1, 0, jumpsC),
        inputsFor (chord, 1, 1, 0, none),
        inputsFor (shorterChord, 1, 1, 0, jumpsA),
        inputsFor (longerChord, 1, 1, 0, jumpsB),
        inputsFor (none, 1, 1, 0, jumpsA),
    };

    // Null lists must be accepted by makeKey and isKeyOf alike. Whether they count as empty lists
    // is left open, since no case has both lists empty.
    NoteArray::Inputs withoutLists = cases[0];
    withoutLists.scaleJumps = nullptr;
    withoutLists.chord = nullptr;

    std::vector<NoteArray::Inputs> all (std::begin (cases), std::end (cases));
    all.push_back (withoutLists);
    for (size_t a = 0; a < all.size(); ++a)
        for (size_t b = 0; b < all.size(); ++b)
        {
            juce::Array<int> keyA, keyB;
            NoteArray::makeKey (all[a], keyA);
            NoteArray::makeKey (all[b], keyB);
            // Every ordered pair is tried, including each case with itself. This asks only that
            // the two functions agree; that keys differ is the previous test's concern.
            EXPECT_EQ (NoteArray::isKeyOf (all[a], keyB), keyA == keyB) << a << " against the key of " << b;
        }
}

TEST (NoteArray, TablesAreCalculatedOnceAndChordlessResultsAreNotStored)
{
    // Inputs no other test of this process uses, so that the cache starts without them.
    const juce::Array<int> jumps { 0, 3, 4 };
    const juce::Array<int> chord { 50, 57 };
    const auto inputs = inputsFor (chord, 2, 7, 0, jumps, 5);

    juce::Array<int> key;
    NoteArray::makeKey (inputs, key);
    ASSERT_FALSE (NoteArray::noteArrays.contains (key.getRawDataPointer(), key.size()));

    NoteArray first, second;
    NoteArray::lookUpOrCalculate (inputs, first, key);
    // Other tests leave entries behind, so only the change in size tells anything.
    const int sizeAfterFirst = NoteArray::noteArrays.size();
    EXPECT_TRUE (NoteArray::noteArrays.contains (key.getRawDataPointer(), key.size()));

    NoteArray::lookUpOrCalculate (inputs, second, key);
    EXPECT_EQ (NoteArray::noteArrays.size(), sizeAfterFirst);
    EXPECT_EQ (second.notes, first.notes);
    EXPECT_EQ (second.anchorIndex, first.anchorIndex);
    EXPECT_EQ (first.notes, tableFor (chord, 2, 7, 0, jumps, 5).notes);

    const juce::Array<int> none;
    NoteArray empty;
    empty.notes.add (1);
    NoteArray::lookUpOrCalculate (inputsFor (none, 2, 1, 0, jumps, 5), empty, key);
    EXPECT_TRUE (empty.notes.isEmpty());
    EXPECT_EQ (empty.anchorIndex, 0);
    // The key still held the stored entry's key before the last call, so this also shows that the
    // call rewrote it.
    EXPECT_FALSE (NoteArray::noteArrays.contains (key.getRawDataPointer(), key.size()));
}

// A page whose scale does not hold its root leaves the "around the root" filter nothing to keep;
// the table is then empty (and not cached) instead of the spreading dividing by zero.
TEST (NoteArray, AScaleWithoutItsRootGivesAnEmptyTableAroundTheRoot)
{
    const juce::Array<int> chord { 60, 64, 67 };
    // With root 0 these scales hold class 1, class 11, and both 1 and 11. Each lies a semitone
    // from the root, so the filter drops them all.
    const juce::Array<int> semitoneAbove { 1 }, semitoneBelow { 11 }, bothSides { 1, 10 };

    for (const auto* jumps : { &semitoneAbove, &semitoneBelow, &bothSides })
        for (int triggerType : { 0, 1, 2 })
            for (int arpType : { NoteArray::arpConstantDirection, NoteArray::arpOctaveCycle })
            {
                // Leftover values again, to see them cleared on this failing path.
                NoteArray table;
                table.notes.add (42);
                table.anchorIndex = 3;
                EXPECT_FALSE (NoteArray::calculate (inputsFor (chord, triggerType, NoteArray::modeScaleAroundRoot, arpType, *jumps), table));
                EXPECT_TRUE (table.notes.isEmpty());
                EXPECT_EQ (table.anchorIndex, 0);

                juce::Array<int> key;
                NoteArray::lookUpOrCalculate (inputsFor (chord, triggerType, NoteArray::modeScaleAroundRoot, arpType, *jumps), table, key);
                EXPECT_TRUE (table.notes.isEmpty());
                EXPECT_FALSE (NoteArray::noteArrays.contains (key.getRawDataPointer(), key.size()));
            }
}
