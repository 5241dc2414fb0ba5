#pragma once

#include "JuceIncludes.h"
#include "subprojects/ComboBoxWithArrows.h"

class SubProject;
class SubProjectParameter;

// The caption under a parameter's editor; a click puts the parameter back to its default.
class ResetClickLabel : public juce::Label
{
public:
    explicit ResetClickLabel (SubProjectParameter* owner);
    void mouseDown (const juce::MouseEvent&) override;

    SubProjectParameter* parameter = nullptr;
};

// One typed value per page slot of a sub-project, with its editor and caption. The parameter
// announces its own changes and hears them itself: every message refreshes the editor and restarts
// the sub-project's change check; "valueChange" also draws a new seed unless switched off.
class SubProjectParameter : public juce::ActionBroadcaster
{
public:
    static constexpr const char* valueChangeMessage = "valueChange";
    static constexpr const char* valueChangeWithoutNewSeedMessage = "valueChangeWithoutNewRndGenerate";
    static constexpr const char* changePageNumberMessage = "changePageNumber";
    static constexpr int numSlots = 12;

    struct Bounds { int width = 0, height = 0, x = 0, y = 0; };

    SubProjectParameter (SubProject* owner, juce::String name, juce::String displayName, int width, int height,
                         int x, int y, bool displayNameShown);
    ~SubProjectParameter() override;

    virtual void init (int slot) = 0;
    virtual juce::String getValueType() = 0;
    // name, ": ", the value, "; "
    virtual juce::String getString (int slot) = 0;
    virtual bool isDefaultValue (int slot) = 0;
    virtual bool showsDisplayName() { return displayNameShown; }

    // -1 stands for the current slot.
    int resolveSlot (int slot) const { return slot == -1 ? currentSlot : slot; }
    // Switches the caption on and puts it under the editor: its width, 15 high, 5 below it.
    void showDisplayNameBelowEditor();

    bool excludedFromChecksum = false;
    bool inChecksumEvenIfDefault = true;
    bool valueChangeCreatesNewRndSeed = true;
    bool editorVisible = true;
    juce::String name;
    juce::String displayName;
    Bounds editorBounds;
    int currentSlot = 0;
    bool displayNameShown = false;
    Bounds displayLabelBounds;
    ResetClickLabel displayLabel { this };
    juce::Component* editor = nullptr;
    SubProject* owner = nullptr;

protected:
    // The handling shared by the three value classes, after the editor has been refreshed.
    void handleValueMessage (const juce::String& message);
    // Registers with the owner and announces the new parameter; the last step of each constructor.
    void finishConstruction (juce::ActionListener* self);

    // Per-slot storage with the read and write rules of the slots.
    template <typename Value>
    static Value readSlot (const juce::Array<Value>& values, int slot)
    {
        return slot >= 0 && slot < values.size() ? values.getUnchecked (slot) : Value();
    }

    template <typename Value>
    static void writeSlot (juce::Array<Value>& values, int slot, const Value& value)
    {
        if (slot >= 0)
            values.set (slot, value);
    }

    JUCE_DECLARE_NON_COPYABLE (SubProjectParameter)
};

// The per-slot storage, default and text form shared by the value classes.
template <typename Value>
class SubProjectSlotParameter : public SubProjectParameter
{
public:
    SubProjectSlotParameter (SubProject* ownerToUse, juce::String nameToUse, juce::String displayNameToUse, int width,
                             int height, int x, int y, bool shown, Value defaultToUse)
        : SubProjectParameter (ownerToUse, nameToUse, displayNameToUse, width, height, x, y, shown),
          defaultValue (defaultToUse)
    {
        values.insertMultiple (0, defaultValue, numSlots);
    }

    void init (int slot) override
    {
        slot = resolveSlot (slot);
        if (slot >= 0 && slot < numSlots)
            values.set (slot, defaultValue);
        sendActionMessage (valueChangeWithoutNewSeedMessage);
    }

    juce::String getString (int slot) override { return name + ": " + juce::String (getValue (slot)) + "; "; }
    bool isDefaultValue (int slot) override { return getValue (slot) == defaultValue; }
    Value getValue (int slot) const { return readSlot (values, resolveSlot (slot)); }

