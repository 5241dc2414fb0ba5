/*
 * Feeds hand-made MIDI sequences to model.sanitizeChordProgression and compares the result as
 * text, where "0-384:48,52" means the notes 48 and 52 from tick 0 to 384. A quarter note has 96
 * ticks, so a 4/4 bar has 384 and the grid of eighths has 48. The sequences come from the local
 * helpers or from the shared test support. The metre is not an argument of the call: it is state
 * of the model, so a test in another metre sets it first.
 */
#include "ChordProgressionEditTestSupport.h"

using namespace edittest;

namespace
{
    // addEvent sorts by time and puts an event behind those already at its tick, so the order of
    // the list decides whether note-ons or note-offs come first at a change. updateMatchedPairs
    // then links the note-ons to their note-offs, without which the notes have no end.
    juce::MidiMessageSequence events (std::initializer_list<juce::MidiMessage> list)
    {
        juce::MidiMessageSequence sequence;
        for (const auto& m : list)
            sequence.addEvent (m);
        sequence.updateMatchedPairs();
        return sequence;
    }

    juce::MidiMessage on (int note, double tick) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (tick); }
    juce::MidiMessage off (int note, double tick) { return juce::MidiMessage::noteOff (1, note, (juce::uint8) 0).withTimeStamp (tick); }

    // The built-in test progression: four chords in 4/4, the first one a quarter note late; with
    // held notes, 57 and 60 are struck once and held through the third chord.
    juce::MidiMessageSequence testProgression (bool withHeldNotes)
    {
        juce::MidiMessageSequence s;
        // Ends lie one tick before the next chord, such as 383 before 384. They reach the change
        // only by snapping to the grid.
        const auto add = [&s] (int from, int to, std::initializer_list<int> notes)
        {
            for (auto n : notes)
            {
                s.addEvent (on (n, from));
                s.addEvent (off (n, to));
            }
        };
        add (96, 383, { 36, 48, 52, 55 });
        add (384, 767, { 45, 64 });
        // Held notes run on to 1151 and are not struck again at 768, so both variants sound the
        // same notes at any time and must give the same chords.
        add (384, withHeldNotes ? 1151 : 767, { 57, 60 });
        add (768, 1151, { 41, 53 });
        if (! withHeldNotes)
            add (768, 1151, { 57, 60 });
        add (1152, 1535, { 43, 55, 59, 62 });
        s.updateMatchedPairs();
        return s;
    }

    using Sanitize = EditFixture;
}

TEST_F (Sanitize, NormalFormCases)
{
    const auto cMajor = std::vector<int> { 48, 52, 55 };
    const auto aMinor = std::vector<int> { 45, 48, 52 };

    struct Case { const char* what; juce::MidiMessageSequence input; const char* expected; };
    const Case cases[] = {
        { "note-offs before the note-ons at the change",
          blocks ({ { 0, 768, cMajor }, { 768, 1536, aMinor } }), "0-768:48,52,55 768-1536:45,48,52" },
        { "note-ons before the note-offs at the change: only the new note stays",
          events ({ on (48, 0), on (52, 0), on (55, 0), on (45, 768), on (48, 768), on (52, 768),
                    off (48, 768), off (52, 768), off (55, 768), off (45, 1536), off (48, 1536), off (52, 1536) }),
          "0-768:48,52,55 768-1536:45" },
        { "tick 23 goes to the grid tick 0", events ({ on (60, 23), off (60, 384) }), "0-384:60" },
        { "tick 24 goes to 48, the held note joins",
          events ({ on (60, 0), on (64, 24), off (60, 384), off (64, 384) }), "0-48:60 48-384:60,64" },
        { "equal chords in a row become one",
          blocks ({ { 0, 384, cMajor }, { 384, 768, cMajor }, { 768, 1536, aMinor } }), "0-768:48,52,55 768-1536:45,48,52" },
        { "a held bass belongs to both chords",
          events ({ on (36, 0), on (48, 0), on (52, 0), off (48, 384), off (52, 384), on (53, 384), on (57, 384),
                    off (36, 768), off (53, 768), off (57, 768) }),
          "0-384:36,48,52 384-768:36,53,57" },
        { "a first chord at 432 moves to 0 and the rest 384 earlier",
          blocks ({ { 432, 816, { 48 } }, { 816, 1200, { 50 } } }), "0-432:48 432-768:50" },
        { "a first chord at 48 is lengthened to 0", blocks ({ { 48, 384, { 48 } }, { 384, 768, { 50 } } }), "0-384:48 384-768:50" },
        { "a meta event at 0 keeps a bar of rest",
          events ({ juce::MidiMessage::tempoMetaEvent (500000), on (48, 384), off (48, 768) }), "384-768:48" },
        { "a last chord on the final bar line is dropped",
          blocks ({ { 0, 1536, { 48 } }, { 1536, 1600, { 50 } } }), "0-1536:48" },
        { "a note released within its grid tick is not part of the chord",
          events ({ on (48, 0), on (52, 0), off (52, 10), off (48, 384) }), "0-384:48" },
        { "the last chord ends on a bar line after the move",
          blocks ({ { 96, 384, { 48 } }, { 384, 1535, { 50 } } }), "0-288:48 288-1536:50" },
        { "events before tick 0 count as at 0", events ({ on (48, -100), off (48, 300) }), "0-384:48" },
        { "nothing after 128 bars is read",
          blocks ({ { 0, 384, { 48 } }, { 128 * 384 + 96, 128 * 384 + 480, { 50 } } }), "0-384:48" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describeChords (model.sanitizeChordProgression (c.input)), c.expected) << c.what;
}

TEST_F (Sanitize, WritesVelocity100OnChannel1AndOffsBeforeOns)
{
    // The extra arguments 5 and 64 differ from the channel 1 and velocity 100 asked for below, so
    // values merely passed through would fail.
    const auto result = model.sanitizeChordProgression (blocks ({ { 0, 384, { 60, 64 } }, { 384, 768, { 62 } } }, 5, 64));

    // Three notes give six events: two note-ons at 0, two note-offs and then a note-on at 384, and
    // the last note-off.
    ASSERT_EQ (result.getNumEvents(), 6);
    for (const auto* holder : result)
    {
        EXPECT_EQ (holder->message.getChannel(), 1);
        if (holder->message.isNoteOn())
        {
            EXPECT_EQ (holder->message.getVelocity(), 100);
        }
    }
    EXPECT_TRUE (result.getEventPointer (2)->message.isNoteOff());
    EXPECT_TRUE (result.getEventPointer (3)->message.isNoteOff());
    EXPECT_TRUE (result.getEventPointer (4)->message.isNoteOn());
}

TEST_F (Sanitize, WithoutSoundingNotesTheInputComesBackSorted)
{
    EXPECT_EQ (model.sanitizeChordProgression ({}).getNumEvents(), 0);

    juce::MidiMessageSequence input;
    input.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100).withTimeStamp (200));
    input.addEvent (juce::MidiMessage::tempoMetaEvent (500000).withTimeStamp (0));
    // A note-on with velocity 0 counts as a note-off in MIDI, so no note sounds here.
    input.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0).withTimeStamp (100));
    const auto result = model.sanitizeChordProgression (input);

    ASSERT_EQ (result.getNumEvents(), 3);
    EXPECT_TRUE (result.getEventPointer (0)->message.isTempoMetaEvent());
    EXPECT_EQ (result.getEventTime (1), 100.0);
    EXPECT_TRUE (result.getEventPointer (2)->message.isController());
}

