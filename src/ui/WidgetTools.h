#pragma once

#include "JuceIncludes.h"

// A text button that looks like a label: only its text, optionally underlined; clicks work as for
// any button.
class ClickableLabelButton : public juce::TextButton
{
public:
    ClickableLabelButton() = default;
    explicit ClickableLabelButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}
    ~ClickableLabelButton() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    bool underlined = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickableLabelButton)
};

class ComponentTools
{
public:
    // Appends the entries to the box: one beginning with "---" becomes a separator, any other an
    // item numbered 1, 2, 3, ... over the items only. Nothing for a null box. The int is unused.
    static void comboBoxAddItemListWithSeparators (juce::ComboBox* box, juce::StringArray items, int unused = 0);

    // A screen area of size 0 at the mouse, each coordinate rounded: where popup menus open.
    static juce::Rectangle<int> mousePointArea();

    // Appends the entries to the menu: one that contains "---" becomes a separator, the entry at
    // index i an enabled item with id i + 1, ticked when it equals tickedItem.
    static void popupMenuAddItemList (juce::PopupMenu& menu, const juce::StringArray& items,
                                      const juce::String& tickedItem = {});
    // Shows the menu synchronously at the mouse position, through the platform services, with
    // target as its target component; the chosen id, 0 when dismissed.
    static int showPopupMenuAtMouse (const juce::PopupMenu& menu, juce::Component* target);
};

class GraphicTools
{
public:
    // A vertical shadow band darkest (alpha 0x40 of colour) along row y, fading out over |height|
    // rows below y (height > 0) or above it (height < 0), across 0..width. x and the float are unused.
    static void drawLinearShadowVertical (juce::Graphics& g, int x, int y, int width, int height, float unused,
                                          juce::Colour colour);
};
