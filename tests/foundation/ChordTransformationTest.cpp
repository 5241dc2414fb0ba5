/*
 * Pins down how InputTransformer rewrites a chord: what the numbered codes in its slots do to the
 * notes, how a result can depend on the chords before it, and when a stored result may be used
 * again. A table of cases drives the largest test; runCase builds a fresh transformer for a case,
 * feeds it a chord to remember if there is one, sets the codes and transforms the input. The tests
 * on memory and caching call the transformer directly, because they check state that lasts from
 * call to call. Order matters there: a chord passed in before the codes are set goes through an
 * empty chain and is remembered with its own notes.
 */
#include "TestSupport.h"
#include "foundation/InputTransformerModel.h"
#include "foundation/ScaleModel.h"

#include <memory>
#include <vector>

namespace
{
    using Chord = std::vector<int>;

    // The roots used here lie between 0 and 11, so -1 is free to ask makeScale for a null pointer.
    constexpr int noScale = -1;
    constexpr int major = 0;

    juce::Array<int> toArray (const Chord& chord)
    {
        juce::Array<int> array;
        for (auto note : chord)
            array.add (note);
        return array;
    }

    // Copies the notes in their order without sorting, so a result with the right notes in the
    // wrong order still fails its case.
    Chord toChord (const juce::Array<int>& array)
    {
        return Chord (array.begin(), array.end());
    }

    // The caller owns the scale and hands transformChord a raw pointer, so the returned pointer
    // has to be kept in a variable for as long as the transformer is used with it.
    std::unique_ptr<ScaleModel> makeScale (int root, int scaleNumber = major)
    {
        if (root == noScale)
            return {};
        auto scale = std::make_unique<ScaleModel>();
        scale->setScaleNumber (scaleNumber);
        scale->setRootNote (root);
        return scale;
    }

    // Writes all the slots, filling up with 0, so no code from an earlier setting stays behind: {
    // 1, 3 } becomes 1, 3, 0, 0, 0, 0, 0. Codes beyond numSlots would be dropped silently.
    void setCodes (InputTransformer& transformer, const Chord& codes)
    {
        for (int slot = 0; slot < InputTransformer::numSlots; ++slot)
            transformer.setFxValue (slot, slot < (int) codes.size() ? codes[(size_t) slot] : 0);
    }

    struct Case
    {
        // Printed when the case fails; it starts with the code under test so that the failing row
        // can be found.
        const char* what;
        // Codes from slot 0 upwards; slots that are not listed get 0, which leaves the chord as it
        // is.
        Chord codes;
        int root;          // scale root, or noScale for a null scale model
        Chord remembered;  // when not empty, passed through an empty chain first so it becomes the previous and first chord
        // Kept in the order given, because some codes read the first note given rather than the
        // lowest one.
        Chord input;
        // Compared element by element, so the order of the notes is part of what is expected.
        Chord expected;
    };

    // Builds a new transformer on each call, so a case depends on no chord of the case before it;
    // the one thing it remembers is what the case itself asks for.
    Chord runCase (const Case& c)
    {
        auto scale = makeScale (c.root);
        InputTransformer transformer;
        // Has to run before the codes are set. With an empty chain { 48, 52, 55 } comes out as it
        // went in, so the previous input and the previous output are both that chord; with the
        // codes already set, the output to follow would be a rewritten one.
        if (! c.remembered.empty())
            transformer.transformChord (toArray (c.remembered), scale.get());
        setCodes (transformer, c.codes);
        return toChord (transformer.transformChord (toArray (c.input), scale.get()));
    }

