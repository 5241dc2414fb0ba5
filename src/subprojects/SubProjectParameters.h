#pragma once

#include "JuceIncludes.h"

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

// A number from 0 to maximum in steps of 0.01, on a bar slider without a value text.
class SubProjectParameterDouble : public SubProjectParameter,
                                  public juce::ActionListener
{
public:
    SubProjectParameterDouble (SubProject* owner, juce::String name, juce::String displayName, int width, int height,
                               int x, int y, bool displayNameShown, double minimum, double maximum, double defaultValue,
                               juce::String valueSuffix, juce::String editorType,
                               juce::Slider::TextEntryBoxPosition textBox);
    ~SubProjectParameterDouble() override;

    void init (int slot) override;
    juce::String getValueType() override { return "double"; }
    juce::String getString (int slot) override;
    bool isDefaultValue (int slot) override;
    void actionListenerCallback (const juce::String& message) override;

    double getValue (int slot) const { return readSlot (values, resolveSlot (slot)); }
    void setValue (double value, int slot, bool notify);

    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    juce::Array<double> values;
    juce::Slider* valueSlider = nullptr;
};

// A whole number on a bar slider that shows its value inside the bar.
class SubProjectParameterInt : public SubProjectParameter,
                               public juce::ActionListener
{
public:
    SubProjectParameterInt (SubProject* owner, juce::String name, juce::String displayName, int width, int height,
                            int x, int y, bool displayNameShown, int minimum, int maximum, int defaultValue,
                            juce::String valueSuffix, juce::String editorType,
                            juce::Slider::TextEntryBoxPosition textBox);
    ~SubProjectParameterInt() override;

    void init (int slot) override;
    juce::String getValueType() override { return "int"; }
    juce::String getString (int slot) override;
    bool isDefaultValue (int slot) override;
    void actionListenerCallback (const juce::String& message) override;

    int getValue (int slot) const { return readSlot (values, resolveSlot (slot)); }
    void setValue (int value, int slot, bool notify);

    int minimum = 0;
    int maximum = 1;
    int defaultValue = 0;
    juce::Array<int> values;
    juce::Slider* valueSlider = nullptr;
};

// A text chosen from options: "combobox", "comboboxWithArrows", a toggle "button" (off = first
// option, on = second), "buttonInv" (the other way round) or "hidden" (no editor).
class SubProjectParameterString : public SubProjectParameter,
                                  public juce::ActionListener
{
public:
    SubProjectParameterString (SubProject* owner, juce::String name, juce::String displayName, int width, int height,
                               int x, int y, bool displayNameShown, juce::StringArray options,
                               juce::String defaultValue, juce::String editorType);
    ~SubProjectParameterString() override;

    void init (int slot) override;
    juce::String getValueType() override { return "string"; }
    juce::String getString (int slot) override;
    bool isDefaultValue (int slot) override;
    bool showsDisplayName() override;
    void actionListenerCallback (const juce::String& message) override;

    juce::String getValue (int slot) const { return readSlot (values, resolveSlot (slot)); }
    void setValue (juce::String value, int slot, bool notify);

    // Items numbered by their position + 1; an entry starting with "----" is a separator that still
    // uses up its number.
    static void addOptions (juce::ComboBox& box, const juce::StringArray& options);

    juce::String defaultValue;
    juce::String offValue;
    juce::String onValue;
    juce::Array<juce::String> values;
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
class SubProjectStateComponent : public SubProjectParameter,
                                 public juce::ActionListener
{
public:
    SubProjectStateComponent (SubProject* owner, juce::String name, juce::String displayName, int width, int height,
                              int x, int y, juce::String defaultValue, juce::String editorType);
    ~SubProjectStateComponent() override;

    void init (int slot) override;
    juce::String getValueType() override { return "stateComponent"; }
    juce::String getString (int slot) override;
    bool isDefaultValue (int slot) override;
    bool showsDisplayName() override;

    virtual void calculateDataString (int slot) = 0;
    virtual void performAction() = 0;
    virtual void triggerDrawing() = 0;
    void actionListenerCallback (const juce::String& message) override;

    juce::String getValue (int slot) const { return readSlot (values, resolveSlot (slot)); }
    // Stores without any message.
    void setValue (juce::String value, int slot, bool notify);

    juce::String defaultValue;
    juce::Array<juce::String> values;
    juce::TextButton* stateButton = nullptr;
    juce::String editorType;
};

// A combo box between a previous and a next arrow; the arrows step through the items, skipping
// separators, and change the box as a user's choice would.
class ComboBoxWithArrows : public juce::Component
{
public:
    ComboBoxWithArrows();
    ~ComboBoxWithArrows() override;

    void resized() override;
    // -1 previous, +1 next item; nothing at either end.
    void step (int direction);

    juce::ComboBox comboBox;
    juce::ArrowButton previous { "previous", 0.5f, juce::Colours::white };
    juce::ArrowButton next { "next", 0.0f, juce::Colours::white };
};
