/*
 * Checks the plugin's look and feel by painting real widgets with it into images and comparing
 * pixels, and by calling its layout methods directly and comparing the rectangles and sizes they
 * return. The tests are independent: each builds its own look, mostly runs a table of cases
 * through it, and streams the failing case's name or size into the message. A widget borrows the
 * look without owning it, so the look is declared first and taken off the widget again before
 * either is destroyed.
 */
#include "UiTestSupport.h"
#include "ui/PluginLookAndFeel.h"

using uitest::coloursMatch;

// Two things are pinned per row: the numeric value of the framework's colour id and the colour the
// look returns for it. A renumbered id therefore shows up separately from a changed colour.
TEST (PluginLookAndFeel, DefaultColourTable)
{
    // id as the framework numbers it, the colour the look gives it
    const struct { int id; int idValue; juce::uint32 colour; const char* name; } table[] = {
        { juce::ResizableWindow::backgroundColourId, 0x1005700, 0xff3a3a3a, "ResizableWindow background" },
        { juce::AlertWindow::backgroundColourId, 0x1001800, 0xff3a3a3a, "AlertWindow background" },
        { juce::TooltipWindow::backgroundColourId, 0x1001b00, 0xff3a3a3a, "TooltipWindow background" },
        { juce::BubbleComponent::backgroundColourId, 0x1000af0, 0xff3a3a3a, "BubbleComponent background" },
        { juce::PropertyComponent::backgroundColourId, 0x1008300, 0xff3a3a3a, "PropertyComponent background" },
        { juce::ProgressBar::backgroundColourId, 0x1001900, 0xff303030, "ProgressBar background" },
        { juce::ProgressBar::foregroundColourId, 0x1001a00, 0xff20828a, "ProgressBar foreground" },
        { juce::Slider::thumbColourId, 0x1001300, 0xff20828a, "Slider thumb" },
        { juce::Slider::backgroundColourId, 0x1001200, 0xff4e4e4e, "Slider background" },
        { juce::Slider::trackColourId, 0x1001310, 0xff20828a, "Slider track" },
        { juce::Slider::textBoxBackgroundColourId, 0x1001500, 0xff4e4e4e, "Slider text box background" },
        { juce::ScrollBar::thumbColourId, 0x1000400, 0xff20828a, "ScrollBar thumb" },
        { juce::PopupMenu::backgroundColourId, 0x1000700, 0xff3a3a3a, "PopupMenu background" },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x1000900, 0xff4e4e4e, "PopupMenu highlighted background" },
        { juce::TextButton::buttonColourId, 0x1000100, 0xff4e4e4e, "TextButton button" },
        { juce::TextButton::buttonOnColourId, 0x1000101, 0xff20828a, "TextButton button on" },
        { juce::ComboBox::backgroundColourId, 0x1000b00, 0xff4e4e4e, "ComboBox background" },
        { juce::ListBox::backgroundColourId, 0x1002800, 0xff303030, "ListBox background" },
        { juce::TextEditor::backgroundColourId, 0x1000200, 0xff303030, "TextEditor background" },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, 0x1000640, 0xff303030, "path box background" },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, 0x1000643, 0xff303030, "filename box background" },
        { juce::ComboBox::outlineColourId, 0x1000c00, 0xff1c1c1c, "ComboBox outline" },
        { juce::Slider::textBoxOutlineColourId, 0x1001700, 0xff1c1c1c, "Slider text box outline" },
        { juce::ListBox::outlineColourId, 0x1002810, 0xff1c1c1c, "ListBox outline" },
        { juce::TextEditor::outlineColourId, 0x1000205, 0xff1c1c1c, "TextEditor outline" },
        { juce::TextEditor::focusedOutlineColourId, 0x1000206, 0xff1c1c1c, "TextEditor focused outline" },
        { juce::Slider::rotarySliderOutlineColourId, 0x1001312, 0xff1c1c1c, "rotary slider outline" },
        { juce::TooltipWindow::outlineColourId, 0x1001c10, 0xffffffff, "TooltipWindow outline" },
    };

    PluginLookAndFeel look;
    // The expectations in the loop are non-fatal, so one wrong row does not hide the rows after
    // it; the streamed name tells which row failed.
    for (const auto& row : table)
    {
        EXPECT_EQ (row.id, row.idValue) << row.name;
        EXPECT_EQ (look.findColour (row.id).getARGB(), row.colour) << row.name;
    }

    // a component under the look sees the same colours unless it sets its own
    juce::TextButton button;
    button.setLookAndFeel (&look);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff4e4e4eu);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colours::red);
    // The component only refers to the look, so the link is cut while both objects still exist.
    button.setLookAndFeel (nullptr);
}

