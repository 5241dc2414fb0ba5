#pragma once

#include "JuceIncludes.h"
#include "plugin/ClipHandOver.h"
#include "plugin/ClockTickManager.h"

#include <atomic>
#include <vector>

// Plays one short clip, looped, in step with the host's transport: on every tick of the clock it
// gives the clip's events of that tick on MIDI channel 1, and it ends its held notes when the loop
// restarts, when a new clip arrives and when the transport stops.
//
// While playing, a tick whose number lies past the next one (the host skipped one of our audio
// cycles, or moved forward) moves the clip on by the ticks it skipped, so the clip stays on the
// host's grid instead of falling behind by one tick per dropout. Within one pass of the clip the
// notes that span the new position sound on and only those whose note-off was skipped end; a skip
// past the clip's end ends every held note, as the loop restart it jumped over would have. A new
// clip taken over later counts the skipped ticks too.
//
// The clip is replaced from the message thread and the rendering thread while the audio thread
// plays it. A replacement is built completely on the calling thread and handed over whole
// (ClipHandOver); the audio thread takes it at its next tick and hands the clip it played back, and
// the setting threads delete it. The audio thread never waits and never frees.
class DawSyncedMidiFilePlayer : public ClockTickSubscriber
{
public:
    DawSyncedMidiFilePlayer();
    ~DawSyncedMidiFilePlayer();

    // Replaces the clip; taken over at the next tick. A lengthHint below 1 loops over whole bars of
    // the file's time signature, 1 or more gives the length in ticks (rounded up to a quarter note).
    // A file without tracks clears the clip. Any thread.
    void setMidiFileForDawPlay (juce::MidiFile file, int lengthHint);

    // Audio thread.
    void newTickHasHappened (long long tick,
                             long long tickCounter,
                             bool isPlaying,
                             juce::MidiBuffer* outputBuffer,
                             double samplePosition,
                             int,
                             juce::Array<juce::MidiMessage>& tickMessages) override;
    void loopRestartHasHappened() override;

    // True until the audio thread has taken over the last clip that was set.
    bool isNewClipPending() const;

    // For the views: clip tick to play next, clip length in ticks (0: no clip), the transport's
    // playing flag at the last tick. Display only.
    std::atomic<int> position { 0 };
    std::atomic<int> loopLength { 0 };
    std::atomic<bool> isPlaying { false };

private:
    struct Clip
    {
        juce::MidiFile midiFile;               // the file as handed over
        juce::MidiMessageSequence events;      // its first track, in ticks of 96 per quarter note
        int loopLength = 0;
        // Notes sounding from this clip, in sending order, a note possibly more than once. Reserved
        // for every note-on of the clip: all are flushed at the latest when the loop restarts, so
        // the audio thread never has to grow it.
        std::vector<int> heldNotes;
        Clip* nextRetired = nullptr;
    };

    static int calculateLoopLength (const juce::MidiFile& file, int lengthHint);
    // Sends the note-off of a held note and forgets it; a note that is not held gives nothing.
    static void endHeldNote (Clip& clip, int note, juce::Array<juce::MidiMessage>& tickMessages);
    // Ends the held notes whose note-off lies on a clip tick in [from, to).
    static void endNotesEndingWithin (Clip& clip, int from, int to, juce::Array<juce::MidiMessage>& tickMessages);

    ClipHandOver<Clip> handOver;
    Clip* playingClip = nullptr;                 // audio thread only

    // Audio thread only. The number of the last tick while playing, whether the next tick's number
    // may be compared with it (not after a stop or a loop restart), and the ticks the host jumped
    // over since the transport started.
    long long lastTick = 0;
    bool followsTickNumbers = false;
    long long skippedTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DawSyncedMidiFilePlayer)
};
