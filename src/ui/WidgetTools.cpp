#include "ui/WidgetTools.h"

ClickableLabelButton::~ClickableLabelButton() = default;

void ClickableLabelButton::paint (juce::Graphics& g)
{
    juce::Label label;
    auto font = label.getFont();
    font.setUnderline (underlined);

    g.fillAll (juce::Colours::white.withAlpha (0.0f));
    g.setFont (font);
    g.setColour (getLookAndFeel().findColour (juce::Label::textColourId));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

void ComponentTools::comboBoxAddItemListWithSeparators (juce::ComboBox* box, juce::StringArray items, int)
{
    if (box == nullptr)
        return;

    int id = 1;
    for (const auto& item : items)
    {
        if (item.startsWith ("---"))
            box->addSeparator();
        else
            box->addItem (item, id++);
    }
}

void GraphicTools::drawLinearShadowVertical (juce::Graphics& g, int, int y, int width, int height, float, juce::Colour colour)
{
    if (height == 0)
        return;

    const auto dark = colour.withAlpha ((juce::uint8) 0x40);
    const auto clear = colour.withAlpha ((juce::uint8) 0);

    if (height > 0)
    {
        g.setGradientFill (juce::ColourGradient (dark, 0.0f, (float) y, clear, 0.0f, (float) (y + height), false));
        g.fillRect (0, y, width, height);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (clear, 0.0f, (float) (y + height), dark, 0.0f, (float) y, false));
        g.fillRect (0, y + height, width, -height);
    }
}

juce::Rectangle<int> ComponentTools::mousePointArea()
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    return { mouse.x, mouse.y, 0, 0 };
}
