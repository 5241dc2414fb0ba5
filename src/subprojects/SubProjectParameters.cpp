#include "subprojects/SubProjectParameters.h"
#include "subprojects/SubProject.h"

namespace
{
    const juce::Colour sliderTrackColour (0xffffd800);
    const juce::Colour sliderTextColour (0xff101010);
    const juce::Colour buttonOnColour (0xff4a7082);
    constexpr int valuePopupTimeoutMs = 2000;

    juce::Slider* makeBarSlider (double minimum, double maximum, double interval, bool valueInBar,
                                 const juce::String& suffix)
    {
        auto* slider = new juce::Slider();
        slider->setSliderStyle (juce::Slider::LinearBar);
        slider->setColour (juce::Slider::trackColourId, sliderTrackColour);
        slider->setColour (juce::Slider::textBoxTextColourId, sliderTextColour);
        slider->setRange (minimum, maximum, interval);

        if (valueInBar)
            slider->setTextBoxStyle (juce::Slider::TextBoxRight, true, 0, 0);
        else
            slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

        if (suffix.isNotEmpty())
        {
            slider->setTextValueSuffix (suffix);
            slider->setPopupDisplayEnabled (true, true, nullptr, valuePopupTimeoutMs);
        }

        return slider;
    }

    juce::TextButton* makeToggleButton (const juce::String& caption)
    {
        auto* button = new juce::TextButton (caption);
        button->setColour (juce::TextButton::buttonOnColourId, buttonOnColour);
        return button;
    }
}

//==================================================================================================
ResetClickLabel::ResetClickLabel (SubProjectParameter* owner)
    : juce::Label ("displayLabel"), parameter (owner)
{
    setJustificationType (juce::Justification::centred);
}

void ResetClickLabel::mouseDown (const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;

    parameter->init (-1);
    parameter->sendActionMessage (SubProjectParameter::valueChangeMessage);
}

//==================================================================================================
SubProjectParameter::SubProjectParameter (SubProject* ownerToUse, juce::String nameToUse, juce::String displayNameToUse,
                                          int width, int height, int x, int y, bool shown)
    : name (nameToUse), displayName (displayNameToUse), editorBounds { width, height, x, y },
      displayNameShown (shown), owner (ownerToUse)
{
    displayLabel.setText (displayName, juce::dontSendNotification);
}

SubProjectParameter::~SubProjectParameter()
{
    removeAllActionListeners();
}

void SubProjectParameter::showDisplayNameBelowEditor()
{
    displayNameShown = true;
    displayLabelBounds = { editorBounds.width, 15, editorBounds.x, editorBounds.y + editorBounds.height + 5 };
}

void SubProjectParameter::finishConstruction (juce::ActionListener* self)
{
    addActionListener (self);

    if (owner != nullptr)
        owner->parameters.add (this);

    sendActionMessage (valueChangeWithoutNewSeedMessage);
}

void SubProjectParameter::handleValueMessage (const juce::String& message)
{
    if (owner == nullptr)
        return;

    if (message == valueChangeMessage && valueChangeCreatesNewRndSeed)
        owner->createNewRndSeed();

    if (owner->mainComponent != nullptr)
        owner->restartCheckTimer (getValueType() == "string");
}

//==================================================================================================
SubProjectParameterDouble::SubProjectParameterDouble (SubProject* ownerToUse, juce::String nameToUse, juce::String displayNameToUse,
                                                      int width, int height, int x, int y, bool shown, double minimumValue,
                                                      double maximumValue, double defaultToUse, juce::String valueSuffix,
                                                      juce::String, juce::Slider::TextEntryBoxPosition)
    : SubProjectParameter (ownerToUse, nameToUse, displayNameToUse, width, height, x, y, shown),
      minimum (minimumValue), maximum (maximumValue), defaultValue (defaultToUse)
{
    values.insertMultiple (0, defaultValue, numSlots);
    valueSlider = makeBarSlider (minimum, maximum, 0.01, false, valueSuffix);
    valueSlider->onValueChange = [this] { setValue (valueSlider->getValue(), -1, true); };
    editor = valueSlider;
    finishConstruction (this);
}

SubProjectParameterDouble::~SubProjectParameterDouble()
{
    removeActionListener (this);
    delete valueSlider;
}

void SubProjectParameterDouble::init (int slot)
{
    slot = resolveSlot (slot);
    if (slot >= 0 && slot < numSlots)
        writeSlot (values, slot, defaultValue);
    sendActionMessage (valueChangeWithoutNewSeedMessage);
}

juce::String SubProjectParameterDouble::getString (int slot)
{
    return name + ": " + juce::String (getValue (slot)) + "; ";
}

