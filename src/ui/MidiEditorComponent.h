#pragma once

#include "JuceIncludes.h"

class PluginModel;
class MidiConverterModel;
class MidiConverterNoteModel;

// The converter window's piano roll: the imported notes on rows of pitches and bars, coloured by
// group and labelled with the step token each grouped note becomes, the controller and pitch-bend
// curves, and the start and end markers of the range to convert. Without notes it shows a drop hint
// and takes one MIDI file dropped onto it.
//
// A left click or a drag across notes puts them into the current group and selects the last one; a
// double click takes a note out of its group; a right click opens the note's menu; the markers are
// dragged. Copy and paste keys copy the selected note's settings. Painting stores where each note,
// marker and the timeline lie; the mouse handlers test against the last painting.
//
// The converter window copies the model's time signature, key range and bar count into the view
// and repaints it on every model message; the view listens to nothing itself.
class MidiEditorComponent : public juce::Component,
                            public juce::ActionListener,
                            public juce::Timer,
                            public juce::FileDragAndDropTarget
{
public:
    explicit MidiEditorComponent (PluginModel* model);
    ~MidiEditorComponent() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override {}
    void timerCallback() override {}
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void actionListenerCallback (const juce::String&) override {}

    // The colour of a note of that group; grey outside the groups 0 to 9.
    static juce::Colour colourForGroup (int groupId);

    // The note whose last drawn rectangle holds the point; null when none does.
    MidiConverterNoteModel* findNoteAt (int x, int y) const;

    // The note's context menu at the mouse, and what the choice does.
    void showNoteMenu (MidiConverterNoteModel& note);

    PluginModel* pluginModel = nullptr;
    MidiConverterModel* midiConverterModel = nullptr;
    bool isFileDragOver = false;
    int dragMode = 0;   // 0 notes, 1 start marker, 2 end marker
    int dragOffsetX = 0;
    juce::Rectangle<int> startMarkerArea, endMarkerArea;
    int timelineStartX = 0, timelineEndX = 0, timelineLengthInTicks = 0;
    int numerator = 4, denominator = 4, lowestNoteShown = 36, highestNoteShown = 60, numberOfBars = 1;

private:
    void paintDropHint (juce::Graphics& g);
    void paintRoll (juce::Graphics& g);
    void selectAndGroup (MidiConverterNoteModel& note, int groupId);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiEditorComponent)
};
