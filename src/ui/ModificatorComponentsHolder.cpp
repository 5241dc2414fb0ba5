#include "ui/ModificatorComponentsHolder.h"

#include "chords/ChordProgressionModel.h"
#include "foundation/JuceTools.h"
#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"
#include "preview/SynthMessages.h"
#include "ui/SwingAndOctavePanel.h"
#include "ui/TagSearchPanel.h"
#include "ui/WidgetTools.h"

namespace
{
    const char* const cogSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 512 512\">"
        "<path fill=\"#ddd\" fill-rule=\"evenodd\" d=\"M438 209 L489 219 L489 293 L438 303 L418 352 L447 395 "
        "L395 447 L352 418 L303 438 L293 489 L219 489 L209 438 L160 418 L117 447 L65 395 L94 352 L74 303 "
        "L23 293 L23 219 L74 209 L94 160 L65 117 L117 65 L160 94 L209 74 L219 23 L293 23 L303 74 L352 94 "
        "L395 65 L447 117 L418 160 Z M340 256 A84 84 0 1 0 172 256 A84 84 0 1 0 340 256 Z\"/></svg>";
}

ModificatorComponentsHolder::ModificatorComponentsHolder (PluginModel* model)
    : pluginModel (model),
      generatorModel (model->generatorModel.get()),
      chordProgressionModel (generatorModel->chordProgressionModel.get()),
      playbackDisplay (model)
{
    editChordsButton.onClick = [this] { editChords(); };
    editChordsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff586c8c));
    addAndMakeVisible (editChordsButton);

    changeChordsButton.onClick = [this] { generatorModel->setCurrentPageIndex (0); };
    changeChordsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff775451));
    addAndMakeVisible (changeChordsButton);

    exportButton.onClick = [this] { generatorModel->exportAllPatchesToDirectory ({}); };
    addAndMakeVisible (exportButton);

    addAndMakeVisible (playbackDisplay);

    gainSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    gainSlider.setRotaryParameters (juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, true);
    gainSlider.setRange (0.0, 1.0, 0.01);
    gainSlider.setValue (pluginModel->synthAudioSource.outputGain.load(), juce::dontSendNotification);
    gainSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    gainSlider.onValueChange = [this] { gainChanged(); };
    gainSlider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff3b3b3b));
    gainSlider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff141414));
    gainSlider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff45b46a));
    addAndMakeVisible (gainSlider);

    gainLabel.setText ("Gain", juce::dontSendNotification);
    gainLabel.setJustificationType (juce::Justification::centredBottom);
    gainLabel.setFont (11.2f);
    gainLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    addAndMakeVisible (gainLabel);

    if (auto cog = Tools::createDrawableFromSVG (cogSvg))
        soundButton.setImages (cog.get());
    soundButton.onClick = [this] { showSoundMenu(); };
    addAndMakeVisible (soundButton);

    const int panelWidth = pluginModel->getIntVariable ("modificatorPanelWidth", 0);
    const auto addPanel = [this, panelWidth] (const char* title, ModificatorPanelContent* content)
    {
        auto* panel = panels.add (new ModificatorPanel (pluginModel, title, panelWidth, content));
        addAndMakeVisible (panel);
    };

    if (pluginModel->getIntVariable ("showTagSearchField", 0) == 1)
        addPanel ("Search", new TagSearchPanel (pluginModel));
    if (pluginModel->getIntVariable ("showSwingAndOctaveField", 0) == 1)
        addPanel ("Octave settings, swing, and speed", new SwingAndOctavePanel (pluginModel));

    setWantsKeyboardFocus (true);
    generatorModel->addActionListener (this);
    // its sound changes carry what the user is told about the sound that plays
    pluginModel->synthAudioSource.addActionListener (this);
}

ModificatorComponentsHolder::~ModificatorComponentsHolder()
{
    panels.clear();
    generatorModel->removeActionListener (this);
    pluginModel->synthAudioSource.removeActionListener (this);
}

int ModificatorComponentsHolder::getPanelHeight (const ModificatorPanel& panel)
{
    return panel.contentHeight + (panel.title.isEmpty() ? 16 : 38);
}

