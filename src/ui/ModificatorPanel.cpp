/*
 * Builds and paints the framed side panels. The frame's constructor finds the models through
 * helpers that accept null, measures the content for the frame's inner width and then fills it
 * once from the models. The measured height stays in contentHeight, which resized() uses to place
 * the content, so fitContentToWidth() has to run before the frame gets bounds of another width.
 * The small caption with an optional arrow is drawn here too.
 */
#include "ui/ModificatorPanel.h"

#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"

namespace
{
    GeneratorModel* generatorOf (PluginModel* model)
    {
        return model != nullptr ? model->generatorModel.get() : nullptr;
    }

    // Either link may be missing: the result is null without a plugin model or without its
    // generator.
    ChordProgressionModel* chordProgressionOf (PluginModel* model)
    {
        const auto* generator = generatorOf (model);
        return generator != nullptr ? generator->chordProgressionModel.get() : nullptr;
    }

    juce::Colour colourVariable (PluginModel* model, const char* name)
    {
        return model != nullptr ? model->getColourVariable (name) : juce::Colours::black;
    }
}

ModificatorPanelContent::ModificatorPanelContent (PluginModel* model)
    : pluginModel (model),
      generatorModel (generatorOf (model)),
      chordProgressionModel (chordProgressionOf (model))
{
}

ModificatorPanelContent::~ModificatorPanelContent() = default;

//==================================================================================================
ModificatorPanel::ModificatorPanel (PluginModel* model, juce::String panelTitle, int width, ModificatorPanelContent* panelContent)
    : pluginModel (model),
      generatorModel (generatorOf (model)),
      chordProgressionModel (chordProgressionOf (model)),
      title (panelTitle),
      panelWidth (width),
      content (panelContent)
{
    if (content != nullptr)
    {
        // The 16 is the 8 pixel margin on both sides, so a frame 216 wide leaves 200. The width
        // has to be set before the height is asked.
        content->setWidthForCalculation (width - 16);
        addAndMakeVisible (*content);
        contentHeight = content->getHeightCalculated();
    }

    setWantsKeyboardFocus (true);

    if (content != nullptr)
        content->setDisplayFromModel ({});
}

ModificatorPanel::~ModificatorPanel() = default;

void ModificatorPanel::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    if (title.isEmpty())
    {
        g.setColour (colourVariable (pluginModel, "cModificatorPanel"));
        g.fillRect (0, 0, w, h);
        return;
    }

    g.setColour (colourVariable (pluginModel, "cModificatorPanelTitleBar"));
    g.fillRect (0, 0, w, titleBarHeight);

    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    g.drawText (title, 0, 0, w, titleBarHeight, juce::Justification::centred, true);

    g.setColour (colourVariable (pluginModel, "cModificatorPanelTitleBarLine"));
    // The separator is the bar's own last row, y = 21, so the body still starts at 22.
    g.fillRect (0, titleBarHeight - 1, w, 1);

    g.setColour (colourVariable (pluginModel, "cModificatorPanel"));
    g.fillRect (0, titleBarHeight, w, h - titleBarHeight);
}

void ModificatorPanel::fitContentToWidth (int frameWidth)
{
    if (content == nullptr)
        return;

    content->setWidthForCalculation (frameWidth - 16);
    // Only the stored height changes here; the content itself moves at the next resized().
    contentHeight = content->getHeightCalculated();
}

void ModificatorPanel::resized()
{
    // With a title the content starts at 30, the 22 pixel bar plus 8. Another 8 below it makes the
    // frame 38 higher than its content, or 16 without a title.
    if (content != nullptr)
        content->setBounds (8, title.isEmpty() ? 8 : 30, getWidth() - 16, contentHeight);
}

//==================================================================================================
LabelComponent::LabelComponent (juce::String labelText, bool arrow)
    : text (labelText),
      withArrow (arrow)
{
}

LabelComponent::~LabelComponent() = default;

void LabelComponent::setText (juce::String newText)
{
    text = newText;
    if (isVisible())
        repaint();
}

void LabelComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Colour dark (0xff1d1d1d);
    const float arrowWidth = 5.0f;

    auto textArea = juce::Rectangle<float> (0.0f, 0.0f, w, h);
    // Below 5 pixels the text area shrinks to zero width instead of going negative.
    if (withArrow)
        textArea.setWidth (w - juce::jmin (w, arrowWidth));

    g.setColour (dark);
    g.fillRoundedRectangle (textArea, 3.5f);

    g.setColour (juce::Colour (0xffa5a5a5));
    g.setFont (11.0f);
    g.drawText (text, textArea, juce::Justification::centred, true);

    if (withArrow)
    {
        // Centres the 5 pixel high arrow: for h = 15, m is 5, the triangle spans 5 to 10 and its
        // tip lies at 7.5.
        const float m = (h - 5.0f) * 0.5f;
        juce::Path triangle;
        triangle.addTriangle (w - arrowWidth, m, w, m + 2.5f, w - arrowWidth, m + 5.0f);
        g.setColour (dark);
        g.fillPath (triangle);
    }
}