    // Rows are grouped by code, with the edge cases next to the plain one. Code 2 on { 60, 64, 67
    // } lifts 64 by 12 to 76, which sorts to { 60, 67, 76 }; 114 is still lifted to 126, but 116
    // stays, and a note lifted onto an existing one leaves a single note. The chain { 1, 19 } on {
    // 52, 60, 64, 67 } first drops 52, and 19 then still knows that original bass and adds it an
    // octave lower, at 40. Slot order shows in { 1, 3 }, which leaves 64, against { 3, 1 }, which
    // leaves 60.
    const Case transformationCases[] = {
        { "0 keeps the order given", { 0 }, 0, {}, { 64, 60, 67 }, { 64, 60, 67 } },
        { "1 removes the bass", { 1 }, 0, {}, { 60, 64, 67 }, { 64, 67 } },
        { "1 sorts unsorted input first", { 1 }, 0, {}, { 67, 60, 64 }, { 64, 67 } },
        { "1 keeps a single note", { 1 }, 0, {}, { 62 }, { 62 } },
        { "2 raises the second note of a close chord", { 2 }, 0, {}, { 60, 64, 67 }, { 60, 67, 76 } },
        { "2 raises the third note over a wide bass", { 2 }, 0, {}, { 48, 64, 67, 72 }, { 48, 64, 72, 79 } },
        { "2 near the top", { 2 }, 0, {}, { 110, 114, 117 }, { 110, 117, 126 } },
        { "2 not above 115", { 2 }, 0, {}, { 110, 116, 118 }, { 110, 116, 118 } },
        { "2 merges with an existing note", { 2 }, 0, {}, { 60, 64, 76 }, { 60, 76 } },
        { "3 keeps the bass", { 3 }, 0, {}, { 64, 60, 67 }, { 60 } },
        { "4 moves the bass nearest to the fourth octave", { 4 }, 0, {}, { 64, 67, 72 }, { 52, 55, 60 } },
        { "4 may move below the tonic", { 4 }, 0, {}, { 67, 71, 74 }, { 43, 47, 50 } },
        { "4 without scale does nothing", { 4 }, noScale, {}, { 72, 64, 67 }, { 72, 64, 67 } },
        { "5 bass above the tonic", { 5 }, 0, {}, { 67, 71, 74 }, { 55, 59, 62 } },
        { "5 bass below the root pitch class", { 5 }, 7, {}, { 36, 40, 43 }, { 60, 64, 67 } },
        { "6 closed root position", { 6 }, 0, {}, { 45, 57, 60, 64 }, { 57, 60, 64 } },
        { "6 not below the fourth octave", { 6 }, 7, {}, { 60, 64, 67 }, { 60, 64, 67 } },
        { "6 two notes stay", { 6 }, 0, {}, { 60, 64 }, { 60, 64 } },
        { "6 unknown cluster stays", { 6 }, 0, {}, { 60, 61, 62 }, { 60, 61, 62 } },
        { "7 works without a scale", { 7 }, noScale, {}, { 60, 64, 67 }, { 36, 60, 64, 67 } },
        { "8 adds the calculated root", { 8 }, 0, {}, { 57, 60, 64 }, { 45, 57, 60, 64 } },
        { "8 keeps the root above the third octave", { 8 }, 2, {}, { 60, 64, 67 }, { 48, 60, 64, 67 } },
        { "8 cluster falls back to the first note", { 8 }, 0, {}, { 60, 61, 62 }, { 48, 60, 61, 62 } },
        { "8 unknown chord falls back to the first note given", { 8 }, 2, {}, { 60, 72, 52, 46 }, { 36, 46, 52, 60, 72 } },
        { "8 without scale does nothing, not even sorting", { 8 }, noScale, {}, { 64, 60, 67 }, { 64, 60, 67 } },
        { "9 inverts into the fourth octave", { 9 }, 5, {}, { 58, 58, 58, 63, 68 }, { 56, 58, 58, 58, 63 } },
        { "9 merges notes that meet", { 9 }, 0, {}, { 48, 64, 67, 72 }, { 48, 52, 55 } },
        { "10 has no upper limit", { 10 }, 0, {}, { 124, 120 }, { 132, 136 } },
        { "11 adds the original bass below", { 11 }, 0, {}, { 60, 64, 67 }, { 48, 60, 64, 67 } },
        { "11 lowers a bass that is too close", { 11 }, 0, {}, { 67, 60, 64 }, { 43, 60, 64, 67 } },
        { "11 doubles a single note", { 11 }, 0, {}, { 62 }, { 62, 62 } },
        { "12 removes a distant bass", { 12 }, 0, {}, { 60, 66 }, { 66 } },
        { "12 keeps a close bass", { 12 }, 0, {}, { 60, 65 }, { 60, 65 } },
        { "13 moves the bass to the third octave", { 13 }, 0, {}, { 60, 64, 67 }, { 36, 64, 67 } },
        { "13 below the tonic when nearer", { 13 }, 0, {}, { 67, 71, 74, 77 }, { 31, 71, 74, 77 } },
        { "13 bass already in place", { 13 }, 0, {}, { 40, 60, 64, 67 }, { 40, 60, 64, 67 } },
        { "13 tritone tie goes down above the root", { 13 }, 0, {}, { 66, 70, 73 }, { 30, 70, 73 } },
        { "13 tritone tie goes up below the root", { 13 }, 6, {}, { 60, 64, 67 }, { 48, 64, 67 } },
        { "14 without a previous chord acts as 13", { 14 }, 0, {}, { 67, 71, 74, 77 }, { 31, 71, 74, 77 } },
        { "14 follows the previous bass", { 14 }, 0, { 40, 64, 67 }, { 43, 67, 71 }, { 43, 67, 71 } },
        { "15 without a previous chord does nothing", { 15 }, 0, {}, { 64, 60, 67 }, { 64, 60, 67 } },
        { "15 leads the voices", { 15 }, 0, { 48, 52, 55 }, { 55, 59, 62 }, { 50, 55, 59 } },
        { "15 keeps a separated bass", { 15 }, 0, { 36, 60, 64, 67 }, { 43, 65, 71, 74 }, { 43, 62, 65, 71 } },
        { "16 moves the bass up to the rest", { 16 }, 0, {}, { 48, 64, 67, 72 }, { 60, 64, 67, 72 } },
        { "16 octave apart stays", { 16 }, 0, {}, { 48, 60 }, { 48, 60 } },
        { "17 inverts the rest down to the bass", { 17 }, 0, {}, { 48, 64, 67, 72 }, { 48, 52, 55, 60 } },
        { "18 root without a previous chord", { 18 }, 0, {}, { 60, 64, 67 }, { 36, 60, 64, 67 } },
        { "18 root below the tonic", { 18 }, 0, {}, { 67, 71, 74, 77 }, { 31, 67, 71, 74, 77 } },
        { "18 fifth near the previous bass", { 18 }, 0, { 40, 64, 67, 71 }, { 60, 64, 67 }, { 43, 60, 64, 67 } },
        { "18 fifth near the third octave", { 18 }, 0, { 40, 64, 67, 71 }, { 67, 71, 74 }, { 38, 67, 71, 74 } },
        { "18 short chord adds its first note", { 18 }, 0, {}, { 62 }, { 50, 62 } },
        { "18 nothing acceptable gives the root in the third octave", { 18 }, 0, { 47, 62, 65 }, { 65, 69, 72 }, { 41, 65, 69, 72 } },
        { "19 close chord gets a calculated bass", { 19 }, 0, {}, { 60, 64, 67 }, { 36, 60, 64, 67 } },
        { "19 wide chord only moves its bass", { 19 }, 0, {}, { 48, 64, 67, 72 }, { 36, 64, 67, 72 } },
        { "19 single note", { 19 }, 0, {}, { 62 }, { 38, 62 } },
        { "19 reads the unsorted order", { 19 }, 2, {}, { 46, 66, 47 }, { 34, 47, 66 } },
        { "19 sorted close input", { 19 }, 2, {}, { 46, 47, 66 }, { 34, 46, 47, 66 } },
        { "19 wide original after a closing code adds the original bass", { 1, 19 }, 0, {}, { 52, 60, 64, 67 }, { 40, 60, 64, 67 } },
        { "20 without a previous chord acts as 19", { 20 }, 0, {}, { 60, 64, 67 }, { 36, 60, 64, 67 } },
        { "20 follows the previous bass", { 20 }, 0, { 40, 64, 67 }, { 67, 71, 74 }, { 43, 67, 71, 74 } },
        { "21 stacks on the bass", { 21 }, 0, {}, { 48, 64, 67, 72 }, { 48, 48, 52, 55 } },
        { "22 bass and top", { 22 }, 0, {}, { 60, 64, 67, 72 }, { 60, 72 } },
        { "22 single note", { 22 }, 0, {}, { 60 }, { 60 } },
        { "23 duplicates the bass an octave down", { 23 }, 0, {}, { 62 }, { 50, 62 } },
        { "23 down to 0", { 23 }, 0, {}, { 20, 12 }, { 0, 12, 20 } },
        { "23 not below 0", { 23 }, 0, {}, { 11, 20 }, { 11, 20 } },
        { "24 replaces with scale notes", { 24 }, 0, {}, { 40, 60, 64, 67 }, { 36, 38, 40, 41, 43, 45, 47 } },
        { "24 without scale only sorts", { 24 }, noScale, {}, { 64, 60, 67 }, { 60, 64, 67 } },
        { "24 single note", { 24 }, 0, {}, { 62 }, { 62 } },
        { "25 is no code", { 25 }, 0, {}, { 64, 60, 67 }, { 64, 60, 67 } },
        { "-3 is no code", { -3 }, 0, {}, { 64, 60, 67 }, { 64, 60, 67 } },
        { "slots run in order: 1 then 3", { 1, 3 }, 0, {}, { 60, 64, 67 }, { 64 } },
        { "slots run in order: 3 then 1", { 3, 1 }, 0, {}, { 60, 64, 67 }, { 60 } },
        { "8 then 13", { 8, 13 }, 0, {}, { 57, 60, 64 }, { 33, 57, 60, 64 } },
        { "codes in the last slot", { 0, 0, 0, 0, 0, 0, 3 }, 0, {}, { 67, 64 }, { 64 } },
    };
}

