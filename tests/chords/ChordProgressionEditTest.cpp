/*
 * Checks how chord edits, resizing, transposition and scale suggestions act on a loaded chord
 * progression. A test loads a sequence as both the current and the original progression, applies
 * an edit addressed by a relative position or a chord number, and compares text descriptions of
 * the outcome. Edits have to change the current progression alone, so the original is compared as
 * well in several tests. Tests that count the model's messages create their recorder after the
 * load.
 */
#include "ChordProgressionEditTestSupport.h"
#include "RecordingPlatformServices.h"

using namespace edittest;

namespace
{
    using ChordEdits = EditFixture;

    // Two chords whose upper notes lie 6 to 17 semitones above their bass; their average bass is 38.
    const Block chordA { 0, 384, { 36, 52, 55, 60 } };
    const Block chordB { 384, 768, { 40, 55, 59, 64 } };
}

TEST_F (ChordEdits, ActionsOnAChordInsideAWiderProgressionAndAlone)
{
    // The tick is turned into a relative position by at(), and the expected text has the form of
    // describeChords(). "Invert up" on 36,52,55,60 lifts the lowest upper note, 52, by an octave
    // to 64 and keeps the bass, which gives 36,55,60,64. With no second chord around it, the same
    // upper notes come out an octave lower, as 43,48,52.
    struct Case { const char* what; std::vector<Block> progression; double tick; const char* action; const char* expected; };
    const Case cases[] = {
        { "invert up", { chordA, chordB }, 0, "Invert up", "0-384:36,55,60,64 384-768:40,55,59,64" },
        { "invert up alone: the re-voicing lowers the upper notes", { chordA }, 0, "Invert up", "0-384:36,43,48,52" },
        { "invert down", { chordA, chordB }, 0, "Invert down", "0-384:36,48,52,55 384-768:40,55,59,64" },
        { "replace by a named type with the average bass", { chordA, chordB }, 0, "F# m7",
          "0-384:42,54,57,61,64 384-768:40,55,59,64" },
        { "bass note by name in the octave of the average bass", { chordA, chordB }, 0, "D",
          "0-384:38,52,55,60 384-768:40,55,59,64" },
        { "bass one octave up lifts every chord's upper notes", { chordA, chordB }, 0, "Bass note one octave up",
          "0-384:48,64,67,72 384-768:40,67,71,76" },
        { "chord one octave up, two notes clipped at 127 merge", { { 0, 384, { 60, 94, 97 } } }, 0, "Chord one octave up",
          "0-384:60,67" },
        { "chord one octave down", { chordA, chordB }, 500, "Chord one octave down", "0-384:36,64,67,72 384-768:40,55,59,64" },
        { "a bass name on a single note changes nothing", { { 0, 384, { 48 } }, chordB }, 0, "D#", "0-384:48 384-768:40,55,59,64" },
        { "an unknown type changes nothing but a root name still sets the bass", { chordA, chordB }, 0, "D xyz",
          "0-384:38,52,55,60 384-768:40,55,59,64" },
        { "an unknown text changes nothing", { chordA, chordB }, 0, "Something else", "0-384:36,52,55,60 384-768:40,55,59,64" },
        { "an edit that makes two chords equal merges them",
          { chordA, { 384, 768, { 36, 55, 60, 64 } }, { 768, 1152, { 40, 55, 59, 64 } } }, 0, "Invert up",
          "0-768:36,55,60,64 768-1152:40,55,59,64" },
    };

    for (const auto& c : cases)
    {
        juce::MidiMessageSequence sequence;
        // The blocks are added one by one because blocks() takes an initializer list, which a
        // vector does not convert to.
        for (const auto& b : c.progression)
            sequence.addSequence (blocks ({ b }), 0.0);
        // addSequence() copies the messages without the links from note-ons to their note-offs, so
        // the pairs have to be rebuilt for the whole sequence.
        sequence.updateMatchedPairs();
        load (sequence);
        const auto originalBefore = original();

        // Created only now because load() has already pumped the messages of the restore; the list
        // compared below then holds those of the edit.
        testsupport::ActionRecorder messages (model);
        model.changeChordAtRelativePosition (at (c.tick), c.action);

        EXPECT_EQ (current(), c.expected) << c.what;
        EXPECT_EQ (original(), originalBefore) << c.what;
        // One partial update is expected even from the cases that change nothing, such as the
        // unknown text.
        EXPECT_EQ (messages.collect(), juce::StringArray ("cpmChordProgressionUpdatePartial")) << c.what;
    }
}

