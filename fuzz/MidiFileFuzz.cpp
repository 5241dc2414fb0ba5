// MIDI files as the MIDI tools take them: a chord progression dropped or imported from outside.
#include "FuzzSupport.h"
#include "foundation/MidiTools.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The stream reads straight from the fuzzer's buffer without copying it, which works because
    // the buffer outlives this call.
    juce::MemoryInputStream stream (data, size, false);
    juce::MidiFile file;
    int format = 0;

    // With true, JUCE adds a note-off where a note starts again before it has ended.
    if (! file.readFrom (stream, true, &format))
        return 0;

    int numerator = 0, denominator = 0;
    MidiTools::getNumeratorAndDenominatorForMidiFile (file, numerator, denominator);
    fuzzsupport::check (denominator >= 1, "a time signature's denominator is at least 1");

    // At most four tracks are examined, which bounds the work for a file with many; a file without
    // tracks skips the loop.
    for (int i = 0; i < juce::jmin (4, file.getNumTracks()); ++i)
    {
        // A copy, because the file hands out its tracks as const and pairing note-ons with
        // note-offs changes the sequence.
        auto track = *file.getTrack (i);
        track.updateMatchedPairs();

        int chords = 0, withBass = 0, bass = 0;
        MidiTools::getChordProgressionStatistics (track, chords, withBass, bass);
        fuzzsupport::check (MidiTools::getNumberOfChords (track) == chords, "chord counts agree");

        juce::Array<double> positions;
        const auto found = MidiTools::getChords (track, 0.0, 1.0, &positions);
        fuzzsupport::check (found.size() == positions.size(), "one position per chord");

        // Note-offs without a note-on are the file's own and stay as they are.
        const auto moved = MidiTools::moveEverythingBySemitones (track, 7);
        // A note-on at 125 moved up by 7 would be 132, so high notes are what test this bound.
        for (const auto* event : moved)
            if (event->message.isNoteOn())
                fuzzsupport::check (event->message.getNoteNumber() >= 0 && event->message.getNoteNumber() <= 127, "moved notes stay in 0..127",
                                    event->message.getDescription());

        MidiTools::moveBassAndRestCloseToEachOther (track);
    }

    return 0;
}
