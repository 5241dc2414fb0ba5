#include "foundation/MidiFileRecorder.h"
#include "foundation/MidiFileRecorderMessages.h"
#include "foundation/MidiTools.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    // Made once, so that recording on the audio thread builds no strings.
    struct RecorderMessages
    {
        const juce::String reset { MidiFileRecorderMessages::reset }, noteChange { MidiFileRecorderMessages::noteChange },
                           addMessage { MidiFileRecorderMessages::addMessage }, finalize { MidiFileRecorderMessages::finalize };
    };

    const RecorderMessages& messages()
    {
        static const RecorderMessages instance;
        return instance;
    }

    // Rounds to the nearest multiple of 12, a remainder of 6 going up.
    juce::int64 toTwelveTickGrid (juce::int64 tick) noexcept
    {
        const auto remainder = ((tick % 12) + 12) % 12;
        return remainder < 6 ? tick - remainder : tick + (12 - remainder);
    }

    // A time signature whose bar cannot be measured in whole ticks gives 0: no bar trim.
    juce::int64 barLengthInTicks (int ticksPerQuarter, int numerator, int denominator) noexcept
    {
        if (numerator <= 0 || denominator <= 0)
            return 0;

        const double bar = ticksPerQuarter * (double) numerator * (4.0 / denominator);
        if (! std::isfinite (bar) || bar < 1.0 || bar > 1.0e15)
            return 0;

        return (juce::int64) bar;
    }

    // 1 to 16 for channel messages, 0 for system and meta events.
    int channelOf (const juce::MidiMessage& message) noexcept
    {
        const auto status = (int) message.getRawData()[0];
        return status >= 0xf0 ? 0 : (status & 0x0f) + 1;
    }

    // MidiMessage::isNoteOn () and isNoteOff () read from the bytes here: finishing a take asks
    // them of every event several times over, and they are calls into the library.
    bool isNoteOn (const juce::MidiMessage& message) noexcept
    {
        const auto* data = message.getRawData();
        return (data[0] & 0xf0) == 0x90 && data[2] != 0;
    }

    bool isNoteOff (const juce::MidiMessage& message) noexcept
    {
        const auto* data = message.getRawData();
        const auto kind = data[0] & 0xf0;
        return kind == 0x80 || (kind == 0x90 && data[2] == 0);
    }
}

//==================================================================================================
// Finishing a take: its events sorted, paired, ended, trimmed, tidied and written into a file's
// tracks. It works on a take's buffer alone, so that the message thread finishes a take that the
// audio thread handed over while the audio thread records the next one.
class MidiFileRecorder::Finisher
{
public:
    Finisher (std::vector<TakeEvent>& takeToFinish, const TakeState& stateToUse) : take (takeToFinish), state (stateToUse) {}

    // noteOffAdded hears of each note-off that ends a held note, as it goes in.
    template <typename NoteOffAdded>
    void finish (juce::MidiFile& targetFile, juce::MidiFile& spareTarget, const juce::String& takeTrackName, NoteOffAdded&& noteOffAdded)
    {
        // The ending of held notes and the trim read the take in order; without them the tidy-up's
        // own stable sort gives the same order from the take as recorded.
        const bool hasGaps = state.gaps.count > 0;
        const bool endsHeldNotes = state.noteOnCount != state.noteOffCount || hasGaps;
        if (endsHeldNotes || state.trackTimeSignature)
            sortTake();

        if (hasGaps)
            endNotesAtGaps();

        if (endsHeldNotes)
            endHeldNotes (noteOffAdded);

        // The tidy-up below matches the pairs again itself; only the trim needs them first.
        if (state.trackTimeSignature)
        {
            matchTakePairs();
            trimToWholeBars();
        }

        tidyNoteEnds();
        buildTracks (targetFile, spareTarget, takeTrackName);
    }

private:
    // The take sorted and paired as a MIDI message sequence sorts and pairs its events, so that the
    // clip is the one that recording into such a sequence gives.
    void sortTake()
    {
        // Each event after the last one whose time is not later: what inserting them one by one in
        // recording order makes, and what a stable sort makes. The engine records tick by tick, so
        // the take is mostly in order already and each late event moves back a short way; a take
        // far out of order goes to the stable sort, which gives the same order from any partly
        // sorted state.
        const auto earlier = [] (const TakeEvent& a, const TakeEvent& b) { return a.message.getTimeStamp() < b.message.getTimeStamp(); };
        const size_t moveBudget = 8 * take.size() + 64;
        size_t moves = 0;

        for (size_t i = 1; i < take.size(); ++i)
        {
            if (! earlier (take[i], take[i - 1]))
                continue;

            pairsMatched = false;
            auto event = std::move (take[i]);
            size_t j = i;
            for (; j > 0 && earlier (event, take[j - 1]); --j)
                take[j] = std::move (take[j - 1]);
            take[j] = std::move (event);

            moves += i - j;
            if (moves > moveBudget)
            {
                // The stable sort's buffer is the one allocation of a finished take that is not its file.
                std::stable_sort (take.begin(), take.end(), earlier);
                return;
            }
        }
    }