TEST_F (ChordEdits, ChordLookupByPosition)
{
    // If the last note-off lies at 1536, at() divides by 1535: tick 383 is still in chord 0, which
    // ends at 384, and tick 390 is in chord 1.
    load (blocks ({ chordA, chordB, { 768, 1536, { 41, 53, 57, 60 } } }));

    EXPECT_EQ (model.getChordNumberForRelativePosition (0.0), 0);
    EXPECT_EQ (model.getChordNumberForRelativePosition (at (383)), 0);
    EXPECT_EQ (model.getChordNumberForRelativePosition (at (390)), 1);
    // Position 1.0 stands for tick 1535, the last one inside the final chord, so the right edge
    // still finds a chord. 1.5 lies beyond the end and gives -1.
    EXPECT_EQ (model.getChordNumberForRelativePosition (1.0), 2);
    EXPECT_EQ (model.getChordNumberForRelativePosition (1.5), -1);

    // Chord 1 is chordB, so the four holders are its notes 40, 55, 59 and 64.
    const auto holders = model.getHoldersForChordNumber (1);
    ASSERT_EQ (holders.size(), 4);
    // In reverse sequence order.
    EXPECT_EQ (holders.getFirst()->message.getNoteNumber(), 64);
    EXPECT_EQ (holders.getLast()->message.getNoteNumber(), 40);
    // Both a number one past the last chord and the -1 of a failed lookup give an empty list, so a
    // lookup result can be passed on unchecked.
    EXPECT_TRUE (model.getHoldersForChordNumber (3).isEmpty());
    EXPECT_TRUE (model.getHoldersForChordNumber (-1).isEmpty());

    load (juce::MidiMessageSequence());
    EXPECT_EQ (model.getChordNumberForRelativePosition (0.5), -1);
}

TEST_F (ChordEdits, AnEditPlaysTheNewProgressionInTheHostSyncedPlayer)
{
    load (blocks ({ chordA, chordB }));
    model.changeChordAtRelativePosition (0.0, "Invert up");

    // The player belongs to the generator and gets nothing from the test itself, so the inverted
    // chord can only reach it through the edit.
    juce::Array<juce::MidiMessage> tick0;
    generator.dawSyncedMidiFilePlayer.newTickHasHappened (3072, 3072, true, nullptr, 0.0, -1000, tick0);
    juce::Array<int> notes;
    for (const auto& m : tick0)
        if (m.isNoteOn())
            notes.add (m.getNoteNumber());
    // Sorted so that the comparison does not depend on the order in which the player emits the
    // notes of a chord.
    notes.sort();
    EXPECT_EQ (notes, juce::Array<int> ({ 36, 55, 60, 64 }));
}

