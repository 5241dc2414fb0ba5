#pragma once

#include "JuceIncludes.h"
#include "ui/MidiDragTargetComponent.h"
#include "ui/WidgetTools.h"

#include <functional>
#include <map>

class PluginModel;
class GeneratorModel;
class ChordProgressionModel;

// The generator's first page: where the user gets a chord progression by generating one, importing
// a MIDI file (chooser or drop box), loading a stored, recent, factory or pasted one, or going back
// to the one that exists. It never switches pages itself: every way ends in a call of the
// chord-progression model, whose messages move the generator model on.
//
// Menus, choosers and boxes go through the platform services. Message thread.
class ChordProgressionChooseComponent : public juce::Component,
                                        public juce::ActionListener,
                                        public juce::ListBoxModel
{
public:
    explicit ChordProgressionChooseComponent (PluginModel* model);
    ~ChordProgressionChooseComponent() override;

    // Re-reads the recent progressions and which of "Generate chord progression" and "Back to
    // existing chords" are shown. The generator view calls it each time it shows this page.
    void setDisplayFromModel();
    void setVersionInformationLabelText();

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}
    void resized() override;
    void actionListenerCallback (const juce::String&) override { setDisplayFromModel(); }

    int getNumRows() override { return recentChordProgressionNames.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int) override {}
    void listBoxItemClicked (int, const juce::MouseEvent&) override {}
    // Loads the selected recent progression as confirmed, which leads straight to the main page.
    void listBoxItemDoubleClicked (int, const juce::MouseEvent&) override;

    // "Import chords from MIDI file": a chooser in the last import folder; the chosen file is
    // imported and its folder remembered.
    void loadMidiFileButtonClicked();
    // "Load chord progression...": the load menu; the chosen item is carried out once it closed.
    void generalLoadButtonClicked();
    // The cog button's menu of user-interface sizes, 50% to 200%.
    void showScaleMenu();
    // Beside a size of the scale menu that the screen cannot hold, before the size it is shown at.
    static constexpr const char* scaleReducedToFitText = "shown at";
    void showAboutBox();
    void showImportRequirements();

    // A chord-progression file name as the user sees it: without ".tvs", "##" shown as ":".
    static juce::String getDisplayName (const juce::String& fileName);
    // The factory progressions' files in the folder and below it, by file name.
    static juce::Array<juce::File> getFactoryFilesForMenu (const juce::File& folder);

    static constexpr const char* buildDate = "2023-12-13";
    // The load menu's clipboard item keeps this id, enabled or not.
    static constexpr int clipboardItemId = 2;
    static constexpr const char* converterSuccessText = "All files are converted.";
    static constexpr const char* converterFailureText = "ERROR: couldn't convert file(s)";

    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    ChordProgressionModel* chordProgressionModel = nullptr;
    // Newest first, as read when the page was last shown.
    juce::StringArray recentChordProgressionNames;

    juce::Label versionInformationLabel;
    juce::Label infoMainLabel;
    ClickableLabelButton infoExtraLabel;
    juce::Label infoRecentChordProgressionsLabel;
    juce::TextButton loadTestChordProgressionButton { "Load test chord progression" };
    juce::TextButton loadFactoryChordProgressionButton { "Load factory chord progression" };
    juce::TextButton generalLoadButton { "Load chord progression..." };
    juce::TextButton generateChordProgressionButton { "Generate chord progression" };
    juce::TextButton loadMidiFileButton { "Import chords from MIDI file" };
    juce::TextButton backToExistingChordsButton { "Back to existing chords" };
    juce::DrawableButton settingsButton { "settingsButton", juce::DrawableButton::ImageOnButtonBackground };
    MidiDragTargetComponent midiDragTarget;
    juce::ListBox recentChordProgressionsList { {}, this };

private:
    // Loads a stored progression file for editing; false when it has gone or was refused.
    bool loadProgressionFile (const juce::File& file);
    void runChordProgressionsConverter();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordProgressionChooseComponent)
};
