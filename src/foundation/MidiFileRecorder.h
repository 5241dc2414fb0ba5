#pragma once

#include "JuceIncludes.h"
#include "foundation/MidiTools.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

// Records the MIDI that the block processing produces, tick by tick at 96 ticks per quarter note,
// and turns it into a MIDI file when playback ends. Recording runs on the thread that runs the
// block processing; listeners hear of changes asynchronously on the message thread.
//
// Each finished take is published whole (getFinishedTake): a reader writes the file it took while
// the next take records. A render finishes its take on its own thread; the audio thread only hands
// a live take over (handTakeOver), and the message thread finishes it (sendPendingMessages).
class MidiFileRecorder : public juce::ActionBroadcaster
{
public:
    MidiFileRecorder();
    ~MidiFileRecorder() override;

    // Back to idle: nothing recorded, no file. The track name and the temporary files stay.
    void reset (int unused = 0);

    // reset, then record. With trackTimeSignature the time signature follows newTick and the
    // finished recording is trimmed to whole bars. Without announceEachEvent (a take that nobody
    // watches as it grows, such as an offline render) the recorded notes and messages send no
    // "noteChange" or "addMessage"; the reset and the finished take are announced all the same.
    void startRecording (bool trackTimeSignature, bool announceEachEvent = true);

    // The engine's new tick and the host's time signature (a pair with a value of 0 or less is
    // ignored). A tick below the last one means the host looped: the recording then carries on
    // after what it holds.
    // Every tick of a take comes here: only a loop or a new metre goes further than the tick.
    void newTick (juce::int64 tick, int newNumerator, int newDenominator)
    {
        if (! recording)
            return;

        if (tick < lastTick || (trackTimeSignature && (newNumerator != numerator || newDenominator != denominator)))
            loopOrMetreChange (tick, newNumerator, newDenominator);
        else
            lastTick = tick;
    }