// Runs the whole table even when a row fails, since EXPECT_EQ does not stop the test; the text of
// the row names the failing code.
TEST (ChordTransformation, EveryCodeOnRepresentativeChords)
{
    for (const auto& c : transformationCases)
    {
        // The first run may fill the shared cache, so a wrong result here points to the
        // transformation itself, while a failure in the second run alone points to what was
        // stored.
        EXPECT_EQ (runCase (c), c.expected) << c.what;
        // a second, fresh transformer goes through the shared cache where the chain allows it
        EXPECT_EQ (runCase (c), c.expected) << c.what << " (again)";
    }
}

// A chord-change code is held apart from the slot codes and must not alter the notes, neither
// alone nor next to a working slot code.
TEST (ChordTransformation, ChordChangeCodeDoesNotChangeTheChord)
{
    auto scale = makeScale (0);
    for (int change : { 1000, 1001, 1002, 1003, 1004 })
    {
        InputTransformer transformer;
        transformer.setChordChangeValue (change);
        // The input is unsorted on purpose: a transformer that took the change code for a reason
        // to process the chord would give itself away by sorting it.
        EXPECT_EQ (transformer.transformChord ({ 64, 60, 67 }, scale.get()), juce::Array<int> ({ 64, 60, 67 }));

        // The next chord differs from the remembered one, so the previous result cannot be served
        // and code 1 has to do its work: it takes 67 away and leaves 72 and 76.
        transformer.setFxValue (0, 1);
        EXPECT_EQ (transformer.transformChord ({ 67, 72, 76 }, scale.get()), juce::Array<int> ({ 72, 76 }));
    }
}

