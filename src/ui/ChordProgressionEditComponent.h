#pragma once

#include "JuceIncludes.h"
#include "ui/ChordProgressionDisplayComponent.h"
#include "ui/ScaleChooserComponent.h"

#include <memory>

class PluginModel;
class GeneratorModel;
class ChordProgressionModel;
class ChordProgressionGenerator;
class PatchModel;
class PatchModelMidiDragDropComponent;

// The generator's edit page: the current chord progression in the chord lane, its key, suggested
// scales, a new progression from the same algorithm (the dice) or another one ("More"), the way
// back to the choose page and the confirmation that takes the user to the patches ("OK"). It keeps
// the built-in "Chords" patch rendered against the current chords for its drag box.
//
// Message thread. Every render of the "Chords" patch goes through the plug-in model's render lock.
class ChordProgressionEditComponent : public juce::Component,
                                      public juce::ActionListener,
                                      public juce::ChangeListener
{
public:
    explicit ChordProgressionEditComponent (PluginModel* model);
    ~ChordProgressionEditComponent() override;

    // Refreshes the buttons; unless the preview player asked, the lane takes the progression again,
    // the scale chooser follows the key and the "Chords" patch is rendered again (not during a drag
    // of a chord edge, whose end renders it once).
    void setDisplayFromModel (bool fromPreviewPlayer, juce::String message);

    void paint (juce::Graphics&) override {}
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The click actions.
    void confirm();
    void changeChords();
    void rollDice();
    void showGeneratorMenu();
    void showSuggestedScales();
    void togglePlay();

    // The menu of suggested scales: entries with "---" become separators, every other entry i has
    // the id i + 1; an empty list gives one disabled item.
    static juce::PopupMenu buildSuggestedScalesMenu (const juce::StringArray& suggestions);
    static constexpr const char* noSuggestionsText = "No suggestions available.";

    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    ChordProgressionModel* chordProgressionModel = nullptr;
    ChordProgressionGenerator* chordProgressionGenerator = nullptr;
    juce::TextButton okButton { "OK" };
    juce::TextButton playButton { "Play" };
    juce::TextButton changeChordsButton { "Change chords" };
    juce::DrawableButton generateButton { "generateButton", juce::DrawableButton::ImageOnButtonBackground };
    juce::TextButton moreButton { "More" };
    juce::Label associatedScaleLabel;
    ChordProgressionDisplayComponent chordLane;
    ScaleChooserComponent scaleChooser;
    juce::TextButton suggestedScalesButton { "Suggested scales..." };
    // the generator's, which outlives the page (null without a generator)
    PatchModel* chordsPatch = nullptr;
    std::unique_ptr<PatchModelMidiDragDropComponent> chordsDragBox;

private:
    bool hasLastAlgorithm() const;
    bool isPreviewPlaying() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordProgressionEditComponent)
};
