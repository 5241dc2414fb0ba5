/*
 * Implements the parameters that hold one value per page slot and tie it to an editor. An edit
 * calls setValue, which stores the value and, if the current slot changed, posts a message that
 * the parameter itself receives later; it then refreshes its editor from the slot, draws a new
 * seed if the message calls for one and restarts the owner's check. State components only
 * recompute their text on a message. Construction ends with registration at the owner, and
 * destruction detaches the listener before the editor is deleted.
 */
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

        // Without a suffix there is no popup, so a slider that also has no text box shows no
        // number at all.
        if (suffix.isNotEmpty())
        {
            slider->setTextValueSuffix (suffix);
            slider->setPopupDisplayEnabled (true, true, nullptr, valuePopupTimeoutMs);
        }

        return slider;
    }

    juce::TextButton* makeToggleButton (const juce::String& caption)
    {
        // A click does not toggle the button by itself; for a text parameter the state follows the
        // stored value through showCurrentValue.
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

    // init restores the default with a message that keeps the seed. The second message then draws
    // a new seed, if this parameter does so on changes, even when the value already was the
    // default.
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
    // An editor 100 wide and 20 high at x 10, y 40 gets its caption at x 10, y 65. A later change
    // of editorBounds needs another call.
    displayLabelBounds = { editorBounds.width, 15, editorBounds.x, editorBounds.y + editorBounds.height + 5 };
}

void SubProjectParameter::finishConstruction (juce::ActionListener* self)
{
    // The listener comes first, since a message goes only to listeners present when it is sent.
    // The base is no ActionListener, hence the argument. Delivery is asynchronous, so on the
    // message thread it arrives after the subclass constructors have finished.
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

    // Without a panel no check is started; setMainComponent makes up for it when one arrives.
    if (owner->mainComponent != nullptr)
        owner->restartCheckTimer (getValueType() == "string");
}

//==================================================================================================
SubProjectParameterDouble::SubProjectParameterDouble (SubProject* ownerToUse, juce::String nameToUse, juce::String displayNameToUse,
                                                      int width, int height, int x, int y, bool shown, double minimumValue,
                                                      double maximumValue, double defaultToUse, juce::String valueSuffix,
                                                      juce::String, juce::Slider::TextEntryBoxPosition)
    : SubProjectSlotParameter (ownerToUse, nameToUse, displayNameToUse, width, height, x, y, shown, defaultToUse),
      minimum (minimumValue), maximum (maximumValue)
{
    valueSlider = makeBarSlider (minimum, maximum, 0.01, false, valueSuffix);
    valueSlider->onValueChange = [this] { setValue (valueSlider->getValue(), -1, true); };
    editor = valueSlider;
    // A new panel shows the defaults before the announcement below arrives.
    showCurrentValue();
    finishConstruction (this);
}

SubProjectParameterDouble::~SubProjectParameterDouble()
{
    // Messages still queued for this object are dropped from here on. The base destructor would be
    // too late, as the ActionListener part is gone by then.
    removeActionListener (this);
    delete valueSlider;
}

void SubProjectParameterDouble::setValue (double value, int slot, bool notify)
{
    // An unchanged value or a write to another slot stays silent, since the editor shows only the
    // current slot. Values are not limited to the range here; setFromXml does that before its
    // call.
    if (store (value, slot) && notify)
        sendActionMessage (valueChangeMessage);
}

void SubProjectParameterDouble::showCurrentValue()
{
    // Without notification, or the slider would call setValue in turn. With a minimum of 0, a
    // stored 0.123 appears as 0.12 but stays 0.123 in the slot.
    valueSlider->setValue (getValue (currentSlot), juce::dontSendNotification);
}

void SubProjectParameterDouble::actionListenerCallback (const juce::String& message)
{
    // Refreshed on every message, so a slot change shows the new slot's value although nothing was
    // edited.
    showCurrentValue();
    handleValueMessage (message);
}

//==================================================================================================
SubProjectParameterInt::SubProjectParameterInt (SubProject* ownerToUse, juce::String nameToUse, juce::String displayNameToUse,
                                                int width, int height, int x, int y, bool shown, int minimumValue,
                                                int maximumValue, int defaultToUse, juce::String valueSuffix,
                                                juce::String, juce::Slider::TextEntryBoxPosition)
    : SubProjectSlotParameter (ownerToUse, nameToUse, displayNameToUse, width, height, x, y, shown, defaultToUse),
      minimum (minimumValue), maximum (maximumValue)
{
    valueSlider = makeBarSlider (minimum, maximum, 1.0, true, valueSuffix);
    // The interval of 1 keeps the slider on whole numbers, so the cast drops no fraction.
    valueSlider->onValueChange = [this] { setValue ((int) valueSlider->getValue(), -1, true); };
    editor = valueSlider;
    showCurrentValue();
    finishConstruction (this);
}

SubProjectParameterInt::~SubProjectParameterInt()
{
    removeActionListener (this);
    delete valueSlider;
}

