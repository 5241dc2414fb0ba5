/*
 * Checks the text a converter model renders for one group: step tokens joined by "|", where "#" is
 * a stop and "-" a hold. Fixed cases with hand-worked strings cover rounding, overwriting,
 * velocity, note options and the sustain pedal; a plain second rendering, referenceRendering, is
 * then compared with the model's on random notes. The last test follows the text to its two
 * destinations, the target pattern and the clipboard. Ticks become slots by adding half a step
 * less one tick and dividing, so at 24 ticks per step tick 12 is slot 0 and tick 13 is slot 1.
 */
#include "ConverterTestSupport.h"
#include "RecordingPlatformServices.h"
#include "patterns/PatternModel.h"

using convertertest::addNote;
using convertertest::addPoint;
using convertertest::setRange;

namespace
{
    struct NoteSpec
    {
        // A velocity of 127 measured against 127 writes no V part, so a case that leaves it out
        // gets the bare token "0".
        int start, end, velocity = 127, group = 0;
    };

    struct RenderCase
    {
        const char* what;
        int length, start, end;
        std::vector<NoteSpec> notes;
        const char* expected;
    };

    // GoogleTest prints the parameter of a failing case through this operator, which has to share
    // the namespace of RenderCase to be found.
    std::ostream& operator<< (std::ostream& os, const RenderCase& c) { return os << c.what; }

    // Expected strings derived by hand from the rendering rules: a step takes a tick more than half a
    // step (12 ticks at 24 per step) past its boundary; the stop moves one step on when the note
    // ends in its own step; slot 0 never holds "-".
    const RenderCase renderCases[] = {
        { "empty group over 16 steps", 384, 0, 384, {}, "#|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-" },
        { "one step", 96, 0, 96, { { 0, 24 } }, "0|#|-|-" },
        { "half a step ends in the first step", 96, 0, 96, { { 0, 12 } }, "0|#|-|-" },
        { "36 ticks round to one step", 96, 0, 96, { { 0, 36 } }, "0|#|-|-" },
        { "37 ticks round to two steps", 96, 0, 96, { { 0, 37 } }, "0|-|#|-" },
        { "a start at 12 is step 0", 96, 0, 96, { { 12, 36 } }, "0|#|-|-" },
        { "a start at 13 is step 1", 96, 0, 96, { { 13, 37 } }, "#|0|#|-" },
        { "other groups are left out", 96, 0, 96, { { 24, 48, 127, 2 } }, "#|-|-|-" },
        { "a note before the start is left out", 768, 96, 480, { { 95, 200 } }, "-|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-" },
        { "the range starts at slot 4", 768, 96, 480, { { 120, 144 } }, "-|0|#|-|-|-|-|-|-|-|-|-|-|-|-|-" },
        { "later notes overwrite", 96, 0, 96, { { 0, 48 }, { 24, 48 } }, "0|0|#|-" },
        { "velocities against 127", 120, 0, 120, { { 0, 24, 126 }, { 24, 48, 100 }, { 48, 72, 64 }, { 72, 96, 1 } },
          "0V(99)|0V(78)|0V(50)|0V(0)|#" },
        // a note running past the imported length appends its stop and overwrites it with holds
        { "past the imported length", 96, 0, 192, { { 72, 200 } }, "#|-|-|0|-|-|-|-" },
    };

    class ConverterRenderTable : public testing::TestWithParam<RenderCase> {};
}