// An empty chord must return early, before anything is remembered; otherwise a later chord would
// be led from a chord without notes.
TEST (ChordTransformation, EmptyChordIsReturnedWithoutTouchingTheState)
{
    InputTransformer transformer;
    // Code 7 adds a bass note and works without a scale, so neither an idle chain nor the null
    // scale can explain an empty result.
    transformer.setFxValue (0, 7);
    EXPECT_TRUE (transformer.transformChord ({}, nullptr).isEmpty());
    EXPECT_TRUE (transformer.previousInputChord.isEmpty());
    EXPECT_TRUE (transformer.firstOutputChord.isEmpty());
}

// Calls the static recogniser directly. The expected notes show its steps: find the root, place
// its pitch class from base upwards, raise the chord by octaves if it would lie below minimum, and
// return the notes close together in rising order.
TEST (ChordTransformation, ClosedRootChord)
{
    // This local type hides the Case of the table above within this test.
    struct Case { Chord chord; int base; int minimum; Chord expected; };
    // In { 76, 60, 67 } with base 48 and minimum 50 the root C would land on 48, which is below
    // 50, so the chord starts at 60 instead. An empty expected chord means that nothing was
    // recognised. The limit of three counts notes, not pitch classes: { 48, 55, 60 } passes with
    // two pitch classes, while { 60, 64 } does not.
    const Case cases[] = {
        { { 48, 52, 55 }, 48, 48, { 48, 52, 55 } },
        { { 64, 67, 72 }, 48, 48, { 48, 52, 55 } },           // inversion
        { { 40, 55, 72, 76 }, 48, 48, { 48, 52, 55 } },       // spread voicing
        { { 76, 60, 67 }, 48, 50, { 60, 64, 67 } },           // raised above the minimum
        { { 45, 48, 52 }, 48, 48, { 57, 60, 64 } },           // A minor: the root's pitch class counts
        { { 48, 51, 54, 58 }, 48, 48, { 51, 54, 58, 60 } },   // m6 on D# wins over m7-5 on C
        { { 60, 65, 67 }, 48, 48, { 53, 55, 60 } },           // sus2 on F wins over sus4 on C
        { { 60, 64, 68 }, 48, 48, { 56, 60, 64 } },           // the last transposition of +5
        { { 52, 55, 60 }, 48, 48, { 48, 52, 55 } },           // major on C replaces m+5 on E
        { { 48, 55, 60 }, 36, 36, { 36, 43, 48 } },           // power chord: two pitch classes
        { { 60, 63, 67, 70 }, 24, 24, { 24, 27, 31, 34 } },   // m7 replaces 6 on D#
        { { 60, 64 }, 48, 48, {} },                           // fewer than 3 notes
        { { 60, 61, 62 }, 48, 48, {} },                       // no template
    };

    // The message reads the first note, so a chord in this table must not be empty.
    for (const auto& c : cases)
        EXPECT_EQ (toChord (InputTransformer::getCalculatedClosedRootChord (toArray (c.chord), c.base, c.minimum)), c.expected)
            << juce::String (toArray (c.chord).size()) << " notes from " << c.chord[0];
}