void SubProjectParameterInt::setValue (int value, int slot, bool notify)
{
    if (store (value, slot) && notify)
        sendActionMessage (valueChangeMessage);
}

void SubProjectParameterInt::showCurrentValue()
{
    valueSlider->setValue ((double) getValue (currentSlot), juce::dontSendNotification);
}

void SubProjectParameterInt::actionListenerCallback (const juce::String& message)
{
    showCurrentValue();
    handleValueMessage (message);
}

//==================================================================================================
SubProjectParameterString::SubProjectParameterString (SubProject* ownerToUse, juce::String nameToUse, juce::String displayNameToUse,
                                                      int width, int height, int x, int y, bool shown, juce::StringArray optionList,
                                                      juce::String defaultToUse, juce::String editorTypeToUse)
    : SubProjectSlotParameter (ownerToUse, nameToUse, displayNameToUse, width, height, x, y, shown, defaultToUse),
      editorType (editorTypeToUse), options (optionList)
{

    // Options "A" and "B" give off "A" and on "B" for "button", the reverse for "buttonInv". With
    // fewer than two options both texts stay empty.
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
            comboBox = withArrows->comboBox.get();
            editor = withArrows;
        }

        comboBox->setJustificationType (juce::Justification::centred);
        addOptions (*comboBox, options);
        // The text is stored, not the item number, so reordering the options does not change what
        // a stored value means.
        comboBox->onChange = [this] { setValue (comboBox->getText(), -1, true); };
    }
    else if (isButtonType())
    {
        toggleButton = makeToggleButton (displayName);
        toggleButton->onClick = [this]
        {
            // Any text other than offValue, even one that is not an option, goes back to off;
            // showCurrentValue shows such a text as on.
            setValue (getValue (-1) == offValue ? onValue : offValue, -1, true);
        };
        editor = toggleButton;
    }

    showCurrentValue();
    finishConstruction (this);
}

SubProjectParameterString::~SubProjectParameterString()
{
    removeActionListener (this);

    if (comboBoxWithArrows != nullptr)
    {
        // The wrapper owns the box that comboBox points to, so the box must not be deleted
        // separately.
        delete comboBoxWithArrows;
    }
    else if (comboBox != nullptr)
    {
        // Emptied without notification, so that onChange cannot store the blank text.
        comboBox->clear (juce::dontSendNotification);
        delete comboBox;
    }

    delete toggleButton;
}

void SubProjectParameterString::addOptions (juce::ComboBox& box, const juce::StringArray& optionList)
{
    for (int i = 0; i < optionList.size(); ++i)
    {
        // Numbers start at 1 because JUCE reserves 0 for no selection: "A", "----", "B" gives A
        // number 1 and B number 3.
        if (optionList[i].startsWith ("----"))
            box.addSeparator();
        else
            box.addItem (optionList[i], i + 1);
    }
}

bool SubProjectParameterString::showsDisplayName()
{
    // A button already carries its caption as its own text.
    return ! isButtonType() && displayNameShown;
}

void SubProjectParameterString::setValue (juce::String value, int slot, bool notify)
{
    if (store (value, slot) && notify)
        sendActionMessage (valueChangeMessage);
}

void SubProjectParameterString::showCurrentValue()
{
    const auto value = getValue (currentSlot);

    // A value that is not among the items still appears as text, with no item selected.
    if (comboBox != nullptr)
        comboBox->setText (value, juce::dontSendNotification);

    if (toggleButton != nullptr)
        toggleButton->setToggleState (value != offValue, juce::dontSendNotification);
}

void SubProjectParameterString::actionListenerCallback (const juce::String& message)
{
    showCurrentValue();
    handleValueMessage (message);
}

//==================================================================================================
SubProjectStateComponent::SubProjectStateComponent (SubProject* ownerToUse, juce::String nameToUse, juce::String displayNameToUse,
                                                    int width, int height, int x, int y, juce::String defaultToUse,
                                                    juce::String editorTypeToUse)
    : SubProjectSlotParameter (ownerToUse, nameToUse, displayNameToUse, width, height, x, y, false, defaultToUse),
      editorType (editorTypeToUse)
{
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

bool SubProjectStateComponent::showsDisplayName()
{
    return editorType != "button" && displayNameShown;
}

void SubProjectStateComponent::setValue (juce::String value, int slot, bool)
{
    // The result of store is dropped, so no message follows and the last argument has no effect.
    // The new text still counts in the next checksum unless the parameter is kept out of it.
    store (value, slot);
}

// With a button, each message, also one for a slot change or a restore, makes the subclass
// recompute the current slot's text. handleValueMessage is not called, so no seed is drawn and no
// check starts.
void SubProjectStateComponent::actionListenerCallback (const juce::String&)
{
    // The subclass's data may not exist yet while its base is being built.
    if (stateButton != nullptr)
        calculateDataString (-1);
}