// Calls the two layout methods in the order the second one needs, then paints the same box to see
// whether the arrow is there. The widths 46 and 45 stand on either side of the limit at which the
// arrow disappears.
TEST (PluginLookAndFeel, ComboBoxGeometryFollowsItsWidth)
{
    // With an arrow the label gives up 30 pixels of width (100 - 30 = 70, 46 - 30 = 16); without
    // one it gives up only 1 (45 - 1 = 44). Item height starts from the label's height, which is
    // the box's less 2: a 16-pixel box has a 14-pixel label, so its items are 14 high with an
    // arrow and 14 × 1.5 = 21 without.
    const struct { int width, height; int labelWidth; float fontHeight; int itemHeight; bool arrow; } cases[] = {
        { 100, 20, 70, 17.0f * 0.0f + 16.0f, 18, true },   // 20 × 0.85 = 17, limited to 16
        { 46, 16, 16, 13.6f, 14, true },                    // the narrowest box with an arrow
        { 45, 16, 44, 12.8f, 21, false },                   // narrower: no arrow, items 1.5 × the label
        { 30, 8, 29, 9.0f, 9, false },                      // 8 × 0.8 = 6.4, raised to 9
        { 30, 30, 29, 16.0f, 42, false },                   // 30 × 0.8 = 24, limited to 16
    };

    PluginLookAndFeel look;
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setLookAndFeel (&look);
        box.addItem ("one", 1);
        box.addItem ("two", 2);
        // The second item is selected so that its id, 2, differs from its index, 1; the check on
        // the item that must be visible can then tell the two apart.
        box.setSelectedId (2);
        box.setSize (c.width, c.height);

        juce::Label label;
        // This fills in a label that is not part of the box, so the result can be read directly.
        // It has to come before the popup options are requested, because the item height follows
        // from the label set up here.
        look.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, c.labelWidth, c.height - 2)) << c.width;
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.fontHeight) << c.width;

        const auto options = look.getOptionsForComboBoxPopupMenu (box, label);
        EXPECT_EQ (options.getStandardItemHeight(), c.itemHeight) << c.width;
        EXPECT_EQ (options.getMinimumWidth(), c.width);
        EXPECT_EQ (options.getMaximumNumColumns(), 1);
        EXPECT_EQ (options.getItemThatMustBeVisible(), 2);
        EXPECT_EQ (options.getTargetComponent(), &box);

        // the arrow is drawn in the right part of the box, where the label leaves room (painted
        // without a selected text)
        box.setSelectedId (0, juce::dontSendNotification);
        // A selected text would be painted too, and in a narrow box the label reaches under the
        // columns searched below: at width 30 it covers x = 1 to 29 and the search runs from 11 to
        // 21. Bright text there would count as an arrow.
        const auto image = uitest::paint (box);
        bool arrowPixel = false;
        for (int y = 0; y < c.height; ++y)
            for (int x = c.width - 19; x <= c.width - 9; ++x)
                if (x > 1 && image.getPixelAt (x, y).getBrightness() > 0.6f)
                    arrowPixel = true;
        EXPECT_EQ (arrowPixel, c.arrow) << c.width;
        box.setLookAndFeel (nullptr);
    }
}