    // lag: ticks by which the event lies behind the engine's current tick. Every note of a take is
    // recorded twice, on and off: made in place, without a call per step.
    void recordNoteOn (int channel, int note, int velocity, double lag)
    {
        if (! recording)
            return;

        ++noteOnCount;

        if (lastTick < 0)
            return;

        note &= 0x7f;
        insertNote (MidiTools::statusForChannel (0x90, channel), note, juce::jlimit (0, 127, velocity), lag);
        auto& held = heldCounts[(size_t) note];
        held.store (held.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (announcesEachEvent)
            announceNoteChange();
    }

    void addNoteOff (int channel, int note, double lag)
    {
        ++noteOffCount;

        if (! recording || lastTick < 0)
            return;

        note &= 0x7f;
        insertNote (MidiTools::statusForChannel (0x80, channel), note, 0, lag);
        auto& held = heldCounts[(size_t) note];
        held.store (juce::jmax (0, held.load (std::memory_order_relaxed) - 1), std::memory_order_relaxed);
        if (announcesEachEvent)
            announceNoteChange();
    }
    // A three-byte message (a pitch bend) at the current recording tick.
    void recordEvent (const juce::MidiMessage& message);

    // Ends held notes, trims, tidies short notes and builds midiFile, on the thread that recorded
    // the take (an offline render, a caller of its own), and publishes it as the finished take.
    void finalize (bool unused = false);

    // The end of a take on the audio thread, which may neither allocate nor free: the take's events
    // and what finishing them reads are handed over whole, and sendPendingMessages finishes the
    // file on the message thread, publishes it and announces it. Nothing waits: a take handed over
    // before the message thread came by for the one before replaces that one.
    void handTakeOver();

    // The finished take's file for a caller that keeps it: its events go into *into without a
    // copy, and midiFile takes what *into held, as storage for the next take. *into is published
    // as the finished take; nothing changes it afterwards. Off the audio thread only.
    void handFileOver (std::shared_ptr<juce::MidiFile> into);

    // The last finished take's file, wherever it went. For the thread that records (an offline
    // render, a caller of its own); another thread takes getFinishedTake.
    const juce::MidiFile& getFile() const noexcept;

    // A finished take as published: nothing changes its file while anyone holds it. number tells
    // the takes of this recorder apart; lostEvents counts the events that found no room while the
    // take was recorded (see append).
    struct FinishedTake
    {
        std::shared_ptr<const juce::MidiFile> file;
        juce::int64 number = -1;
        juce::int64 lostEvents = 0;

        explicit operator bool() const noexcept { return file != nullptr; }
    };

    // The finished take while no newer take started; empty before it is finished and once the
    // next one starts. Any thread but the audio thread (a reader may be the last holder of a file).
    FinishedTake getFinishedTake() const;
    // Whether getFinishedTake would find one; any thread, without touching the record.
    bool hasFinishedTake() const noexcept
    {
        return publishedTake.load (std::memory_order_acquire) == takeNumber.load (std::memory_order_acquire);
    }

    // The name of the single track of a finished file; renders name it after their patch.
    void setTrackName (const juce::String& name);
    juce::String getTrackName() const;

    // A message at its own time stamp, after the events recorded before it at that time; for
    // events that the caller places itself, such as the closing events of a rendered clip.
    void recordEventAt (const juce::MidiMessage& message);

    // For recording on the audio thread: the take's storage is reserved here for this many events,
    // and chunks of as many are kept ready beyond it (see sendPendingMessages), so that recording a
    // live take of any length allocates nothing.
    void reserveLiveStorage (int events);
    // With live storage, "midiFileRecorderReset", "noteChange" and "addMessage" are not sent from
    // the audio thread; a listener calls this on the message thread, which finishes a take that
    // handTakeOver left, publishes it and announces it, and sends each other message once when it
    // is due. It also makes the chunks the audio thread takes when a live take outgrows its
    // reservation.
    void sendPendingMessages();
    // Something waits for sendPendingMessages. Any thread.
    bool hasPendingMessages() const noexcept;

    // The events recorded so far in this take, in recording order, each stamped with its recording
    // time; finalize empties the take.
    int getNumTakeEvents() const noexcept;
    const juce::MidiMessage& getTakeEvent (int index) const;

    // Events of live takes that found no room and were left out, since construction. Any thread.
    juce::int64 getDroppedLiveEvents() const noexcept { return droppedLiveEvents.load (std::memory_order_relaxed); }

    // Where an event with this lag is recorded; never below 0.
    double getRecordingTime (double lag) const noexcept
    {
        const auto time = (double) (lastTick + tickOffset) - lag - startCorrection;
        return time < 0.0 ? 0.0 : time;
    }

    static constexpr int defaultTicksPerQuarter = 96;

    // Read by the recorder's drag box on the message thread while a take is recorded (on the audio
    // thread, or by a render on its own thread). hasRecording: a take was finished and no newer one
    // started since.
    std::atomic<bool> recording { false };
    std::atomic<bool> hasRecording { false };
    bool trackTimeSignature = false;
    int numerator = 4;
    int denominator = 4;
    juce::int64 tickOffset = 0;
    juce::int64 lastTick = 0;
    int ticksPerQuarter = defaultTicksPerQuarter;
    // The files written from finished takes for dragging; deleted with the recorder. Only files that
    // were written are listed, so the recorder never deletes a file it did not write. Message
    // thread only, as are the two below.
    juce::Array<juce::File> temporaryFiles;
    // The file last written for dragging and the number of the take it holds: it counts while that
    // take is the finished one. A new take leaves both alone.
    juce::String lastWrittenPath;
    juce::int64 lastWrittenTake = -1;
    // Per note: note-ons minus note-offs recorded, never below 0. Only the recording thread
    // changes them; the drag box paints them.
    std::array<std::atomic<int>, 128> heldCounts {};
    // The file that finalize builds, which the finished take shows until the next take of this
    // thread or a hand-over.
    juce::MidiFile midiFile;
    // 0, -1 or -2: moves the events of a sequencer that started off the 12-tick grid onto it.
    double startCorrection = 0.0;
    int noteOnCount = 0;
    int noteOffCount = 0;
    bool keepsLiveEvents = false;
    // Set by startRecording; a reset sets it again.
    bool announcesEachEvent = true;
    std::atomic<bool> resetPending { false }, noteChangePending { false }, addMessagePending { false };
    std::atomic<juce::int64> droppedLiveEvents { 0 };

    // Room for the events of an eight-bar clip of a busy page, so that a render records without
    // growing its storage; a longer take grows it once and the room stays for the next.
    static constexpr int reservedTakeEvents = 4096;

private:
    // An event of the take, with the index of its note-off once the pairs are matched (-1 for none).
    struct TakeEvent
    {
        TakeEvent (juce::MidiMessage m) noexcept : message (std::move (m)) {}
        // A note message made where it stays.
        TakeEvent (int status, int note, int velocity, double time) noexcept : message (status, note, velocity, time) {}

        juce::MidiMessage message;
        int noteOff = -1;
        bool removed = false;
    };

    // Stretches of a live take whose events found no room (see append), each known by the earliest
    // time of its lost events. The last one that fits ends the take: whatever comes after it is
    // lost too.
    static constexpr int maximumGaps = 16;
    struct Gaps
    {
        std::array<double, maximumGaps> starts {};
        int count = 0;
        bool open = false;         // the last event was lost
        juce::int64 lostEvents = 0;

        bool full() const noexcept { return count == maximumGaps; }
    };

    // What finishing a take reads besides its events, as it was when the take ended.
    struct TakeState
    {
        juce::int64 lastTick = 0;
        juce::int64 tickOffset = 0;
        double startCorrection = 0.0;
        int numerator = 4;
        int denominator = 4;
        int ticksPerQuarter = defaultTicksPerQuarter;
        int noteOnCount = 0;
        int noteOffCount = 0;
        bool trackTimeSignature = false;
        juce::int64 number = 0;
        Gaps gaps;
    };

    // Room for a live take's events beyond its buffer's reservation, made by the message thread.
    struct Chunk
    {
        std::vector<TakeEvent> events;   // reserved when made, never grown
        Chunk* next = nullptr;
    };

    // A take's events with the state they were recorded in. A live take's events go on in its
    // chunks, in order, after those of the vector; an emptied take keeps its chunks, empty, as room
    // for the next take in this buffer.
    struct TakeBuffer
    {
        std::vector<TakeEvent> events;
        TakeState state;
        Chunk* firstChunk = nullptr;     // owned; each chunk owns the next
        Chunk* writtenChunk = nullptr;   // the last chunk that holds events, or null

        TakeBuffer() = default;
        TakeBuffer (const TakeBuffer&) = delete;
        TakeBuffer& operator= (const TakeBuffer&) = delete;
        ~TakeBuffer();
    };

    class Finisher;

    std::vector<TakeEvent>& take() noexcept { return takeBuffers[(size_t) writerBuffer].events; }
    const std::vector<TakeEvent>& take() const noexcept { return takeBuffers[(size_t) writerBuffer].events; }
    TakeState currentState() const noexcept;

    // The chunk that takes the live take's next event: the one in use, the next empty one the
    // buffer holds, or a spare from the message thread. Null when there is none.
    Chunk* chunkWithRoom() noexcept;
    // Moves the events of a buffer's chunks behind those of its vector (which may grow: never on
    // the audio thread) and leaves the chunks empty.
    static void gatherChunks (TakeBuffer& buffer);
    // Empties a buffer's vector and chunks without freeing anything.
    static void emptyTake (TakeBuffer& buffer) noexcept;
    // Makes spare chunks for the audio thread until every slot holds one. Message thread.
    void makeSpareChunks();

    void insert (const juce::MidiMessage& message, double lag);
    void insertNote (int status, int note, int velocity, double lag)
    {
        // Made at its time where it stays.
        const auto time = getRecordingTime (lag);
        append (time, status, note, velocity, time);
    }

    // Adds an event at time to the take. A live take never grows its storage: past its buffer's
    // reservation it goes on in chunks that the message thread made ahead of need, and when none is
    // left the event is lost and counted. The take remembers where such a gap began: the notes
    // that sounded then end there when the take is finished, rather than at whatever of theirs
    // came after the gap, and what of a note comes only after the gap is left out. After the last
    // gap it can remember, the take keeps nothing more.
    template <typename... Args>
    void append (double time, Args&&... args)
    {
        auto& events = take();
        if (! liveTake)
        {
            events.emplace_back (std::forward<Args> (args)...);
            return;
        }

        if (! (gaps.open && gaps.full()))
        {
            if (events.size() < events.capacity())
            {
                events.emplace_back (std::forward<Args> (args)...);
                gaps.open = false;
                return;
            }
            if (auto* chunk = chunkWithRoom())
            {
                chunk->events.emplace_back (std::forward<Args> (args)...);
                gaps.open = false;
                return;
            }
        }

        loseEvent (time);
    }

    void loseEvent (double time) noexcept
    {
        droppedLiveEvents.fetch_add (1, std::memory_order_relaxed);
        ++gaps.lostEvents;
        if (! gaps.open)
        {
            gaps.open = true;
            gaps.starts[(size_t) gaps.count++] = time;
        }
        else
        {
            auto& start = gaps.starts[(size_t) gaps.count - 1];
            start = std::min (start, time);
        }
    }
    void loopOrMetreChange (juce::int64 tick, int newNumerator, int newDenominator);
    void announceNoteChange();
    void announce (std::atomic<bool>& pending, const juce::String& message);
    void clearTake();
    void finishHandedOverTake();
    void publish (std::shared_ptr<const juce::MidiFile> file, juce::int64 number, juce::int64 lostEvents, bool ownFile);
    void withdrawOwnFile();

    // Three buffers of take events that go round without a copy: the recording thread records into
    // the writer's, handTakeOver swaps it with the one in the middle, and the message thread swaps
    // its own with the middle one when that holds a take it has not finished yet (handedOverBit).
    // Only finalize and a recorder without live storage use the writer's alone.
    std::array<TakeBuffer, 3> takeBuffers;
    int writerBuffer = 0;
    int readerBuffer = 1;
    std::atomic<int> middleBuffer { 2 };
    static constexpr int handedOverBit = 4;

    // The room that reserveLiveStorage asked for in each buffer, and in each chunk.
    std::atomic<int> liveCapacity { 0 };

    // Spare chunks: only the message thread fills an empty slot, only the audio thread empties a
    // full one, so neither waits. Two spares carry a dense take for minutes beyond the reservation
    // while the message thread, which tops them up every second, is held up.
    static constexpr int spareChunkSlots = 2;
    std::array<std::atomic<Chunk*>, spareChunkSlots> spareChunks {};

    // Set by startRecording: a take recorded on the audio thread, which may not grow its storage.
    // A take that nobody watches as it grows (a render) records on a thread that may.
    bool liveTake = false;
    // The gaps of the take being recorded; emptied when it starts.
    Gaps gaps;

    // Counts the takes; a reset (on any thread) starts the next one.
    std::atomic<juce::int64> takeNumber { 0 };

    // Without live storage, the last take's file between a reset and the next finished take, whose
    // events that take overwrites in place (see Finisher::buildTracks).
    juce::MidiFile spareFile;

    // The finished take as published (guarded by finishedLock), and its number, also readable without
    // the lock. ownFile: it is midiFile itself, which the next take of the recording thread uses again.
    mutable juce::SpinLock finishedLock;
    std::shared_ptr<const juce::MidiFile> finished;
    juce::int64 finishedLostEvents = 0;
    bool finishedIsOwnFile = false;
    std::atomic<juce::int64> publishedTake { -1 };

    // Read by the message thread while it finishes a take, written by a render before its take.
    mutable juce::SpinLock trackNameLock;
    juce::String trackName { "Melody" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFileRecorder)
};
