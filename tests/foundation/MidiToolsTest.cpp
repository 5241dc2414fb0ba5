/*
 * Tests MidiTools by feeding it small sequences and files and comparing what comes back with
 * literal values or with what JUCE itself produces. Two groups of helpers carry the work: the
 * first builds chords as sequences and reduces a sequence to its note events, the second builds
 * whole files, writes them with the library and renders them as text for comparison. The time
 * signature test first has a Python process write its files and then reads them from disk, while
 * the other tests stay in memory. Most helpers rely on addEvent ordering events by time and on
 * updateMatchedPairs running once a sequence is filled.
 */
#include "TestSupport.h"
#include "foundation/MidiTools.h"

namespace
{
    // Puts each note on channel 1 and ends it length after its chord begins. addEvent places an
    // event behind those with the same time stamp, so when chords follow without a gap the old
    // note-offs come before the new note-ons: with chords at 0 and 384 and a length of 384, time
    // 384 holds the first chord's note-offs, then the second chord's note-ons.
    juce::MidiMessageSequence chordsOf (std::initializer_list<std::pair<double, std::vector<int>>> chords, double length)
    {
        juce::MidiMessageSequence sequence;
        for (const auto& [time, notes] : chords)
            for (int note : notes)
            {
                sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (time));
                sequence.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp (time + length));
            }
        // Links note-ons to their note-offs, which addEvent does not do. A note listed twice in
        // one chord gets an extra note-off here, because the library closes a note that is struck
        // again before it ended.
        sequence.updateMatchedPairs();
        return sequence;
    }

    // Note number of every note event, paired with whether it is a note-on, in sequence order.
    std::vector<std::pair<bool, int>> notesOf (const juce::MidiMessageSequence& sequence)
    {
        // Keeps velocities, times and other kinds of events out of the comparison, so tests that
        // also care about those must check them separately.
        std::vector<std::pair<bool, int>> result;
        for (const auto* holder : sequence)
            if (holder->message.isNoteOnOrOff())
                result.emplace_back (holder->message.isNoteOn(), holder->message.getNoteNumber());
        return result;
    }

    // Takes the bytes exactly as given, so a test can state lengths and values that the library's
    // factory functions would not produce. MidiMessage copies them, so the local vector may go out
    // of scope.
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
    // With -c the script text is an argument of the interpreter, and the folder path after it
    // arrives as sys.argv[1].
    const auto writer = testsupport::runProcess ({ python, "-c", script, folder.get().getFullPathName() });
    ASSERT_TRUE (writer.started);
    ASSERT_EQ (writer.exitCode, 0u) << writer.output;

    struct Case { const char* name; int numerator; int denominator; };
    // The expected values fix which event wins. Without one the answer is 4/4. In laterChange the
    // 12/8 at 0 beats the 3/4 at 384, in tieFirstTrack two events at time 0 go to the lower track,
    // and in earliestTrack the 2/2 at 480 in the second track beats the 7/8 at 960 in the first.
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

        // Starts from values no case expects, so a call that left either output unwritten would
        // fail.
        int numerator = -1, denominator = -1;
        MidiTools::getNumeratorAndDenominatorForMidiFile (file, numerator, denominator);
        EXPECT_EQ (numerator, c.numerator) << c.name;
        EXPECT_EQ (denominator, c.denominator) << c.name;
    }
}

