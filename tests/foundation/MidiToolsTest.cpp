#include "TestSupport.h"
#include "foundation/MidiTools.h"

namespace
{
    juce::MidiMessageSequence chordsOf (std::initializer_list<std::pair<double, std::vector<int>>> chords, double length)
    {
        juce::MidiMessageSequence sequence;
        for (const auto& [time, notes] : chords)
            for (int note : notes)
            {
                sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (time));
                sequence.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp (time + length));
            }
        sequence.updateMatchedPairs();
        return sequence;
    }

    // Note number of every note event, paired with whether it is a note-on, in sequence order.
    std::vector<std::pair<bool, int>> notesOf (const juce::MidiMessageSequence& sequence)
    {
        std::vector<std::pair<bool, int>> result;
        for (const auto* holder : sequence)
            if (holder->message.isNoteOnOrOff())
                result.emplace_back (holder->message.isNoteOn(), holder->message.getNoteNumber());
        return result;
    }

    juce::MidiMessage rawMetaEvent (std::initializer_list<juce::uint8> bytes, double time)
    {
        std::vector<juce::uint8> data (bytes);
        return juce::MidiMessage (data.data(), (int) data.size(), time);
    }
}

TEST (MidiTools, TimeSignatureOfFilesWrittenByAnIndependentTool)
{
    testsupport::TemporaryFolder folder;

    // Debian's python3-mido writes the files; the interpreter on PATH may be another one.
    const char* script = R"PY(
import sys, mido
out = sys.argv[1]

def save(name, tracks):
    f = mido.MidiFile(type=1 if len(tracks) > 1 else 0, ticks_per_beat=96)
    for messages in tracks:
        t = mido.MidiTrack()
        t.extend(messages)
        f.tracks.append(t)
    f.save(out + '/' + name + '.mid')

notes = [mido.Message('note_on', note=60, velocity=100, time=0), mido.Message('note_off', note=60, time=384)]
ts = lambda n, d, time=0: mido.MetaMessage('time_signature', numerator=n, denominator=d, time=time)

save('none', [notes])
save('sixEight', [[ts(6, 8)] + notes])
save('laterChange', [[ts(12, 8), ts(3, 4, time=384)] + notes])
save('tieFirstTrack', [[ts(3, 4)], [ts(5, 16)] + notes])
save('earliestTrack', [[ts(7, 8, time=960)], [ts(2, 2, time=480)] + notes])
)PY";

    const auto python = testsupport::findPythonWithMido();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with mido is not installed";
    const auto writer = testsupport::runProcess ({ python, "-c", script, folder.get().getFullPathName() });
    ASSERT_TRUE (writer.started);
    ASSERT_EQ (writer.exitCode, 0u) << writer.output;

    struct Case { const char* name; int numerator; int denominator; };
    const Case cases[] = {
        { "none", 4, 4 },
        { "sixEight", 6, 8 },
        { "laterChange", 12, 8 },
        { "tieFirstTrack", 3, 4 },
        { "earliestTrack", 2, 2 },
    };
    for (const auto& c : cases)
    {
        juce::MidiFile file;
        juce::FileInputStream stream (folder.get().getChildFile (juce::String (c.name) + ".mid"));
        ASSERT_TRUE (stream.openedOk()) << c.name;
        ASSERT_TRUE (file.readFrom (stream)) << c.name;

        int numerator = -1, denominator = -1;
        MidiTools::getNumeratorAndDenominatorForMidiFile (file, numerator, denominator);
        EXPECT_EQ (numerator, c.numerator) << c.name;
        EXPECT_EQ (denominator, c.denominator) << c.name;
    }
}