// Covers three unrelated pieces of the look: the size and drawing of popup separators, the indent
// of property rows, and the shared folder image.
TEST (PluginLookAndFeel, SeparatorsPropertyRowsAndFolderImage)
{
    PluginLookAndFeel look;

    // A separator is half the standard height, rounded down (25 gives 12). Zero and negative
    // heights mean there is no standard height to halve, and give 10.
    const struct { int standardHeight; int height; } separators[] = { { 0, 10 }, { -3, 10 }, { 30, 15 }, { 25, 12 } };
    for (const auto& s : separators)
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize ("---", true, s.standardHeight, w, h);
        EXPECT_EQ (w, 50);
        EXPECT_EQ (h, s.height) << s.standardHeight;
    }

    // an ordinary item is sized by the framework, which makes it wider than its text's 50 pixels
    int itemWidth = 0, itemHeight = 0;
    look.getIdealPopupMenuItemSize ("A rather long menu item", false, 30, itemWidth, itemHeight);
    EXPECT_GT (itemWidth, 50);
    EXPECT_EQ (itemHeight, 30);

    // the separator is a 1-pixel line in the middle, 12 pixels in from either side
    {
        // The image starts out fully transparent, so the alpha of a pixel tells whether the
        // separator was drawn there, whatever its colour.
        juce::Image image (juce::Image::ARGB, 100, 15, true);
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 100, 15 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (50, 7), juce::Colour (0xff5a5a5a), 0));
        EXPECT_EQ (image.getPixelAt (50, 6).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (50, 8).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (11, 7).getAlpha(), 0);
        // The line covers x = 12 to 87 inclusive: 100 - 12 = 88 is the first column left free on
        // the right. The pixels on both sides of each end are tested, so a shift by one pixel
        // fails.
        EXPECT_EQ (image.getPixelAt (12, 7).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (87, 7).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (88, 7).getAlpha(), 0);
    }

    // The indent is half the row's width, rounded down, but at most 22: 40 gives 20, 44 just
    // reaches 22, 300 stays at 22, and 1 gives 0. The content loses one pixel of height, 25 - 1 =
    // 24.
    const struct { int width; int indent; } rows[] = { { 300, 22 }, { 44, 22 }, { 40, 20 }, { 1, 0 } };
    for (const auto& row : rows)
    {
        // PropertyComponent is abstract, so a minimal subclass with an empty refresh stands in for
        // a real row.
        struct Row : juce::PropertyComponent
        {
            Row() : juce::PropertyComponent ("row") {}
            void refresh() override {}
        } property;
        property.setSize (row.width, 25);
        EXPECT_EQ (look.getPropertyComponentContentPosition (property),
                   juce::Rectangle<int> (row.indent, 0, row.width - row.indent, 24)) << row.width;
    }

    const auto* folder = look.getDefaultFolderImage();
    ASSERT_NE (folder, nullptr);
    // Both calls must return the same pointer: the image belongs to the look and is not made anew
    // for each caller, so callers must not delete it.
    EXPECT_EQ (look.getDefaultFolderImage(), folder);
    EXPECT_FALSE (folder->getDrawableBounds().isEmpty());
}

