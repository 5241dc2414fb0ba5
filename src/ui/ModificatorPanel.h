#pragma once

#include "JuceIncludes.h"

class PluginModel;
class GeneratorModel;
class ChordProgressionModel;

// What a side panel's content offers its frame: the height it needs for a given width, and a
// refresh from the models (with the text of each generator-model message, and once with an empty
// text when the frame is built).
class ModificatorPanelContent : public juce::Component
{
public:
    explicit ModificatorPanelContent (PluginModel* model);
    ~ModificatorPanelContent() override;

    virtual void setWidthForCalculation (int width) = 0;
    virtual void setDisplayFromModel (juce::String message) = 0;
    virtual int getHeightCalculated() = 0;

    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    ChordProgressionModel* chordProgressionModel = nullptr;
    int widthForCalculation = 100;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModificatorPanelContent)
};

// The frame of a side panel: an optional title bar over a body that holds the content 8 pixels
// in from the sides. The content's height is asked once, when the frame is built; the frame owns
// the content.
class ModificatorPanel : public juce::Component
{
public:
    // content may be null; it is laid out for width - 16.
    ModificatorPanel (PluginModel* model, juce::String title, int width, ModificatorPanelContent* content);
    ~ModificatorPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Lays the content out for the width it is shown at in a frame frameWidth wide and takes the
    // height it then needs; the owner sizes the frame after this.
    void fitContentToWidth (int frameWidth);

    PluginModel* pluginModel = nullptr;
    GeneratorModel* generatorModel = nullptr;
    ChordProgressionModel* chordProgressionModel = nullptr;
    juce::String title;
    int panelWidth = 0;
    std::unique_ptr<ModificatorPanelContent> content;
    int contentHeight = 10;

    static constexpr int titleBarHeight = 22;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModificatorPanel)
};

// A small dark caption; with the arrow it points at the control to its right.
class LabelComponent : public juce::Component
{
public:
    LabelComponent (juce::String text, bool withArrow);
    ~LabelComponent() override;

    void setText (juce::String newText);
    void paint (juce::Graphics&) override;

    juce::String text;
    bool withArrow = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelComponent)
};
