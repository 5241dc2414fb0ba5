/*
 * Checks how a scale model keeps its root, scale number, jump array and text form in step, and
 * which change messages its setters send. Jumps are the steps from one scale note to the next,
 * starting with 0, so 0221222 places notes 0, 2, 4, 5, 7, 9 and 11 semitones above the root. The
 * tests build their own models, so none depends on state left by another; where messages matter, a
 * recorder attached to the model collects them. The last tests fix the contents of the chord
 * tables and also the order in which they are walked.
 */
#include "TestSupport.h"
#include "foundation/ScaleModel.h"
#include "foundation/HeldScaleMessages.h"
#include "PostedMessages.h"

using testsupport::ActionRecorder;

namespace
{
    // Keeps the keys in the order the table's own iterator yields them, unsorted, because that
    // order is what the table tests compare.
    juce::StringArray keysInIterationOrder (const ScaleModel::ChordTable& table)
    {
        juce::StringArray keys;
        for (ScaleModel::ChordTable::Iterator it (table); it.next();)
            keys.add (it.getKey());
        return keys;
    }

    // The call's parentheses keep the commas of a braced list from splitting the arguments of a
    // test macro.
    juce::Array<int> ints (std::initializer_list<int> values) { return juce::Array<int> (values); }
}

TEST (ScaleModel, NewModelIsCChromatic)
{
    ScaleModel model;
    EXPECT_EQ (model.rootNote, 0);
    EXPECT_EQ (model.scaleNumber, 2);
    EXPECT_EQ (model.getScaleNoteJumpArrayAsString(), "011111111111");
    EXPECT_EQ (model.stringID, "0011111111111");
    EXPECT_EQ (model.getScaleNameIncludingRoot(), "C Chromatic");
}

// The text form is the root in decimal, without padding, followed by one digit per jump: root 11
// with 0212212 gives 110212212. Both setters have to rebuild it.
TEST (ScaleModel, TextFormsFollowRootAndScale)
{
    ScaleModel model;
    model.setScaleNumber (0);
    EXPECT_EQ (model.stringID, "00221222");
    model.setRootNote (11);
    model.setScaleNumber (1);
    EXPECT_EQ (model.stringID, "110212212");
    EXPECT_EQ (model.getScaleNameIncludingRoot(), "B Minor");

    model.setRootNote (1);
    EXPECT_EQ (model.getScaleNameIncludingRoot(), "C# Minor");

    // no range check on the root: the note name part goes empty, the blank stays
    model.setRootNote (14);
    EXPECT_EQ (model.getScaleNameIncludingRoot(), " Minor");
    EXPECT_EQ (model.stringID, "140212212");
}

TEST (ScaleModel, ScaleTableContents)
{
    ScaleModel model;
    // The step back up to the octave is not listed: 0221222 adds up to 11, one semitone short of
    // 12. Numbers 0 and 9 share their jumps, as do 1 and 14, so a jump array alone does not
    // identify a scale number.
    const std::pair<int, const char*> expected[] = {
        { 0, "0221222" }, { 1, "0212212" }, { 2, "011111111111" }, { 3, "0" }, { 4, "0212213" },
        { 5, "0212222" }, { 6, "02232" }, { 7, "03223" }, { 8, "032113" }, { 9, "0221222" },
        { 10, "0212221" }, { 11, "0122212" }, { 12, "0222122" }, { 13, "0221221" }, { 14, "0212212" },
        { 15, "0122122" }, { 16, "02142" }, { 17, "04123" }
    };
    ASSERT_EQ (model.scaleNames->size(), 18);
    EXPECT_EQ ((*model.scaleNames)[17], "Mixolydian Pentatonic");
    EXPECT_EQ ((*model.scaleNames)[3], "User defined");
    for (auto [number, jumps] : expected)
    {
        model.setScaleNumber (number);
        EXPECT_EQ (model.getScaleNoteJumpArrayAsString(), jumps) << "scale " << number;
    }
}

TEST (ScaleModel, SetterMessagesInOrder)
{
    ScaleModel model;
    ActionRecorder recorder (model);

    model.setScaleNumber (0);
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "scaleNoteJumpArrayChange", "scaleNumberChange" }));

    recorder.clear();
    // The number it already has, the two numbers just outside 0 to 17, and the root it already
    // has: all four calls must leave the model and its listeners alone.
    model.setScaleNumber (0);
    model.setScaleNumber (18);
    model.setScaleNumber (-1);
    model.setRootNote (0);
    EXPECT_TRUE (recorder.collect().isEmpty());
    EXPECT_EQ (model.scaleNumber, 0);

    // Ionian has Major's jumps: only the number changes
    model.setScaleNumber (9);
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "scaleNumberChange" }));

    recorder.clear();
    model.setRootNote (4);
    // Setting jumps directly leaves the scale number at 9, and the second, equal array sends
    // nothing. With root 4 the text becomes 4 followed by 034.
    model.setScaleNoteJumpArray (ints ({ 0, 3, 4 }));
    model.setScaleNoteJumpArray (ints ({ 0, 3, 4 }));
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "rootNoteChange", "scaleNoteJumpArrayChange" }));
    EXPECT_EQ (model.scaleNumber, 9);
    EXPECT_EQ (model.stringID, "4034");

    recorder.clear();
    // Root 4, jumps 034 and number 9 all differ from the defaults here, so init has three changes
    // to report, the root first.
    model.init();
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "rootNoteChange", "scaleNoteJumpArrayChange", "scaleNumberChange" }));
    EXPECT_EQ (model.stringID, "0011111111111");
}

