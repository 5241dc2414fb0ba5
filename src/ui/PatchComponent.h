#pragma once

#include "JuceIncludes.h"
#include "ui/PatchModelMidiDragDropComponent.h"

class PluginModel;
class GeneratorModel;
class PatchModel;
class PatternModel;

// One tag of a patch tile: the tag in white beside a bar of its colour. Clicks go to the tile.
class PatchTagLabel : public juce::TextButton
{
public:
    PatchTagLabel (juce::Colour colour, juce::Colour textColourToUse, const juce::String& tag);

    void paint (juce::Graphics&) override;
    void resized() override {}

    // The width the tag needs: its text at height 14 and room for the bar.
    static int getWidthForText (const juce::String& tag);

    juce::Colour tagColour;
    juce::Colour textColour;
    juce::String text;
};

// The tile of one patch on the generator's main page: its name, its tags, the drag box of its
// clip, a busy bar while it waits for its rendering and a marker while it is the active patch. A
// click makes the patch active. In developer mode a right click loads the patch's first page into
// the plug-in's current page and offers tools that reshape its first active pattern and copy
// pattern data to the clipboard.
class PatchComponent : public juce::Component,
                       public juce::ActionListener,
                       public juce::ChangeListener
{
public:
    PatchComponent (PluginModel* model, PatchModel* patch);
    ~PatchComponent() override;

    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The play button, the drag box and the busy bar from the patch's rendered and showing flags
    // and the preview player's state.
    void setDisplayFromModel();
    // Plays the clip in the preview player, or stops it when this tile's clip plays.
    void playOrStop();

    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    PatchModel* patchModel = nullptr;
    juce::Label nameLabel;
    juce::TextButton playButton;
    std::unique_ptr<PatchModelMidiDragDropComponent> dragBox;
    juce::OwnedArray<PatchTagLabel> tagLabels;
    // Outside 0..1, so the bar shows the framework's busy animation.
    double progressValue = 2.0;
    juce::ProgressBar progressBar { progressValue };

private:
    void runDeveloperMenu();

    // The patch's developer note as last read.
    juce::String developerNote;
    bool previewPlaysThisTile() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchComponent)
};

// The texts of the tile's developer tools, from a pattern's steps. A note step's code is
// 5 × octave shift + note value; values below 0.005 are written as 0; values are joined with ", ".
namespace PatchDeveloperTools
{
    // The mean note value of the note steps; 0 without any.
    double getNoteAverage (PatternModel& pattern);
    // Every step's value: a note step's code / 5, held over the steps that follow it.
    juce::String getCurveVariation1 (PatternModel& pattern);
    // As variation 1, but the steps between two notes slope towards the next note; the last step
    // is left out.
    juce::String getCurveVariation2 (PatternModel& pattern);
    // The note steps' velocities scaled so that the loudest is 1, sloping between notes; the last
    // step is left out. Empty without note steps; all 0 when every velocity is 0.
    juce::String getVelocityCurve (PatternModel& pattern);
}
