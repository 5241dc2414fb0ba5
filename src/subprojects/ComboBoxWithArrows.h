#pragma once

#include "JuceIncludes.h"

// A combo box between a left and a right arrow button; an arrow selects the previous or next item
// as if the user had picked it from the list (the change arrives asynchronously). The owner fills
// the list and attaches the change callback through comboBox. Message thread.
class ComboBoxWithArrows : public juce::Component
{
public:
    ComboBoxWithArrows();
    ~ComboBoxWithArrows() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    // Moves the selection by delta items; separators and section headers are not items. When the
    // shown text is not the selected item's (nothing selected, or a text set by hand), the step
    // starts from the last item whose text is the shown text without trailing blanks; without such
    // an item, and at either end of the list, nothing changes.
    void goUpOrDown (int delta);

    // A drawable from an SVG document text; null when the text does not parse.
    static std::unique_ptr<juce::Drawable> createDrawableFromSVG (const char* svgText);

    std::unique_ptr<juce::ComboBox> comboBox;
    juce::DrawableButton arrowLeft { "arrowLeft", juce::DrawableButton::ImageFitted };
    juce::DrawableButton arrowRight { "arrowRight", juce::DrawableButton::ImageFitted };

    static constexpr int arrowWidth = 13;
    static constexpr int gap = 2;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxWithArrows)
};