bool SubProjectParameterDouble::isDefaultValue (int slot)
{
    return getValue (slot) == defaultValue;
}

void SubProjectParameterDouble::setValue (double value, int slot, bool notify)
{
    slot = resolveSlot (slot);
    if (readSlot (values, slot) == value)
        return;

    writeSlot (values, slot, value);

    if (slot == currentSlot && notify)
        sendActionMessage (valueChangeMessage);
}

void SubProjectParameterDouble::actionListenerCallback (const juce::String& message)
{
    valueSlider->setValue (getValue (currentSlot), juce::dontSendNotification);
    handleValueMessage (message);
}

//==================================================================================================
SubProjectParameterInt::SubProjectParameterInt (SubProject* ownerToUse, juce::String nameToUse, juce::String displayNameToUse,
                                                int width, int height, int x, int y, bool shown, int minimumValue,
                                                int maximumValue, int defaultToUse, juce::String valueSuffix,
                                                juce::String, juce::Slider::TextEntryBoxPosition)
    : SubProjectParameter (ownerToUse, nameToUse, displayNameToUse, width, height, x, y, shown),
      minimum (minimumValue), maximum (maximumValue), defaultValue (defaultToUse)
{
    values.insertMultiple (0, defaultValue, numSlots);
    valueSlider = makeBarSlider (minimum, maximum, 1.0, true, valueSuffix);
    valueSlider->onValueChange = [this] { setValue ((int) valueSlider->getValue(), -1, true); };
    editor = valueSlider;
    finishConstruction (this);
}

SubProjectParameterInt::~SubProjectParameterInt()
{
    removeActionListener (this);
    delete valueSlider;
}

void SubProjectParameterInt::init (int slot)
{
    slot = resolveSlot (slot);
    if (slot >= 0 && slot < numSlots)
        writeSlot (values, slot, defaultValue);
    sendActionMessage (valueChangeWithoutNewSeedMessage);
}

juce::String SubProjectParameterInt::getString (int slot)
{
    return name + ": " + juce::String (getValue (slot)) + "; ";
}

bool SubProjectParameterInt::isDefaultValue (int slot)
{
    return getValue (slot) == defaultValue;
}

void SubProjectParameterInt::setValue (int value, int slot, bool notify)
{
    slot = resolveSlot (slot);
    if (readSlot (values, slot) == value)
        return;

    writeSlot (values, slot, value);

    if (slot == currentSlot && notify)
        sendActionMessage (valueChangeMessage);
}

void SubProjectParameterInt::actionListenerCallback (const juce::String& message)
{
    valueSlider->setValue ((double) getValue (currentSlot), juce::dontSendNotification);
    handleValueMessage (message);
}

//==================================================================================================
SubProjectParameterString::SubProjectParameterString (SubProject* ownerToUse, juce::String nameToUse, juce::String displayNameToUse,
                                                      int width, int height, int x, int y, bool shown, juce::StringArray optionList,
                                                      juce::String defaultToUse, juce::String editorTypeToUse)
    : SubProjectParameter (ownerToUse, nameToUse, displayNameToUse, width, height, x, y, shown),
      defaultValue (defaultToUse), editorType (editorTypeToUse), options (optionList)
{
    values.insertMultiple (0, defaultValue, numSlots);

    if (options.size() >= 2)
    {
        const bool inverted = editorType == "buttonInv";
        offValue = options[inverted ? 1 : 0];
        onValue = options[inverted ? 0 : 1];
    }

    if (editorType == "combobox" || editorType == "comboboxWithArrows")
    {
        if (editorType == "combobox")
        {
            comboBox = new juce::ComboBox();
            editor = comboBox;
        }
        else
        {
            auto* withArrows = new ComboBoxWithArrows();
            comboBoxWithArrows = withArrows;
            comboBox = &withArrows->comboBox;
            editor = withArrows;
        }

        comboBox->setJustificationType (juce::Justification::centred);
        addOptions (*comboBox, options);
        comboBox->onChange = [this] { setValue (comboBox->getText(), -1, true); };
    }
    else if (isButtonType())
    {
        toggleButton = makeToggleButton (displayName);
        toggleButton->onClick = [this]
        {
            setValue (getValue (-1) == offValue ? onValue : offValue, -1, true);
        };
        editor = toggleButton;
    }

    finishConstruction (this);
}

SubProjectParameterString::~SubProjectParameterString()
{
    removeActionListener (this);

    if (comboBoxWithArrows != nullptr)
    {
        delete comboBoxWithArrows;
    }
    else if (comboBox != nullptr)
    {
        comboBox->clear (juce::dontSendNotification);
        delete comboBox;
    }

    delete toggleButton;
}