    void matchTakePairs()
    {
        // A note-on pairs with the next event of its note and channel when that is a note-off; when
        // it is a note-on, a note-off is inserted before it, at its time. The pairs depend on the
        // order of the events alone, so they hold until an event moves, comes or goes.
        if (pairsMatched)
            return;

        // One pass: the events of a note before the current one are paired already, so each note
        // and channel only needs its open note-on.
        openNoteOns.fill (-1);

        for (size_t j = 0; j < take.size(); ++j)
        {
            const auto& message = take[j].message;
            const bool on = isNoteOn (message);
            if (! on && ! isNoteOff (message))
                continue;

            // A note message: its status byte holds the channel.
            const auto channel = channelOf (message);
            const auto note = (int) message.getRawData()[1];
            auto& open = openNoteOns[(size_t) ((channel - 1) & 15) * 128 + (size_t) (note & 127)];

            if (open >= 0)
            {
                if (on)
                {
                    // Every pair found so far ends before j, so inserting here moves no pair's index.
                    const auto time = message.getTimeStamp();
                    take.insert (take.begin() + (std::ptrdiff_t) j, { juce::MidiMessage::noteOff (channel, note).withTimeStamp (time) });
                    ++j;
                }

                take[(size_t) open].noteOff = on ? (int) j - 1 : (int) j;
                open = -1;
            }

            if (on)
            {
                take[j].noteOff = -1;
                open = (int) j;
            }
        }

        pairsMatched = true;
    }

    void removeTakeEvent (size_t index, bool withItsNoteOff)
    {
        // Marked only: the indices of the pairs stay valid until compactTake.
        if (withItsNoteOff && take[index].noteOff >= 0)
            take[(size_t) take[index].noteOff].removed = true;

        take[index].removed = true;
    }

    void compactTake()
    {
        const auto kept = std::remove_if (take.begin(), take.end(), [] (const TakeEvent& e) { return e.removed; });
        if (kept != take.end())
        {
            take.erase (kept, take.end());
            pairsMatched = false;
        }
    }