//==================================================================================================
TEST_F (ChordEdits, ResizingSnapsKeepsNeighboursApartAndEndsOnBars)
{
    const auto threeChords = blocks ({ { 0, 384, { 48 } }, { 384, 768, { 50 } }, { 768, 1536, { 52 } } });

    // Edge 1 is the chord's start and edge 2 its end. Starts snap to steps of 48, so 250 becomes
    // 240, and the neighbour's end moves along. The end of the last chord snaps to bars of 384:
    // 1440 goes up to 1536 and 1200 down to 1152. In the third case 1152 is also the chord's
    // start, so no length remains and the chord is dropped.
    struct Case { const char* what; juce::MidiMessageSequence progression; int chord; double tick; int edge; const char* expected; };
    const Case cases[] = {
        { "the end of the last chord near the bar line comes back to it", threeChords, 2, 1440, 2, "0-384:48 384-768:50 768-1536:52" },
        { "an end a bar earlier", threeChords, 2, 1200, 2, "0-384:48 384-768:50 768-1152:52" },
        { "a last chord whose end falls onto its start disappears",
          blocks ({ { 0, 384, { 48 } }, { 384, 1152, { 50 } }, { 1152, 1536, { 52 } } }), 2, 1200, 2, "0-384:48 384-1152:50" },
        { "a start dragged left stops 48 after the previous start", threeChords, 1, 0, 1, "0-48:48 48-768:50 768-1536:52" },
        { "a start dragged right stops 48 before its own end", threeChords, 1, 760, 1, "0-720:48 720-768:50 768-1536:52" },
        { "an end dragged over the next chord stops 48 before its end", threeChords, 1, 1500, 2, "0-384:48 384-1488:50 1488-1536:52" },
        { "a start dragged left in time", threeChords, 1, 250, 1, "0-240:48 240-768:50 768-1536:52" },
    };

    for (const auto& c : cases)
    {
        load (c.progression);
        const auto originalBefore = original();
        testsupport::ActionRecorder messages (model);

        // at() measures the current progression, so the position is worked out from the length
        // before the resize.
        model.resizeChord (c.chord, at (c.tick), c.edge);

        EXPECT_EQ (current(), c.expected) << c.what;
        EXPECT_EQ (original(), originalBefore) << c.what;
        // The first case expects a message too, although its end snaps back to where it was: the
        // drag of 96 ticks is longer than half a grid step.
        EXPECT_EQ (messages.collect(), juce::StringArray ("cpmChordProgressionUpdatePartial")) << c.what;
    }
}

TEST_F (ChordEdits, AMoveBelowHalfAGridStepChangesNothingAndSendsNothing)
{
    load (blocks ({ { 0, 384, { 48 } }, { 384, 768, { 50 } }, { 768, 1536, { 52 } } }));
    testsupport::ActionRecorder messages (model);

    // Half a step is 24 ticks. 404, 364 and, for the end of chord 0 below, 407 all round back to
    // 384.
    for (double tick : { 384.0 + 20, 384.0 - 20 })
        model.resizeChord (1, at (tick), 1);
    model.resizeChord (0, at (384 + 23), 2);
    // There is no chord 7; such a number has to be ignored without a message.
    model.resizeChord (7, 0.5, 1);

    EXPECT_EQ (current(), "0-384:48 384-768:50 768-1536:52");
    EXPECT_TRUE (messages.collect().isEmpty());
}

TEST_F (ChordEdits, TranspositionMovesTheCurrentProgressionAndTheKeyOnly)
{
    load (blocks ({ { 0, 384, { 48, 60, 127 } }, { 384, 768, { 50, 62 } } }));
    // Root 0 with scale number 1 is C Minor, so the key can be followed by name through the
    // transpositions.
    generator.scaleModel.setRootNote (0);
    generator.scaleModel.setScaleNumber (1);
    testsupport::ActionRecorder messages (model);

    model.changeAllNotesOfChordProgression ("Transpose all notes one semitone up");
    EXPECT_EQ (generator.scaleModel.getScaleNameIncludingRoot(), "C# Minor");
    EXPECT_EQ (current(), "0-384:49,61,127 384-768:51,63");

    // Eleven more steps complete the octave: 48 has become 60 and the root is back at C, while the
    // original still holds 48.
    for (int i = 1; i < 12; ++i)
        model.changeAllNotesOfChordProgression ("Transpose all notes one semitone up");
    EXPECT_EQ (generator.scaleModel.getScaleNameIncludingRoot(), "C Minor");
    // The note at 127 stays in range and no longer keeps its interval.
    EXPECT_EQ (current(), "0-384:60,72,127 384-768:62,74");
    EXPECT_EQ (original(), "0-384:48,60,127 384-768:50,62");

    model.changeAllNotesOfChordProgression ("Transpose all notes one semitone down");
    EXPECT_EQ (generator.scaleModel.rootNote, 11);
    // Going down starts from the stored value, so the note held at 127 becomes 126 and does not
    // return to its earlier distance from the others. The root wraps from 0 to 11.
    EXPECT_EQ (current(), "0-384:59,71,126 384-768:61,73");

    // Another text transposes nothing but still refreshes.
    model.changeAllNotesOfChordProgression ("transpose all notes one semitone up");
    EXPECT_EQ (generator.scaleModel.rootNote, 11);

    const auto received = messages.collect();
    // One call, eleven in the loop, one down and one with the unknown text make 14. None of them
    // sends the partial update that single chord edits send.
    EXPECT_EQ (received.size(), 14);
    EXPECT_EQ (received.indexOf ("cpmChordProgressionUpdatePartial"), -1);
}