void SubProjectParameterString::addOptions (juce::ComboBox& box, const juce::StringArray& optionList)
{
    for (int i = 0; i < optionList.size(); ++i)
    {
        if (optionList[i].startsWith ("----"))
            box.addSeparator();
        else
            box.addItem (optionList[i], i + 1);
    }
}

void SubProjectParameterString::init (int slot)
{
    slot = resolveSlot (slot);
    if (slot >= 0 && slot < numSlots)
        writeSlot (values, slot, defaultValue);
    sendActionMessage (valueChangeWithoutNewSeedMessage);
}

juce::String SubProjectParameterString::getString (int slot)
{
    return name + ": " + getValue (slot) + "; ";
}

bool SubProjectParameterString::isDefaultValue (int slot)
{
    return getValue (slot) == defaultValue;
}

bool SubProjectParameterString::showsDisplayName()
{
    return ! isButtonType() && displayNameShown;
}

void SubProjectParameterString::setValue (juce::String value, int slot, bool notify)
{
    slot = resolveSlot (slot);
    if (readSlot (values, slot) == value)
        return;

    writeSlot (values, slot, value);

    if (slot == currentSlot && notify)
        sendActionMessage (valueChangeMessage);
}

void SubProjectParameterString::actionListenerCallback (const juce::String& message)
{
    const auto value = getValue (currentSlot);

    if (comboBox != nullptr)
        comboBox->setText (value, juce::dontSendNotification);

    if (toggleButton != nullptr)
        toggleButton->setToggleState (value != offValue, juce::dontSendNotification);

    handleValueMessage (message);
}

//==================================================================================================
SubProjectStateComponent::SubProjectStateComponent (SubProject* ownerToUse, juce::String nameToUse, juce::String displayNameToUse,
                                                    int width, int height, int x, int y, juce::String defaultToUse,
                                                    juce::String editorTypeToUse)
    : SubProjectParameter (ownerToUse, nameToUse, displayNameToUse, width, height, x, y, false),
      defaultValue (defaultToUse), editorType (editorTypeToUse)
{
    values.insertMultiple (0, defaultValue, numSlots);

    if (editorType == "button")
    {
        stateButton = makeToggleButton (displayName);
        stateButton->onClick = [this] { performAction(); };
        editor = stateButton;
    }

    finishConstruction (this);
}

SubProjectStateComponent::~SubProjectStateComponent()
{
    removeActionListener (this);
    delete stateButton;
}

void SubProjectStateComponent::init (int slot)
{
    slot = resolveSlot (slot);
    if (slot >= 0 && slot < numSlots)
        writeSlot (values, slot, defaultValue);
    sendActionMessage (valueChangeWithoutNewSeedMessage);
}

juce::String SubProjectStateComponent::getString (int slot)
{
    return name + ": " + getValue (slot) + "; ";
}

bool SubProjectStateComponent::isDefaultValue (int slot)
{
    return getValue (slot) == defaultValue;
}

bool SubProjectStateComponent::showsDisplayName()
{
    return editorType != "button" && displayNameShown;
}

void SubProjectStateComponent::setValue (juce::String value, int slot, bool)
{
    slot = resolveSlot (slot);
    if (readSlot (values, slot) == value)
        return;

    writeSlot (values, slot, value);
}

void SubProjectStateComponent::actionListenerCallback (const juce::String&)
{
    // The subclass's data may not exist yet while its base is being built.
    if (stateButton != nullptr)
        calculateDataString (-1);
}

//==================================================================================================
ComboBoxWithArrows::ComboBoxWithArrows()
{
    addAndMakeVisible (comboBox);
    addAndMakeVisible (previous);
    addAndMakeVisible (next);
    previous.onClick = [this] { step (-1); };
    next.onClick = [this] { step (1); };
}

ComboBoxWithArrows::~ComboBoxWithArrows()
{
    comboBox.clear (juce::dontSendNotification);
}

void ComboBoxWithArrows::resized()
{
    const int arrow = juce::jmin (getHeight(), 20);
    previous.setBounds (0, (getHeight() - arrow) / 2, arrow, arrow);
    next.setBounds (getWidth() - arrow, (getHeight() - arrow) / 2, arrow, arrow);
    comboBox.setBounds (arrow + 2, 0, juce::jmax (0, getWidth() - 2 * arrow - 4), getHeight());
}

void ComboBoxWithArrows::step (int direction)
{
    const int count = comboBox.getNumItems();
    if (count == 0)
        return;

    // With no item selected (a value outside the list), the arrows start from either end.
    int index = comboBox.getSelectedItemIndex();
    if (index < 0)
        index = direction > 0 ? -1 : count;

    const int target = index + (direction > 0 ? 1 : -1);
    if (target >= 0 && target < count)
        comboBox.setSelectedItemIndex (target, juce::sendNotificationSync);
}