TEST (PluginLookAndFeel, TooltipsOpenAwayFromTheNearestCorner)
{
    PluginLookAndFeel look;
    const juce::Rectangle<int> screen (0, 0, 1000, 800);
    const juce::String tip ("Shows the patch");

    const auto layout = look.layoutTooltipText (tip, juce::Colours::black);
    // The expected size is built from the measured text rather than fixed numbers, since text
    // measures differ with the fonts installed. The sums are cut to whole pixels, as the compared
    // rectangle is made of ints.
    const int w = (int) (layout.getWidth() + 14.0f);
    const int h = (int) (layout.getHeight() + 6.0f) + 5;
    ASSERT_GT (w, 20);

    // The screen's centre is (500, 400), and each axis is decided on its own. Left of it the tip
    // starts 24 pixels right of the mouse (100 + 24 = 124), otherwise it ends 12 pixels left of
    // it; in the upper half it starts 6 below (100 + 6 = 106), otherwise it ends 6 above.
    const struct { juce::Point<int> mouse; juce::Point<int> topLeft; const char* where; } cases[] = {
        { { 100, 100 }, { 124, 106 }, "top left: below and to the right" },
        { { 900, 700 }, { 900 - w - 12, 700 - h - 6 }, "bottom right: above and to the left" },
        { { 900, 100 }, { 900 - w - 12, 106 }, "top right" },
        { { 100, 700 }, { 124, 700 - h - 6 }, "bottom left" },
        { { 995, 5 }, { 995 - w - 12, 11 }, "right edge" },
        { { 0, 799 }, { 24, 799 - h - 6 }, "bottom edge" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (look.getTooltipBounds (tip, c.mouse, screen), juce::Rectangle<int> (c.topLeft.x, c.topLeft.y, w, h)) << c.where;

    // a tooltip that would leave the area is moved inside, one larger than it is reduced to it
    EXPECT_EQ (look.getTooltipBounds (tip, { 10, 10 }, { 0, 0, w + 20, h + 8 }), juce::Rectangle<int> (20, 8, w, h));
    // The tip cannot fit here: w is over 20 by the assertion above, and the padding alone makes h
    // at least 11, so both sides are cut to the area's 10.
    EXPECT_EQ (look.getTooltipBounds (tip, { 5, 5 }, { 0, 0, 10, 10 }), juce::Rectangle<int> (0, 0, 10, 10));

    // long text wraps at 390 pixels
    const auto longLayout = look.layoutTooltipText (juce::String::repeatedString ("word ", 80), juce::Colours::black);
    EXPECT_LE (longLayout.getWidth(), 390.0f);
    EXPECT_GT (longLayout.getNumLines(), 1);
}

TEST (PluginLookAndFeel, ButtonColoursAndText)
{
    PluginLookAndFeel look;

    struct Case { bool enabled; juce::Colour own; juce::Colour expected; const char* what; };
    const Case cases[] = {
        // grey has no saturation to change; disabled halves the alpha whatever the button's own colour
        { false, juce::Colours::red, juce::Colour (0xff303030).withAlpha ((juce::uint8) 128), "disabled red" },
        { false, juce::Colour (0xff4e4e4e), juce::Colour (0xff303030).withAlpha ((juce::uint8) 128), "disabled grey" },
        { true, juce::Colour (0xff4e4e4e), juce::Colour (0xff4e4e4e), "enabled grey" },
        { true, juce::Colours::red, juce::Colours::red.withMultipliedSaturation (0.9f), "enabled red, saturation × 0.9" },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;  // no text: only the background is painted
        button.setLookAndFeel (&look);
        button.setColour (juce::TextButton::buttonColourId, c.own);
        button.setEnabled (c.enabled);
        button.setSize (60, 24);

        const auto image = uitest::paint (button);
        // The centre of the 60 × 24 button is clear of the outline and the rounded corners, so it
        // shows the plain fill.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (30, 12), c.expected)) << c.what;
        // the outline is drawn over the rounded edge
        EXPECT_TRUE (coloursMatch (image.getPixelAt (30, 0), juce::Colour (0xff1c1c1c), 40)) << c.what;
        button.setLookAndFeel (nullptr);
    }

    // A segmented switch under 20 pixels carries black text; a taller one keeps its text colour.
    const auto textPixels = [&look] (int height, bool connected, juce::Colour expected)
    {
        juce::TextButton button ("16");
        button.setLookAndFeel (&look);
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::white);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
        if (connected)
            button.setConnectedEdges (juce::Button::ConnectedOnLeft);
        button.setSize (40, height);

        const auto image = uitest::paint (button);
        int matching = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 40; ++x)
                if (coloursMatch (image.getPixelAt (x, y), expected, 40))
                    ++matching;
        button.setLookAndFeel (nullptr);
        return matching;
    };

    EXPECT_GT (textPixels (13, true, juce::Colours::black.withAlpha (0.9f)), 3);
    // No red at all means the button's own text colour was replaced, not merely painted over in
    // part.
    EXPECT_EQ (textPixels (13, true, juce::Colours::red), 0);
    // Each condition alone leaves the colour as it is: a low button without connected edges stays
    // red, and so does a connected one at exactly 20 pixels.
    EXPECT_GT (textPixels (13, false, juce::Colours::red), 3);
    EXPECT_GT (textPixels (20, true, juce::Colours::red), 3);
}

