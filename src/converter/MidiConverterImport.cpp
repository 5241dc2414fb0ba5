/*
 * Decodes a MIDI file into one Result in several passes. The first track with a sounding note is
 * picked, its notes are paired with their ends, and its events are collected as notes and points
 * in project ticks. The bar count then comes from the notes of all tracks. Helpers in the unnamed
 * namespace decide what counts as a note event, so picking, pairing and measuring agree with one
 * another. A failure returns early with just the error text set.
 */
#include "converter/MidiConverterImport.h"
#include "foundation/MidiTools.h"

#include <array>
#include <cmath>

namespace MidiConverterImport
{
    namespace
    {
        // A file time in this project's ticks, cut towards zero and into 0..maximumTick.
        int toTicks (double fileTime, double ratio)
        {
            // The ratio is file ticks per project tick: a file with 480 ticks per quarter has 480
            // / 96 = 5, so file time 1203 becomes 240.6 and is cut to 240.
            const double ticks = fileTime / ratio;
            if (! std::isfinite (ticks) || ticks <= 0.0)
                return 0;
            // The cap is applied while the value is still a double, because converting a double
            // beyond the int range is undefined.
            return (int) juce::jmin ((double) maximumTick, std::trunc (ticks));
        }

        // The reader keeps data bytes as they stand in the file; a channel message with a byte of
        // 128 or more (a note 200, a velocity 255) is malformed and taken as no event at all.
        bool wellFormed (const juce::MidiMessage& m)
        {
            const auto* data = m.getRawData();
            const int size = m.getRawDataSize();
            // Starts at 1 because byte 0 is the status byte, whose top bit is set by design. Two
            // data bytes are the most a channel message has.
            for (int i = 1; i < juce::jmin (size, 3); ++i)
                if (data[i] >= 0x80)
                    return false;
            return true;
        }

        // A note-on with velocity 0 is a note-off in MIDI. It is refused here and accepted by
        // endsNote, so no message can count as both.
        bool soundingNoteOn (const juce::MidiMessage& m) { return m.isNoteOn (false) && wellFormed (m); }
        bool endsNote (const juce::MidiMessage& m) { return m.isNoteOff (true) && wellFormed (m); }

        // Pairs each sounding note-on with the next note-off or note-on of its channel and pitch,
        // as the framework's pairing does (a repeated note-on ends the earlier note where it starts),
        // in one pass instead of a search per note. -1 where nothing ends the note.
        std::vector<int> pairNoteOffs (const juce::MidiMessageSequence& track)
        {
            const int count = track.getNumEvents();
            std::vector<int> endOf ((size_t) count, -1);
            // One slot per channel and pitch, holding the index of the note-on still waiting for
            // its end, or -1.
            std::array<int, 16 * 128> open;
            open.fill (-1);

            for (int i = 0; i < count; ++i)
            {
                const auto& m = track.getEventPointer (i)->message;
                const bool on = soundingNoteOn (m);
                if (! on && ! endsNote (m))
                    continue;

                // Both predicates have checked the data bytes, so the pitch is below 128 and the
                // index stays inside the array. Pitch 60 is slot 60 on channel 1 and slot 188 on
                // channel 2.
                const auto key = (size_t) ((m.getChannel() - 1) * 128 + m.getNoteNumber());
                if (open[key] >= 0)
                    endOf[(size_t) open[key]] = i;

                // A repeated note-on takes over the slot it has just closed. A note-off empties
                // it, so a second note-off for the same pitch finds nothing to end.
                open[key] = on ? i : -1;
            }

            return endOf;
        }

        Result failure (const juce::String& text)
        {
            Result result;
            result.error = text;
            return result;
        }
    }

    int barLengthInTicks (int numerator, int denominator)
    {
        const double quarterPerBeat = 4.0 / denominator;
        // For 6/8 this is 6 * 8 * 24 = 1152, times 0.5 twice, giving 288 ticks, the same as 3/4.
        return (int) ((double) (numerator * denominator * 24) * quarterPerBeat * quarterPerBeat);
    }

    void sanitiseTimeSignature (int& numerator, int& denominator)
    {
        // The denominator tests must stay in front of the barLengthInTicks call, which divides by
        // the denominator.
        if (numerator < 1 || denominator < 1 || denominator > largestDenominator
            || barLengthInTicks (numerator, denominator) < 1)
        {
            numerator = 4;
            denominator = 4;
        }
    }

    void keyRangeFor (const std::vector<Note>& notes, int& lowest, int& highest)
    {
        if (notes.empty())
        {
            lowest = 36;
            highest = 60;
            return;
        }

        int low = 127, high = 0;
        for (const auto& note : notes)
        {
            low = juce::jmin (low, note.noteNumber);
            high = juce::jmax (high, note.noteNumber);
        }

        lowest = low - low % 12;
        // Notes from 50 to 67 show 48..72. Pitches above 120 round up to 132, so the upper bound
        // can lie beyond the MIDI range.
        highest = high % 12 == 0 ? high : high + 12 - high % 12;
        // Happens when all notes share one pitch that is a multiple of 12: a lone 60 shows 60..72.
        if (highest <= lowest)
            highest = lowest + 12;
    }

