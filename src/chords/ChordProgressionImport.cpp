#include "chords/ChordProgressionImport.h"

#include <cmath>

namespace ChordProgressionImport
{
    juce::String getErrorText (Error error)
    {
        switch (error)
        {
            case Error::unreadable: return "Couldn't load MIDI file!";
            case Error::timeFormat: return "The MIDI file works with a time format that couldn't get recognized.";
            case Error::noTracks:   return "The MIDI file doesn't contain any tracks.";
            case Error::noNotes:    return "The MIDI file doesn't contain any notes.";
            case Error::none:       break;
        }
        return {};
    }

    Result readChordTrack (const juce::File& file, juce::int64 lastTick)
    {
        Result result;

        // Read whole and bounded, so that neither a huge file nor one that changes while it is
        // read can take the parser anywhere.
        juce::MemoryBlock bytes;
        {
            juce::FileInputStream stream (file);
            if (! stream.openedOk() || stream.getTotalLength() > maximumFileBytes
                || stream.readIntoMemoryBlock (bytes, (ssize_t) maximumFileBytes + 1) > (size_t) maximumFileBytes)
            {
                result.error = Error::unreadable;
                return result;
            }
        }

        juce::MemoryInputStream input (bytes, false);
        if (! result.file.readFrom (input))
        {
            result.error = Error::unreadable;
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
        for (const auto* holder : *chosen)
        {
            auto message = holder->message;
            if (! message.isNoteOn (true) && ! message.isNoteOff (true))
                continue;

            const double tick = std::trunc (message.getTimeStamp() / factor);
            const bool outside = ! (tick >= 0.0 && tick <= (double) lastTick);
            if (outside)
            {
                result.cutAtLastTick = true;
                if (message.isNoteOn (false))
                    continue;
            }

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