    // A take that lost events: a note that sounded when a gap began ends there, and a note-off
    // after a gap whose note-on did not survive it goes, so that no note spans a gap, whose
    // note-offs may be lost with it, and the counts of note-ons and note-offs no longer tell which
    // notes are held.
    void endNotesAtGaps()
    {
        matchTakePairs();

        // The gaps in the order of their times.
        std::array<double, MidiFileRecorder::maximumGaps> starts {};
        const auto numGaps = (size_t) state.gaps.count;
        std::copy (state.gaps.starts.begin(), state.gaps.starts.begin() + (std::ptrdiff_t) numGaps, starts.begin());
        std::sort (starts.begin(), starts.begin() + (std::ptrdiff_t) numGaps);
        const auto firstGapAfter = [&] (double time)
        {
            const auto* gap = std::lower_bound (starts.data(), starts.data() + numGaps, time);
            return gap == starts.data() + numGaps ? -1.0 : *gap;
        };
        const auto anyGapBefore = [&] (double time) { return numGaps > 0 && starts[0] <= time; };

        std::vector<bool> paired (take.size(), false);
        const auto count = take.size();
        for (size_t i = 0; i < count; ++i)
        {
            if (! isNoteOn (take[i].message))
                continue;

            const auto on = take[i].message.getTimeStamp();
            const auto gap = firstGapAfter (on);
            const auto off = take[i].noteOff;
            if (off >= 0)
                paired[(size_t) off] = true;

            if (gap < 0.0 || (off >= 0 && take[(size_t) off].message.getTimeStamp() <= gap))
                continue;

            if (off >= 0)
            {
                take[(size_t) off].message.setTimeStamp (gap);
            }
            else
            {
                const auto& message = take[i].message;
                take.emplace_back (MidiTools::statusForChannel (0x80, message.getChannel()), message.getNoteNumber() & 0x7f, 0, gap);
            }
            pairsMatched = false;
        }

        for (size_t i = 0; i < count; ++i)
            if (isNoteOff (take[i].message) && ! paired[i] && anyGapBefore (take[i].message.getTimeStamp()))
                take[i].removed = true;

        compactTake();
        pairsMatched = false;
        sortTake();
    }

    template <typename NoteOffAdded>
    void endHeldNotes (NoteOffAdded& noteOffAdded)
    {
        matchTakePairs();

        // Collected first: the note-offs go in at the take's last recording tick, which may lie
        // among the events already recorded.
        juce::Array<juce::MidiMessage> unmatched;
        for (size_t i = take.size(); i-- > 0;)
            if (isNoteOn (take[i].message) && take[i].noteOff < 0)
                unmatched.add (take[i].message);

        const auto end = (double) (state.lastTick + state.tickOffset) - state.startCorrection;
        for (const auto& noteOn : unmatched)
        {
            const auto channel = noteOn.getChannel();
            const auto note = noteOn.getNoteNumber() & 0x7f;
            if (state.lastTick >= 0)
            {
                take.emplace_back (MidiTools::statusForChannel (0x80, channel), note, 0, end < 0.0 ? 0.0 : end);
                pairsMatched = false;
                noteOffAdded (note);
            }
        }

        // They were added at the end: each goes after the last event whose time is not later.
        // Pairing again would insert nothing (every note-on is followed by its note-off or by
        // nothing of its note), and the trim and the tidy-up pair the take themselves.
        sortTake();
    }

    void trimToWholeBars()
    {
        const auto total = state.lastTick + state.tickOffset;
        const auto bar = barLengthInTicks (state.ticksPerQuarter, state.numerator, state.denominator);
        if (bar <= 0 || total <= 0)
            return;

        const auto bars = total / bar;
        if (bars <= 0 || total % bar >= state.ticksPerQuarter)
            return;

        // The recording ran on less than a quarter past a bar line: that bit is cut off.
        const auto lastKept = (double) (bar * bars - 1);

        for (size_t i = take.size(); i-- > 0;)
        {
            const auto& message = take[i].message;
            if (isNoteOn (message) && message.getTimeStamp() > lastKept)
                removeTakeEvent (i, true);
        }

        compactTake();

        for (auto& event : take)
            if (isNoteOff (event.message) && event.message.getTimeStamp() > lastKept)
                event.message.setTimeStamp (lastKept);

        matchTakePairs();
    }