// A hold delays only the messages; the fields change at once. Holds nest, so the end of the inner
// one must not release anything while the outer one lives.
TEST (ScaleModel, HeldMessagesAreSentInTheirOrderWhenTheLastHoldEnds)
{
    ScaleModel model;
    ActionRecorder recorder (model);
    {
        const HeldScaleMessages outer (model);
        {
            const HeldScaleMessages inner (model);
            model.setRootNote (5);
        }
        model.setScaleNumber (0);
        // Delivering the posted messages first makes the empty recorder meaningful: otherwise a
        // message could merely be waiting in the queue.
        ASSERT_TRUE (testsupport::deliverPostedMessages());
        EXPECT_TRUE (recorder.messages.isEmpty());
        EXPECT_EQ (model.rootNote, 5);
        EXPECT_EQ (model.scaleNumber, 0);
    }
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "rootNoteChange", "scaleNoteJumpArrayChange", "scaleNumberChange" }));

    // nothing is held any more, and a hold of another model keeps nothing of this one
    recorder.clear();
    ScaleModel other;
    const HeldScaleMessages otherHeld (other);
    model.setRootNote (6);
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "rootNoteChange" }));
}

TEST (ScaleModel, RootAndScaleFromStrings)
{
    struct Case { const char* text; int root; int scale; };
    // Root 0 and scale 2 are a new model's values, so in these rows they mean the text was
    // rejected as a whole. "C# minor" leaves even the root at 0, although C# is a known note.
    const Case cases[] = {
        { "C# Minor", 1, 1 },
        { "C# minor", 0, 2 },     // scale names are matched exactly
        { "Minor", 0, 2 },        // no blank
        { "A  Dorian", 9, 10 },   // the scale part is trimmed
        { "a Dorian", 9, 10 },    // note names ignore case
        { "H Dorian", 0, 2 },     // an unknown note changes nothing, not even the scale
        { "Db Major", 0, 2 },
        { " Major", 0, 2 },       // empty root part
    };
    for (const auto& c : cases)
    {
        // A new model for every row keeps an accepted text from hiding that a later one changed
        // nothing.
        ScaleModel model;
        model.setFromScaleString (c.text);
        EXPECT_EQ (model.rootNote, c.root) << c.text;
        EXPECT_EQ (model.scaleNumber, c.scale) << c.text;
    }

    ScaleModel model;
    model.setRootNoteFromString ("c#");
    EXPECT_EQ (model.rootNote, 1);
    model.setRootNoteFromString ("Db");
    EXPECT_EQ (model.rootNote, 1);

    model.setScaleNameFromString ("Lydian");
    EXPECT_EQ (model.scaleNumber, 12);
    model.setScaleNameFromString ("lydian");
    EXPECT_EQ (model.scaleNumber, 12);
}

TEST (ScaleModel, JumpArrayFromString)
{
    ScaleModel model;
    // The scale number is not looked up from the jumps: it stays 2 although these are the jumps of
    // scale 0.
    model.setScaleNoteJumpArrayFromString ("0221222");
    EXPECT_EQ (model.scaleNoteJumpArray, ints ({ 0, 2, 2, 1, 2, 2, 2 }));
    EXPECT_EQ (model.scaleNumber, 2);
    // Each character yields one jump, and the x counts as 0 instead of being skipped, so three
    // characters give three entries.
    model.setScaleNoteJumpArrayFromString ("0x3");
    EXPECT_EQ (model.scaleNoteJumpArray, ints ({ 0, 0, 3 }));
    model.setScaleNoteJumpArrayFromString ("");
    EXPECT_TRUE (model.scaleNoteJumpArray.isEmpty());
    EXPECT_EQ (model.stringID, "0");
    // an empty scale must not divide by zero
    EXPECT_EQ (model.getNoteForScaleIndex (5), 0);
    EXPECT_EQ (model.getScaleIndexForNote (5), -1);
}

