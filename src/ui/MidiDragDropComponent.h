#pragma once

#include "JuceIncludes.h"

class MidiFileRecorder;
class TemporaryClipFolder;

// The drag box of the MIDI the plug-in recorded: invisible while the recorder is idle, grey with
// the held notes and "[Recording]" while it records, rose with "MIDI" once the recording is
// finished. The first mouse-down after a recording ends writes it into the instance's clip folder;
// that file is dragged out on this and every later mouse-down until the recorder is reset.
class MidiDragDropComponent : public juce::Component,
                              public juce::ActionListener,
                              private juce::Timer
{
public:
    MidiDragDropComponent (MidiFileRecorder* recorder, TemporaryClipFolder& clipFolder);
    ~MidiDragDropComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void actionListenerCallback (const juce::String& message) override;

    // The recorder's file, when one was written from its finished recording; else empty.
    juce::String getRecorderPath() const;

    juce::String dragFilePath;
    MidiFileRecorder* recorder = nullptr;
    const bool showHeldNotes = true;

    // How often the recorder is asked for the messages that recording on the audio thread leaves
    // for the message thread.
    static constexpr int recorderPollMs = 100;

private:
    void timerCallback() override;
    // Writes a finished recording that was not written yet; false when it could not be written.
    bool writeRecording();

    TemporaryClipFolder& folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDragDropComponent)
};