    void tidyNoteEnds()
    {
        sortTake();
        matchTakePairs();

        // A pair's note-off lies after its note-on, so the events removed on the way down are never
        // reached again.
        bool moved = false;
        for (size_t i = take.size(); i-- > 0;)
        {
            const auto& event = take[i];
            if (! isNoteOn (event.message) || event.noteOff < 0)
                continue;

            auto& noteOff = take[(size_t) event.noteOff].message;
            const auto length = noteOff.getTimeStamp() - event.message.getTimeStamp();

            if (length <= 2.0)
            {
                removeTakeEvent (i, true);
                continue;
            }

            // A note-off one tick past a step boundary belongs on the boundary.
            const auto off = (juce::int64) noteOff.getTimeStamp();
            if (off % 2 != 0 && (off - 1) % 24 == 0)
            {
                noteOff.setTimeStamp ((double) (off - 1));
                moved = true;
            }
        }

        // Pairing again would insert nothing: a kept note-on is still followed first by its own
        // note-off, and nothing reads the pairs after this.
        compactTake();
        // Moved note-offs may now lie before events of the tick they left; removing events keeps
        // the order of the rest.
        if (moved)
            sortTake();
    }

    void buildTracks (juce::MidiFile& targetFile, juce::MidiFile& spareTarget, const juce::String& takeTrackName)
    {
        std::array<bool, 17> used {};
        for (const auto& event : take)
            used[(size_t) channelOf (event.message)] = true;

        std::array<int, 17> channels {};
        int numChannels = 0;
        for (int channel = 0; channel < (int) used.size(); ++channel)
            if (used[(size_t) channel])
                channels[(size_t) numChannels++] = channel;

        const int numTracks = numChannels < 2 ? 1 : numChannels;

        // The file of the take before lends its events to this one when it has no more tracks than
        // this one needs; what it holds beyond this take goes.
        if (spareTarget.getNumTracks() > 0)
        {
            const auto timeFormat = targetFile.getTimeFormat();
            if (targetFile.getNumTracks() == 0 && timeFormat > 0 && spareTarget.getNumTracks() <= numTracks)
            {
                std::swap (targetFile, spareTarget);
                targetFile.setTicksPerQuarterNote (timeFormat);
            }
            spareTarget.clear();
        }

        // Each track is filled where it stays: MidiFile::addTrack copies every event of a finished
        // track once more. The take is sorted, so every event goes in at the end, and one pass over it
        // fills every track: meta events go into each of them.
        struct Cursor
        {
            juce::MidiMessageSequence* track;
            // The track's own holders, read through its array: a library call per event adds up.
            // Only the kept ones are reused, before anything is added (which may move the array).
            juce::MidiMessageSequence::MidiEventHolder** holders;
            int kept;
            int filled;
            // The track's name event, which goes in after the events at time 0 (where adding it to
            // the finished track puts it).
            juce::MidiMessage name;
            bool named;
        };

        std::array<Cursor, 17> cursors {};
        std::array<int, 17> trackOfChannel {};
        for (int t = 0; t < numTracks; ++t)
        {
            if (t >= targetFile.getNumTracks())
                targetFile.addTrack (juce::MidiMessageSequence());

            auto* track = const_cast<juce::MidiMessageSequence*> (targetFile.getTrack (t));
            const auto name = numTracks == 1 ? takeTrackName : "Ch. " + juce::String (channels[(size_t) t]);
            cursors[(size_t) t] = { track, track->begin(), track->getNumEvents(), 0,
                                    juce::MidiMessage::textMetaEvent (3, name).withTimeStamp (0.0), false };
            if (numChannels >= 2)
                trackOfChannel[(size_t) channels[(size_t) t]] = t;
        }

        const auto store = [] (Cursor& cursor, const juce::MidiMessage& message)
        {
            if (cursor.filled < cursor.kept)
            {
                auto* holder = cursor.holders[cursor.filled];
                holder->message = message;
                holder->noteOffObject = nullptr;
            }
            else
            {
                cursor.track->addEvent (message);
            }

            ++cursor.filled;
        };

        const auto put = [&store] (Cursor& cursor, const juce::MidiMessage& message)
        {
            if (! cursor.named && message.getTimeStamp() > 0.0)
            {
                store (cursor, cursor.name);
                cursor.named = true;
            }
            store (cursor, message);
        };

        for (const auto& event : take)
        {
            if (numTracks == 1)
                put (cursors[0], event.message);
            else if (event.message.isMetaEvent())
                for (int t = 0; t < numTracks; ++t)
                    put (cursors[(size_t) t], event.message);
            else
                put (cursors[(size_t) trackOfChannel[(size_t) channelOf (event.message)]], event.message);
        }

        for (int t = 0; t < numTracks; ++t)
        {
            auto& cursor = cursors[(size_t) t];
            if (! cursor.named)
                store (cursor, cursor.name);

            for (int i = cursor.kept; --i >= cursor.filled;)
                cursor.track->deleteEvent (i, false);
        }
    }

