#pragma once

#include "JuceIncludes.h"

#include <functional>

class ScaleModel;

// The key of one scale model as two combo boxes, root note and scale, that write the user's choice
// straight into the model and follow every message the model sends. Message thread; the model
// must outlive the chooser.
class ScaleChooserComponent : public juce::Component,
                              public juce::ActionListener
{
public:
    // mode 1 shows the root-note box alone; any other mode shows both boxes.
    ScaleChooserComponent (ScaleModel* model, int mode);
    ~ScaleChooserComponent() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    // Whatever the message, both boxes select the model's values without notifying anyone, so the
    // refresh never writes back into the model.
    void actionListenerCallback (const juce::String& message) override;

    // Follows another model from now on: the listener moves to it and both boxes select its
    // values without notification. The list of scales stays as the constructor built it.
    void setScaleModel (ScaleModel* model);

    // One line of the scale box: a scale number, or a separator (number -1).
    struct ListEntry
    {
        int scaleNumber = -1;
        juce::String name;
        bool isSeparator() const { return scaleNumber < 0; }
    };

    // The scale box's lines for the model's scale table. "User defined" and "Melodic Minor" are
    // never offered. With hidePentatonics, pentatonic scales are offered only while the model's
    // current scale is one of them. Never a separator first or two in a row.
    static juce::Array<ListEntry> buildScaleList (const ScaleModel& model, bool hidePentatonics);
    // The pattern generator's product keeps its key choice short: pentatonics only when in use.
    static bool productHidesPentatonics();

    // How a choice is written into the model; without one it is written directly. A model that
    // other threads read (the generator's key) passes its own locked writer here.
    std::function<void (const std::function<void (ScaleModel&)>&)> changeModel;

    ScaleModel* scaleModel = nullptr;
    juce::ComboBox rootBox;
    // Item ids are the value plus the offset: id 0 would mean "nothing selected".
    const int rootIdOffset = 1;
    juce::ComboBox scaleBox;
    const int scaleIdOffset = 1;
    const int mode = 0;

private:
    void write (const std::function<void (ScaleModel&)>& change);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleChooserComponent)
};