    Value defaultValue;
    juce::Array<Value> values;

protected:
    // Stores a value that differs from the slot's; true when that changed the current slot.
    bool store (Value value, int slot)
    {
        slot = resolveSlot (slot);
        if (readSlot (values, slot) == value)
            return false;

        writeSlot (values, slot, value);
        return slot == currentSlot;
    }
};

// A number from 0 to maximum in steps of 0.01, on a bar slider without a value text.
class SubProjectParameterDouble : public SubProjectSlotParameter<double>,
                                  public juce::ActionListener
{
public:
    SubProjectParameterDouble (SubProject* owner, juce::String name, juce::String displayName, int width, int height,
                               int x, int y, bool displayNameShown, double minimum, double maximum, double defaultValue,
                               juce::String valueSuffix, juce::String editorType,
                               juce::Slider::TextEntryBoxPosition textBox);
    ~SubProjectParameterDouble() override;

    juce::String getValueType() override { return "double"; }
    void actionListenerCallback (const juce::String& message) override;

    // The current slot's value in the editor, without notification.
    void showCurrentValue();
    void setValue (double value, int slot, bool notify);

    double minimum = 0.0;
    double maximum = 1.0;
    juce::Slider* valueSlider = nullptr;
};

// A whole number on a bar slider that shows its value inside the bar.
class SubProjectParameterInt : public SubProjectSlotParameter<int>,
                               public juce::ActionListener
{
public:
    SubProjectParameterInt (SubProject* owner, juce::String name, juce::String displayName, int width, int height,
                            int x, int y, bool displayNameShown, int minimum, int maximum, int defaultValue,
                            juce::String valueSuffix, juce::String editorType,
                            juce::Slider::TextEntryBoxPosition textBox);
    ~SubProjectParameterInt() override;

    juce::String getValueType() override { return "int"; }
    void actionListenerCallback (const juce::String& message) override;

    // The current slot's value in the editor, without notification.
    void showCurrentValue();
    void setValue (int value, int slot, bool notify);

    int minimum = 0;
    int maximum = 1;
    juce::Slider* valueSlider = nullptr;
};

// A text chosen from options: "combobox", "comboboxWithArrows", a toggle "button" (off = first
// option, on = second), "buttonInv" (the other way round) or "hidden" (no editor).
class SubProjectParameterString : public SubProjectSlotParameter<juce::String>,
                                  public juce::ActionListener
{
public:
    SubProjectParameterString (SubProject* owner, juce::String name, juce::String displayName, int width, int height,
                               int x, int y, bool displayNameShown, juce::StringArray options,
                               juce::String defaultValue, juce::String editorType);
    ~SubProjectParameterString() override;

    juce::String getValueType() override { return "string"; }
    bool showsDisplayName() override;
    void actionListenerCallback (const juce::String& message) override;

    void setValue (juce::String value, int slot, bool notify);
    // The current slot's value in the editor, without notification.
    void showCurrentValue();

    // Items numbered by their position + 1; an entry starting with "----" is a separator that still
    // uses up its number.
    static void addOptions (juce::ComboBox& box, const juce::StringArray& options);

    juce::String offValue;
    juce::String onValue;
    juce::ComboBox* comboBox = nullptr;
    juce::TextButton* toggleButton = nullptr;
    juce::Component* comboBoxWithArrows = nullptr;
    juce::String editorType;
    juce::StringArray options;

private:
    bool isButtonType() const { return editorType == "button" || editorType == "buttonInv"; }
};

// An opaque text per slot behind a button ("button") or without editor; what the button does and
// how the text is shown belongs to the subclass. It never starts a check or draws a seed.
class SubProjectStateComponent : public SubProjectSlotParameter<juce::String>,
                                 public juce::ActionListener
{
public:
    SubProjectStateComponent (SubProject* owner, juce::String name, juce::String displayName, int width, int height,
                              int x, int y, juce::String defaultValue, juce::String editorType);
    ~SubProjectStateComponent() override;

    juce::String getValueType() override { return "stateComponent"; }
    bool showsDisplayName() override;

    virtual void calculateDataString (int slot) = 0;
    virtual void performAction() = 0;
    virtual void triggerDrawing() = 0;
    void actionListenerCallback (const juce::String& message) override;

    // Stores without any message.
    void setValue (juce::String value, int slot, bool notify);

    juce::TextButton* stateButton = nullptr;
    juce::String editorType;
};