    std::vector<TakeEvent>& take;
    const TakeState& state;
    // matchTakePairs' note-on still waiting for its note-off, by channel and note (-1 for none).
    std::array<int, 16 * 128> openNoteOns {};
    // Whether the noteOff indices of the take still hold (see matchTakePairs).
    bool pairsMatched = false;
};

//==================================================================================================
MidiFileRecorder::MidiFileRecorder()
{
    midiFile.setTicksPerQuarterNote (defaultTicksPerQuarter);
    take().reserve ((size_t) reservedTakeEvents);
    // The message texts are made here, so that the audio thread never makes them.
    messages();
}

MidiFileRecorder::~MidiFileRecorder()
{
    for (const auto& file : temporaryFiles)
        if (file.existsAsFile())
            file.deleteFile();

    for (auto& slot : spareChunks)
        delete slot.exchange (nullptr);
}

MidiFileRecorder::TakeBuffer::~TakeBuffer()
{
    while (firstChunk != nullptr)
        delete std::exchange (firstChunk, firstChunk->next);
}

MidiFileRecorder::Chunk* MidiFileRecorder::chunkWithRoom() noexcept
{
    auto& buffer = takeBuffers[(size_t) writerBuffer];
    auto* chunk = buffer.writtenChunk;

    if (chunk != nullptr && chunk->events.size() < chunk->events.capacity())
        return chunk;

    // An empty chunk that an earlier take of this buffer used.
    auto* next = chunk != nullptr ? chunk->next : buffer.firstChunk;
    if (next == nullptr)
    {
        for (auto& slot : spareChunks)
            if ((next = slot.exchange (nullptr, std::memory_order_acquire)) != nullptr)
                break;

        if (next == nullptr)
            return nullptr;

        // A spare goes to the end of the buffer's chain, which is where the written chunk is.
        if (chunk != nullptr)
            chunk->next = next;
        else
            buffer.firstChunk = next;
    }

    buffer.writtenChunk = next;
    return next;
}

void MidiFileRecorder::gatherChunks (TakeBuffer& buffer)
{
    for (auto* chunk = buffer.firstChunk; chunk != nullptr && buffer.writtenChunk != nullptr; chunk = chunk->next)
    {
        buffer.events.insert (buffer.events.end(), std::make_move_iterator (chunk->events.begin()), std::make_move_iterator (chunk->events.end()));
        chunk->events.clear();
        if (chunk == buffer.writtenChunk)
            break;
    }

    buffer.writtenChunk = nullptr;
}

void MidiFileRecorder::emptyTake (TakeBuffer& buffer) noexcept
{
    // Frees nothing: the events are short messages kept in place.
    buffer.events.clear();
    for (auto* chunk = buffer.firstChunk; chunk != nullptr; chunk = chunk->next)
        chunk->events.clear();
    buffer.writtenChunk = nullptr;
}

void MidiFileRecorder::makeSpareChunks()
{
    const auto capacity = (size_t) liveCapacity.load (std::memory_order_relaxed);
    for (auto& slot : spareChunks)
    {
        if (slot.load (std::memory_order_acquire) != nullptr)
            continue;

        auto chunk = std::make_unique<Chunk>();
        chunk->events.reserve (capacity);
        slot.store (chunk.release(), std::memory_order_release);
    }
}

