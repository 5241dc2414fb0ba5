#include "ui/RasterSliderLookAndFeel.h"

RasterSliderLookAndFeel::RasterSliderLookAndFeel()
{
    // the slider's text box, when it has one, shows no outline
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x004e4e4e));
}

RasterSliderLookAndFeel::~RasterSliderLookAndFeel() = default;

int RasterSliderLookAndFeel::getCellIndex (double minimum, double maximum, double value)
{
    const int low = (int) minimum;
    const int steps = juce::jmax (0, (int) maximum - low);
    return juce::jlimit (0, steps, (int) value - low);
}

void RasterSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPos, float minSliderPos, float maxSliderPos,
                                                const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearBar && style != juce::Slider::LinearBarVertical)
    {
        PluginLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The framework hands a bar slider the rectangle inside a 1-pixel frame (x = y = 1), so the row
    // runs from the line at 1 to the line at width + 1, the last pixel column of the slider.
    const double minimum = slider.getMinimum();
    const int steps = juce::jmax (0, (int) slider.getMaximum() - (int) minimum);
    const double cellWidth = (double) width / (steps + 1);
    const auto outline = slider.findColour (juce::ComboBox::outlineColourId);

    // the lower half of the middle cell marks the centre of the row
    g.setColour (outline.withAlpha ((juce::uint8) 0x66));
    g.fillRect (juce::Rectangle<double> (width * 0.5 - cellWidth * 0.5 + 1.0, height * 0.5, cellWidth, height * 0.5).toFloat());

    const int cell = getCellIndex (minimum, slider.getMaximum(), slider.getValue());
    const double left = cell * cellWidth + 1.0;
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRect (juce::Rectangle<double> (left, y, cellWidth, height - 1).toFloat());

    g.setColour (outline);
    g.fillRect ((int) left, y, (int) cellWidth + 1, 1);
    g.fillRect (1, height, width, 1);
    g.fillRect (1, 1, 1, height);
    g.fillRect (width + 1, 1, 1, height);
    for (int k = 1; k <= steps; ++k)
        g.fillRect ((int) (k * cellWidth + 1.0), 1, 1, height);
}
