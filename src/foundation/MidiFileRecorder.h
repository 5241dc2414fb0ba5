#pragma once

#include "JuceIncludes.h"
#include "foundation/MidiTools.h"

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

// Records the MIDI that the block processing produces, tick by tick at 96 ticks per quarter note,
// and turns it into a MIDI file when playback ends. Recording runs on the thread that runs the
// block processing; listeners hear of changes asynchronously on the message thread.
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

    // Ends held notes, trims, tidies short notes and builds midiFile.
    void finalize (bool unused = false);

    // The finished take's file for a caller that keeps it: its events go into *into without a
    // copy, and midiFile takes what *into held, as storage for the next take. Until the next take
    // starts, getFile reads the take's file through into. Off the audio thread only.
    void handFileOver (std::shared_ptr<juce::MidiFile> into);

    // The last finished take's file, wherever it went; midiFile while nothing was handed over
    // since the take started.
    const juce::MidiFile& getFile() const noexcept;

    // A message at its own time stamp, after the events recorded before it at that time; for
    // events that the caller places itself, such as the closing events of a rendered clip.
    void recordEventAt (const juce::MidiMessage& message);

    // For recording on the audio thread: the take's storage is reserved here for this many events,
    // so that recording a live take allocates nothing until the reservation is used up.
    void reserveLiveStorage (int events);
    // With live storage, "midiFileRecorderReset", "noteChange" and "addMessage" are not sent from
    // the audio thread, and a reset there hands the last take's file over instead of freeing it; a
    // listener calls this on the message thread, which frees what was handed over and sends each
    // message once when it is due.
    void sendPendingMessages();

    // The events recorded so far in this take, in recording order, each stamped with its recording
    // time; finalize empties the take.
    int getNumTakeEvents() const noexcept { return (int) take.size(); }
    const juce::MidiMessage& getTakeEvent (int index) const { return take[(size_t) index].message; }

    // Where an event with this lag is recorded; never below 0.
    double getRecordingTime (double lag) const noexcept
    {
        const auto time = (double) (lastTick + tickOffset) - lag - startCorrection;
        return time < 0.0 ? 0.0 : time;
    }

    static constexpr int defaultTicksPerQuarter = 96;

    // Read by the recorder's drag box on the message thread while a take is recorded (on the audio
    // thread, or by a render on its own thread).
    std::atomic<bool> recording { false };
    std::atomic<bool> hasRecording { false };
    std::atomic<bool> fileWritten { false };
    bool trackTimeSignature = false;
    int numerator = 4;
    int denominator = 4;
    juce::int64 tickOffset = 0;
    juce::int64 lastTick = 0;
    int ticksPerQuarter = defaultTicksPerQuarter;
    juce::String trackName { "Melody" };
    // The files written from the finished recording for dragging; deleted with the recorder. Only
    // files that were written are listed, so the recorder never deletes a file it did not write.
    juce::Array<juce::File> temporaryFiles;
    // The file last written from the recording; it counts only while fileWritten is set, so a reset
    // (on the audio thread) need not touch the string.
    juce::String lastWrittenPath;
    // Per note: note-ons minus note-offs recorded, never below 0. Only the recording thread
    // changes them; the drag box paints them.
    std::array<std::atomic<int>, 128> heldCounts {};
    juce::MidiFile midiFile;
    // 0, -1 or -2: moves the events of a sequencer that started off the 12-tick grid onto it.
    double startCorrection = 0.0;
    int noteOnCount = 0;
    int noteOffCount = 0;
    bool keepsLiveEvents = false;
    // Set by startRecording; a reset sets it again.
    bool announcesEachEvent = true;
    std::atomic<bool> resetPending { false }, noteChangePending { false }, addMessagePending { false };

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

    void insert (const juce::MidiMessage& message, double lag);
    void insertNote (int status, int note, int velocity, double lag)
    {
        // Made at its time where it stays.
        take.emplace_back (status, note, velocity, getRecordingTime (lag));
        pairsMatched = false;
    }
    void loopOrMetreChange (juce::int64 tick, int newNumerator, int newDenominator);
    void announceNoteChange();
    void sortTake();
    void matchTakePairs();
    void removeTakeEvent (size_t index, bool withItsNoteOff);
    void compactTake();
    void announce (std::atomic<bool>& pending, const juce::String& message);
    void endHeldNotes();
    void trimToWholeBars();
    void tidyNoteEnds();
    void buildTracks();
    void clearTake();

    // The take: recorded into storage that outlives it, tidied up in place when it ends, and only
    // then written into the file's tracks, each event once.
    std::vector<TakeEvent> take;
    // matchTakePairs' note-on still waiting for its note-off, by channel and note (-1 for none).
    std::array<int, 16 * 128> openNoteOns {};
    // Whether the noteOff indices of the take still hold (see matchTakePairs).
    bool pairsMatched = false;

    // A finished take's file that a reset on the audio thread set aside for the message thread to
    // free. Whichever side the flag names alone touches it: the audio thread fills it while it is
    // empty, the message thread empties it while it is full.
    juce::MidiFile retiredFile;
    std::atomic<bool> retiredFull { false };

    // Without live storage, the last take's file between a reset and the next finished take, whose
    // events that take overwrites in place (see buildTracks).
    juce::MidiFile spareFile;

    // Where the last handed-over file went. A reset (on any thread, the audio thread too) only
    // stops showing it; it is let go of where the next one is handed over, or with the recorder.
    std::shared_ptr<const juce::MidiFile> handedOver;
    std::atomic<bool> showsHandedOver { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFileRecorder)
};