// Tries each non-empty set of the twelve pitch classes and counts those that some template
// recognises, so an added, lost or widened template shows up even if no example chord covers it.
TEST (ChordTransformation, TemplatesRecogniseExactly382PitchClassSets)
{
    int recognised = 0;
    // Bit p stands for pitch class p. Counting starts at 1 because mask 0 would give a chord
    // without notes.
    for (int mask = 1; mask < 4096; ++mask)
    {
        juce::Array<int> chord;
        for (int p = 0; p < 12; ++p)
            if ((mask >> p) & 1)
                chord.add (60 + p);
        // Doubling the lowest note an octave up adds no pitch class but gives sets of two the
        // three notes that the recogniser asks for: mask 129 has bits 0 and 7 and becomes 60, 67,
        // 72.
        chord.add (chord.getFirst() + 12);

        const auto closed = InputTransformer::getCalculatedClosedRootChord (chord, 48, 48);
        if (closed.isEmpty())
            continue;

        ++recognised;
        // Folds the result back into a mask for comparison: a power chord returned as C, G and C
        // sets bits 0 and 7, so the doubled root counts once and the mask is 129 again.
        int closedMask = 0;
        for (auto note : closed)
            closedMask |= 1 << (note % 12);
        EXPECT_EQ (closedMask, mask) << "the recognised chord keeps the pitch classes";
    }
    // A change to the templates that alters which sets are recognised has to change this number
    // too; the check inside the loop cannot notice a set that is no longer found.
    EXPECT_EQ (recognised, 382);
}