TEST (MidiTools, OddTimeSignatureBytesDoNotOverflow)
{
    struct Case { const char* what; juce::MidiMessage event; int numerator; int denominator; };
    const Case cases[] = {
        { "numerator 0", rawMetaEvent ({ 0xff, 0x58, 0x04, 0, 2, 24, 8 }, 0), 0, 4 },
        { "exponent 40", rawMetaEvent ({ 0xff, 0x58, 0x04, 3, 40, 24, 8 }, 0), 3, 1 << 30 },
        { "exponent 255", rawMetaEvent ({ 0xff, 0x58, 0x04, 255, 255, 24, 8 }, 0), 255, 1 << 30 },
        { "one byte only", rawMetaEvent ({ 0xff, 0x58, 0x01, 7 }, 0), 4, 4 },
    };
    for (const auto& c : cases)
    {
        juce::MidiMessageSequence track;
        track.addEvent (c.event);
        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90).withTimeStamp (10));
        juce::MidiFile file;
        file.addTrack (track);

        int numerator = -1, denominator = -1;
        MidiTools::getNumeratorAndDenominatorForMidiFile (file, numerator, denominator);
        EXPECT_EQ (numerator, c.numerator) << c.what;
        EXPECT_EQ (denominator, c.denominator) << c.what;
    }
}

TEST (MidiTools, MovesUpperNotesTowardsTheBass)
{
    // C2 + E4 G4 C5 and F2 + A4 C5 F5: both chords need one octave, so every upper note drops 12.
    const auto sequence = chordsOf ({ { 0, { 36, 64, 67, 72 } }, { 384, { 41, 69, 72, 77 } } }, 384);
    const auto moved = MidiTools::moveBassAndRestCloseToEachOther (sequence);

    std::vector<int> onNotes, offNotes;
    for (const auto& [isOn, note] : notesOf (moved))
        (isOn ? onNotes : offNotes).push_back (note);

    EXPECT_EQ (onNotes, (std::vector<int> { 36, 52, 55, 60, 41, 57, 60, 65 }));
    std::sort (offNotes.begin(), offNotes.end());
    EXPECT_EQ (offNotes, (std::vector<int> { 36, 41, 52, 55, 57, 60, 60, 65 }));
    for (int i = 0; i < moved.getNumEvents(); ++i)
    {
        if (moved.getEventPointer (i)->message.isNoteOn())
        {
            EXPECT_EQ (moved.getEventPointer (moved.getIndexOfMatchingKeyUp (i))->message.getNoteNumber(),
                       moved.getEventPointer (i)->message.getNoteNumber());
        }
    }

    // One chord already close to its bass decides: nothing moves.
    const auto close = chordsOf ({ { 0, { 36, 64, 67, 72 } }, { 384, { 41, 53, 57, 60 } } }, 384);
    EXPECT_EQ (notesOf (MidiTools::moveBassAndRestCloseToEachOther (close)), notesOf (close));

    // The caller's sequence stays as it was.
    EXPECT_EQ (sequence.getEventPointer (1)->message.getNoteNumber(), 64);
}

TEST (MidiTools, MoveBySemitonesKeepsNotesInRangeAndPairsTogether)
{
    juce::MidiMessageSequence sequence;
    sequence.addEvent (juce::MidiMessage::noteOff (1, 50).withTimeStamp (0));                 // no note-on before it
    sequence.addEvent (juce::MidiMessage::noteOn (1, 120, (juce::uint8) 100).withTimeStamp (0));
    sequence.addEvent (juce::MidiMessage::noteOn (1, 3, (juce::uint8) 100).withTimeStamp (0));
    sequence.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127).withTimeStamp (10));
    sequence.addEvent (juce::MidiMessage::noteOff (1, 120).withTimeStamp (96));
    sequence.addEvent (juce::MidiMessage::noteOff (1, 3).withTimeStamp (96));
    sequence.updateMatchedPairs();

    const auto up = MidiTools::moveEverythingBySemitones (sequence, 12);
    EXPECT_EQ (notesOf (up), (std::vector<std::pair<bool, int>> { { false, 50 }, { true, 127 }, { true, 15 }, { false, 127 }, { false, 15 } }));
    EXPECT_TRUE (up.getEventPointer (3)->message.isControllerOfType (64));

    const auto down = MidiTools::moveEverythingBySemitones (sequence, -5);
    EXPECT_EQ (notesOf (down), (std::vector<std::pair<bool, int>> { { false, 50 }, { true, 115 }, { true, 0 }, { false, 115 }, { false, 0 } }));
}

