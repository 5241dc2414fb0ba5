#pragma once

#include "JuceIncludes.h"
#include "foundation/MidiFileRecorder.h"
#include "ui/PlaybackWatch.h"

class RenderLock;
class TemporaryClipFolder;

// The drag box of the MIDI the plug-in recorded: invisible while the recorder is idle, grey with
// the held notes and "[Recording]" while it records, rose with "MIDI" once the recording is
// finished. The first mouse-down after a recording ends writes the finished take that the recorder
// published into the instance's clip folder; that file is dragged out on this and every later
// mouse-down until the next take starts. A take that lost events says how many in a message box
// on that first mouse-down instead of dragging. Renders record into the same recorder under renderLock:
// the box writes a take only while no render runs.
class MidiDragDropComponent : public juce::Component,
                              public juce::ActionListener,
                              private juce::Timer,
                              private PlaybackWatch::Follower
{
public:
    MidiDragDropComponent (MidiFileRecorder* recorder, TemporaryClipFolder& clipFolder, RenderLock& renderLock);
    ~MidiDragDropComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void actionListenerCallback (const juce::String& message) override;

    // The file written from the recorder's finished take, while that take is the finished one; else
    // empty.
    juce::String getRecorderPath() const;

    juce::String dragFilePath;
    MidiFileRecorder* recorder = nullptr;
    const bool showHeldNotes = true;

    // How often the recorder is asked for the messages that recording on the audio thread leaves
    // for the message thread, while it leaves any; an idle recorder is left to the shared watch.
    static constexpr int recorderPollMs = 100;
    // Polls after which no message of the recorder came, about a second, before the recorder is
    // left to the watch: a take's notes come further apart than one poll.
    static constexpr int quietPollsBeforeRest = 10;

    // One poll of the recorder, as the timer makes it.
    void timerCallback() override;
    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;

private:
    void lookForNews() override;
    // Writes a finished take that was not written yet; false when it could not be written.
    bool writeRecording (const MidiFileRecorder::FinishedTake& finished);

    TemporaryClipFolder& folder;
    RenderLock& renderLock;
    juce::SharedResourcePointer<PlaybackWatch> watch;
    int quietPolls = 0;
    bool heardSinceLastPoll = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDragDropComponent)
};