// Repeating a chord returns the remembered output before chain or scale is looked at, so a held
// chord does not change its notes while it sounds.
TEST (ChordTransformation, HeldChordIsServedFromThePreviousResult)
{
    auto scale = makeScale (0);
    InputTransformer transformer;
    transformer.setFxValue (0, 1);
    EXPECT_EQ (transformer.transformChord ({ 60, 64, 67 }, scale.get()), juce::Array<int> ({ 64, 67 }));

    // same sorted chord: the previous result, even though the chain changed
    transformer.setFxValue (0, 3);
    EXPECT_EQ (transformer.transformChord ({ 60, 64, 67 }, scale.get()), juce::Array<int> ({ 64, 67 }));
    // Passing a null scale makes no difference either, because the scale is not part of the
    // comparison.
    EXPECT_EQ (transformer.transformChord ({ 60, 64, 67 }, nullptr), juce::Array<int> ({ 64, 67 }));

    // the comparison is element by element in the order given, so an unsorted chord is rewritten
    EXPECT_EQ (transformer.transformChord ({ 67, 60, 64 }, scale.get()), juce::Array<int> ({ 60 }));

    transformer.setFxValue (0, 10);
    // Needed for the new code to show: the unsorted chord was remembered as { 60, 64, 67 }, so
    // without the clearing the next call would return the { 60 } of code 3. After it, code 10
    // lifts the notes by 12.
    transformer.clearPreviousChord();
    EXPECT_EQ (transformer.transformChord ({ 60, 64, 67 }, scale.get()), juce::Array<int> ({ 72, 76, 79 }));
}

// Covers the two memories side by side: the first chord stays fixed once set, while the previous
// chord moves on with each new one.
TEST (ChordTransformation, RemembersFirstAndPreviousChordsSorted)
{
    auto scale = makeScale (0);

    // the second transformer takes the cached result; both must remember the same
    for (int round = 0; round < 2; ++round)
    {
        // A new transformer in each round starts with no first chord, so the second round really
        // sets that memory again from the cached result.
        InputTransformer transformer;
        transformer.setFxValue (0, 11);

        // Code 11 takes the first note given, 67, as the original bass. An octave lower is 55, too
        // close to 60, so it goes down once more to 43. Below, 74 goes to 62 and then to 50 in the
        // same way.
        EXPECT_EQ (transformer.transformChord ({ 67, 60, 64 }, scale.get()), juce::Array<int> ({ 43, 60, 64, 67 }));
        EXPECT_EQ (transformer.firstInputChord, juce::Array<int> ({ 60, 64, 67 }));
        EXPECT_EQ (transformer.firstOutputChord, juce::Array<int> ({ 43, 60, 64, 67 }));

        EXPECT_EQ (transformer.transformChord ({ 74, 67, 71 }, scale.get()), juce::Array<int> ({ 50, 67, 71, 74 }));
        EXPECT_EQ (transformer.previousInputChord, juce::Array<int> ({ 67, 71, 74 }));
        EXPECT_EQ (transformer.previousOutputChord, juce::Array<int> ({ 50, 67, 71, 74 }));
        // The second chord must not replace the first one, in the input or in the output.
        EXPECT_EQ (transformer.firstInputChord, juce::Array<int> ({ 60, 64, 67 })) << "round " << round;
        EXPECT_EQ (transformer.firstOutputChord, juce::Array<int> ({ 43, 60, 64, 67 })) << "round " << round;
    }

    // an unsorted result is returned as it is but remembered sorted
    InputTransformer keep;
    EXPECT_EQ (keep.transformChord ({ 64, 60, 67 }, scale.get()), juce::Array<int> ({ 64, 60, 67 }));
    EXPECT_EQ (keep.previousOutputChord, juce::Array<int> ({ 60, 64, 67 }));
}

// Voice leading normally aims at the previous chord, but returns to the first one when the top
// note has moved too far away, so a progression does not wander off.
TEST (ChordTransformation, VoiceLeadingFallsBackToTheFirstChordWhenTheTopDrifted)
{
    auto scale = makeScale (0);
    InputTransformer transformer;
    // No codes are set yet, so these two chords are remembered with the notes given: the first
    // with top 55, the previous one with top 79.
    transformer.transformChord ({ 48, 52, 55 }, scale.get());
    transformer.transformChord ({ 60, 64, 79 }, scale.get());   // top 24 above the first chord's top
    transformer.setFxValue (0, 15);
    // Led from { 48, 52, 55 }, the 62 drops an octave to 50, the same result as in the table,
    // where that chord is the only one remembered.
    EXPECT_EQ (transformer.transformChord ({ 55, 59, 62 }, scale.get()), juce::Array<int> ({ 50, 55, 59 }));

    // a progression through code 15 follows the previous chord while the top stays close
    EXPECT_EQ (transformer.transformChord ({ 53, 57, 60 }, scale.get()), juce::Array<int> ({ 48, 53, 57 }));
}

