#pragma once

#include "ui/ModificatorPanel.h"
#include "ui/PlaybackDisplayComponent.h"

// The left column of the generator's main page: the side panels in their frames ("Search", then
// "Octave settings, swing, and speed", each only when its show variable is 1), the playback bar
// under them, and along the bottom "Export", "Change chords", "Edit chords", the sound menu's cog
// and the preview gain knob. Every generator-model message refreshes the knob, the bar and every
// panel. The owner gives the column its bounds and paints its background.
class ModificatorComponentsHolder : public juce::Component,
                                    public juce::ActionListener
{
public:
    explicit ModificatorComponentsHolder (PluginModel* model);
    ~ModificatorComponentsHolder() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;

    void setDisplayFromModel (juce::String message);

    // The frame's height for its content: with a title bar 38 more, without 16 more.
    static int getPanelHeight (const ModificatorPanel& panel);

    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    ChordProgressionModel* chordProgressionModel = nullptr;
    juce::TextButton exportButton { "Export" };
    juce::Slider gainSlider;
    juce::Label gainLabel;
    juce::TextButton editChordsButton { "Edit chords" };
    juce::TextButton changeChordsButton { "Change chords" };
    PlaybackDisplayComponent playbackDisplay;
    juce::DrawableButton soundButton { "settingsButton", juce::DrawableButton::ImageOnButtonBackground };
    juce::OwnedArray<ModificatorPanel> panels;

    static constexpr int panelGap = 5;
    static constexpr const char* soundMenuHeader = "Sound source";

private:
    void editChords();
    void gainChanged();
    void showSoundMenu();
    // What the sound menu and the cog's tooltip say about the sound: a chosen sound installed
    // nowhere, else the synthesizer's notice, with the sounds' display names.
    juce::String getSoundNotice() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModificatorComponentsHolder)
};
