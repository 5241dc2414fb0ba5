#pragma once

#include "JuceIncludes.h"
#include "plugin/ClipHandOver.h"

#include <atomic>
#include <vector>

class PluginModel;
class GeneratorModel;
class ChordProgressionModel;

// Plays one clip in a loop, one tick (of 96 per quarter note) per call, for previewing without the
// host's transport: a patch tile's Play button plays the patch's clip, the chord lane plays the
// progression. Whoever drives it asks once per tick for that tick's events, which all come on MIDI
// channel 1 (channel 10 is never played).
//
// playState: -2 stop requested, -1 play requested, 1 playing, 2 stopped. Requests are taken over
// at the next tick, which first ends every note still sounding.
//
// Threads. setMidiFile, play and stop run on the message thread and notify the change listeners
// there, at once (only while the generator lets messages through). The tick runs on the audio
// thread: the clip is built aside and handed over whole (ClipHandOver, as the host-synced player
// does), the audio thread hands the clip it played back and the message thread frees it; the audio
// thread never allocates, waits or frees. requestStopFromAudioThread (controller 123) only sets the state;
// the play controls read playState.
class GeneratorMidiPlayer : public juce::ChangeBroadcaster
{
public:
    GeneratorMidiPlayer (PluginModel* pluginModel, GeneratorModel* generatorModel, ChordProgressionModel* chordModel);
    ~GeneratorMidiPlayer() override;

    // Loads a clip: its first track plays. loopLength below 1 loops over whole 4/4 bars that reach
    // the last event (at least one); otherwise the loop is loopLength raised to a quarter note, or
    // the smallest multiple of that reaching the last event.
    void setMidiFile (juce::MidiFile file, int loopLength);
    // With a listener: restarts from the start, and the listener becomes the only one. Without:
    // resumes where it stopped.
    void play (juce::ChangeListener* listener);
    // Back to the start, stop requested, listeners notified and then removed.
    void stop();
    // Controller 123 on the audio thread: stop requested, nothing else.
    void requestStopFromAudioThread() noexcept;

    // Audio thread: the events of the current tick into result (cleared first, time stamps 0);
    // allocates nothing while result has room for them.
    void getMessagesForNewTick (juce::Array<juce::MidiMessage>& result) noexcept;

    static int calculateLoopLength (const juce::MidiFile& file, int loopLength);

    std::atomic<juce::ChangeListener*> currentListener { nullptr };
    GeneratorModel* generatorModel = nullptr;
    std::atomic<int> tickCounter { 0 };
    std::atomic<int> lengthInTicks { 0 };
    std::atomic<int> playState { -2 };

private:
    struct Clip
    {
        juce::MidiFile midiFile;
        juce::MidiMessageSequence events;
        int lengthInTicks = 0;
        Clip* nextRetired = nullptr;
    };

    void notify();
    void releaseSoundingNotes (juce::Array<juce::MidiMessage>& result) noexcept;

    // Audio thread only.
    Clip* playingClip = nullptr;
    // Notes whose note-on went out and whose note-off did not, in order of their start.
    std::vector<int> soundingNotes;

    ClipHandOver<Clip> handOver;

    static constexpr size_t mostSoundingNotes = 1024;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorMidiPlayer)
};
