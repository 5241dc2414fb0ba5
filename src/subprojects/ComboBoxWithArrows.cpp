/*
 * Flanks a combo box with two arrow buttons that select the previous or next item. Both clicks end
 * in goUpOrDown, which finds the current item and lets the box itself announce the new choice. The
 * box exists from the constructor until the destructor resets it, so the methods use it without a
 * null check.
 */
#include "subprojects/ComboBoxWithArrows.h"

#include "foundation/JuceTools.h"

namespace
{
    // Solid chevrons in the light grey of the bars' texts.
    const char* const leftChevron =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 512">)"
        R"(<path fill="#ddd" d="M200 64l40 40-128 152 128 152-40 40L32 256z"/></svg>)";

    const char* const rightChevron =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 512">)"
        R"(<path fill="#ddd" d="M56 64l-40 40 128 152L16 408l40 40 168-192z"/></svg>)";

    void setIcon (juce::DrawableButton& button, const char* svg)
    {
        // The button keeps a copy; ours goes when this returns.
        const auto icon = ComboBoxWithArrows::createDrawableFromSVG (svg);
        button.setImages (icon.get());
    }
}

ComboBoxWithArrows::ComboBoxWithArrows()
{
    comboBox = std::make_unique<juce::ComboBox>();
    addAndMakeVisible (*comboBox);

    setIcon (arrowLeft, leftChevron);
    arrowLeft.onClick = [this] { goUpOrDown (-1); };
    addAndMakeVisible (arrowLeft);

    setIcon (arrowRight, rightChevron);
    arrowRight.onClick = [this] { goUpOrDown (1); };
    addAndMakeVisible (arrowRight);
}

ComboBoxWithArrows::~ComboBoxWithArrows()
{
    // The box goes before the arrows; the notification of the clear dies with it.
    comboBox->clear (juce::sendNotificationAsync);
    comboBox.reset();
}

std::unique_ptr<juce::Drawable> ComboBoxWithArrows::createDrawableFromSVG (const char* svgText)
{
    return Tools::createDrawableFromSVG (svgText);
}

void ComboBoxWithArrows::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The arrows keep their fixed width; the box takes up every change in width.
    comboBox->setBounds (arrowWidth + gap, 0, w - 2 * (arrowWidth + gap), h);
    arrowRight.setBounds (w - arrowWidth, 0, arrowWidth, h);
    arrowLeft.setBounds (0, 0, arrowWidth, h);
}

void ComboBoxWithArrows::goUpOrDown (int delta)
{
    auto& box = *comboBox;
    const int count = box.getNumItems();
    int index = box.getSelectedItemIndex();

    if (index < 0 || box.getItemText (index) != box.getText())
    {
        // The text may differ from the selected item, so the position is looked up by text,
        // ignoring trailing blanks. Among items with equal text the last one wins.
        const auto shown = box.getText().trimEnd();
        index = -1;
        for (int i = 0; i < count; ++i)
            if (box.getItemText (i) == shown)
                index = i;

        // Text that matches no item, or an empty list, leaves no position to step from.
        if (index < 0)
            return;
    }

    // No wrapping: with 3 items, stepping 1 from index 2 gives 3 and changes nothing.
    const int target = index + delta;
    if (target < 0 || target >= count)
        return;

    box.setSelectedId (box.getItemId (target), juce::sendNotificationAsync);
}
