#pragma once

#include "JuceIncludes.h"

#include <array>
#include <atomic>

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
    // finished recording is trimmed to whole bars.
    void startRecording (bool trackTimeSignature);

    // The engine's new tick and the host's time signature (a pair with a value of 0 or less is
    // ignored). A tick below the last one means the host looped: the recording then carries on
    // after what it holds.
    void newTick (juce::int64 tick, int newNumerator, int newDenominator);

    // lag: ticks by which the event lies behind the engine's current tick.
    void recordNoteOn (int channel, int note, int velocity, double lag);
    void addNoteOff (int channel, int note, double lag);
    // A three-byte message (a pitch bend) at the current recording tick.
    void recordEvent (const juce::MidiMessage& message);

    // Ends held notes, trims, tidies short notes and builds midiFile.
    void finalize (bool unused = false);

    // For recording on the audio thread: events are kept in storage reserved here for this many
    // events and enter the sequence only when the recording is finalised (in the order that
    // inserting each at once gives), so that recording a live take allocates nothing until the
    // reservation is used up. Without it every event enters the sequence at once.
    void reserveLiveStorage (int events);
    // Moves the kept events into the sequence.
    void flushLiveEvents();
    // With live storage, "midiFileRecorderReset", "noteChange" and "addMessage" are not sent from
    // the audio thread, and a reset there hands the last take's storage over instead of freeing
    // it; a listener calls this on the message thread, which frees what was handed over and sends
    // each message once when it is due.
    void sendPendingMessages();

    // Where an event with this lag is recorded; never below 0.
    double getRecordingTime (double lag) const noexcept;

    static constexpr int defaultTicksPerQuarter = 96;

    bool recording = false;
    bool hasRecording = false;
    bool fileWritten = false;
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
    // Per note: note-ons minus note-offs recorded, never below 0.
    std::array<int, 128> heldCounts {};
    juce::MidiFile midiFile;
    juce::MidiMessageSequence sequence;
    // 0, -1 or -2: moves the events of a sequencer that started off the 12-tick grid onto it.
    double startCorrection = 0.0;
    int noteOnCount = 0;
    int noteOffCount = 0;
    // Events recorded since the last flush, each stamped with its recording time.
    juce::Array<juce::MidiMessage> liveEvents;
    bool keepsLiveEvents = false;
    std::atomic<bool> resetPending { false }, noteChangePending { false }, addMessagePending { false };

private:
    void insert (const juce::MidiMessage& message, double lag);
    void announce (std::atomic<bool>& pending, const juce::String& message);
    void endHeldNotes();
    void trimToWholeBars();
    void tidyNoteEnds();
    void buildTracks();
    void clearTake();

    // A finished take's storage that a reset on the audio thread set aside for the message thread
    // to free. Whichever side the flag names alone touches it: the audio thread fills it while it
    // is empty, the message thread empties it while it is full.
    juce::MidiMessageSequence retiredSequence;
    juce::MidiFile retiredFile;
    std::atomic<bool> retiredFull { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFileRecorder)
};