TEST_P (ConverterRenderTable, RendersTheGroup)
{
    const auto& c = GetParam();
    MidiConverterModel model (nullptr);
    setRange (model, c.length, c.start, c.end);
    for (const auto& n : c.notes)
        addNote (model, 60, n.start, n.end, n.velocity, n.group);
    model.maxVelocity = 127;

    EXPECT_EQ (model.getPatternStringForGroupId (0), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, ConverterRenderTable, testing::ValuesIn (renderCases));

TEST (ConverterRendering, NoteTokens)
{
    const struct
    {
        // Octave 1 writes a bare B, other octaves carry their number and 0 writes nothing. Resume
        // and extra notes share one pair of braces, and mode 0 leaves out the velocity.
        int trigger, octave, strum, velocity, extra;
        bool resume;
        int mode, reference;
        const char* expected;
    } cases[] = {
        { 2, 1, -3, 64, 7, true, 1, 127, "2BS(-3)V(50){r(100)a(100,7)}" },
        { 2, 1, -3, 64, 7, true, 0, 127, "2BS(-3){r(100)a(100,7)}" },
        { -4, -2, 0, 127, 0, false, 1, 127, "-4B(-2)" },
        { 0, 2, 10, 127, 21, false, 1, 127, "0B(2)S(10){a(100,21)}" },
        { 5, 0, 0, 100, 0, false, 1, 100, "5" },
        { 0, 0, 0, 50, 0, false, 1, 100, "0V(50)" },
        { 0, 0, 0, 97, 0, false, 1, 97, "0V(99)" },   // 97 x (100.0 / 97) lies just below 100
        { 0, 0, 0, 64, 0, false, 1, 0, "0V(50)" },    // no reference: against 127
    };

    for (const auto& c : cases)
        EXPECT_EQ (MidiConverterNoteModel::tokenFor (c.trigger, c.octave, c.strum, c.velocity, c.resume, c.extra, c.mode, c.reference),
                   c.expected);
}

TEST (ConverterRendering, NormalisedVelocityIsMeasuredAgainstTheLoudestNote)
{
    MidiConverterModel model (nullptr);
    setRange (model, 96, 0, 96);
    addNote (model, 60, 0, 24, 100);
    addNote (model, 62, 24, 48, 50);

    // The velocity part is cut, not rounded: 100 x 100 / 127 = 78.7 gives 78, and 50 gives 39.
    // Against the loudest note, 100, the first is full and loses its V part, and the second gives
    // 50.
    EXPECT_EQ (model.getPatternStringForGroupId (0), "0V(78)|0V(39)|#|-");
    model.normalizeVelocity = true;
    EXPECT_EQ (model.getPatternStringForGroupId (0), "0|0V(50)|#|-");
}

TEST (ConverterRendering, SustainLengthensNotesAndMarksTheHeldOnes)
{
    const struct
    {
        const char* what;
        std::vector<std::array<int, 2>> pedal;   // value, tick
        // The pedal release becomes the note's end: a release at 96 puts the stop at (96 + 11) /
        // 24 = 4. A pedal that went down before the note's start also adds r(100); one pressed at
        // the start or during the note just lengthens it.
        int noteStart;
        const char* expected;
    } cases[] = {
        { "pressed before the note, released after", { { 127, 0 }, { 0, 96 } }, 24, "#|0{r(100)}|-|-|#|-|-|-" },
        { "pressed at the note's start", { { 127, 24 }, { 0, 96 } }, 24, "#|0|-|-|#|-|-|-" },
        // a second press while down is passed over: the pedal went down at 0, before the note at 10
        { "two presses, one release", { { 127, 0 }, { 100, 10 }, { 0, 96 } }, 10, "0{r(100)}|-|-|-|#|-|-|-" },
        { "released before the note", { { 127, 0 }, { 0, 12 } }, 24, "#|0|#|-|-|-|-|-" },
        { "released, pressed again over the note", { { 127, 0 }, { 0, 12 }, { 127, 30 }, { 0, 120 } }, 24,
          "#|0|-|-|-|#|-|-" },
    };

    for (const auto& c : cases)
    {
        MidiConverterModel model (nullptr);
        setRange (model, 192, 0, 192);
        addNote (model, 60, c.noteStart, 48);
        for (const auto& p : c.pedal)
            addPoint (model, 64, p[0], p[1]);
        // Another controller at full value with no release, which must not count as a pedal press.
        addPoint (model, 1, 127, 0);

        model.considerSustain = false;
        const auto plain = model.getPatternStringForGroupId (0);
        model.considerSustain = true;
        EXPECT_EQ (model.getPatternStringForGroupId (0), c.expected) << c.what;
        EXPECT_TRUE (plain.startsWith (c.noteStart == 10 ? "0|-|#" : "#|0|#")) << c.what << ": " << plain;

        // the model's note is never changed
        EXPECT_EQ (model.notes[0]->endInTicks, 48);
        EXPECT_FALSE (model.notes[0]->resumePlayingNotes);
    }
}

TEST (ConverterRendering, TheRangeGivesAtMost512Steps)
{
    MidiConverterModel model (nullptr);
    // This range is wider than setEndPositionInTicks would allow, so the 512-step limit of the
    // rendering itself is what gets tested.
    setRange (model, 600 * 24, 0, 600 * 24);
    addNote (model, 60, 0, 24);
    const auto tokens = juce::StringArray::fromTokens (model.getPatternStringForGroupId (0), "|", "");
    EXPECT_EQ (tokens.size(), 512);

    MidiConverterModel empty (nullptr);
    EXPECT_EQ (empty.getPatternStringForGroupId (0), "");
}

// The rendering keeps only the slots it returns; this is the whole slot list, written as the
// rules say, to compare with on random notes.
namespace
{
    juce::String referenceRendering (const MidiConverterModel& m, int groupId)
    {
        const int tps = m.ticksPerStep, half = (tps - 2) / 2;
        juce::StringArray slots;
        for (int i = 0; i < m.lengthInTicks / tps; ++i)
            slots.add ("-");

        const auto write = [&slots] (int index, const juce::String& token)
        {
            if (index < 0)
                return;
            // A slot past the end is appended, not padded: in a list of 4 a token for slot 8 lands
            // in slot 4.
            if (index < slots.size())
                slots.set (index, token);
            else
                slots.add (token);
        };

        for (const auto* n : m.notes)
        {
            if (n->groupId != groupId || n->startInTicks < m.startPositionInTicks)
                continue;
            const int startSlot = (n->startInTicks + half) / tps, endSlot = (n->endInTicks + half) / tps;
            write (startSlot, n->getString (1, m.normalizeVelocity ? m.maxVelocity : 127));
            // A note from 0 to 12 starts and ends in slot 0; moving the stop to slot 1 keeps the
            // note's own token from being overwritten.
            const int stop = endSlot == startSlot ? endSlot + 1 : endSlot;
            // Written before the holds, because they have to cover an appended stop: with 4 slots,
            // a note from 72 to 200 starts in slot 3, its stop for slot 8 lands in slot 4, and the
            // holds for 4 to 7 replace it and fill the list up to 8 slots.
            write (stop, "#");
            for (int i = startSlot + 1; i < stop; ++i)
                write (i, "-");
        }

        // Done after the notes and before the range is cut out, so with a range that begins at
        // slot 4 the text can still start with "-".
        if (slots.size() > 0 && slots[0] == "-")
            slots.set (0, "#");

        juce::StringArray result;
        const int from = (m.startPositionInTicks + half) / tps;
        const int count = juce::jmin ((m.endPositionInTicks - m.startPositionInTicks) / tps, 512);
        // A range can reach past the slots, and the text is then shorter than the count.
        for (int i = from; i < from + count && i < slots.size(); ++i)
            result.add (slots[i]);
        return result.joinIntoString ("|");
    }
}

TEST (ConverterRendering, AgreesWithTheWholeSlotListOnRandomNotes)
{
    juce::Random random (20261212);
    for (int round = 0; round < 400; ++round)
    {
        MidiConverterModel model (nullptr);
        model.ticksPerStep = random.nextBool() ? 24 : 12;
        const int length = random.nextInt (2000);
        const int start = random.nextInt (juce::jmax (1, length / 2));
        // The end may lie off the step grid and beyond the length. The notes below may also start
        // past the length, and may have no length at all.
        setRange (model, length, start, start + 4 * model.ticksPerStep + random.nextInt (length + 200));

        for (int n = random.nextInt (12); --n >= 0;)
        {
            const int noteStart = random.nextInt (length + 100);
            auto& note = addNote (model, 60, noteStart, noteStart + random.nextInt (400), 1 + random.nextInt (127), random.nextInt (3) - 1);
            note.triggerValue = random.nextInt (5);
        }
        model.normalizeVelocity = random.nextBool();

        EXPECT_EQ (model.getPatternStringForGroupId (0), referenceRendering (model, 0)) << "round " << round;
    }
}

TEST (ConverterRendering, PreviewAndExportWriteTheCurrentGroup)
{
    testsupport::RecordingPlatformServices platform;
    MidiConverterModel model (nullptr);
    PatternModel target ("1|2|3|4", nullptr);

    // nothing imported: the pattern stays, the clipboard still gets the empty text
    model.targetPatternModel = &target;
    model.exportCurrentPatternString (true);
    EXPECT_EQ (target.getPatternStringForArea (0, target.length), "1|2|3|4");
    EXPECT_EQ (platform.clipboardWrites, 1);
    EXPECT_EQ (platform.clipboard, "");

    setRange (model, 192, 0, 192);
    addNote (model, 60, 0, 24, 127, 1).setTriggerValue (3);
    addNote (model, 62, 24, 48, 127, 0);
    model.setCurrentGroupId (1);
    model.setPatternModelToCurrentState();
    EXPECT_EQ (target.getPatternStringForArea (0, target.length), "3|#|-|-|-|-|-|-");

    model.setCurrentGroupId (0);
    model.exportCurrentPatternString (true);
    EXPECT_EQ (platform.clipboard, "#|0|#|-|-|-|-|-");
    EXPECT_EQ (target.getPatternStringForArea (0, target.length), "#|0|#|-|-|-|-|-");

    // Without the flag the clipboard is left alone: the two writes counted are the two calls with
    // true.
    model.exportCurrentPatternString (false);
    EXPECT_EQ (platform.clipboardWrites, 2);

    // the normalisation switch renders into the target at once
    model.notes[1]->velocity = 64;
    // The rendering reads this field and does not search the notes: the group 1 note still has
    // 127, yet 64 / 64 counts as full and writes no V part. Switched off again, 64 is measured
    // against 127 and gives 50.
    model.maxVelocity = 64;
    model.toggleNormalizeVelocity();
    EXPECT_EQ (target.getPatternStringForArea (0, target.length), "#|0|#|-|-|-|-|-");
    model.toggleNormalizeVelocity();
    EXPECT_EQ (target.getPatternStringForArea (0, target.length), "#|0V(50)|#|-|-|-|-|-");
}