// The cache is shared between transformers, so its key must keep chord, chain and scale apart.
// Each pair below would meet in one key if the parts were simply written one after another, and
// the second transformer would then get the first one's notes.
TEST (ChordTransformation, DifferentChainsAndScalesNeverShareACachedResult)
{
    // Chains and scales whose naive texts concatenate to the same key: codes ending in 1 at root
    // A# against codes ending in 11 at root C, and codes whose sum is 0 (an empty codes text).
    auto aSharpMajor = makeScale (10);
    auto cMajor = makeScale (0);

    // Written together, code 1 before root 10 and code 11 before root 0 both end in 110.
    InputTransformer removeBass;
    setCodes (removeBass, { 0, 0, 0, 0, 0, 0, 1 });
    EXPECT_EQ (removeBass.transformChord ({ 60, 64, 67 }, aSharpMajor.get()), juce::Array<int> ({ 64, 67 }));

    InputTransformer addOriginalBass;
    setCodes (addOriginalBass, { 0, 0, 0, 0, 0, 0, 11 });
    EXPECT_EQ (addOriginalBass.transformChord ({ 60, 64, 67 }, cMajor.get()), juce::Array<int> ({ 48, 60, 64, 67 }));

    // Run first so that a result for an empty codes text could already be stored when the next
    // transformer arrives with the same chord and scale.
    InputTransformer nothing;
    EXPECT_EQ (nothing.transformChord ({ 67, 60, 64 }, cMajor.get()), juce::Array<int> ({ 67, 60, 64 }));

    InputTransformer sumZero;
    setCodes (sumZero, { -1, 1 });
    // The trap rests on this: -1 and 1 add up to 0, so the text is empty although code 1 is set.
    // If it were not, the next check would prove nothing.
    ASSERT_TRUE (sumZero.fxValuesString.isEmpty());
    EXPECT_EQ (sumZero.transformChord ({ 67, 60, 64 }, cMajor.get()), juce::Array<int> ({ 64, 67 }));

    // the same numbers split differently between the chord and a codes text as read
    InputTransformer longChord;
    longChord.setValuesFromString ("8,13_");
    // The chord 60,64,67 followed by 8,13 reads like 60,64 followed by 67,8,13. The texts are read
    // in rather than set slot by slot, because the setters would pad them to seven codes.
    EXPECT_EQ (longChord.transformChord ({ 60, 64, 67 }, cMajor.get()), juce::Array<int> ({ 36, 60, 64, 67 }));
    InputTransformer shortChord;
    shortChord.setValuesFromString ("67,8,13_");
    EXPECT_EQ (shortChord.transformChord ({ 60, 64 }, cMajor.get()), juce::Array<int> ({ 36, 60, 64 }));

    // scales whose root and jump texts run together: root 1 with steps 1,0,... and root 11 with 0,...
    auto oddScale = makeScale (1);
    oddScale->setScaleNoteJumpArray (juce::Array<int> ({ 1, 0, 2, 2, 1, 2, 2, 2 }));
    auto bMajor = makeScale (11);
    bMajor->setScaleNoteJumpArray (juce::Array<int> ({ 0, 2, 2, 1, 2, 2, 2 }));
    // Both IDs must really be equal, or the scales would not collide: without separators 1 and
    // 10221222 give the same digits as 11 and 0221222.
    ASSERT_EQ (oddScale->stringID, bMajor->stringID);

    InputTransformer onOdd;
    onOdd.setFxValue (0, 13);
    EXPECT_EQ (onOdd.transformChord ({ 60, 64, 67 }, oddScale.get()), juce::Array<int> ({ 36, 64, 67 }));
    InputTransformer onB;
    onB.setFxValue (0, 13);
    // The bass C goes to its copy nearest to the root in the third octave: root 1 lies at 37, so
    // 36 is nearest; root 11 lies at 47, so 48 is. A shared entry would give 36 here as well.
    EXPECT_EQ (onB.transformChord ({ 60, 64, 67 }, bMajor.get()), juce::Array<int> ({ 48, 64, 67 }));
}
