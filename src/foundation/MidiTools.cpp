#include "foundation/MidiTools.h"
#include "foundation/ChordTypes.h"

#include <functional>
#include <limits>
#include <map>

namespace
{
    int startTickOf (const juce::MidiMessage& message)
    {
        const double time = message.getTimeStamp();
        if (! std::isfinite (time))
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                   (double) std::numeric_limits<int>::max(),
                                   std::trunc (time));
    }

    // Note numbers of the note-ons of every start tick, in order of appearance, keyed by the tick.
    std::map<int, juce::Array<int>> collectChords (const juce::MidiMessageSequence& sequence, bool distinctNotes)
    {
        std::map<int, juce::Array<int>> chords;

        for (const auto* holder : sequence)
        {
            if (! holder->message.isNoteOn())
                continue;

            auto& notes = chords[startTickOf (holder->message)];
            const int note = holder->message.getNoteNumber();

            if (distinctNotes)
                notes.addIfNotAlreadyThere (note);
            else
                notes.add (note);
        }

        return chords;
    }

    // Note-on and note-off are linked here once more, so that a sequence built without its pairs
    // (for instance read from a text record) still moves each note-off together with its note-on.
    void shiftNoteOnsWithTheirNoteOffs (juce::MidiMessageSequence& sequence,
                                        const std::function<int (int index, int note)>& newNoteFor)
    {
        sequence.updateMatchedPairs();

        juce::Array<int> newNotes;
        for (int i = 0; i < sequence.getNumEvents(); ++i)
        {
            const auto& message = sequence.getEventPointer (i)->message;
            newNotes.add (message.isNoteOn() ? newNoteFor (i, message.getNoteNumber()) : -1);
        }

        for (int i = 0; i < sequence.getNumEvents(); ++i)
        {
            if (newNotes[i] < 0)
                continue;

            auto* holder = sequence.getEventPointer (i);
            holder->message.setNoteNumber (newNotes[i]);

            if (holder->noteOffObject != nullptr)
                holder->noteOffObject->message.setNoteNumber (newNotes[i]);
        }

        sequence.updateMatchedPairs();
    }
}

void MidiTools::getNumeratorAndDenominatorForMidiFile (juce::MidiFile midiFile, int& numerator, int& denominator)
{
    numerator = 4;
    denominator = 4;

    const juce::MidiMessage* earliest = nullptr;

    for (int track = 0; track < midiFile.getNumTracks(); ++track)
    {
        for (const auto* holder : *midiFile.getTrack (track))
        {
            const auto& message = holder->message;

            // A time-signature event too short to hold both bytes is no time signature.
            if (! message.isTimeSignatureMetaEvent() || message.getMetaEventLength() < 2)
                continue;

            if (earliest == nullptr || message.getTimeStamp() < earliest->getTimeStamp())
                earliest = &message;
        }
    }

    if (earliest == nullptr)
        return;

    const auto* data = earliest->getMetaEventData();
    numerator = (int) data[0];
    denominator = 1 << juce::jmin (30, (int) data[1]);
}

juce::MidiMessageSequence MidiTools::moveBassAndRestCloseToEachOther (juce::MidiMessageSequence sequence)
{
    const auto chords = collectChords (sequence, false);

    std::map<int, int> bassOfChord;
    int smallestOctaves = -1;

    for (const auto& [tick, notes] : chords)
    {
        int bass = notes.getFirst();
        for (auto note : notes)
            bass = juce::jmin (bass, note);

        bassOfChord[tick] = bass;

        int rest = -1;
        for (auto note : notes)
            if (note != bass && (rest < 0 || note < rest))
                rest = note;

        if (rest < 0)
            continue;

        const int octaves = rest < bass + 18 ? 0 : (rest - bass - 18) / 12 + 1;
        smallestOctaves = smallestOctaves < 0 ? octaves : juce::jmin (smallestOctaves, octaves);
    }

    const int shift = smallestOctaves > 0 ? -12 * smallestOctaves : 0;

    if (shift != 0)
    {
        shiftNoteOnsWithTheirNoteOffs (sequence, [&] (int index, int note)
        {
            const int bass = bassOfChord[startTickOf (sequence.getEventPointer (index)->message)];
            return note == bass ? note : ((note + shift) & 0x7f);
        });
    }
    else
    {
        sequence.updateMatchedPairs();
    }

    return sequence;
}

juce::MidiMessageSequence MidiTools::moveEverythingBySemitones (juce::MidiMessageSequence sequence, int semitones)
{
    shiftNoteOnsWithTheirNoteOffs (sequence, [semitones] (int, int note)
    {
        return (int) juce::jlimit ((juce::int64) 0, (juce::int64) 127, (juce::int64) note + semitones);
    });

    return sequence;
}

void MidiTools::getChordProgressionStatistics (juce::MidiMessageSequence sequence,
                                               int& numberOfChords,
                                               int& numberOfChordsWithSeparateBass,
                                               int& averageBassNote)
{
    const auto chords = collectChords (sequence, true);

    numberOfChords = (int) chords.size();
    numberOfChordsWithSeparateBass = 0;

    juce::int64 bassSum = 0;

    for (const auto& entry : chords)
    {
        auto notes = entry.second;
        if (notes.size() < 4)
            continue;

        notes.sort();
        if (notes[1] - notes[0] > 5)
        {
            ++numberOfChordsWithSeparateBass;
            bassSum += notes[0];
        }
    }

    if (numberOfChordsWithSeparateBass > 0)
        averageBassNote = (int) (bassSum / numberOfChordsWithSeparateBass);
}

int MidiTools::getNumberOfChords (juce::MidiMessageSequence sequence)
{
    int numberOfChords = 0, withSeparateBass = 0, averageBass = 0;
    getChordProgressionStatistics (sequence, numberOfChords, withSeparateBass, averageBass);
    return numberOfChords;
}

juce::Array<juce::Array<int>> MidiTools::getChords (juce::MidiMessageSequence sequence,
                                                    double fromFraction,
                                                    double toFraction,
                                                    juce::Array<double>* chordPositions)
{
    juce::Array<juce::Array<int>> result;

    if (sequence.getNumEvents() == 0)
        return result;

    const double length = sequence.getEndTime();
    const auto toTick = [] (double value)
    {
        if (! std::isfinite (value))
            return 0.0;
        return juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), std::trunc (value));
    };
    const double from = toTick (fromFraction * length);
    const double to = toTick (toFraction * length);

    for (const auto& [tick, notes] : collectChords (sequence, true))
    {
        if (tick < from || tick >= to)
            continue;

        result.add (notes);

        if (chordPositions != nullptr)
            chordPositions->add ((double) tick / length);
    }

    return result;
}

juce::String MidiTools::getNoteNameForNote (int note, juce::String scaleName)
{
    static const char* const flats[] = { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    static const char* const minor[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };

    const int pitchClass = note % 12;
    if (pitchClass < 0)
        return {};

    if (scaleName == "Major")
        return flats[pitchClass];

    if (scaleName == "Minor")
        return minor[pitchClass];

    return ChordTypes::getNoteName (pitchClass);
}

bool MidiTools::writeMidiFile (const juce::MidiFile& midiFile, const juce::File& file)
{
    if (file.exists())
        file.deleteFile();

    juce::FileOutputStream stream (file, 16384);
    if (stream.failedToOpen())
        return false;

    stream.setPosition (0);
    stream.truncate();
    const bool written = midiFile.writeTo (stream);
    stream.flush();
    return written && stream.getStatus().wasOk();
}
