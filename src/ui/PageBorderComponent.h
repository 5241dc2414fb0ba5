#pragma once

#include "JuceIncludes.h"
#include "subprojects/ComboBoxWithArrows.h"
#include "ui/ModificatorPanel.h"
#include "ui/RasterSliderLookAndFeel.h"
#include "ui/ScaleChooserComponent.h"

class PageModel;
class PluginModel;
class SubProject;

// The header strip of one page: octave shift, swing amount and type, the page's key, the "New.."
// starter presets, the clipboard and settings menus and, for its sub-project owners, a preset list
// that browses the page presets and their package folders. The page view of the main screen builds
// it without the list and rebinds it with setNewPageModel when the current page changes. Under a
// sub-project the sub-project's page-header switches decide which rows show.
class PageBorderComponent : public juce::Component,
                            public juce::Button::Listener,
                            public juce::ActionListener
{
public:
    PageBorderComponent (PageModel* page, bool withPresetList);
    ~PageBorderComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    void actionListenerCallback (const juce::String& message) override;

    void setNewPageModel (PageModel* page);
    void preparePresetListForFolder (juce::String folder, bool force);
    void setDisplayFromModel();
    void loadPresetFromList (int selectedId);

    // The three menus; each runs modally inside its button's click.
    void clickOnNew();
    void clickOnClipboard();
    void clickOnSettings();

    // The settings menu's percentages: 50 to 200 in steps of 10.
    static juce::StringArray getUiScalingEntries();
    // The entry the stored factor ticks: its integer percentage and "%".
    static juce::String getUiScalingTick (double factor);

    PageModel* pageModel = nullptr;
    ComboBoxWithArrows presetList;
    juce::String currentPresetFolder { "_init_" };
    RasterSliderLookAndFeel sliderLookAndFeel;
    juce::Slider octaveSlider;
    juce::Slider swingSlider;
    juce::TextButton swingType16Button { "16" };
    juce::TextButton swingType8Button { "8" };
    ScaleChooserComponent scaleChooser;
    juce::TextButton newButton { "New.." };
    juce::DrawableButton settingsButton { "settingsButton", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton clipboardButton { "clipboardButton", juce::DrawableButton::ImageOnButtonBackground };
    LabelComponent octaveLabel { "Octave", true };
    LabelComponent swingLabel { "Swing", true };
    LabelComponent tonicLabel { "Tonic", false };
    bool showsTonicLabel = false;

    static constexpr juce::uint32 accentColour = 0xff45b46a;
    static constexpr int swingTypeRadioGroup = 237772;

private:
    PluginModel* getPluginModel() const;
    // The plug-in model's sub-project; null in builds without one.
    SubProject* getSubProject() const;
    static int scaleChooserModeFor (PageModel* page);
    ScaleModel* followedScaleModel() const;
    void layOutSwingAndOctaveRows (int x0);
    int showMenu (const juce::PopupMenu& menu);
    // True when the page was loaded.
    bool loadPageFile (const juce::File& file, const juce::String& nameOnSuccess);
    void copyPageToClipboard();
    void chooseUiScaling (double scale);
    void editDefaultInputTransformer();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageBorderComponent)
};