TEST_F (Sanitize, TheTestProgressionEndsOnAWholeBarAndStaysInNormalForm)
{
    for (bool withHeldNotes : { false, true })
    {
        const auto result = model.sanitizeChordProgression (testProgression (withHeldNotes));
        EXPECT_EQ (describeChords (result),
                   "0-288:36,48,52,55 288-672:45,57,60,64 672-1056:41,53,57,60 1056-1536:43,55,59,62") << withHeldNotes;

        // A progression in normal form, as every stored progression is, comes back unchanged.
        EXPECT_EQ (describeChords (model.sanitizeChordProgression (result)), describeChords (result));
    }
}

TEST_F (Sanitize, OtherMetresAndUnusableOnes)
{
    struct Case { int numerator, denominator; int barLength; const char* expected; };
    // A bar has numerator * 384 / denominator ticks, such as 3 * 384 / 4 = 288. The second chord
    // ends at 500 in the input and is brought to a bar line: 576 in 3/4, 768 in 4/4.
    const Case cases[] = {
        { 3, 4, 288, "0-288:48 288-576:50" },
        { 6, 8, 288, "0-288:48 288-576:50" },
        { 1, 8, 48, "0-288:48 288-432:50" },
        // No bar to count in: taken as 4/4 instead of dividing by zero.
        { 0, 4, 384, "0-288:48 288-768:50" },
        { 4, 0, 384, "0-288:48 288-768:50" },
        { -3, 4, 384, "0-288:48 288-768:50" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ChordProgressionModel::getBarLengthInTicks (c.numerator, c.denominator), c.barLength)
            << c.numerator << "/" << c.denominator;

        // Must come before the sanitising, which takes its bar length from the model.
        model.setTimeSignature (c.numerator, c.denominator);
        EXPECT_EQ (describeChords (model.sanitizeChordProgression (blocks ({ { 0, 288, { 48 } }, { 288, 500, { 50 } } }))),
                   c.expected) << c.numerator << "/" << c.denominator;
    }
}

TEST (ChordGrid, SnapsToTheNearestEighthHalfwayUp)
{
    struct Case { double tick; int snapped; };
    // Halfway goes up: 24 becomes 48 and 72 becomes 96, while 23.9 still falls to 0. Below zero
    // the nearest grid tick counts too, so -25 gives -48.
    const Case cases[] = { { 0, 0 }, { 23, 0 }, { 23.9, 0 }, { 24, 48 }, { 71, 48 }, { 72, 96 }, { -23, 0 }, { -25, -48 } };
    for (const auto& c : cases)
        EXPECT_EQ (ChordProgressionModel::snapToGrid (c.tick), c.snapped) << c.tick;
}