int MidiFileRecorder::getNumTakeEvents() const noexcept
{
    const auto& buffer = takeBuffers[(size_t) writerBuffer];
    auto count = buffer.events.size();
    for (auto* chunk = buffer.firstChunk; chunk != nullptr; chunk = chunk->next)
        count += chunk->events.size();
    return (int) count;
}

const juce::MidiMessage& MidiFileRecorder::getTakeEvent (int index) const
{
    const auto& buffer = takeBuffers[(size_t) writerBuffer];
    auto at = (size_t) index;
    if (at < buffer.events.size())
        return buffer.events[at].message;

    at -= buffer.events.size();
    for (auto* chunk = buffer.firstChunk; chunk != nullptr; chunk = chunk->next)
    {
        if (at < chunk->events.size())
            return chunk->events[at].message;
        at -= chunk->events.size();
    }

    jassertfalse;
    return buffer.events.back().message;
}

void MidiFileRecorder::reset (int)
{
    // From here on the finished take is an older one: nobody is shown it any more.
    takeNumber.fetch_add (1, std::memory_order_acq_rel);
    hasRecording = false;
    recording = false;
    for (auto& count : heldCounts)
        count.store (0, std::memory_order_relaxed);
    ticksPerQuarter = defaultTicksPerQuarter;
    clearTake();
    startCorrection = 0.0;
    tickOffset = 0;
    lastTick = 0;
    numerator = 4;
    denominator = 4;
    noteOnCount = 0;
    noteOffCount = 0;
    announcesEachEvent = true;
    announce (resetPending, messages().reset);
}

void MidiFileRecorder::clearTake()
{
    // Emptying the take frees nothing: its events are short messages kept in place.
    emptyTake (takeBuffers[(size_t) writerBuffer]);
    gaps = {};

    // A recorder with live storage may be reset on the audio thread, which leaves the files alone;
    // a render on it sets the file aside when it finishes (see finalize).
    if (keepsLiveEvents)
        return;

    // Off the audio thread the last take's file is set aside whole: the next take writes its events
    // into the same storage rather than this one freeing it and that one making it again.
    withdrawOwnFile();
    if (midiFile.getNumTracks() > 0)
    {
        std::swap (midiFile, spareFile);
        midiFile.clear();
    }
    midiFile.setTicksPerQuarterNote (defaultTicksPerQuarter);
}

void MidiFileRecorder::startRecording (bool shouldTrackTimeSignature, bool announceEachEvent)
{
    reset();
    recording = true;
    trackTimeSignature = shouldTrackTimeSignature;
    announcesEachEvent = announceEachEvent;
    liveTake = keepsLiveEvents && announceEachEvent;
}

//==================================================================================================
void MidiFileRecorder::loopOrMetreChange (juce::int64 tick, int newNumerator, int newDenominator)
{
    if (tick < lastTick)
        tickOffset += toTwelveTickGrid (lastTick);

    lastTick = tick;

    if (trackTimeSignature && newNumerator > 0 && newDenominator > 0
        && (newNumerator != numerator || newDenominator != denominator))
    {
        numerator = newNumerator;
        denominator = newDenominator;
    }
}

void MidiFileRecorder::announceNoteChange()
{
    announce (noteChangePending, messages().noteChange);
}

void MidiFileRecorder::insert (const juce::MidiMessage& message, double lag)
{
    // In recording order: the stable sort when the take ends keeps that order among equal times.
    const auto time = getRecordingTime (lag);
    append (time, message.withTimeStamp (time));
}

void MidiFileRecorder::recordEventAt (const juce::MidiMessage& message)
{
    append (message.getTimeStamp(), message);
}

void MidiFileRecorder::reserveLiveStorage (int events)
{
    const auto capacity = juce::jmax (events, reservedTakeEvents);
    liveCapacity.store (juce::jmax (capacity, liveCapacity.load()), std::memory_order_relaxed);

    // Every buffer becomes the writer's in turn. Before the first live take none is handed round
    // yet; later the message thread makes room in each buffer before it hands it back.
    if (! keepsLiveEvents)
        for (auto& buffer : takeBuffers)
            buffer.events.reserve ((size_t) capacity);
    else
        take().reserve ((size_t) capacity);

    keepsLiveEvents = true;
    makeSpareChunks();
}