TEST (MidiTools, OddTimeSignatureBytesDoNotOverflow)
{
    struct Case { const char* what; juce::MidiMessage event; int numerator; int denominator; };
    // The denominator byte is an exponent of two, so 2 means 4. Exponents 40 and 255 do not fit a
    // shift of an int and are expected to stop at 1 << 30. A numerator of 0 is passed on
    // unchanged, while an event with just one data byte counts as no time signature and gives 4/4.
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
    // The order of note-offs that share a time is not part of what is tested, so they are sorted
    // first. Note 60 appears twice because 72 is in both chords and drops to 60 in each.
    std::sort (offNotes.begin(), offNotes.end());
    EXPECT_EQ (offNotes, (std::vector<int> { 36, 41, 52, 55, 57, 60, 60, 65 }));
    // A note-off must move with its note-on, otherwise the moved note would never be released. The
    // lookup relies on the returned sequence still having its pairs linked.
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
    // The first chord has a gap of 28 semitones above its bass (64 - 36), the second just 12 (53 -
    // 41). The shift is shared by the whole sequence, so the second chord holds back the first.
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

    // Results are held to 0..127: 120 + 12 stops at 127, and the note-off of 120 lands on 127 too,
    // so the pair still matches. The lone note-off keeps its 50, as it has no note-on to follow.
    const auto up = MidiTools::moveEverythingBySemitones (sequence, 12);
    EXPECT_EQ (notesOf (up), (std::vector<std::pair<bool, int>> { { false, 50 }, { true, 127 }, { true, 15 }, { false, 127 }, { false, 15 } }));
    // The controller number sits in the same byte of the message as a note number, so shifting
    // without checking the kind of event would turn 64 into 76.
    EXPECT_TRUE (up.getEventPointer (3)->message.isControllerOfType (64));

    // Here the lower limit applies: 3 - 5 would be -2 and becomes 0 for both the note-on and its
    // note-off.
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
    // With no separate bass there is nothing to average, and the caller's value stays as it was.
    // Callers must therefore look at separateBass before using the average.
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
    // (36 + 43) / 2 is 39.5, and the half is dropped. The lowest notes of the other two chords, 55
    // and 57, do not enter the average: the next note is just 5 and 3 semitones above them.
    EXPECT_EQ (averageBass, 39);
    EXPECT_EQ (MidiTools::getNumberOfChords (progression), 4);
    EXPECT_EQ (MidiTools::getNumberOfChords ({}), 0);
}