TEST (MidiTools, ChordStatistics)
{
    int chords = -1, separateBass = -1, averageBass = -7;
    MidiTools::getChordProgressionStatistics (chordsOf ({ { 0, { 60, 64, 67 } }, { 96, { 62, 65, 69 } } }, 96),
                                              chords, separateBass, averageBass);
    EXPECT_EQ (chords, 2);
    EXPECT_EQ (separateBass, 0);
    EXPECT_EQ (averageBass, -7);

    // Two chords with a separate bass (36 and 43 below their triads), one with the bass too close,
    // one triad, and a repeated note that counts once.
    const auto progression = chordsOf ({ { 0, { 36, 60, 64, 67 } },
                                         { 96, { 43, 62, 67, 71, 62 } },
                                         { 192, { 55, 60, 64, 67 } },
                                         { 288, { 57, 60, 64 } } }, 96);
    MidiTools::getChordProgressionStatistics (progression, chords, separateBass, averageBass);
    EXPECT_EQ (chords, 4);
    EXPECT_EQ (separateBass, 2);
    EXPECT_EQ (averageBass, 39);
    EXPECT_EQ (MidiTools::getNumberOfChords (progression), 4);
    EXPECT_EQ (MidiTools::getNumberOfChords ({}), 0);
}

TEST (MidiTools, ChordsBetweenFractionsOfTheLength)
{
    // Chords at 0, 96, 192 and 288; the last note-offs at 384 make the length 384.
    const auto sequence = chordsOf ({ { 0, { 60, 64 } }, { 96, { 62 } }, { 192, { 64, 67, 64 } }, { 288, { 65 } } }, 96);

    juce::Array<double> positions;
    const auto firstHalf = MidiTools::getChords (sequence, 0.0, 0.5, &positions);
    ASSERT_EQ (firstHalf.size(), 2);
    EXPECT_EQ (firstHalf[0], (juce::Array<int> { 60, 64 }));
    EXPECT_EQ (firstHalf[1], (juce::Array<int> { 62 }));

    const auto secondHalf = MidiTools::getChords (sequence, 0.5, 1.0, &positions);
    ASSERT_EQ (secondHalf.size(), 2);
    EXPECT_EQ (secondHalf[0], (juce::Array<int> { 64, 67 }));
    EXPECT_EQ (positions, (juce::Array<double> { 0.0, 0.25, 0.5, 0.75 }));

    // A note-on at the time of the last event lies at the length itself and is left out.
    auto withLastNoteOn = sequence;
    withLastNoteOn.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 90).withTimeStamp (384));
    EXPECT_EQ (MidiTools::getChords (withLastNoteOn, 0.0, 1.0).size(), 4);

    juce::Array<double> untouched { 9.0 };
    EXPECT_TRUE (MidiTools::getChords ({}, 0.0, 1.0, &untouched).isEmpty());
    EXPECT_EQ (untouched, (juce::Array<double> { 9.0 }));
}

TEST (MidiTools, NoteNames)
{
    struct Case { int note; const char* scale; const char* name; };
    const Case cases[] = {
        { 70, "Minor", "Bb" }, { 66, "Major", "F#" }, { 61, "", "C#" }, { 63, "Major", "Eb" },
        { 68, "Minor", "G#" }, { 70, "Dorian", "A#" }, { 0, "", "C" }, { 127, "", "G" },
        { -12, "", "C" }, { -1, "", "" }, { -13, "Major", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MidiTools::getNoteNameForNote (c.note, c.scale), c.name) << c.note << " " << c.scale;
}
