/*
 * Checks how PatchInput::transform turns a chord progression into the notes a patch plays from,
 * depending on a mode name and the scale. Flat modes replace the chords with notes held through
 * the clip, the chord modes rewrite the voicing, and unknown modes give the input back. The tests
 * build a progression, pass it with a mode at position 0, and compare the pitches, times and
 * note-offs of the result. Each call made through the local transform helper gets a fresh
 * ScaleModel, so no scale carries over between cases.
 */
#include "RenderTestSupport.h"
#include "foundation/ScaleModel.h"
#include "generator/PatchInput.h"

using namespace rendertest;

namespace
{
    // These values go to ScaleModel::setScaleNumber, so they must follow that model's numbering.
    constexpr int major = 0, minor = 1, chromatic = 2, phrygian = 11;
    constexpr int clipLength = 768;

    // A chord is given as its pitches, its start tick and its end tick.
    const std::vector<Chord> cMajorTriad { { { 48, 52, 55 }, 0, 384 } };
    // The triads on the seven notes of C major, 96 ticks each. They end at 672 and leave the last
    // 96 ticks of the clip empty.
    const std::vector<Chord> sevenChordsOfCMajor {
        { { 48, 52, 55 }, 0, 96 },    { { 50, 53, 57 }, 96, 192 },  { { 52, 55, 59 }, 192, 288 },
        { { 53, 57, 60 }, 288, 384 }, { { 55, 59, 62 }, 384, 480 }, { { 57, 60, 64 }, 480, 576 },
        { { 59, 62, 65 }, 576, 672 },
    };

    juce::MidiMessageSequence transform (const std::vector<Chord>& chords, const juce::String& mode, int root, int scaleNumber)
    {
        ScaleModel scale;
        scale.init();
        scale.setRootNote (root);
        scale.setScaleNumber (scaleNumber);
        return PatchInput::transform (progression (chords).sequence, { PositionStringPair { 0, mode } }, clipLength, scale);
    }

    // Note-ons in sequence order.
    std::vector<int> notesInOrder (const juce::MidiMessageSequence& sequence)
    {
        // Pitches are not sorted here, because for notes that start together the order shows the
        // ranking, as in 40, 36, 43 for "flatHarmonic3".
        std::vector<int> notes;
        for (auto* holder : sequence)
            if (holder->message.isNoteOn())
                notes.push_back (holder->message.getNoteNumber());
        return notes;
    }
}

TEST (PatchInputTest, FlatInputsPickTheirNotesByConsonanceInTheInputOctave)
{
    struct Case { const char* name; std::vector<Chord> chords; const char* mode; int root; int scale; std::vector<int> expected; };
    // Expected pitches start from 36 plus the root. The pentatonic of A minor is 45 plus 0, 3, 5,
    // 7 and 10, which gives 45, 48, 50, 52 and 55; C major takes 36 plus 0, 2, 4, 7 and 9.
    const Case cases[] = {
        { "tonic, subdominant, dominant", cMajorTriad, "flatScaleTSDHarmonic3", 0, major, { 36, 41, 43 } },
        { "TSD without digits: root and dominant", cMajorTriad, "flatScaleTSDHarmonic", 0, major, { 36, 43 } },
        { "flat harmonic ranks by score, then pitch class", cMajorTriad, "flatHarmonic3", 0, major, { 40, 36, 43 } },
        { "flat harmonic without digits is empty", cMajorTriad, "flatHarmonic", 0, major, {} },
        { "all seven chords of C major", sevenChordsOfCMajor, "flatScaleHarmonic4", 0, major, { 36, 38, 43, 45 } },
        { "A minor skips the root when it comes up again", { { { 57, 60, 64 }, 0, 384 } }, "flatScaleHarmonic4", 9, minor, { 45, 48, 52, 55 } },
        { "pentatonic of C major", cMajorTriad, "flatScalePentatonic", 0, major, { 36, 38, 40, 43, 45 } },
        { "pentatonic of A minor", cMajorTriad, "flatScalePentatonic", 9, minor, { 45, 48, 50, 52, 55 } },
        { "the default chromatic scale takes the minor pentatonic", cMajorTriad, "flatScalePentatonic", 0, chromatic, { 36, 39, 41, 43, 46 } },
        // Every scale note ranks: the chromatic scale adds every pitch class as a candidate.
        { "tonic harmonic on the chromatic scale", cMajorTriad, "flatScaleTonicHarmonic4", 0, chromatic, { 36, 40, 43, 45 } },
    };

    for (const auto& c : cases)
    {
        const auto result = transform (c.chords, c.mode, c.root, c.scale);
        EXPECT_EQ (notesInOrder (result), c.expected) << c.name;

        // Whatever the chord lengths, each flat note starts at 0 and is held through the clip. An
        // empty result passes this loop unchecked, so the pitch comparison above has to cover it.
        for (auto* holder : result)
        {
            const auto& m = holder->message;
            EXPECT_EQ (m.getChannel(), 1) << c.name;
            if (m.isNoteOn())
            {
                EXPECT_EQ (m.getTimeStamp(), 0.0) << c.name;
                EXPECT_EQ (m.getVelocity(), 100) << c.name;
                // Must be an ASSERT, since the next line reads through the pointer.
                ASSERT_NE (holder->noteOffObject, nullptr) << c.name;
                // The note ends one tick before the clip does, at 767 of 768.
                EXPECT_EQ (holder->noteOffObject->message.getTimeStamp(), clipLength - 1.0) << c.name;
            }
        }
    }
}

