#include "chords/ChordProgressionImport.h"

#include "foundation/LoadFailure.h"
#include "foundation/MidiTools.h"
#include "foundation/OutsideFile.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // A standard MIDI file walked over as bytes, event by event as the framework's reader takes
    // them, without a message made of any. A file far longer than any progression (95,000 bars in
    // 2 MB) took a second to read whole, for bars that were all left out: the walk finds the
    // file's metre and where each track passes the last tick imported, and only what comes before
    // that is read. A file the walk does not read exactly as the reader would (a wrapped header, a
    // system message, a sysex that does not close where its length says) is read whole, as before.
    class FileWalk
    {
    public:
        struct Event
        {
            double time = 0.0;      // in the file's ticks
            size_t offset = 0;      // where its delta time starts in the chunk
            juce::uint8 status = 0; // running status resolved
            const juce::uint8* data = nullptr;   // after the status byte, and after a meta event's type
            size_t length = 0;
            juce::uint8 metaType = 0;

            bool isNoteOn() const { return (status & 0xf0) == 0x90 && data[1] > 0; }
            bool isNoteEnd() const { return (status & 0xf0) == 0x80 || ((status & 0xf0) == 0x90 && data[1] == 0); }
        };

        struct Chunk
        {
            size_t start = 0, size = 0;   // of its data
            bool isTrack = false;
        };

        explicit FileWalk (const juce::MemoryBlock& bytes)
            : data (static_cast<const juce::uint8*> (bytes.getData())), size (bytes.getSize())
        {
            understood = readChunks() && readTracks();
        }

        bool understood = false;
        int ticksPerQuarter = 0;
        int numerator = 4, denominator = 4;
        int chordTrack = -1;    // the first track with a sounding note-on, counted among the tracks
        std::vector<Chunk> tracks;

        // Calls visit for each event of the track, in order, while it returns true.
        template <typename Visit>
        void forEachEvent (const Chunk& track, Visit&& visit) const
        {
            walkTrack (data + track.start, track.size, visit);
        }

        // The file with each track cut before its first event that starts after lastTick (at 96
        // ticks per quarter note), where every cut track's note ends are left out too.
        juce::MemoryBlock cutAfter (juce::int64 lastTick) const
        {
            juce::MemoryOutputStream out;
            out.write (data, headerEnd);
            for (const auto& chunk : chunks)
            {
                const auto kept = chunk.isTrack ? keptBytes (chunk, lastTick) : chunk.size;
                out.write (data + chunk.start - 8, 4);
                out.writeIntBigEndian ((int) kept);
                out.write (data + chunk.start, kept);
            }
            return out.getMemoryBlock();
        }

        bool isAfter (const Event& event, juce::int64 lastTick) const
        {
            return ! (std::trunc (event.time / (ticksPerQuarter / 96.0)) <= (double) lastTick);
        }

    private:
        static bool readVariableLength (const juce::uint8* d, size_t n, size_t& pos, juce::uint32& value)
        {
            value = 0;
            for (int i = 0; i < 4 && pos < n; ++i)
            {
                const auto byte = d[pos++];
                value = (value << 7) | (juce::uint32) (byte & 0x7f);
                if ((byte & 0x80) == 0)
                    return true;
            }
            return false;
        }

        static juce::uint32 bigEndian32 (const juce::uint8* d) { return juce::ByteOrder::bigEndianInt (d); }
        static int bigEndian16 (const juce::uint8* d) { return (int) juce::ByteOrder::bigEndianShort (d); }

        // The header and the chunks the header counts, filling the file exactly, as the reader wants.
        bool readChunks()
        {
            if (size < 14 || std::memcmp (data, "MThd", 4) != 0 || bigEndian32 (data + 4) > size - 8)
                return false;
            const int fileType = bigEndian16 (data + 8), count = bigEndian16 (data + 10);
            ticksPerQuarter = (int) (short) juce::ByteOrder::bigEndianShort (data + 12);
            if (fileType > 2 || (fileType == 0 && count != 1) || ticksPerQuarter <= 0)
                return false;

            headerEnd = 14;
            size_t pos = headerEnd;
            for (int i = 0; i < count; ++i)
            {
                if (size - pos < 8 || bigEndian32 (data + pos + 4) > size - pos - 8)
                    return false;
                Chunk chunk { pos + 8, bigEndian32 (data + pos + 4), std::memcmp (data + pos, "MTrk", 4) == 0 };
                chunks.push_back (chunk);
                if (chunk.isTrack)
                    tracks.push_back (chunk);
                pos = chunk.start + chunk.size;
            }
            return pos == size;
        }

        // Every track walked whole: the earliest time signature, the first track with a chord.
        bool readTracks()
        {
            double signatureTime = -1.0;
            for (size_t t = 0; t < tracks.size(); ++t)
            {
                const bool whole = walkTrack (data + tracks[t].start, tracks[t].size, [&] (const Event& e)
                {
                    if (e.status == 0xff && e.metaType == 0x58 && e.length >= 2 && (signatureTime < 0.0 || e.time < signatureTime))
                    {
                        signatureTime = e.time;
                        numerator = (int) e.data[0];
                        denominator = 1 << juce::jmin (30, (int) e.data[1]);
                    }
                    if (chordTrack < 0 && e.isNoteOn())
                        chordTrack = (int) t;
                    return true;
                });
                if (! whole)
                    return false;
            }
            return true;
        }

        size_t keptBytes (const Chunk& track, juce::int64 lastTick) const
        {
            size_t kept = track.size;
            walkTrack (data + track.start, track.size, [&] (const Event& e)
            {
                if (! isAfter (e, lastTick))
                    return true;
                kept = e.offset;
                return false;
            });
            return kept;
        }

        // False where the reader would read the track otherwise than this walk.
        template <typename Visit>
        static bool walkTrack (const juce::uint8* d, size_t n, Visit&& visit)
        {
            size_t pos = 0;
            double time = 0.0;
            juce::uint8 running = 0;
            while (pos < n)
            {
                Event e;
                e.offset = pos;
                juce::uint32 delay = 0;
                if (! readVariableLength (d, n, pos, delay))
                    return false;
                time += delay;
                if (pos >= n)
                    return true;
                e.time = time;

                e.status = d[pos];
                if (e.status < 0x80)
                {
                    if (running == 0)
                        return false;
                    e.status = running;
                }
                else
                {
                    ++pos;
                }

                juce::uint32 length = 0;
                if (e.status == 0xff)
                {
                    if (pos >= n)
                        return false;
                    e.metaType = d[pos++];
                    if (! readVariableLength (d, n, pos, length) || length > n - pos)
                        return false;
                }
                else if (e.status == 0xf0)
                {
                    if (! readVariableLength (d, n, pos, length) || length == 0 || length > n - pos || d[pos + length - 1] != 0xf7)
                        return false;
                    for (size_t i = 0; i + 1 < length; ++i)
                        if (d[pos + i] >= 0x80)
                            return false;
                }
                else if (e.status > 0xf0)
                {
                    return false;
                }
                else
                {
                    length = (juce::uint32) juce::MidiMessage::getMessageLengthFromFirstByte (e.status) - 1;
                    if (length > n - pos)
                        return false;
                    running = e.status;
                }

                e.data = d + pos;
                e.length = length;
                pos += length;
                if (! visit (e))
                    return true;
            }
            return true;
        }

        const juce::uint8* data;
        size_t size;
        size_t headerEnd = 0;
        std::vector<Chunk> chunks;
    };
}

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

    Result readChordTrack (const juce::File& file, const LastTick& lastTickOfMetre)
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

        // The metre decides how far the file is read, so a walk over it comes first.
        const FileWalk walk (bytes);
        juce::int64 lastTick = 0;
        if (walk.understood)
        {
            result.numerator = walk.numerator;
            result.denominator = walk.denominator;
            lastTick = lastTickOfMetre (result.numerator, result.denominator);
        }

        const auto read = walk.understood ? walk.cutAfter (lastTick) : bytes;
        juce::MemoryInputStream input (read, false);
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

        if (! walk.understood)
        {
            MidiTools::getNumeratorAndDenominatorForMidiFile (result.file, result.numerator, result.denominator);
            lastTick = lastTickOfMetre (result.numerator, result.denominator);
        }

        // A track whose notes all lie after the last tick is still the chord track, and gives none.
        const juce::MidiMessageSequence* chosen = nullptr;
        if (walk.understood)
        {
            chosen = result.file.getTrack (walk.chordTrack);
        }
        else
        {
            for (int t = 0; t < result.file.getNumTracks() && chosen == nullptr; ++t)
                for (const auto* holder : *result.file.getTrack (t))
                    if (holder->message.isNoteOn (false))
                    {
                        chosen = result.file.getTrack (t);
                        break;
                    }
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

        // What the cut left out of the chord track: notes after the last tick, and the ends there
        // of notes kept, which end at the last tick.
        if (walk.understood)
        {
            walk.forEachEvent (walk.tracks[(size_t) walk.chordTrack], [&] (const FileWalk::Event& e)
            {
                if (! walk.isAfter (e, lastTick) || ! (e.isNoteOn() || e.isNoteEnd()))
                    return true;
                result.cutAtLastTick = true;
                const int channel = (e.status & 0x0f) + 1, note = e.data[0] & 127;
                int& sounding = open[channel - 1][note];
                if (e.isNoteEnd() && sounding > 0)
                {
                    --sounding;
                    result.events.addEvent (juce::MidiMessage::noteOff (channel, note).withTimeStamp ((double) lastTick));
                }
                return true;
            });
        }
        result.events.updateMatchedPairs();

        if (! anyNote)
            result.error = Error::noNotes;
        return result;
    }
}