TEST (ScaleModel, DegreesAndNotesAcrossOctaves)
{
    ScaleModel cMajor;
    cMajor.setScaleNumber (0);
    // The octave is dropped before the lookup: 62 is 2 above a C, which is degree 1 counted from
    // 0. Note 61 lies between two degrees and gives -1.
    EXPECT_EQ (cMajor.getScaleIndexForNote (62), 1);
    EXPECT_EQ (cMajor.getScaleIndexForNote (61), -1);
    EXPECT_EQ (cMajor.getScaleIndexForNote (72), 0);
    EXPECT_EQ (cMajor.getScaleIndexForNote (71), 6);

    // Every 7 degrees add 12: index 9 is one octave plus degree 2, 12 + 4 = 16. Negative indexes
    // follow division that rounds toward zero, and a negative remainder adds nothing: -8 is octave
    // -1 with remainder -1, so it gives -12 just like -7, and -1 gives 0.
    const std::pair<int, int> cMajorNotes[] = { { 0, 0 }, { 7, 12 }, { 9, 16 }, { 14, 24 }, { -1, 0 }, { -7, -12 }, { -8, -12 } };
    for (auto [index, note] : cMajorNotes)
        EXPECT_EQ (cMajor.getNoteForScaleIndex (index), note) << "index " << index;

    // The root is added after the octave and degree are worked out, and the result is not folded
    // back into one octave: degree 6 is 2 + 11 = 13. The other way round, 13 - 2 = 11 finds degree
    // 6 again.
    ScaleModel dMajor;
    dMajor.setScaleNumber (0);
    dMajor.setRootNote (2);
    EXPECT_EQ (dMajor.getNoteForScaleIndex (6), 13);
    EXPECT_EQ (dMajor.getNoteForScaleIndex (7), 14);
    EXPECT_EQ (dMajor.getScaleIndexForNote (13), 6);
    EXPECT_EQ (dMajor.getNoteForScaleIndex (-7), -10);

    ScaleModel chromatic;
    EXPECT_EQ (chromatic.getNoteForScaleIndex (13), 13);
}

// Jumps are not copied by assignment; they change only as a consequence of a new scale number.
TEST (ScaleModel, AssignmentCopiesRootAndScaleNumberOnly)
{
    ScaleModel source;
    source.setScaleNumber (1);
    source.setRootNote (7);

    ScaleModel target;
    target.setScaleNumber (1);
    // The target already has the source's number but jumps of its own. Assigning the equal number
    // is no change, so 0 and 5 survive and only the root is reported.
    target.setScaleNoteJumpArray (ints ({ 0, 5 }));
    ActionRecorder recorder (target);
    target = source;
    EXPECT_EQ (target.rootNote, 7);
    EXPECT_EQ (target.scaleNumber, 1);
    EXPECT_EQ (target.scaleNoteJumpArray, ints ({ 0, 5 }));
    EXPECT_EQ (target.stringID, "705");
    EXPECT_EQ (recorder.collect(), juce::StringArray ({ "rootNoteChange" }));

    // Here the number does change, from 2 to 1, and brings the jumps of that scale with it.
    ScaleModel other;
    other = source;
    EXPECT_EQ (other.getScaleNameIncludingRoot(), "G Minor");
    EXPECT_EQ (other.stringID, "70212212");
}

// The order is neither alphabetical nor by size, and it shows outside the table: the chord names
// listed for a scale follow it, with m7 and m9 chords ahead of the plain minor and major ones.
TEST (ScaleModel, ChordTypeTableIterationOrder)
{
    ScaleModel model;
    const juce::StringArray expected ({ "m7", "m9", "7+5", "9+5", "m", "major", "6*9", "m7-5", "m11+", "m7-9",
        "maj11", "7+5-9", "sus2", "sus4", "7-10", "9sus4", "11", "5", "6", "7", "13", "9", "m11", "7-5", "m13",
        "11+", "7-9", "maj7", "maj9", "+5", "m7+5", "m9+5", "dim", "m+5", "hvn", "m6*9", "7sus2", "m7+5-9",
        "7sus4", "m6" });
    EXPECT_EQ (keysInIterationOrder (model.chordTypes), expected);
    EXPECT_EQ (model.chordTypes.size(), 40);
    EXPECT_EQ (model.chordTypes["m9+5"], ints ({ 0, 10, 14 }));
    // This type has no offset 0, so its root is not among its notes.
    EXPECT_EQ (model.chordTypes["hvn"], ints ({ -4, -2, 3, 7 }));
    EXPECT_EQ (model.chordTypes["m13"], ints ({ 0, 3, 7, 10, 14, 17, 21 }));
}

