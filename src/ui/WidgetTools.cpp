/*
 * Draws a button as plain text, turns string lists into menu entries and paints a shadow band. For
 * a popup, the entries are added first and the menu is then shown at the mouse, its returned id
 * leading back to the list index. The static helpers hold no state between calls.
 */
#include "ui/WidgetTools.h"

#include "foundation/PlatformServices.h"

ClickableLabelButton::~ClickableLabelButton() = default;

void ClickableLabelButton::paint (juce::Graphics& g)
{
    // A throwaway default label supplies the font, so the text matches ordinary labels.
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

void ComponentTools::popupMenuAddItemList (juce::PopupMenu& menu, const juce::StringArray& items,
                                           const juce::String& tickedItem)
{
    // Separators use up an id here: A, ---, B gives ids 1 and 3, so id - 1 is the index in items.
    // The combo box version gives 1 and 2.
    for (int i = 0; i < items.size(); ++i)
    {
        if (items[i].contains ("---"))
            menu.addSeparator();
        else
            menu.addItem (i + 1, items[i], true, tickedItem.isNotEmpty() && items[i] == tickedItem);
    }
}

int ComponentTools::showPopupMenuAtMouse (const juce::PopupMenu& menu, juce::Component* target)
{
    const auto mouse = juce::Desktop::getMousePosition();
    return PlatformServices::get().showPopupMenu (menu, target, { mouse.x, mouse.y, 0, 0 });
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
        // With y 10 and height -4 this fills rows 6 to 9, clear at 6 and darkest towards 10. The
        // rectangle needs a positive height, hence its start at y + height.
        g.setGradientFill (juce::ColourGradient (clear, 0.0f, (float) (y + height), dark, 0.0f, (float) y, false));
        g.fillRect (0, y + height, width, -height);
    }
}

juce::Rectangle<int> ComponentTools::mousePointArea()
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    return { mouse.x, mouse.y, 0, 0 };
}
