/*
 * Checks what a MIDI import leaves in the converter model: notes, time signature, length, shown
 * key range, controller points and messages. Many tests call loadMidiFile on fixture files written
 * by a Python script and are skipped when these are absent. Others give byte arrays or plain
 * values straight to MidiConverterImport, whose read() returns a result without needing a model;
 * applyImport then puts such a result into one. Imported positions count 96 ticks per quarter, so
 * a 4/4 bar has 384. A failed import has to report one error box and leave the model as it was.
 */
#include "OutsideFixtures.h"
#include "ConverterTestSupport.h"
#include "RecordingPlatformServices.h"

using convertertest::fixture;

namespace
{
    // One row of the table: a fixture file and the model state expected after loading it.
    struct ImportCase
    {
        const char* file;
        int numberOfNotes;
        int numerator, denominator;
        // The length is a whole number of bars that covers the last note event. In 6/8 a bar has 6
        // * 48 = 288 ticks, so an event at 600 needs 3 bars, or 864 ticks. A note ending at 384 in
        // 4/4 still fits one bar; at 385 it takes two. The end position equals the length unless
        // the limit of 512 steps comes first: 512 * 24 = 12288 of the 15360 ticks in long.mid.
        int numberOfBars, lengthInTicks, endPositionInTicks;
        int lowestNoteShown, highestNoteShown;
        int maxVelocity;
        const char* firstNote;   // "number velocity start end" of notes[0]
    };

    // Lets googletest name the file when it prints a parameter, instead of dumping the bytes of
    // the struct.
    std::ostream& operator<< (std::ostream& os, const ImportCase& c) { return os << c.file; }

    // Puts four values into one string, so a single comparison covers them and a failure shows
    // them together.
    juce::String describe (const MidiConverterNoteModel& n)
    {
        return juce::String (n.noteNumber) + " " + juce::String (n.velocity) + " " + juce::String (n.startInTicks) + " "
               + juce::String (n.endInTicks);
    }

    // Expected values worked out by hand from what write_converter_fixtures.py writes.
    const ImportCase importCases[] = {
        // 480 ticks per quarter: file tick 960 is tick 192
        { "tpq480.mid", 1, 4, 4, 1, 384, 384, 60, 72, 100, "60 100 192 288" },
        // the second track's notes; the third track's note ending at 800 makes 3 bars
        { "notes-in-track-2.mid", 2, 4, 4, 3, 1152, 1152, 60, 72, 110, "64 80 0 96" },
        { "sustain-held.mid", 1, 4, 4, 1, 384, 384, 60, 72, 100, "60 100 0 192" },
        // bars of 288 and 336 ticks; the last note event at 600
        { "six-eight.mid", 1, 6, 8, 3, 864, 864, 60, 72, 100, "60 100 0 600" },
        { "seven-eight.mid", 1, 7, 8, 2, 672, 672, 60, 72, 100, "60 100 0 600" },
        { "narrow.mid", 3, 4, 4, 1, 384, 384, 60, 72, 100, "61 100 0 96" },
        // 40 bars: the range stops after 512 sixteenth steps
        { "long.mid", 160, 4, 4, 40, 15360, 12288, 48, 72, 123, "48 64 0 96" },
        { "one-bar.mid", 1, 4, 4, 1, 384, 384, 60, 72, 100, "60 100 0 384" },
        { "one-bar-and-a-tick.mid", 1, 4, 4, 2, 768, 768, 60, 72, 100, "60 100 0 385" },
        // the note-on that is never ended is left out
        { "unended-note.mid", 1, 4, 4, 1, 384, 384, 60, 72, 100, "60 100 0 96" },
        // a numerator of 0 and a denominator of 2^40 are read as 4/4
        { "numerator-zero.mid", 1, 4, 4, 1, 384, 384, 60, 72, 100, "60 100 0 96" },
        { "absurd-denominator.mid", 1, 4, 4, 1, 384, 384, 60, 72, 100, "60 100 0 96" },
        // notes at the top pitch lie inside the shown range
        { "top-pitch.mid", 2, 4, 4, 1, 384, 384, 120, 132, 100, "127 100 0 96" },
    };

    class ConverterImportTable : public testing::TestWithParam<ImportCase> {};
}

