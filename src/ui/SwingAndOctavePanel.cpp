/*
 * Ties one row of controls to the generator model in both directions. The callbacks write to
 * generatorModel; the swing slider alone waits for the end of its drag and changes just its label
 * until then. setDisplayFromModel goes the other way and sets the controls without notification,
 * so showing a value does not run the callbacks that write it.
 */
#include "ui/SwingAndOctavePanel.h"

#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"

SwingAndOctavePanel::SwingAndOctavePanel (PluginModel* model)
    : ModificatorPanelContent (model)
{
    addAndMakeVisible (octaveLabel);
    addAndMakeVisible (swingLabel);

    const auto setUpSwingTypeButton = [this] (juce::TextButton& button, int connectedEdges, int swingType)
    {
        // Sharing a radio group means that turning one button on turns the other off;
        // setDisplayFromModel relies on that.
        button.setRadioGroupId (swingTypeRadioGroup);
        button.setConnectedEdges (connectedEdges);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (accentColour));
        button.onClick = [this, swingType] { generatorModel->setSwingType (swingType); };
        addAndMakeVisible (button);
    };
    setUpSwingTypeButton (swingType8Button, juce::Button::ConnectedOnRight, 8);
    setUpSwingTypeButton (swingType16Button, juce::Button::ConnectedOnLeft, 16);

    addAndMakeVisible (swingSlider);
    swingSlider.setRange (0.5, 0.8, 0.01);
    swingSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    swingSlider.setSliderStyle (juce::Slider::LinearBar);
    swingSlider.setColour (juce::Slider::trackColourId, juce::Colour (accentColour));
    const auto showSwingValue = [this] { swingLabel.setText (juce::String (swingSlider.getValue())); };
    swingSlider.onValueChange = showSwingValue;
    swingSlider.onDragStart = showSwingValue;
    swingSlider.onDragEnd = [this]
    {
        generatorModel->setSwing (swingSlider.getValue());
        swingLabel.setText ("Swing");
    };

    speedBox.setJustificationType (juce::Justification::centred);
    // The ids stay the same with or without the 0.25x entry, so 0.5x is id 2 in both cases and
    // getSpeedForItemId fits both lists.
    if (pluginModel != nullptr && pluginModel->getIntVariable ("showTempoField025", 0) == 1)
        speedBox.addItem ("0.25x", 1);
    speedBox.addItem ("0.5x", 2);
    speedBox.addItem ("1.0x", 3);
    speedBox.addItem ("2.0x", 4);
    speedBox.onChange = [this] { generatorModel->setSpeedModificator (getSpeedForItemId (speedBox.getSelectedId())); };
    addAndMakeVisible (speedBox);

    octaveSlider.setSliderStyle (juce::Slider::LinearBar);
    octaveSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (octaveSlider);
    octaveSlider.setRange (-2.0, 2.0, 1.0);
    octaveSlider.onValueChange = [this] { generatorModel->setOctaveShift ((int) octaveSlider.getValue()); };
    octaveSlider.setLookAndFeel (&rasterLookAndFeel);
    octaveSlider.setColour (juce::Slider::trackColourId, juce::Colour (accentColour));
}

SwingAndOctavePanel::~SwingAndOctavePanel()
{
    // The slider refers to rasterLookAndFeel, a member of this panel, so it is detached before the
    // members are destroyed.
    octaveSlider.setLookAndFeel (nullptr);
}

double SwingAndOctavePanel::getSpeedForItemId (int itemId)
{
    switch (itemId)
    {
        // Id 3 (1.0x) takes the default, as does 0, the id of a box with nothing selected.
        case 1: return 0.25;
        case 2: return 0.5;
        case 4: return 2.0;
        default: return 1.0;
    }
}

int SwingAndOctavePanel::getItemIdForSpeed (double speed)
{
    // Exact comparison works because 0.25, 0.5 and 2.0 have exact binary forms; 0.75 matches none
    // and shows as 1.0x.
    if (speed == 0.25) return 1;
    if (speed == 0.5) return 2;
    if (speed == 2.0) return 4;
    return 3;
}

void SwingAndOctavePanel::setDisplayFromModel (juce::String)
{
    swingSlider.setValue (generatorModel->swing, juce::dontSendNotification);
    octaveSlider.setValue (generatorModel->octaveShift, juce::dontSendNotification);
    speedBox.setSelectedId (getItemIdForSpeed (generatorModel->speedModificator), juce::dontSendNotification);

    // Any swing type other than 16 shows as 8.
    auto& on = generatorModel->swingType == 16 ? swingType16Button : swingType8Button;
    on.setToggleState (true, juce::dontSendNotification);
}

void SwingAndOctavePanel::resized()
{
    // At the default height of 20, t is (20 - 13) / 2 = 3: the sliders run from y 4 to 17, the
    // speed box from 2 to 19.
    const int t = (heightCalculated - 13) / 2;
    const int row = t + 1;

    octaveLabel.setBounds (0, row, 49, 12);
    octaveSlider.setBounds (54, row, 51, 13);
    swingLabel.setBounds (120, row, 42, 12);
    swingSlider.setBounds (167, row, 56, 13);
    swingType8Button.setBounds (226, row, 16, 13);
    swingType16Button.setBounds (242, row, 16, 13);
    speedBox.setBounds (270, t - 1, 62, 17);
}