void ModificatorComponentsHolder::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    exportButton.setBounds (0, h - 40, 65, 30);
    changeChordsButton.setBounds (69, h - 40, 105, 30);
    editChordsButton.setBounds (178, h - 40, 95, 30);
    soundButton.setBounds (277, h - 40, 30, 30);
    gainSlider.setBounds (w - 32, h - 46, 33, 33);
    gainLabel.setBounds (w - 32, h - 14, 33, 11);

    int y = 0;
    for (auto* panel : panels)
    {
        // the content is measured for the width it is shown at, so nothing of it is cut off
        panel->fitContentToWidth (w);
        panel->setBounds (0, y, w, getPanelHeight (*panel));
        y += panel->getHeight() + panelGap;
    }

    playbackDisplay.setBounds (0, y, w, 3);
}

void ModificatorComponentsHolder::actionListenerCallback (const juce::String& message)
{
    setDisplayFromModel (message);
}

void ModificatorComponentsHolder::setDisplayFromModel (juce::String message)
{
    // A sound that is not installed or does not load, and what plays instead, is said on the sound
    // button.
    soundButton.setTooltip (getSoundNotice());
    gainSlider.setValue (pluginModel->synthAudioSource.outputGain.load(), juce::dontSendNotification);
    playbackDisplay.repaint();

    for (auto* panel : panels)
        if (panel->content != nullptr)
            panel->content->setDisplayFromModel (message);
}

juce::String ModificatorComponentsHolder::getSoundNotice() const
{
    // Told once the sound list is there: before, a chosen sound in a subfolder is not listed yet.
    if (pluginModel->synthAudioSource.isSoundListMade() && generatorModel->isChosenSoundMissing())
        return juce::String (SoundNotices::chosenNotInstalled).replace ("<sound>", generatorModel->getSoundName());

    auto* generator = generatorModel;
    return pluginModel->synthAudioSource.getSoundNotice ([generator] (const juce::String& name)
    {
        return generator->displayNameOfSound (name);
    });
}

void ModificatorComponentsHolder::editChords()
{
    // the edit page's confirmation compares against this to see whether anything was changed
    generatorModel->chordProgressionDataStringBeforeEdit = chordProgressionModel->getChordProgressionDataString();
    generatorModel->setCurrentPageIndex (1);
}

void ModificatorComponentsHolder::gainChanged()
{
    // the preview synthesizer hands output gain × sound gain to its gain stage as one value, which
    // ramps there towards it; an unchanged product leaves the ramp alone
    pluginModel->synthAudioSource.setOutputGain ((float) gainSlider.getValue());
}

void ModificatorComponentsHolder::showSoundMenu()
{
    // The menu shows the sound list as it is; the list is made again in the background for the
    // next opening, so a SoundFont added meanwhile shows up then.
    pluginModel->synthAudioSource.refreshAvailableSoundFontNames();
    generatorModel->refreshSoundChoices();
    const auto entries = generatorModel->getSoundNames();
    const auto chosen = generatorModel->getSoundName();
    // A chosen sound that is installed nowhere is not in the list, and one whose SoundFont does not
    // load does not play: neither is marked, and the notice says why.
    auto current = chosen;
    if (! entries.contains (chosen))
        current = generatorModel->isChosenSoundMissing() ? juce::String() : juce::String (GeneratorModel::automaticSoundName);
    else if (chosen != GeneratorModel::automaticSoundName && pluginModel->synthAudioSource.isSoundSilent())
        current = {};

    juce::PopupMenu menu;
    menu.addSectionHeader (soundMenuHeader);
    // The notices' items get an id no entry has (0 means nothing chosen).
    for (const auto& notice : { getSoundNotice(), generatorModel->getSoundNamesNotice() })
        if (notice.isNotEmpty())
            menu.addItem (juce::PopupMenu::Item (notice).setID (-1).setEnabled (false));
    ComponentTools::popupMenuAddItemList (menu, entries, current);

    const int result = ComponentTools::showPopupMenuAtMouse (menu, pluginModel->editor);
    if (result > 0 && result <= entries.size())
        generatorModel->setSoundName (entries[result - 1]);
}