//==================================================================================================
TEST_F (ChordEdits, ScaleSuggestionForPlainTriads)
{
    // C, F and G major.
    load (blocks ({ { 0, 384, { 48, 52, 55 } }, { 384, 768, { 53, 57, 60 } }, { 768, 1536, { 55, 59, 62 } } }));

    // The three triads together hold all seven notes of C major, so its seven modes fit. Major and
    // Minor lead the list, and the modes follow the separator in the order of their roots.
    EXPECT_EQ (model.getSuggestedScaleNamesForChordProgression (nullptr),
               juce::StringArray ({ "C Major", "A Minor", "------------", "A Aeolian", "B Locrian", "C Ionian", "D Dorian",
                                    "E Phrygian", "F Lydian", "G Mixolydian" }));

    // The same chords repeated count once; a sequence passed in is used instead of the original.
    const auto repeated = blocks ({ { 0, 384, { 57, 60, 64 } }, { 384, 768, { 57, 60, 64 } }, { 768, 1152, { 52, 55, 59 } },
                                    { 1152, 1536, { 50, 53, 57 } } });
    // These chords use the same seven pitch classes as before, so the set of notes alone cannot
    // put A Minor first; the chords have to decide it.
    EXPECT_EQ (model.getSuggestedScaleNamesForChordProgression (&repeated)[0], "A Minor");

    testsupport::RecordingPlatformServices platform;
    // Starts from another key so that the change to C Major is visible. The sequence passed in
    // above was not stored, and the loaded triads still decide.
    generator.scaleModel.setRootNote (5);
    generator.scaleModel.setScaleNumber (4);
    model.setScaleForOriginalChordProgressionAutomatically();
    EXPECT_EQ (generator.scaleModel.getScaleNameIncludingRoot(), "C Major");
    EXPECT_TRUE (platform.boxes.empty());
}

TEST_F (ChordEdits, TooFewPitchClassesGiveNoSuggestionAndAWarning)
{
    // Power chords on C and G: two pitch classes.
    load (blocks ({ { 0, 384, { 36, 43 } }, { 384, 768, { 43, 48 } } }));

    EXPECT_TRUE (model.getSuggestedScaleNamesForChordProgression (nullptr).isEmpty());
    const juce::MidiMessageSequence empty;
    EXPECT_TRUE (model.getSuggestedScaleNamesForChordProgression (&empty).isEmpty());

    // the box is the product's own, shown over the open editor without an icon
    testsupport::RecordingPlatformServices platform;
    // The editor is a local object that dies before the fixture's plugin, so the pointer is
    // cleared right after the call. That comes before the ASSERT below, which would leave the
    // function on failure.
    juce::Component editor;
    plugin.editor = &editor;
    generator.scaleModel.setRootNote (2);
    model.setScaleForOriginalChordProgressionAutomatically();
    plugin.editor = nullptr;

    // Has to be an ASSERT, since front() on an empty container is undefined.
    ASSERT_EQ (platform.boxes.size(), 1u);
    const auto& box = platform.boxes.front();
    EXPECT_EQ (box.kind, "message");
    EXPECT_EQ (box.title, "Warning");
    EXPECT_EQ (box.message, "It was not possible to calculate a fitting scale. Please choose a scale manually.");
    EXPECT_EQ (box.button1, "OK");
    EXPECT_EQ (box.icon, juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (box.associatedComponent, &editor);
    // A failed suggestion must leave the chosen root, 2, as it was.
    EXPECT_EQ (generator.scaleModel.rootNote, 2);
}
