#pragma once

#include "JuceIncludes.h"

class PluginModel;
class MidiDragDropComponent;

// The bar along the top of the main screen: twelve page buttons, the version label (about box;
// right click: "Reset UI scaling."), the loudspeaker that switches the preview sound with its menu
// of sounds, and the "Sequencer", "Presets" and "More" buttons of the main-screen pages.
class MainScreenBorderComponent : public juce::Component,
                                  public juce::ActionListener
{
public:
    explicit MainScreenBorderComponent (PluginModel* model);
    ~MainScreenBorderComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;

    void setDisplayFromModel();
    void toggleSound();
    void showSoundMenu();
    void showAboutBox();
    void showScalingMenu();

    // The label text and the about box's title: project name, "v" and version.
    static juce::String getVersionLine();
    static juce::File getSoundInstructionMarker();

    PluginModel* pluginModel = nullptr;
    juce::OwnedArray<juce::TextButton> pageButtons;
    juce::DrawableButton soundButton { "soundButton", juce::DrawableButton::ImageOnButtonBackground };
    juce::TextButton soundMenuButton { "..." };
    bool soundButtonShowsMenuArrow = false;
    juce::TextButton sequencerButton { "Sequencer" }, presetsButton { "Presets" }, moreButton { "More" };
    juce::Label versionLabel;
    // The drag box of the recorded MIDI.
    std::unique_ptr<MidiDragDropComponent> recorderDragBox;

    static constexpr int pageRadioGroup = 34567;
    static constexpr int screenRadioGroup = 98765;

private:
    int showMenu (const juce::PopupMenu& menu);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainScreenBorderComponent)
};