TEST (ScaleModel, VariantTableIterationOrder)
{
    ScaleModel model;
    const juce::StringArray expected ({ "m7", "m9", "sus2_noBass", "7+5", "7sus4_inv1", "7sus4_inv2",
        "7sus4_inv3", "7+5-9_noBass", "m_inv1", "9+5", "major_inv1", "m_inv2", "m", "major_inv2", "sus4_noBass",
        "major", "maj9_noBass", "+5_inv1", "+5_inv2", "7sus2_inv1", "dim_noBass", "7sus2_inv2", "7sus2_inv3",
        "hvn_inv1", "hvn_inv2", "hvn_inv3", "6*9", "7+5_inv1", "7+5_inv2", "7_inv1", "7+5_inv3", "m7+5_inv1",
        "7_inv2", "major_noBass", "m7+5_inv2", "7_inv3", "m7+5_inv3", "9+5_inv1", "6_inv1", "m7-5", "9+5_inv2",
        "6_inv2", "m9+5_inv1", "6_inv3", "m9+5_inv2", "maj7_noBass", "m7-9", "m11+", "5_inv1", "5_inv2",
        "7+5_noBass", "dim_inv1", "dim_inv2", "7+5-9", "maj11", "7sus2_noBass", "m7+5_noBass", "sus2", "m+5_inv1",
        "sus4", "m+5_inv2", "7-10", "7sus4_noBass", "11_noBass", "9sus4", "5", "11", "6", "maj7_inv1", "13", "7",
        "maj7_inv2", "11+_noBass", "6*9_noBass", "maj7_inv3", "9", "7-5_inv1", "5_noBass", "7-5_inv2", "13_noBass",
        "7-5_noBass", "7-5_inv3", "m6*9_noBass", "m7+5-9_noBass", "m11", "7_noBass", "7-5", "m7-5_noBass", "m13",
        "m7_noBass", "hvn_noBass", "7-10_noBass", "7-9", "11+", "maj11_noBass", "maj7", "9_noBass", "m7+5", "+5",
        "maj9", "7-9_noBass", "sus4_inv1", "m7_inv1", "m11_noBass", "sus4_inv2", "m9_noBass", "m7_inv2", "m9+5",
        "m7_inv3", "+5_noBass", "6_noBass", "m6_inv1", "dim", "m7-9_noBass", "m6_noBass", "m6_inv2", "m6_inv3",
        "m13_noBass", "m+5", "hvn", "sus2_inv1", "sus2_inv2", "9+5_noBass", "m_noBass", "m9+5_noBass",
        "m7-5_inv1", "m6*9", "m11+_noBass", "m7-5_inv2", "7sus2", "m7-5_inv3", "m7+5-9", "9sus4_noBass",
        "7sus4", "m6", "m+5_noBass" });
    // The 136 keys are the 40 plain types, 40 without bass, and 56 inversions: two for each of ten
    // three-offset types and three for each of twelve four-offset types. Checking the typed list
    // first separates a slip in it from a change in the table.
    EXPECT_EQ (expected.size(), 136);
    EXPECT_EQ (keysInIterationOrder (model.chordTypesWithVariants), expected);
}

// An inversion makes another chord tone the zero point and keeps the tones in their original
// positions, unsorted. For major_inv2, 0 4 7 minus 7 is -7 -3 0, and the -7 goes up an octave to
// 5. In these rows -5 stays where it is (5_inv2), while -6 becomes 6 (7_inv3).
TEST (ScaleModel, InversionAndNoBassVariants)
{
    ScaleModel model;
    // The variants without bass drop the offset 0 and leave the others unshifted. The hvn type has
    // no 0 to drop, so its variant equals the type itself.
    const std::pair<const char*, juce::Array<int>> cases[] = {
        { "major_inv1", ints ({ -4, 0, 3 }) },
        { "major_inv2", ints ({ 5, -3, 0 }) },
        { "7_inv1", ints ({ -4, 0, 3, 6 }) },
        { "7_inv3", ints ({ 2, 6, -3, 0 }) },
        { "5_inv2", ints ({ 0, -5, 0 }) },
        { "hvn_inv3", ints ({ 1, 3, -4, 0 }) },
        { "7sus4_inv2", ints ({ 5, -2, 0, 3 }) },
        { "m6_inv3", ints ({ 3, 6, -2, 0 }) },
        { "major_noBass", ints ({ 4, 7 }) },
        { "9+5_noBass", ints ({ 10, 13 }) },
        { "hvn_noBass", ints ({ -4, -2, 3, 7 }) },
        { "m13_noBass", ints ({ 3, 7, 10, 14, 17, 21 }) },
    };
    for (const auto& [name, offsets] : cases)
    {
        // Asserting the key first reports a missing variant as missing, not as a difference in
        // offsets.
        ASSERT_TRUE (model.chordTypesWithVariants.contains (name)) << name;
        EXPECT_EQ (model.chordTypesWithVariants[name], offsets) << name;
    }
    // five-offset types have no inversions
    EXPECT_FALSE (model.chordTypesWithVariants.contains ("9_inv1"));
}