TEST (PatchInputTest, APentatonicModeWithoutAFittingGroupFallsBackToTheTonicHarmonicInput)
{
    const auto pentatonic = transform (sevenChordsOfCMajor, "flatScalePentatonic", 0, phrygian);
    const auto tonicHarmonic = transform (sevenChordsOfCMajor, "flatScaleTonicHarmonic5", 0, phrygian);
    EXPECT_EQ (notesInOrder (pentatonic), notesInOrder (tonicHarmonic));
    // Without the count, two empty results would agree and pass.
    EXPECT_EQ (notesInOrder (pentatonic).size(), 5u);
}

TEST (PatchInputTest, UnknownModesAndTheWrongNumberOfModesKeepOrEmptyTheInput)
{
    // An onset off the grid shows that the input came back untouched.
    const std::vector<Chord> chords { { { 48, 52, 55 }, 0, 384 }, { { 53, 57, 60 }, 384, 768 } };
    auto input = progression (chords).sequence;
    input.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 90).withTimeStamp (95.7));
    input.addEvent (juce::MidiMessage::noteOff (1, 70).withTimeStamp (200.2));
    // addEvent does not link a note-on to its note-off, so the added pair is matched here.
    input.updateMatchedPairs();

    ScaleModel scale;
    scale.init();

    // Mode names are case-sensitive: "flatharmonic3" counts as unknown, although "flatHarmonic3"
    // is a mode.
    for (auto mode : { "chords", "", "CHORDS", "flatharmonic3" })
    {
        const auto result = PatchInput::transform (input, { PositionStringPair { 0, mode } }, clipLength, scale);
        ASSERT_EQ (result.getNumEvents(), input.getNumEvents()) << mode;
        // getDescription leaves out the time, so it is appended; a shift of 95.7 to a whole tick
        // would otherwise go unnoticed.
        for (int i = 0; i < input.getNumEvents(); ++i)
            EXPECT_EQ (result.getEventPointer (i)->message.getDescription() + " @" + juce::String (result.getEventTime (i)),
                       input.getEventPointer (i)->message.getDescription() + " @" + juce::String (input.getEventTime (i)))
                << mode;
    }

    // Exactly one mode is expected: both an empty list and two entries give an empty sequence,
    // even when the modes themselves are known.
    const juce::Array<PositionStringPair> none;
    juce::Array<PositionStringPair> two;
    two.add ({ 0, "chords" });
    two.add ({ 384, "chordsOpen" });
    EXPECT_EQ (PatchInput::transform (input, none, clipLength, scale).getNumEvents(), 0);
    EXPECT_EQ (PatchInput::transform (input, two, clipLength, scale).getNumEvents(), 0);
}

TEST (PatchInputTest, ChordRewritesDropTheBassOrOpenTheVoicingAtWholeTicks)
{
    ScaleModel scale;
    scale.init();

    // The bass doubled at one onset, and an onset at 95.7.
    juce::MidiMessageSequence doubled = progression ({ { { 48, 48, 55, 64 }, 0, 384 } }).sequence;
    doubled.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100).withTimeStamp (95.7));
    doubled.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100).withTimeStamp (95.7));
    doubled.addEvent (juce::MidiMessage::noteOff (1, 50).withTimeStamp (300.9));
    doubled.addEvent (juce::MidiMessage::noteOff (1, 62).withTimeStamp (300.9));
    doubled.sort();
    doubled.updateMatchedPairs();

    const auto withoutBass = PatchInput::transform (doubled, { PositionStringPair { 0, "chordsWithoutBass" } }, clipLength, scale);
    std::vector<std::tuple<double, int, double>> notes;
    for (auto* holder : withoutBass)
        if (holder->message.isNoteOn())
            notes.emplace_back (holder->message.getTimeStamp(), holder->message.getNoteNumber(),
                                holder->noteOffObject->message.getTimeStamp());
    // Both copies of the lowest pitch 48 go, not just one, and 50 goes at the second onset. Times
    // are cut down, not rounded: 95.7 becomes 95 and 300.9 becomes 300.
    const std::vector<std::tuple<double, int, double>> expected { { 0.0, 55, 384.0 }, { 0.0, 64, 384.0 }, { 95.0, 62, 300.0 } };
    EXPECT_EQ (notes, expected);

    struct Case { const char* name; std::vector<int> chord; std::vector<int> expected; };
    // In the first case 55 lies only 3 above 52 and rises to 67, while a gap of 5 is wide enough
    // to stay. The limit of 115 keeps the raised note within MIDI range: 115 + 12 is 127, but 116
    // + 12 would be 128.
    const Case cases[] = {
        { "third close above the second goes up an octave", { 48, 52, 55, 60 }, { 48, 52, 60, 67 } },
        { "three notes stay", { 48, 52, 55 }, { 48, 52, 55 } },
        { "third five above the second stays", { 48, 50, 55, 60 }, { 48, 50, 55, 60 } },
        { "third above 115 stays", { 110, 113, 116, 120 }, { 110, 113, 116, 120 } },
    };
    for (const auto& c : cases)
    {
        const auto result = PatchInput::transform (progression ({ { c.chord, 0, 384 } }).sequence,
                                                   { PositionStringPair { 0, "chordsOpen" } }, clipLength, scale);
        auto played = notesInOrder (result);
        // The raised note can leave pitch order, while the expected lists are ascending.
        std::sort (played.begin(), played.end());
        EXPECT_EQ (played, c.expected) << c.name;
        // Raising a note must move its note-off to the new pitch as well, or the two would no
        // longer pair up.
        for (auto* holder : result)
        {
            if (holder->message.isNoteOn())
            {
                EXPECT_NE (holder->noteOffObject, nullptr) << c.name << ": the raised note ends too";
            }
        }
    }
}