TEST (MidiTools, ChordsBetweenFractionsOfTheLength)
{
    // Chords at 0, 96, 192 and 288; the last note-offs at 384 make the length 384.
    const auto sequence = chordsOf ({ { 0, { 60, 64 } }, { 96, { 62 } }, { 192, { 64, 67, 64 } }, { 288, { 65 } } }, 96);

    // Shared by both calls on purpose: getChords appends to the array and does not clear it, which
    // the check for four positions depends on.
    juce::Array<double> positions;
    const auto firstHalf = MidiTools::getChords (sequence, 0.0, 0.5, &positions);
    ASSERT_EQ (firstHalf.size(), 2);
    EXPECT_EQ (firstHalf[0], (juce::Array<int> { 60, 64 }));
    EXPECT_EQ (firstHalf[1], (juce::Array<int> { 62 }));

    // The range includes its start and excludes its end. The chord at 192 lies at 192 / 384 = 0.5,
    // so it belongs to this half and not to the first, and adjoining ranges neither lose nor
    // repeat a chord. The second 64 in that chord is dropped.
    const auto secondHalf = MidiTools::getChords (sequence, 0.5, 1.0, &positions);
    ASSERT_EQ (secondHalf.size(), 2);
    EXPECT_EQ (secondHalf[0], (juce::Array<int> { 64, 67 }));
    // Positions are fractions of the whole sequence, not of the requested range: the second half
    // starts at 0.5, not at 0.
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
    // The scale name decides the spelling: 70 is Bb in Minor but A# in Dorian. Negative notes
    // follow the C++ remainder, where -12 % 12 is 0 and gives C, while -1 and -13 leave -1 and
    // give an empty name.
    const Case cases[] = {
        { 70, "Minor", "Bb" }, { 66, "Major", "F#" }, { 61, "", "C#" }, { 63, "Major", "Eb" },
        { 68, "Minor", "G#" }, { 70, "Dorian", "A#" }, { 0, "", "C" }, { 127, "", "G" },
        { -12, "", "C" }, { -1, "", "" }, { -13, "Major", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MidiTools::getNoteNameForNote (c.note, c.scale), c.name) << c.note << " " << c.scale;
}

namespace
{
    juce::MidiMessage at (juce::MidiMessage message, double time)
    {
        return message.withTimeStamp (time);
    }

    // addEvent sorts by time, so a file built here has ordered tracks whatever order the events
    // are listed in. Tests that need disorder must change a time stamp afterwards. Pairs are
    // linked before addTrack because the file takes a copy of the track, links included.
    juce::MidiFile fileOf (std::initializer_list<std::vector<juce::MidiMessage>> tracks, short timeFormat = 96)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (timeFormat);
        for (const auto& events : tracks)
        {
            juce::MidiMessageSequence track;
            for (const auto& event : events)
                track.addEvent (event);
            track.updateMatchedPairs();
            file.addTrack (track);
        }
        return file;
    }

    juce::MemoryBlock writtenByJuce (const juce::MidiFile& file)
    {
        juce::MemoryOutputStream out;
        file.writeTo (out);
        return out.getMemoryBlock();
    }

    // Every event of every track as time, bytes and the index of its note-off (-1 for none).
    std::string describe (const juce::MidiFile& file)
    {
        std::string text = "format " + std::to_string (file.getTimeFormat()) + "\n";
        for (int t = 0; t < file.getNumTracks(); ++t)
        {
            const auto& track = *file.getTrack (t);
            text += "track " + std::to_string (t) + "\n";
            for (int i = 0; i < track.getNumEvents(); ++i)
            {
                const auto* holder = track.getEventPointer (i);
                text += std::to_string (holder->message.getTimeStamp()) + ":";
                for (int b = 0; b < holder->message.getRawDataSize(); ++b)
                    text += " " + std::to_string (holder->message.getRawData()[b]);
                // Writes the position of the note-off instead of its address, since addresses
                // differ between equal copies. A link that still pointed into another file's track
                // would give -1 and show up as a difference.
                text += " -> " + std::to_string (holder->noteOffObject != nullptr ? track.getIndexOf (holder->noteOffObject) : -1) + "\n";
            }
        }
        return text;
    }

    const juce::uint8 sysexBytes[] { 0xf0, 0x43, 0x12, 0x00, 0x07, 0xf7 };

    struct FileCase
    {
        const char* name;
        juce::MidiFile file;
    };

    // Files that take each branch of a standard MIDI file's encoding.
    std::vector<FileCase> encodingCases()
    {
        const auto on = [] (int channel, int note, double time) { return at (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 90), time); };
        const auto off = [] (int channel, int note, double time) { return at (juce::MidiMessage::noteOff (channel, note), time); };
        std::vector<juce::MidiMessage> long200;
        // Notes run from 40 to 79 and repeat after 40 events without note-offs, so
        // updateMatchedPairs adds one before each repeat: 160 note-offs, for a track of 360
        // events.
        for (int i = 0; i < 200; ++i)
            long200.push_back (on (1, 40 + i % 40, i * 3.0));

        juce::MidiFile smpte = fileOf ({ { on (1, 60, 0), off (1, 60, 10) } });
        // Replaces the 96 ticks per quarter note with a negative format, (-25 << 8) | 40 = -6360,
        // so the header field must be written as a signed value.
        smpte.setSmpteTimeFormat (25, 40);

        // Delta times carry seven bits per byte, so the time stamps of the delta case are chosen
        // by their differences: 0 and 127 take one byte, 255 - 127 = 128 takes two, 19745 three,
        // 2980000 four and 297000000 five. In the half tick case 0.5 rounds to 0 and both 1.5 and
        // 2.5 to 2, as halves go to the even number.
        return {
            { "no tracks", fileOf ({}) },
            { "an empty track", fileOf ({ {} }) },
            { "running status and a change of status", fileOf ({ { on (1, 60, 0), on (1, 64, 0), off (1, 60, 96), off (1, 64, 96), on (2, 67, 96) } }) },
            { "a sysex message with its length", fileOf ({ { at (juce::MidiMessage (sysexBytes, (int) sizeof (sysexBytes)), 5), on (1, 60, 5), on (1, 62, 6) } }) },
            { "a track name longer than a message's inline bytes", fileOf ({ { at (juce::MidiMessage::textMetaEvent (3, "a rather long track name for a clip"), 0), on (1, 60, 0) } }) },
            { "its own end of track, written once", fileOf ({ { on (1, 60, 0), at (juce::MidiMessage::endOfTrack(), 48) } }) },
            { "half ticks rounded as the library rounds them", fileOf ({ { on (1, 60, 0.5), on (1, 61, 1.5), on (1, 62, 2.5), on (1, 63, 2.49) } }) },
            { "deltas of one to five bytes", fileOf ({ { on (1, 60, 0), on (1, 61, 127), on (1, 62, 128 + 127), on (1, 63, 20000), on (1, 64, 3000000), on (1, 65, 300000000.0) } }) },
            { "time stamps out of order and below zero", fileOf ({ { on (1, 60, -5), on (1, 61, 10) } }) },
            { "several tracks and meta events in each", fileOf ({ { at (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 0), at (juce::MidiMessage::textMetaEvent (3, "Ch. 1"), 0), on (1, 60, 0) },
                                                                  { at (juce::MidiMessage::tempoMetaEvent (500000), 0), on (3, 50, 12), off (3, 50, 24) },
                                                                  long200 }) },
            { "an SMPTE time format", smpte },
        };
    }
}

