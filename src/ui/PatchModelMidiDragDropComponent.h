#pragma once

#include "JuceIncludes.h"

class PatchModel;

// The drag box of one patch: a miniature piano roll of the patch's rendered clip ("(calculating)"
// while the box is disabled), which hands the clip to the host as a MIDI file when the mouse goes
// down on it. A mouse-down also makes the patch the active one. The clip file is written when a
// drag starts, never for a disabled box; when it cannot be written, no drag starts (an older file
// of the patch is never handed over instead) and the failure is logged.
class PatchModelMidiDragDropComponent : public juce::Component,
                                        public juce::ActionListener
{
public:
    explicit PatchModelMidiDragDropComponent (PatchModel* patch);
    ~PatchModelMidiDragDropComponent() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void actionListenerCallback (const juce::String& message) override;

    // The miniature of the clip's first track for an image of that size: one bar per note, white
    // at opacity 0xCC, on a transparent background. A clip without events, or whose events all lie
    // at time 0, draws nothing.
    static juce::Image paintPianoRoll (const juce::MidiFile& clip, int width, int height);

    // The file the last drag handed over; empty when none started.
    juce::String dragFilePath;
    PatchModel* patchModel = nullptr;

    static constexpr const char* calculatingText = "(calculating)";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchModelMidiDragDropComponent)
};