void MidiFileRecorder::announce (std::atomic<bool>& pending, const juce::String& message)
{
    if (keepsLiveEvents)
        pending = true;
    else
        sendActionMessage (message);
}

void MidiFileRecorder::sendPendingMessages()
{
    if (resetPending.exchange (false))
        sendActionMessage (messages().reset);
    if (noteChangePending.exchange (false))
        sendActionMessage (messages().noteChange);
    if (addMessagePending.exchange (false))
        sendActionMessage (messages().addMessage);

    finishHandedOverTake();

    if (keepsLiveEvents)
        makeSpareChunks();
}

bool MidiFileRecorder::hasPendingMessages() const noexcept
{
    return resetPending.load() || noteChangePending.load() || addMessagePending.load()
           || (middleBuffer.load (std::memory_order_acquire) & handedOverBit) != 0;
}

void MidiFileRecorder::recordEvent (const juce::MidiMessage& message)
{
    if (! recording || lastTick < 0)
        return;

    juce::MidiMessage copy (message);
    copy.setTimeStamp (0.0);
    insert (copy, 0.0);
    if (announcesEachEvent)
        announce (addMessagePending, messages().addMessage);
}

//==================================================================================================
MidiFileRecorder::TakeState MidiFileRecorder::currentState() const noexcept
{
    TakeState state;
    state.lastTick = lastTick;
    state.tickOffset = tickOffset;
    state.startCorrection = startCorrection;
    state.numerator = numerator;
    state.denominator = denominator;
    state.ticksPerQuarter = ticksPerQuarter;
    state.noteOnCount = noteOnCount;
    state.noteOffCount = noteOffCount;
    state.trackTimeSignature = trackTimeSignature;
    state.number = takeNumber.load (std::memory_order_relaxed);
    state.gaps = gaps;
    return state;
}

void MidiFileRecorder::finalize (bool)
{
    if (! recording)
        return;

    // A render on a recorder with live storage: the last file of this thread is set aside here
    // rather than at the reset, which may run on the audio thread.
    if (keepsLiveEvents)
    {
        withdrawOwnFile();
        if (midiFile.getNumTracks() > 0)
        {
            std::swap (midiFile, spareFile);
            midiFile.clear();
        }
        midiFile.setTicksPerQuarterNote (defaultTicksPerQuarter);
    }

    const auto state = currentState();
    gatherChunks (takeBuffers[(size_t) writerBuffer]);
    Finisher finisher (take(), state);
    // The note-offs that end held notes count as recorded, and are announced at once.
    finisher.finish (midiFile, spareFile, getTrackName(), [this] (int note)
    {
        ++noteOffCount;
        auto& held = heldCounts[(size_t) note];
        held.store (juce::jmax (0, held.load (std::memory_order_relaxed) - 1), std::memory_order_relaxed);
        if (announcesEachEvent)
            sendActionMessage (messages().noteChange);
    });
    recording = false;
    emptyTake (takeBuffers[(size_t) writerBuffer]);

    // Shown from midiFile itself, without a copy: nobody else records into this recorder until the
    // next take of this thread, which withdraws it first.
    publish (std::shared_ptr<const juce::MidiFile> (std::shared_ptr<const juce::MidiFile>(), &midiFile), state.number,
             state.gaps.lostEvents, true);
    hasRecording = true;
    sendActionMessage (messages().finalize);
}

void MidiFileRecorder::handTakeOver()
{
    if (! recording)
        return;

    recording = false;
    auto& buffer = takeBuffers[(size_t) writerBuffer];
    buffer.state = currentState();

    // The take goes to the middle whole; what was there comes back: an empty buffer, or a take that
    // the message thread has not finished yet, which this newer one replaces.
    const auto previous = middleBuffer.exchange (writerBuffer | handedOverBit, std::memory_order_acq_rel);
    writerBuffer = previous & ~handedOverBit;
    emptyTake (takeBuffers[(size_t) writerBuffer]);

    for (auto& count : heldCounts)
        count.store (0, std::memory_order_relaxed);
}