TEST (PluginLookAndFeel, BarSlidersFillFromTheirStartOrCentre)
{
    PluginLookAndFeel look;
    const auto track = juce::Colour (0xff20828a);

    // fraction of the bar's pixels, along its length, in the track colour
    const auto filled = [&] (juce::Slider::SliderStyle style, double minimum, double maximum, double value)
    {
        juce::Slider slider (style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        // An interval of 0 makes the slider continuous, so the values set here are not snapped to
        // steps.
        slider.setRange (minimum, maximum, 0.0);
        slider.setValue (value);
        const bool vertical = style == juce::Slider::LinearBarVertical;
        slider.setSize (vertical ? 20 : 200, vertical ? 200 : 20);

        const auto image = uitest::paint (slider);
        juce::String runs;
        // Samples lie at 4, 12, and so on up to 188, which makes 24 characters. For a vertical bar
        // they run from top to bottom, so its low values are at the end of the string.
        for (int i = 4; i < 196; i += 8)
        {
            const auto pixel = vertical ? image.getPixelAt (10, i) : image.getPixelAt (i, 10);
            runs << (coloursMatch (pixel, track, 3) ? "#" : ".");
        }
        slider.setLookAndFeel (nullptr);
        return runs;
    };

    // 24 samples along the bar; a vertical bar's value grows upwards
    EXPECT_EQ (filled (juce::Slider::LinearBar, 0.0, 1.0, 0.5), "############............");
    // A horizontal bar fills from its left end even when its range spans zero: -2 lies a quarter
    // of the way along, at x = 50, and the six samples from 4 to 44 are filled.
    EXPECT_EQ (filled (juce::Slider::LinearBar, -4.0, 4.0, -2.0), "######..................");
    EXPECT_EQ (filled (juce::Slider::LinearBarVertical, 0.0, 1.0, 0.25), "...................#####");
    // A vertical bar with a range around zero fills from its centre, y = 100, towards the value,
    // here y = 150. The samples from 100 to 140 are filled; the one at 148 falls on the marker and
    // does not match the track colour.
    EXPECT_EQ (filled (juce::Slider::LinearBarVertical, -4.0, 4.0, -2.0), "............######......");
    // a vertical bar's brighter marker lies on the value's side of the position
    EXPECT_EQ (filled (juce::Slider::LinearBarVertical, -4.0, 4.0, 2.0), ".......#####............");
}

// The framework draws a box's icon over the box's top left corner, where the box cuts it off. The
// look draws it whole, inside the box and left of the text.
TEST (PluginLookAndFeel, AMessageBoxShowsItsIconWholeInsideTheBox)
{
    // An AlertWindow is a top-level window that takes its maximum width from the screen, so this
    // test stops at once when there is none.
    ASSERT_TRUE (uitest::screenAvailable);
    PluginLookAndFeel look;

    const struct { juce::MessageBoxIconType icon; const char* name; bool redder; } cases[] = {
        { juce::MessageBoxIconType::WarningIcon, "warning triangle", true },
        { juce::MessageBoxIconType::InfoIcon, "info circle", false },
    };
    for (const auto& c : cases)
    {
        juce::AlertWindow box ("Error", "The file could not be read.", c.icon);
        box.setLookAndFeel (&look);
        box.addButton ("OK", 0);
        const auto image = uitest::paint (box);
        box.setLookAndFeel (nullptr);

        // the icon's pixels: red over the grey background for the triangle, teal for the circle
        juce::Rectangle<int> icon;
        bool found = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const int r = p.getRed(), g = p.getGreen(), b = p.getBlue();
                // Grey pixels have equal channels and fail either test. A teal such as 0xff20828a
                // has red 32, green 130 and blue 138, so green and blue both exceed 32 + 40 and it
                // counts as part of the circle.
                const bool isIcon = c.redder ? r > g + 40 && r > b + 40 : b > r + 40 && g > r + 40;
                if (! isIcon)
                    continue;
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                // Grows a bounding box around the matching pixels; the flag makes the first one
                // start the box and later shows whether there was one at all.
                icon = found ? icon.getUnion (pixel) : pixel;
                found = true;
            }

        // Without this stop the checks below would measure an empty rectangle and report
        // misleading positions.
        ASSERT_TRUE (found) << c.name;
        EXPECT_GE (icon.getX(), 4) << c.name << ": " << icon.toString();
        EXPECT_GE (icon.getY(), 4) << c.name << ": " << icon.toString();
        EXPECT_LE (icon.getRight(), 80) << c.name << ": left of the text, " << icon.toString();
        // An icon cut off by the box's edge would have a smaller bounding box. The 4 pixels of
        // slack allow for blended edge pixels that miss the colour threshold.
        EXPECT_GE (icon.getWidth(), PluginLookAndFeel::alertIconSize - 4) << c.name << ": whole, " << icon.toString();
        EXPECT_GE (icon.getHeight(), PluginLookAndFeel::alertIconSize - 4) << c.name << ": whole, " << icon.toString();
    }
}