// The render hands out its clip as the bytes of a standard MIDI file: they must be the library's own
// encoding byte for byte, or every stored clip hash changes.
TEST (MidiTools, MidiFileBytesAreTheLibrarysEncodingOfEveryKindOfEvent)
{
    // The reference is mutable because one case is edited in place, found by its name: renaming it
    // in encodingCases would silently skip the edit. Its second event goes from 10 to -20 and so
    // lies before the first at -5, an order addEvent would not have kept.
    for (auto& c : encodingCases())
    {
        // An event list built out of order keeps that order when it is written.
        if (std::string (c.name) == "time stamps out of order and below zero")
            const_cast<juce::MidiMessageSequence*> (c.file.getTrack (0))->getEventPointer (1)->message.setTimeStamp (-20);

        const auto expected = writtenByJuce (c.file);
        const auto bytes = MidiTools::toMidiFileBytes (c.file);
        // Compared separately so that a failure shows both lengths, not merely that the blocks
        // differ.
        EXPECT_EQ (bytes.getSize(), expected.getSize()) << c.name;
        EXPECT_TRUE (bytes == expected) << c.name;
    }
}

// A copy into a file that held another clip gives what a fresh copy gives: events, time format and
// note-off pairs, whatever the file held before (more events, fewer, more tracks, other kinds).
TEST (MidiTools, CopyIntoAFileThatHeldAnotherClipEqualsAFreshCopy)
{
    const auto on = [] (int note, double time) { return at (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), time); };
    const auto off = [] (int note, double time) { return at (juce::MidiMessage::noteOff (1, note), time); };

    std::vector<juce::MidiMessage> many;
    for (int i = 0; i < 60; ++i)
    {
        many.push_back (on (30 + i, i * 10.0));
        many.push_back (off (30 + i, i * 10.0 + 5));
    }

    const juce::MidiFile sources[] = {
        fileOf ({ { on (60, 0), on (64, 0), off (60, 96), off (64, 96), at (juce::MidiMessage::textMetaEvent (3, "long enough to live on the heap"), 96) } }),
        fileOf ({ many }),
        fileOf ({ { on (60, 0), off (60, 48) }, { at (juce::MidiMessage::textMetaEvent (3, "Ch. 2"), 0), on (70, 12), off (70, 20) } }, 480),
        fileOf ({ { on (60, 0) } }),
        fileOf ({}),
    };

    // Runs all 25 pairings, including a file copied over its own equal, so the target has to grow,
    // shrink and keep its size, in events as well as in tracks.
    for (const auto& held : sources)
        for (const auto& source : sources)
        {
            juce::MidiFile target (held);
            MidiTools::copyInto (source, target);
            EXPECT_EQ (describe (target), describe (juce::MidiFile (source))) << describe (held) << "into\n" << describe (source);
        }

    // A track out of time order goes in as it stands, as a copy takes it.
    auto unordered = fileOf ({ { on (60, 0), off (60, 10), on (61, 20) } });
    // The times now run 30, 10, 20. A copy that inserted events by time would reorder them and
    // change the index of the note-off.
    const_cast<juce::MidiMessageSequence*> (unordered.getTrack (0))->getEventPointer (0)->message.setTimeStamp (30);
    juce::MidiFile target (sources[1]);
    MidiTools::copyInto (unordered, target);
    EXPECT_EQ (describe (target), describe (juce::MidiFile (unordered)));
}
