#pragma once

#include "ui/PluginLookAndFeel.h"

// The look of a bar slider that picks one whole number of a small range (an octave shift, say): a
// row of equal cells, one per whole number from the range's minimum to its maximum, with the cell
// of the current value filled in the slider's track colour. Other slider styles look as with
// PluginLookAndFeel. Each slider that uses it owns its own instance.
class RasterSliderLookAndFeel : public PluginLookAndFeel
{
public:
    RasterSliderLookAndFeel();
    ~RasterSliderLookAndFeel() override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           const juce::Slider::SliderStyle, juce::Slider&) override;

    // Which cell (from 0) holds the value: its whole number counted from the range's minimum,
    // kept inside the row.
    static int getCellIndex (double minimum, double maximum, double value);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RasterSliderLookAndFeel)
};