TEST_P (ConverterImportTable, ReadsTheFixture)
{
    // The skip works by returning from the function it stands in, so the macro belongs in the test
    // body and not in a helper.
    CONVERTER_NEEDS_FIXTURES();
    const auto& c = GetParam();
    testsupport::RecordingPlatformServices platform;
    MidiConverterModel model (nullptr);

    ASSERT_TRUE (model.loadMidiFile (fixture (c.file)));
    EXPECT_TRUE (platform.boxes.empty());

    // Has to be an ASSERT, because notes[0] is dereferenced next and would be null for an empty
    // list.
    ASSERT_EQ (model.notes.size(), c.numberOfNotes);
    EXPECT_EQ (describe (*model.notes[0]), c.firstNote);
    EXPECT_EQ (model.numerator, c.numerator);
    EXPECT_EQ (model.denominator, c.denominator);
    EXPECT_EQ (model.numberOfBars, c.numberOfBars);
    EXPECT_EQ (model.lengthInTicks, c.lengthInTicks);
    EXPECT_EQ (model.startPositionInTicks, 0);
    EXPECT_EQ (model.endPositionInTicks, c.endPositionInTicks);
    EXPECT_EQ (model.lowestNoteShown, c.lowestNoteShown);
    EXPECT_EQ (model.highestNoteShown, c.highestNoteShown);
    EXPECT_EQ (model.maxVelocity, c.maxVelocity);
    // The model keeps the bare file name, not the path it was loaded from.
    EXPECT_EQ (model.midiFileName, c.file);

    for (const auto* note : model.notes)
    {
        // An imported note belongs to no group yet, which is written as -1.
        EXPECT_EQ (note->groupId, -1);
        EXPECT_EQ (note->lengthInTicks, note->endInTicks - note->startInTicks);
        EXPECT_GE (note->noteNumber, model.lowestNoteShown);
        EXPECT_LE (note->noteNumber, model.highestNoteShown);
    }
}

// Makes a test of its own from each row, so one failing file doesn't hide the others.
INSTANTIATE_TEST_SUITE_P (Fixtures, ConverterImportTable, testing::ValuesIn (importCases));

TEST (ConverterImport, ControllersAndPitchBendComeOnlyFromTheImportedTrack)
{
    CONVERTER_NEEDS_FIXTURES();
    MidiConverterModel model (nullptr);
    ASSERT_TRUE (model.loadMidiFile (fixture ("notes-in-track-2.mid")));

    // Pitch bend is kept among the controllers under the number 200, which no real controller can
    // have, as those end at 127. Its values reach 16383, the top of 14 bits, instead of 127.
    EXPECT_EQ (model.usedControllerNumbers, juce::Array<int> ({ 7, 200 }));
    ASSERT_EQ (model.ccAndPitchPoints.size(), 2);
    const auto& cc = *model.ccAndPitchPoints[0];
    EXPECT_EQ (juce::Array<int> ({ cc.controllerNumber, cc.value, cc.positionInTicks, cc.maxValue }), juce::Array<int> ({ 7, 90, 0, 127 }));
    EXPECT_EQ (cc.colour, 0xff777777u);
    const auto& bend = *model.ccAndPitchPoints[1];
    EXPECT_EQ (juce::Array<int> ({ bend.controllerNumber, bend.value, bend.positionInTicks, bend.maxValue }),
               juce::Array<int> ({ 200, 16383, 144, 16383 }));
    EXPECT_EQ (bend.colour, 0xffff3daeu);
    EXPECT_EQ (describe (*model.notes[1]), "67 110 144 240");
}

TEST (ConverterImport, APedalHeldAtTheEndIsLetGoAtTheLastTick)
{
    CONVERTER_NEEDS_FIXTURES();
    MidiConverterModel model (nullptr);

    // Writes each point as "controller:value@tick". The model is captured by reference, so every
    // call reads the points of the latest import.
    const auto points = [&model]
    {
        juce::StringArray list;
        for (const auto* p : model.ccAndPitchPoints)
            list.add (juce::String (p->controllerNumber) + ":" + juce::String (p->value) + "@" + juce::String (p->positionInTicks));
        return list.joinIntoString (" ");
    };

    ASSERT_TRUE (model.loadMidiFile (fixture ("sustain-held.mid")));
    // The closing "64:0" is placed at 480, the tick of the last controller point, although the
    // note ends at 192. The bar count doesn't follow it: the table expects a length of 384 for
    // this file, as only note events count there.
    EXPECT_EQ (points(), "64:127@0 11:64@480 64:0@480");
    EXPECT_EQ (model.ccAndPitchPoints.getLast()->colour, 0xff0094ffu);
    // The numbers stand in the order of first use, and the closing point doesn't list 64 a second
    // time.
    EXPECT_EQ (model.usedControllerNumbers, juce::Array<int> ({ 64, 11 }));

    ASSERT_TRUE (model.loadMidiFile (fixture ("sustain-released.mid")));
    // The pedal is already up at 288, so no further point is added.
    EXPECT_EQ (points(), "64:127@0 64:0@288");

    // a file without pedal gets no closing point, and the points of the file before are gone
    ASSERT_TRUE (model.loadMidiFile (fixture ("narrow.mid")));
    EXPECT_EQ (points(), "");
    EXPECT_TRUE (model.usedControllerNumbers.isEmpty());
}