    Result read (const void* data, size_t size)
    {
        // The stream reads the caller's memory without copying it, so the data has to stay valid
        // until this call returns.
        juce::MemoryInputStream stream (data, size, false);
        return read (stream);
    }

    Result read (juce::InputStream& stream)
    {
        juce::MidiFile file;
        // The false turns off the framework's own note-off matching, since pairNoteOffs does that
        // work below.
        if (! file.readFrom (stream, false))
            return failure (couldNotLoad);

        const int timeFormat = file.getTimeFormat();
        // A positive format is ticks per quarter note and a negative one is SMPTE timing. Zero
        // would make the ratio 0 and the tick division meaningless.
        if (timeFormat <= 0)
            return failure (unknownTimeFormat);

        if (file.getNumTracks() == 0)
            return failure (noTracks);

        const juce::MidiMessageSequence* chosen = nullptr;
        for (int t = 0; t < file.getNumTracks() && chosen == nullptr; ++t)
            for (const auto* holder : *file.getTrack (t))
                if (soundingNoteOn (holder->message))
                {
                    chosen = file.getTrack (t);
                    break;
                }

        if (chosen == nullptr)
            return failure (noNotes);

        Result result;
        const double ratio = timeFormat / (double) ticksPerQuarter;
        const auto endOf = pairNoteOffs (*chosen);

        int lastTick = 0;
        int sustainEvents = 0;
        bool lastSustainBelowHalf = true;

        const auto useController = [&result] (int number)
        {
            result.usedControllerNumbers.addIfNotAlreadyThere (number);
        };

        for (int i = 0; i < chosen->getNumEvents(); ++i)
        {
            const auto& m = chosen->getEventPointer (i)->message;
            const int tick = toTicks (m.getTimeStamp(), ratio);

            if (soundingNoteOn (m))
            {
                const int end = endOf[(size_t) i];
                // A note that nothing ends is dropped whole: it adds neither to maxVelocity nor to
                // lastTick.
                if (end < 0)
                    continue;

                Note note;
                note.noteNumber = m.getNoteNumber();
                note.velocity = m.getVelocity();
                note.startInTicks = tick;
                // Start and end are cut separately, so a very short note can end on its start tick
                // and have length 0.
                note.endInTicks = toTicks (chosen->getEventPointer (end)->message.getTimeStamp(), ratio);
                result.notes.push_back (note);
                result.maxVelocity = juce::jmax (result.maxVelocity, note.velocity);
                lastTick = juce::jmax (lastTick, note.startInTicks, note.endInTicks);
            }
            else if (m.isController() && wellFormed (m))
            {
                result.points.push_back ({ m.getControllerNumber(), m.getControllerValue(), tick });
                useController (m.getControllerNumber());
                lastTick = juce::jmax (lastTick, tick);

                if (m.getControllerNumber() == sustainController)
                {
                    ++sustainEvents;
                    lastSustainBelowHalf = m.getControllerValue() < 64;
                }
            }
            else if (m.isPitchWheel() && wellFormed (m))
            {
                // Pitch bend travels in the same list as the controllers, under a number above 127
                // that no well-formed controller can have.
                result.points.push_back ({ pitchBendNumber, m.getPitchWheelValue(), tick });
                useController (pitchBendNumber);
                lastTick = juce::jmax (lastTick, tick);
            }
        }

        // A pedal still held at the end is let go there.
        if (sustainEvents > 0 && ! lastSustainBelowHalf)
            result.points.push_back ({ sustainController, 0, lastTick });

        MidiTools::getNumeratorAndDenominatorForMidiFile (file, result.numerator, result.denominator);
        // Has to run before the bar length is computed, which in turn divides the last tick below.
        sanitiseTimeSignature (result.numerator, result.denominator);
        result.barLengthInTicks = barLengthInTicks (result.numerator, result.denominator);

        // The length counts the notes of every track, not only the imported one.
        double lastNoteTime = 0.0;
        for (int t = 0; t < file.getNumTracks(); ++t)
            for (const auto* holder : *file.getTrack (t))
                if (soundingNoteOn (holder->message) || endsNote (holder->message))
                    lastNoteTime = juce::jmax (lastNoteTime, holder->message.getTimeStamp());

        // The one tick taken off keeps a note that ends exactly on a bar line from opening another
        // bar. In 4/4 an end at tick 768 gives 767 / 384 + 1 = 2 bars, while 769 gives 3.
        const double lastNoteTick = juce::jmin ((double) maximumTick, lastNoteTime / ratio - 1.0);
        const int lastWholeTick = lastNoteTick > 0.0 ? (int) lastNoteTick : 0;
        result.numberOfBars = lastWholeTick / result.barLengthInTicks + 1;

        keyRangeFor (result.notes, result.lowestNoteShown, result.highestNoteShown);
        return result;
    }
}