void MidiFileRecorder::finishHandedOverTake()
{
    if ((middleBuffer.load (std::memory_order_acquire) & handedOverBit) == 0)
        return;

    readerBuffer = middleBuffer.exchange (readerBuffer, std::memory_order_acq_rel) & ~handedOverBit;
    auto& buffer = takeBuffers[(size_t) readerBuffer];

    auto file = std::make_shared<juce::MidiFile>();
    file->setTicksPerQuarterNote (defaultTicksPerQuarter);
    juce::MidiFile noStorage;
    gatherChunks (buffer);
    Finisher (buffer.events, buffer.state).finish (*file, noStorage, getTrackName(), [] (int) {});
    emptyTake (buffer);
    // The next hand-over gives this buffer to the audio thread, which records into it.
    buffer.events.reserve ((size_t) liveCapacity.load (std::memory_order_relaxed));

    publish (std::move (file), buffer.state.number, buffer.state.gaps.lostEvents, false);

    // Set first and checked after: a take that started meanwhile has cleared it or clears it still.
    hasRecording = true;
    if (! hasFinishedTake())
        hasRecording = false;

    sendActionMessage (messages().finalize);
}

void MidiFileRecorder::publish (std::shared_ptr<const juce::MidiFile> file, juce::int64 number, juce::int64 lostEvents, bool ownFile)
{
    {
        const juce::SpinLock::ScopedLockType lock (finishedLock);
        // A take finished on the message thread after a later one finished on another thread.
        if (number < publishedTake.load (std::memory_order_relaxed))
            return;

        std::swap (finished, file);
        finishedLostEvents = lostEvents;
        finishedIsOwnFile = ownFile;
        publishedTake.store (number, std::memory_order_release);
    }
    // The file it replaced goes here, outside the lock, never on the audio thread.
}

void MidiFileRecorder::withdrawOwnFile()
{
    // midiFile is about to change: a finished take shown from it goes. Releasing it frees nothing,
    // as it owns nothing.
    const juce::SpinLock::ScopedLockType lock (finishedLock);
    if (finishedIsOwnFile)
    {
        finished.reset();
        finishedIsOwnFile = false;
    }
}

void MidiFileRecorder::handFileOver (std::shared_ptr<juce::MidiFile> into)
{
    if (into == nullptr)
        return;

    withdrawOwnFile();
    std::swap (*into, midiFile);
    juce::int64 lostEvents = 0;
    {
        const juce::SpinLock::ScopedLockType lock (finishedLock);
        lostEvents = finishedLostEvents;
    }
    publish (std::move (into), publishedTake.load (std::memory_order_acquire), lostEvents, false);
}

const juce::MidiFile& MidiFileRecorder::getFile() const noexcept
{
    static const juce::MidiFile none;
    const juce::SpinLock::ScopedLockType lock (finishedLock);
    return finished != nullptr ? *finished : none;
}

MidiFileRecorder::FinishedTake MidiFileRecorder::getFinishedTake() const
{
    FinishedTake taken;
    {
        const juce::SpinLock::ScopedLockType lock (finishedLock);
        taken.file = finished;
        taken.number = publishedTake.load (std::memory_order_relaxed);
        taken.lostEvents = finishedLostEvents;
    }

    if (taken.number != takeNumber.load (std::memory_order_acquire))
        return {};
    return taken;
}

void MidiFileRecorder::setTrackName (const juce::String& name)
{
    const juce::SpinLock::ScopedLockType lock (trackNameLock);
    trackName = name;
}

juce::String MidiFileRecorder::getTrackName() const
{
    const juce::SpinLock::ScopedLockType lock (trackNameLock);
    return trackName;
}