TEST (ConverterImport, FailuresShowTheirTextAndLeaveTheModelAsItWas)
{
    CONVERTER_NEEDS_FIXTURES();
    testsupport::RecordingPlatformServices platform;
    MidiConverterModel model (nullptr);
    // A good import first, then a group and a selection, so that any reset by a failing import
    // would show below.
    ASSERT_TRUE (model.loadMidiFile (fixture ("six-eight.mid")));
    model.notes[0]->groupId = 3;
    model.setCurrentlySelectedNote (model.notes[0]);
    testsupport::ActionRecorder recorder (model);
    // Takes out what the lines above may have sent, so the check at the end sees messages from the
    // failing imports alone.
    recorder.collect();
    recorder.clear();

    const auto missing = fixture ("missing.mid");

    // A named pipe blocked the import forever, and a huge file took gigabytes: both are refused
    // unread. The big one is a valid file padded past the limit.
    testsupport::TemporaryFolder outside;
    const auto pipe = outside.get().getChildFile ("pipe.mid");
    testsupport::makeNamedPipe (pipe);
    const auto big = outside.get().getChildFile ("big.mid");
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (fixture ("narrow.mid").loadFileAsData (bytes));
        // The true fills the added bytes with zeros. One byte over the limit is the closest case
        // that has to be refused.
        bytes.setSize (MidiConverterImport::maximumFileBytes + 1, true);
        ASSERT_TRUE (big.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // An empty File has no path, so its text ends after the colon. fixture ("") is the fixture
    // folder itself: it exists, but it is not a file and is reported like a missing one.
    const struct
    {
        juce::File file;
        juce::String text;
    } failures[] = {
        { pipe, "Couldn't load MIDI file!" },
        { big, "Couldn't load MIDI file!" },
        { juce::File(), "File not available: " },
        { missing, "File not available: " + missing.getFullPathName() },
        { fixture (""), "File not available: " + convertertest::fixtureFolder().getFullPathName() },
        { fixture ("not-midi.mid"), "Couldn't load MIDI file!" },
        { fixture ("smpte.mid"), "The MIDI file works with a time format that couldn't get recognized." },
        { fixture ("no-tracks.mid"), "The MIDI file doesn't contain any tracks." },
        { fixture ("no-notes.mid"), "The MIDI file doesn't contain any notes." },
    };

    for (const auto& failure : failures)
    {
        // The boxes pile up over the loop; without this the count of one would hold for the first
        // case only.
        platform.boxes.clear();
        // Nothing writes to the pipe, so opening it for reading could block for good; that is why
        // the import runs inside the hang guard.
        EXPECT_FALSE (testsupport::withinHangGuard ("the import", [&] { return model.loadMidiFile (failure.file); }));
        ASSERT_EQ (platform.boxes.size(), 1u) << failure.text;
        EXPECT_EQ (platform.boxes[0].title, "Error");
        EXPECT_EQ (platform.boxes[0].message, failure.text);
        EXPECT_EQ (platform.boxes[0].button1, "OK");

        // The values of six-eight.mid and the marks set above: 3 bars of 288 ticks make the 864.
        EXPECT_EQ (model.notes.size(), 1);
        EXPECT_EQ (model.notes[0]->groupId, 3);
        EXPECT_EQ (model.currentlySelectedNote, model.notes[0]);
        EXPECT_EQ (model.numerator, 6);
        EXPECT_EQ (model.lengthInTicks, 864);
        EXPECT_EQ (model.midiFileName, "six-eight.mid");
    }

    // A failed import sends no message either, so listeners have no reason to redraw.
    EXPECT_TRUE (recorder.collect().isEmpty());
}

TEST (ConverterImport, AnImportReplacesNotesSelectionAndGroupsButKeepsTheSettings)
{
    CONVERTER_NEEDS_FIXTURES();
    MidiConverterModel model (nullptr);
    // These settings are made before the first import, so they have to outlast two of them.
    model.setTicksPerStep (12);
    model.setCurrentGroupId (4);
    model.toggleConsiderSustain();
    model.groups[2]->setOctave (2);
    ASSERT_TRUE (model.loadMidiFile (fixture ("narrow.mid")));
    model.setCurrentlySelectedNote (model.notes[1]);

    testsupport::ActionRecorder recorder (model);
    recorder.collect();
    recorder.clear();
    ASSERT_TRUE (model.loadMidiFile (fixture ("long.mid")));

    // The selection points to a note that the model owned and has now replaced; kept, it would
    // point to a deleted object.
    EXPECT_EQ (model.currentlySelectedNote, nullptr);
    // The octave belongs to the group and is reset, unlike the step size, the current group and
    // the sustain switch.
    EXPECT_EQ (model.groups[2]->octave, 0);
    EXPECT_EQ (model.ticksPerStep, 12);
    EXPECT_EQ (model.currentGroupId, 4);
    EXPECT_TRUE (model.considerSustain);
    // 512 thirty-second steps
    EXPECT_EQ (model.endPositionInTicks, 6144);

    // The order is part of the check: the new end position first, then the load message, then six
    // group resets.
    const auto messages = recorder.collect();
    EXPECT_EQ (messages.joinIntoString (" "),
               "mcmSetEndPositionInTicks mcmLoadMidiFile mcgmReset mcgmReset mcgmReset mcgmReset mcgmReset mcgmReset");
}

// What MidiConverterImport guarantees of any input: the checks the fuzz target repeats.
TEST (ConverterImport, HostileTicksAndTimeSignaturesStayInRange)
{
    // one track: a time signature 1/2^7 (absurd), a note-on after a delta of 0x0fffffff ticks
    // at 1 tick per quarter, and its note-off another 0x0fffffff later
    const juce::uint8 file[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 1,
        'M', 'T', 'r', 'k', 0, 0, 0, 26,
        0x00, 0xff, 0x58, 0x04, 0x01, 0x07, 0x18, 0x08,
        0xff, 0xff, 0xff, 0x7f, 0x90, 0x3c, 0x64,
        0xff, 0xff, 0xff, 0x7f, 0x80, 0x3c, 0x00,
        0x00, 0xff, 0x2f, 0x00,
    };

    // At 1 tick per quarter the first delta of 268435455 becomes 25769803680 ticks when multiplied
    // by 96, far more than a 32-bit int holds. Both ends of the note are therefore expected at
    // maximumTick.
    const auto result = MidiConverterImport::read (file, sizeof (file));
    ASSERT_TRUE (result.ok()) << result.error;
    EXPECT_EQ (result.numerator, 4);
    EXPECT_EQ (result.denominator, 4);
    ASSERT_EQ (result.notes.size(), 1u);
    EXPECT_EQ (result.notes[0].startInTicks, MidiConverterImport::maximumTick);
    EXPECT_EQ (result.notes[0].endInTicks, MidiConverterImport::maximumTick);
    // This form of rounding up holds while maximumTick is not a multiple of 384. If it were one,
    // the last bar would be exactly full, as in one-bar.mid, and the + 1 would be one bar too
    // many.
    EXPECT_EQ (result.numberOfBars, MidiConverterImport::maximumTick / 384 + 1);

    MidiConverterModel model (nullptr);
    model.applyImport (result, "hostile.mid");
    EXPECT_EQ (model.lengthInTicks, result.numberOfBars * 384);
    // The length runs to the limit of the ticks, but the range still stops after 512 steps of 24.
    EXPECT_EQ (model.endPositionInTicks, 512 * 24);
    model.selectAllNotes();
    // 1 + 510 + 1 = 512 entries, one for each step of the range.
    EXPECT_EQ (model.getPatternStringForGroupId (0), "#|" + juce::String::repeatedString ("-|", 510) + "-");
}

// The reader keeps data bytes as the file has them; one of 128 or more makes no note, no end of a
// note and no controller.
TEST (ConverterImport, ChannelMessagesWithBytesAbove127AreNoEvents)
{
    // The header gives 96 ticks per quarter, so ticks in the file and in the result are the same.
    // The track length of 36 is nine events of 4 bytes and has to follow if one is added or
    // removed.
    const juce::uint8 file[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
        'M', 'T', 'r', 'k', 0, 0, 0, 36,
        0x00, 0x90, 0x3c, 0xff,   // velocity 255
        0x00, 0x90, 0xc8, 0x40,   // note 200
        0x00, 0xb0, 0x40, 0x90,   // sustain 144
        0x00, 0x90, 0x3e, 0x40,
        0x60, 0x80, 0x3e, 0xc0,   // an ending with a bad release velocity ends nothing
        0x00, 0x80, 0x3e, 0x00,
        0x00, 0x80, 0x3c, 0x00,
        0x00, 0x80, 0xc8, 0x00,
        0x00, 0xff, 0x2f, 0x00,
    };

    const auto result = MidiConverterImport::read (file, sizeof (file));
    ASSERT_TRUE (result.ok()) << result.error;
    // The endings for 0x3c and 200 find no started note and must not make one.
    ASSERT_EQ (result.notes.size(), 1u);
    EXPECT_EQ (result.notes[0].noteNumber, 0x3e);
    EXPECT_EQ (result.notes[0].velocity, 0x40);
    EXPECT_EQ (result.notes[0].endInTicks, 96);
    // The refused sustain value leaves no point, and so no closing point for a held pedal either.
    EXPECT_TRUE (result.points.empty());
    // The refused velocity of 255 must not raise the maximum, which comes from the accepted note.
    EXPECT_EQ (result.maxVelocity, 0x40);
}

TEST (ConverterImport, TimeSignatureRules)
{
    // A pair that is refused is replaced as a whole: 3/128 becomes 4/4, not 3/4. The bar length is
    // 384 * numerator / denominator, so 7/8 gives 336, 1/64 gives 6 and 255/1 gives 97920.
    const struct
    {
        int numerator, denominator, readNumerator, readDenominator, barLength;
    } cases[] = {
        { 4, 4, 4, 4, 384 }, { 3, 4, 3, 4, 288 }, { 6, 8, 6, 8, 288 }, { 7, 8, 7, 8, 336 },
        { 1, 64, 1, 64, 6 }, { 255, 1, 255, 1, 97920 },
        { 0, 4, 4, 4, 384 }, { 3, 128, 4, 4, 384 }, { 3, 1 << 30, 4, 4, 384 }, { -1, 4, 4, 4, 384 },
    };

    for (const auto& c : cases)
    {
        // Copies, because the function changes its arguments in place and the failure text needs
        // the values from the table.
        int numerator = c.numerator, denominator = c.denominator;
        MidiConverterImport::sanitiseTimeSignature (numerator, denominator);
        EXPECT_EQ (numerator, c.readNumerator) << c.numerator << "/" << c.denominator;
        EXPECT_EQ (denominator, c.readDenominator) << c.numerator << "/" << c.denominator;
        EXPECT_EQ (MidiConverterImport::barLengthInTicks (numerator, denominator), c.barLength);
    }
}

TEST (ConverterImport, KeyRanges)
{
    // Only the pitch differs between these notes; velocity and ticks are fillers. The result is
    // one "low..high" string.
    const auto range = [] (std::vector<int> pitches)
    {
        std::vector<MidiConverterImport::Note> notes;
        for (auto p : pitches)
            notes.push_back ({ p, 100, 0, 1 });
        // -1 is no possible key, so a bound that was never set would show in the string.
        int low = -1, high = -1;
        MidiConverterImport::keyRangeFor (notes, low, high);
        return juce::String (low) + ".." + juce::String (high);
    };

    // Without notes there is nothing to measure, and a fixed range of two octaves is expected.
    EXPECT_EQ (range ({}), "36..60");
    // The low end is the multiple of 12 at or below the lowest note, the high end the one at or
    // above the highest. They lie at least an octave apart, so 60 alone gives 60..72, not 60..60.
    EXPECT_EQ (range ({ 60 }), "60..72");
    EXPECT_EQ (range ({ 61, 70 }), "60..72");
    EXPECT_EQ (range ({ 0 }), "0..12");
    // The upper end may pass 127, the highest MIDI note, because the range keeps to whole octaves.
    EXPECT_EQ (range ({ 127 }), "120..132");
    EXPECT_EQ (range ({ 40, 127 }), "36..132");
    // 72 is a multiple of 12 itself and stays the upper end, while 59 pulls the lower end down to
    // 48.
    EXPECT_EQ (range ({ 59, 72 }), "48..72");
}
