/*
 * Paints sliders off screen through the raster look and checks single pixels of the resulting
 * images. The first two tests go through paintRaster, which sets up a slider, paints it and
 * returns the image with the cell geometry; filledCells then turns that image into a string with
 * one character per cell. The last test paints the same horizontal slider with the raster look and
 * the plug-in look and compares all pixels, then uses paintRaster once more for the bar style.
 */
#include "UiTestSupport.h"
#include "ui/RasterSliderLookAndFeel.h"

using uitest::coloursMatch;

namespace
{
    const juce::Colour track (0xff45b46a);
    const juce::Colour outline (0xff1c1c1c);

    // paintRaster must set all three fields together, because filledCells derives its sample
    // points from them. With no cells the result is an empty string.
    struct PaintedSlider
    {
        juce::Image image;
        int cells = 0;
        double cellWidth = 0.0;

        // which cells show the track colour in their upper half (away from the centre mark)
        juce::String filledCells() const
        {
            juce::String result;
            for (int k = 0; k < cells; ++k)
            {
                // Half a cell is added to hit the centre, clear of the separators. With 9 cells in
                // a 181-pixel slider a cell is 179 / 9 = 19.89 wide, so cell 4 is sampled at x =
                // 90.
                const int cx = (int) (1.0 + (k + 0.5) * cellWidth);
                result << (coloursMatch (image.getPixelAt (cx, image.getHeight() / 4), track, 0) ? "#" : ".");
            }
            return result;
        }
    };

    PaintedSlider paintRaster (double minimum, double maximum, double value, int width = 181,
                               juce::Slider::SliderStyle style = juce::Slider::LinearBar)
    {
        RasterSliderLookAndFeel look;
        juce::Slider slider (style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setColour (juce::Slider::trackColourId, track);
        // The range comes before the value, since a slider clips a new value to its current range:
        // -4 would not survive the default one.
        slider.setRange (minimum, maximum, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setSize (width, 16);

        PaintedSlider painted;
        painted.image = uitest::paint (slider);
        // Both ends count, so -2 to 2 gives 5 cells. The casts drop fractions, so the limits have
        // to be whole numbers.
        painted.cells = (int) maximum - (int) minimum + 1;
        // the framework draws a bar inside a 1-pixel frame
        painted.cellWidth = (double) (width - 2) / painted.cells;
        // The look is a local, and a slider must not keep pointing to a look that is gone.
        slider.setLookAndFeel (nullptr);
        return painted;
    }
}

TEST (RasterSliderLook, FillsTheCellOfTheValueForAnyRange)
{
    // The "#" stands at index value - minimum: 3 in the range 0 to 8 is index 3, 1 in the range -2
    // to 2 is also index 3.
    const struct { double minimum, maximum, value; const char* cells; } cases[] = {
        { -4, 4, -4, "#........" },
        { -4, 4, 0, "....#...." },
        { -4, 4, 4, "........#" },
        { -2, 2, 1, "...#." },
        { 0, 8, 3, "...#....." },
        { 0, 8, 8, "........#" },
        // ranges that neither start at 0 nor are symmetric around it
        { 1, 5, 1, "#...." },
        { 1, 5, 5, "....#" },
        { -1, 3, 3, "....#" },
        { -1, 3, -1, "#...." },
        { 3, 3, 3, "#" },
    };

    for (const auto& c : cases)
    {
        const auto painted = paintRaster (c.minimum, c.maximum, c.value);
        EXPECT_EQ (painted.filledCells(), juce::String (c.cells))
            << c.minimum << " to " << c.maximum << " at " << c.value;
    }
}

TEST (RasterSliderLook, CellsAndLinesStayInsideTheBar)
{
    // 9 cells between the outer lines at x 1 and x 180, the slider's last column
    const auto painted = paintRaster (-4, 4, 4);
    const auto& image = painted.image;
    const int y = 4;

    EXPECT_EQ (image.getPixelAt (0, y).getAlpha(), 0);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (1, y), outline, 0));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (180, y), outline, 0));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (179, y), track, 0)) << "the last cell reaches the right line";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (90, 14), outline, 0)) << "bottom line";

    int lines = 0;
    for (int x = 0; x < 181; ++x)
        if (coloursMatch (image.getPixelAt (x, 10), outline, 0))
            ++lines;
    EXPECT_EQ (lines, 10) << "left, 8 separators, right";

    // the centre mark darkens the lower half of the middle cell only
    const auto middleLower = image.getPixelAt (90, 12);
    const auto middleUpper = image.getPixelAt (90, 4);
    EXPECT_FALSE (coloursMatch (middleLower, middleUpper, 0));
    // Cell 1, around x = 30, is neither filled nor marked, so both halves must match.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (30, 12), image.getPixelAt (30, 4), 0));

    // a range of one value is one cell as wide as the slider, without separators
    const auto single = paintRaster (2, 2, 2);
    for (int x = 2; x < 180; ++x)
        EXPECT_FALSE (coloursMatch (single.image.getPixelAt (x, 4), outline, 0)) << x;
    EXPECT_TRUE (coloursMatch (single.image.getPixelAt (100, 4), track, 0));
}

TEST (RasterSliderLook, OtherStylesLookAsWithThePluginLook)
{
    RasterSliderLookAndFeel raster;
    PluginLookAndFeel plain;
    EXPECT_EQ (raster.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0x004e4e4eu);
    EXPECT_EQ (plain.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0xff1c1c1cu);

    const auto paintWith = [] (juce::LookAndFeel& look)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setRange (-4, 4, 1);
        slider.setValue (2);
        slider.setSize (120, 20);
        auto image = uitest::paint (slider);
        slider.setLookAndFeel (nullptr);
        return image;
    };

    const auto a = paintWith (raster);
    const auto b = paintWith (plain);
    int different = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++different;
    EXPECT_EQ (different, 0);

    // ...while the bar style differs from the plug-in look's plain bar
    const auto bar = paintRaster (-4, 4, 2, 120);
    EXPECT_EQ (bar.filledCells(), "......#..");
}
