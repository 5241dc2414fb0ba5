#include "foundation/MidiTools.h"
#include "foundation/ChordTypes.h"
#include "foundation/WholeFileWriter.h"

#include <cstring>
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

juce::Result MidiTools::writeMidiFile (const juce::MidiFile& midiFile, const juce::File& file)
{
    // An earlier file of that name stays whole until the new one is.
    WholeFileWriter writer (file);
    const auto bytes = toMidiFileBytes (midiFile);
    writer.write (bytes.getData(), bytes.getSize());
    return writer.commit();
}

//==================================================================================================
namespace
{
    // A delta time as a standard MIDI file stores it: seven bits a byte, the first byte the
    // highest, each but the last with its top bit set. The value is built in 32 bits, as
    // juce::MidiFile builds it, so that a delta beyond 28 bits comes out the same as there.
    size_t writeVariableLength (juce::uint8* out, juce::uint32 value) noexcept
    {
        auto buffer = value & 0x7f;
        while ((value >>= 7) != 0)
        {
            buffer <<= 8;
            buffer |= ((value & 0x7f) | 0x80);
        }

        size_t written = 0;
        for (;;)
        {
            out[written++] = (juce::uint8) buffer;
            if ((buffer & 0x80) == 0)
                break;
            buffer >>= 8;
        }
        return written;
    }

    void writeBigEndian32 (juce::uint8* out, juce::uint32 value) noexcept
    {
        out[0] = (juce::uint8) (value >> 24);
        out[1] = (juce::uint8) (value >> 16);
        out[2] = (juce::uint8) (value >> 8);
        out[3] = (juce::uint8) value;
    }

    // The most bytes that one track can take: its header, each event's delta (at most 5 bytes),
    // a sysex length before its data (at most 5 more) and its data, and the closing meta event.
    size_t trackBytesAtMost (const juce::MidiMessageSequence& track) noexcept
    {
        size_t bytes = 8 + 4;
        for (const auto* holder : track)
            bytes += 10 + (size_t) holder->message.getRawDataSize();
        return bytes;
    }
}

juce::MemoryBlock MidiTools::toMidiFileBytes (const juce::MidiFile& midiFile)
{
    size_t most = 14;
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        most += trackBytesAtMost (*midiFile.getTrack (t));

    juce::MemoryBlock block (most, false);
    auto* const start = static_cast<juce::uint8*> (block.getData());
    auto* out = start;

    const auto writeShort = [&out] (int value)
    {
        *out++ = (juce::uint8) (value >> 8);
        *out++ = (juce::uint8) value;
    };

    std::memcpy (out, "MThd", 4);
    writeBigEndian32 (out + 4, 6);
    out += 8;
    writeShort (1);
    writeShort ((short) midiFile.getNumTracks());
    writeShort (midiFile.getTimeFormat());

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
    {
        const auto& track = *midiFile.getTrack (t);
        auto* const header = out;
        out += 8;

        int lastTick = 0;
        juce::uint8 lastStatus = 0;
        bool endOfTrackWritten = false;

        // The holders through their array, and the end-of-track event known by its bytes: calls
        // per event add up over a library of clips.
        auto* const* events = track.begin();
        const int numEvents = track.getNumEvents();
        for (int i = 0; i < numEvents; ++i)
        {
            const auto& message = events[i]->message;
            const auto* data = message.getRawData();
            auto size = message.getRawDataSize();
            const auto status = data[0];

            if (size >= 2 && status == 0xff && data[1] == 0x2f)
                endOfTrackWritten = true;

            const auto tick = juce::roundToInt (message.getTimeStamp());
            out += writeVariableLength (out, (juce::uint32) juce::jmax (0, tick - lastTick));
            lastTick = tick;

            // Running status: a channel message with the status of the one before leaves it out.
            if (status == lastStatus && (status & 0xf0) != 0xf0 && size > 1 && i > 0)
            {
                ++data;
                --size;
            }
            else if (status == 0xf0)
            {
                *out++ = status;
                ++data;
                --size;
                out += writeVariableLength (out, (juce::uint32) size);
            }

            // Nearly every event is a short channel message.
            if (size <= 3)
                for (int b = 0; b < size; ++b)
                    *out++ = data[b];
            else
            {
                std::memcpy (out, data, (size_t) size);
                out += size;
            }
            lastStatus = status;
        }

        if (! endOfTrackWritten)
        {
            const juce::uint8 endOfTrack[] { 0, 0xff, 0x2f, 0 };
            std::memcpy (out, endOfTrack, sizeof (endOfTrack));
            out += sizeof (endOfTrack);
        }

        std::memcpy (header, "MTrk", 4);
        writeBigEndian32 (header + 4, (juce::uint32) (out - header - 8));
    }

    block.setSize ((size_t) (out - start));
    return block;
}

void MidiTools::copyInto (const juce::MidiFile& source, juce::MidiFile& target)
{
    // A file has no way to drop a track: one with more tracks than the source is made anew.
    if (target.getNumTracks() > source.getNumTracks())
    {
        target = source;
        return;
    }

    target.setTicksPerQuarterNote (source.getTimeFormat());

    for (int t = 0; t < source.getNumTracks(); ++t)
    {
        const auto& from = *source.getTrack (t);
        if (t >= target.getNumTracks())
        {
            target.addTrack (from);
            continue;
        }

        // The file hands its tracks out as const only; these are its own, changed in place.
        auto& into = const_cast<juce::MidiMessageSequence&> (*target.getTrack (t));
        const int events = from.getNumEvents();

        // The holders through their arrays: a call per event and look-up adds up over a clip.
        auto* const* fromEvents = from.begin();

        // Events go in at the end only in time order (addEvent sorts): any other order is copied.
        bool inOrder = true;
        for (int i = 1; i < events && inOrder; ++i)
            inOrder = fromEvents[i]->message.getTimeStamp() >= fromEvents[i - 1]->message.getTimeStamp();
        if (! inOrder)
        {
            into = from;
            continue;
        }

        for (int i = into.getNumEvents(); --i >= events;)
            into.deleteEvent (i, false);

        const int kept = into.getNumEvents();
        auto* const* reused = into.begin();
        for (int i = 0; i < kept; ++i)
            reused[i]->message = fromEvents[i]->message;
        for (int i = kept; i < events; ++i)
            into.addEvent (fromEvents[i]->message);

        // The pairs by index, as the copy constructor finds them: from the note-on onwards.
        auto* const* intoEvents = into.begin();
        for (int i = 0; i < events; ++i)
        {
            const auto* noteOff = fromEvents[i]->noteOffObject;
            int index = -1;
            for (int j = i; noteOff != nullptr && j < events && index < 0; ++j)
                if (fromEvents[j] == noteOff)
                    index = j;
            intoEvents[i]->noteOffObject = index >= 0 ? intoEvents[index] : nullptr;
        }
    }
}
