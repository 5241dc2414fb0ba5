#pragma once

#include "JuceIncludes.h"

class PluginModel;
class GeneratorModel;
class ChordProgressionModel;

// The box on the choose page that takes one MIDI file dropped from the desktop and imports it as
// the new chord progression; it lights up while a file it accepts is dragged over it.
class MidiDragTargetComponent : public juce::Component,
                                public juce::FileDragAndDropTarget
{
public:
    explicit MidiDragTargetComponent (PluginModel* model);
    ~MidiDragTargetComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    // Exactly one file whose name ends in ".mid" or ".midi", in any case.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void fileDragExit (const juce::StringArray& files) override;
    // Imports the file; a file that has gone or is a folder is ignored without a word.
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    static constexpr const char* idleText = "Drop a MIDI\nchord progression here";
    static constexpr const char* dragOverText = "Drop file to load\nchord progression";

    bool isDragOver = false;
    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    ChordProgressionModel* chordProgressionModel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDragTargetComponent)
};
