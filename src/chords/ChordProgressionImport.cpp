#include "chords/ChordProgressionImport.h"

#include "foundation/LoadFailure.h"
#include "foundation/OutsideFile.h"

#include <cmath>
#include <cstring>

namespace ChordProgressionImport
{
    juce::String getErrorText (Error error)
    {
        switch (error)
        {
            case Error::unreadable: return "The file couldn't be read.";
            case Error::notMidi:    return "The file is not a MIDI file.";
            case Error::damaged:    return "The file is damaged or cut short.";
            case Error::timeFormat: return "The MIDI file works with a time format that isn't supported.";
            case Error::noTracks:   return "The MIDI file doesn't contain any tracks.";
            case Error::noNotes:    return "The MIDI file doesn't contain any notes.";
            case Error::none:       break;
        }
        return {};
    }

    juce::String describeFailure (const juce::File& file, const Result& result)
    {
        const auto reason = result.readFailure.isNotEmpty() ? result.readFailure : getErrorText (result.error);
        return LoadFailure::describe (LoadFailure::midiFile, file.getFileName(), reason);
    }

    Result readChordTrack (const juce::File& file, juce::int64 lastTick)
    {
        Result result;

        // Read whole and bounded, and only from a regular file, so that neither a huge file, a pipe
        // nor one that changes while it is read can take the parser anywhere.
        juce::MemoryBlock bytes;
        if (const auto read = OutsideFile::readBytes (file, (size_t) maximumFileBytes, bytes); read != OutsideFile::Read::read)
        {
            result.error = Error::unreadable;
            result.readFailure = LoadFailure::readReason (read, maximumFileBytes, "far more than any chord progression");
            return result;
        }

        juce::MemoryInputStream input (bytes, false);
        if (! result.file.readFrom (input))
        {
            // A file that starts as a standard MIDI file (or its RIFF wrapping) is one that got
            // damaged; anything else was never one.
            const bool looksLikeMidi = bytes.getSize() >= 4
                                    && (std::memcmp (bytes.getData(), "MThd", 4) == 0 || std::memcmp (bytes.getData(), "RIFF", 4) == 0);
            result.error = looksLikeMidi ? Error::damaged : Error::notMidi;
            return result;
        }

        const int ticksPerQuarter = (int) result.file.getTimeFormat();
        if (ticksPerQuarter <= 0)
        {
            result.error = Error::timeFormat;
            return result;
        }
        if (result.file.getNumTracks() == 0)
        {
            result.error = Error::noTracks;
            return result;
        }

        const juce::MidiMessageSequence* chosen = nullptr;
        for (int t = 0; t < result.file.getNumTracks() && chosen == nullptr; ++t)
            for (const auto* holder : *result.file.getTrack (t))
                if (holder->message.isNoteOn (false))
                {
                    chosen = result.file.getTrack (t);
                    break;
                }

        if (chosen == nullptr)
        {
            result.error = Error::noNotes;
            return result;
        }

        const double factor = ticksPerQuarter / 96.0;
        bool anyNote = false;
        // Notes kept and not yet ended, per channel and note: a note end outside the range is kept
        // (at the last tick) only when it ends one of them.
        int open[16][128] = {};
        for (const auto* holder : *chosen)
        {
            auto message = holder->message;
            if (! message.isNoteOn (true) && ! message.isNoteOff (true))
                continue;

            const double tick = std::trunc (message.getTimeStamp() / factor);
            const bool outside = ! (tick >= 0.0 && tick <= (double) lastTick);
            int& sounding = open[juce::jlimit (1, 16, message.getChannel()) - 1][message.getNoteNumber() & 127];
            if (outside)
            {
                result.cutAtLastTick = true;
                if (message.isNoteOn (false) || sounding == 0)
                    continue;
            }
            if (message.isNoteOn (false))
                ++sounding;
            else if (sounding > 0)
                --sounding;

            anyNote = anyNote || message.isNoteOn (false);
            message.setTimeStamp (outside ? (tick > 0.0 ? (double) lastTick : 0.0) : tick);
            result.events.addEvent (message);
        }
        result.events.updateMatchedPairs();

        if (! anyNote)
            result.error = Error::noNotes;
        return result;
    }
}
