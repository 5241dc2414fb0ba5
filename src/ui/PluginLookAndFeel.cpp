/*
 * Draws and measures the plug-in's widgets where they differ from JUCE's LookAndFeel_V4, which
 * still handles ordinary menu rows and sliders that are not bars. JUCE calls these methods while
 * it paints or lays out a component. Widget colours are mostly looked up by id on the widget, so a
 * colour set there wins over the table that the constructor stores here. Some methods depend on
 * each other's numbers: the combo box methods share one width limit, and the tooltip's size and
 * drawing share one text layout.
 */
#include "ui/PluginLookAndFeel.h"

namespace
{
    // An open folder, in a view box of 576 x 512.
    const char* const folderIconSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 576 512">)"
        R"(<path fill="#ddd" d="M64 32C28.7 32 0 60.7 0 96V416L80.6 254.8C91.4 233.2 113.6 219.5 137.8 219.5H480V160)"
        R"(C480 124.7 451.3 96 416 96H272L224 48C214.8 38.9 202.6 32 189.3 32H64ZM137.8 251.5C125.7 251.5 114.6 258.3 109.2)"
        R"( 269.1L16.4 454.7C11.1 465.3 18.8 480 30.7 480H466.2C478.3 480 489.4 473.2 494.8 462.4L573.6 304.7C578.9 294.1)"
        R"( 571.2 251.5 559.3 251.5H137.8Z"/></svg>)";

    const juce::Colour disabledButtonColour (0xff303030);
    const juce::Colour separatorColour (0xff5a5a5a);

    // Ids that are not listed keep the value the base class gave them. Some entries reach further
    // than their name: drawButtonBackground and drawLinearSlider also take their outline from
    // ComboBox::outlineColourId, so changing that one recolours buttons and bar sliders too.
    void setDefaultColours (juce::LookAndFeel& look)
    {
        const std::pair<int, juce::uint32> colours[] = {
            { juce::ResizableWindow::backgroundColourId, 0xff3a3a3a },
            { juce::AlertWindow::backgroundColourId, 0xff3a3a3a },
            { juce::TooltipWindow::backgroundColourId, 0xff3a3a3a },
            { juce::BubbleComponent::backgroundColourId, 0xff3a3a3a },
            { juce::PropertyComponent::backgroundColourId, 0xff3a3a3a },
            { juce::ProgressBar::backgroundColourId, 0xff303030 },
            { juce::ProgressBar::foregroundColourId, 0xff20828a },
            { juce::Slider::thumbColourId, 0xff20828a },
            { juce::Slider::backgroundColourId, 0xff4e4e4e },
            { juce::Slider::trackColourId, 0xff20828a },
            { juce::Slider::textBoxBackgroundColourId, 0xff4e4e4e },
            { juce::ScrollBar::thumbColourId, 0xff20828a },
            { juce::PopupMenu::backgroundColourId, 0xff3a3a3a },
            { juce::PopupMenu::highlightedBackgroundColourId, 0xff4e4e4e },
            { juce::TextButton::buttonColourId, 0xff4e4e4e },
            { juce::TextButton::buttonOnColourId, 0xff20828a },
            { juce::ComboBox::backgroundColourId, 0xff4e4e4e },
            { juce::ListBox::backgroundColourId, 0xff303030 },
            { juce::TextEditor::backgroundColourId, 0xff303030 },
            { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, 0xff303030 },
            { juce::FileBrowserComponent::filenameBoxBackgroundColourId, 0xff303030 },
            { juce::ComboBox::outlineColourId, 0xff1c1c1c },
            { juce::Slider::textBoxOutlineColourId, 0xff1c1c1c },
            { juce::ListBox::outlineColourId, 0xff1c1c1c },
            { juce::TextEditor::outlineColourId, 0xff1c1c1c },
            { juce::TextEditor::focusedOutlineColourId, 0xff1c1c1c },
            { juce::Slider::rotarySliderOutlineColourId, 0xff1c1c1c },
            { juce::TooltipWindow::outlineColourId, 0xffffffff },
        };

        for (const auto& [id, argb] : colours)
            look.setColour (id, juce::Colour (argb));
    }

    // Decides which sliders drawLinearSlider paints itself; a style not named here goes to
    // LookAndFeel_V4.
    bool isBarStyle (juce::Slider::SliderStyle style)
    {
        return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
    }
}

PluginLookAndFeel::PluginLookAndFeel()
{
    // "Standard" is the fallback for when the settings yield no theme. The colour table below is
    // the same in both cases.
    if (! themeManager.setThemeFromSettings())
        themeManager.setTheme ("Standard", true);

    setDefaultColours (*this);
}

PluginLookAndFeel::~PluginLookAndFeel() = default;

//==================================================================================================
void PluginLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                       bool isMouseOver, bool)
{
    g.fillAll (scrollbar.findColour (juce::ScrollBar::backgroundColourId));

    auto thumb = scrollbar.findColour (juce::ScrollBar::thumbColourId);
    if (isMouseOver)
    {
        // a fifth of the way towards white, alpha kept
        const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0 - (255.0 - c) * 0.8); };
        // With the default thumb 0xff20828a, red 32 becomes 255 - 223 * 0.8 = 76.6, cut to 76. The
        // result stays within 0 to 255 for any input, so the narrowing loses only the fraction.
        thumb = juce::Colour (lighten (thumb.getRed()), lighten (thumb.getGreen()), lighten (thumb.getBlue()),
                              thumb.getAlpha());
    }

    g.setColour (thumb);
    // The thumb's start runs along the bar's long side, so it replaces y in a vertical bar and x
    // in a horizontal one. Negative sizes are raised to 0 and draw nothing.
    if (isScrollbarVertical)
        g.fillRect (x, thumbStartPosition, juce::jmax (width, 0), juce::jmax (thumbSize, 0));
    else
        g.fillRect (thumbStartPosition, y, juce::jmax (thumbSize, 0), juce::jmax (height, 0));
}

void PluginLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // An 80 x 24 button gets the rectangle from 0.5 to 79.5 and from 0.5 to 23.5. The outline is
    // centred on this edge, so the inset keeps the greater part of its width inside the component.
    const juce::Rectangle<float> bounds (0.5f, 0.5f, (float) juce::jmax (button.getWidth() - 1, 0),
                                         (float) juce::jmax (button.getHeight() - 1, 0));
    const bool enabled = button.isEnabled();

    // A disabled button gives up its own colour, so a toggled one looks the same as any other
    // while disabled. Keyboard focus shows only as stronger saturation, and focus in a child
    // component counts as well.
    auto colour = (enabled ? backgroundColour : disabledButtonColour)
                      .withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                      .withMultipliedAlpha (enabled ? 1.0f : 0.5f);

    // The pressed state is tested first because a pressed button is normally under the mouse too;
    // the other way round the hover shade would hide the press. contrasting() moves towards black
    // or white, whichever stands out, so this works on light and dark buttons.
    if (shouldDrawButtonAsDown)
        colour = colour.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (0.05f);

    const auto outline = button.findColour (juce::ComboBox::outlineColourId);
    const float cornerSize = 3.5f;
    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();

    if (! left && ! right)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (bounds, cornerSize);
        g.setColour (outline);
        g.drawRoundedRectangle (bounds, cornerSize, 1.4f);
        return;
    }

    juce::Path path;
    // The flags stand for top left, top right, bottom left and bottom right. A button joined only
    // on its right passes true, false, true, false: its left corners are round and its right ones
    // square, so it meets its neighbour in a straight edge. Connections at the top or bottom are
    // not considered.
    path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                              cornerSize, cornerSize, ! left, ! right, ! left, ! right);

    if (path.isEmpty() || g.getClipBounds().isEmpty())
        return;

    g.setColour (colour);
    g.fillPath (path);
    g.setColour (outline);
    g.strokePath (path, juce::PathStrokeType (0.98f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void PluginLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int width = button.getWidth();
    const int height = button.getHeight();
    const bool connected = button.isConnectedOnLeft() || button.isConnectedOnRight();
    // small connected buttons (segmented switches) carry dark, larger text
    const bool compact = height < 20 && connected;

    // The font is asked for as if a compact button were taller: at a height of 18 the request is
    // for 18 * 1.45 = 26.1, cut to 26.
    const auto font = getTextButtonFont (button, (int) ((float) height * (compact ? 1.45f : 1.0f)));
    g.setFont (font);

    // A height of 10 gives an indent of 3; from 12 upwards it stays at 4. Compact buttons drop it
    // to 0 below, since their larger text needs the whole height.
    int yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    if (compact)
    {
        // The button's text colour ids have no say in this branch; only the toggle state changes
        // the text, by its alpha.
        g.setColour (juce::Colours::black.withAlpha (button.getToggleState() ? 1.0f : 0.9f));
        yIndent = 0;
    }
    else
    {
        g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                : juce::TextButton::textColourOffId)
                         .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    }

    // In an 80 x 24 button cornerSize is 12, so a free side asks for 2 + 12 / 2 = 8 pixels and a
    // connected side, which has no round corner to clear, for 2 + 12 / 4 = 5. Both are capped at
    // 0.6 of the font height, which keeps small text from losing too much room.
    const int cornerSize = juce::jmin (height, width) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;

    // A very narrow button can have no width left between the indents, and then shows no text.
    // Otherwise the text may wrap to two lines.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - yIndent * 2,
                          juce::Justification::centred, 2);
}

//==================================================================================================
const juce::Drawable* PluginLookAndFeel::getDefaultFolderImage()
{
    // The icon is parsed at the first request and kept. The caller gets a plain pointer that stays
    // owned by this object, so it must not outlive it or delete the image. If parsing fails the
    // result is null and the next call tries again.
    if (folderImage == nullptr)
        if (const auto svg = juce::parseXML (folderIconSvg))
            folderImage = juce::Drawable::createFromSVG (*svg);

    return folderImage.get();
}

// Stacks the path row, the file list and the file name row with a margin of 20 pixels at either
// side. For a browser of 440 x 310, w is 400, h is 300, both rows are 22 high and middle is 256.
// The path box, name box and button must exist; only the preview and the list are checked.
void PluginLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                    juce::DirectoryContentsDisplayComponent* fileListComponent,
                                                    juce::FilePreviewComponent* previewComp,
                                                    juce::ComboBox* currentPathBox, juce::TextEditor* filenameBox,
                                                    juce::Button* goUpButton)
{
    int w = juce::jmax (browser.getWidth() - 40, 0);
    const int h = juce::jmax (browser.getHeight() - 10, 0);
    const int top = juce::jmin (h, 22);
    const int bottom = juce::jmin (h - top, 22);
    const int middle = h - top - bottom;

    currentPathBox->setBounds (20, 5, w - 50, top);
    goUpButton->setBounds (w - 24, 5, 44, top);

    // Keeps 31 pixels free to the left of the name box: with w at 400 it runs from 51 to 420,
    // ending level with the button above.
    const int labelSpace = juce::jmin (w, 31);
    filenameBox->setBounds (20 + labelSpace, h - bottom + 5, w - labelSpace, bottom);

    if (previewComp != nullptr)
    {
        // The preview takes a third of the width, and w shrinks so that the list below gets the
        // rest: of 400, the preview has 133 from x = 287 and the list 267 from x = 20. The two
        // rows were placed before this and keep the full width.
        const int previewWidth = juce::jmin (w / 3, w);
        w -= previewWidth;
        previewComp->setBounds (w + 20, top + 5, previewWidth, middle);
    }

    // DirectoryContentsDisplayComponent is not a Component itself; the object behind it normally
    // is one too, hence the cast across. A null pointer simply fails the cast.
    if (auto* list = dynamic_cast<juce::Component*> (fileListComponent))
        list->setBounds (20, top + 15, juce::jmax (w, 0), juce::jmax (middle - 20, 0));
}

//==================================================================================================
void PluginLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                           const juce::Colour* textColour)
{
    if (! isSeparator)
    {
        juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                                 text, shortcutKeyText, icon, textColour);
        return;
    }

    // An 11 pixel row puts the line at offset 5, its middle, with 12 pixels left free at each end.
    // In a row without height the line gets height 0.
    const int h = juce::jmax (area.getHeight(), 0);
    const int offset = juce::jmin (juce::roundToInt ((float) h * 0.5f - 0.5f), h);
    g.setColour (separatorColour);
    g.fillRect (area.getX() + 12, area.getY() + offset, juce::jmax (area.getWidth() - 24, 0), juce::jmin (h - offset, 1));
}

void PluginLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                   int& idealWidth, int& idealHeight)
{
    if (! isSeparator)
    {
        juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
        return;
    }

    // A separator takes half a normal row, for example 11 of 22, or 10 when no standard height is
    // given. The width is only a minimum request, as the menu is as wide as its widest item needs.
    idealWidth = 50;
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
}

//==================================================================================================
void PluginLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    // inside a property panel the box sits flush in its row
    const float cornerSize = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.5f;

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // The line is 1.4 wide and centred on its rectangle, so an inset of 0.7 keeps all of it inside
    // the box.
    g.drawRoundedRectangle (0.7f, 0.7f, juce::jmax ((float) width - 1.4f, 0.0f), juce::jmax ((float) height - 1.4f, 0.0f),
                            cornerSize, 1.4f);

    // A box this narrow has no arrow. The limit of 46 recurs in getComboBoxFont (as > 45),
    // positionComboBoxText and getOptionsForComboBoxPopupMenu; change them together, or text and
    // arrow will claim the same space.
    if (width < 46)
        return;

    // An open V, 10 wide and 5 high. In a box of 120 x 24 it runs from x = 101 to 111 with its tip
    // at (106, 15), inside the strip that positionComboBoxText keeps free of text.
    const float cy = (float) (height / 2);
    const float w = (float) width;
    juce::Path arrow;
    arrow.startNewSubPath (w - 19.0f, cy - 2.0f);
    arrow.lineTo (w - 14.0f, cy + 3.0f);
    arrow.lineTo (w - 9.0f, cy - 2.0f);

    // withAlpha replaces the alpha of the colour rather than scaling it, so a translucent arrow
    // colour does not come out any fainter.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font PluginLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // With an arrow the font reaches its cap of 16 from a height of 19 upwards. Without one the
    // factor is a little smaller but the size never falls below 9: a height of 10 would give 8 and
    // is raised to 9.
    const auto height = (float) box.getHeight();
    if (box.getWidth() > 45)
        return juce::Font (juce::jmin (16.0f, height * 0.85f));

    return juce::Font (juce::jmin (16.0f, juce::jmax (9.0f, height * 0.8f)));
}

void PluginLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // A box 120 wide gives its label 90 pixels, ending at x = 91 and clear of the arrow; without
    // an arrow the label runs to the right edge. The label draws the box's text, so it has to be
    // handed the font here.
    const bool hasArrow = box.getWidth() >= 46;
    label.setBounds (1, 1, box.getWidth() - (hasArrow ? 30 : 1), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options PluginLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Rows are as high as the label, so a box 24 high, whose label has 22, opens a menu with rows
    // of 22. A box without an arrow gets rows half as high again: a label of 15 gives 22.5, cut to
    // 22.
    const int itemHeight = box.getWidth() >= 46 ? label.getHeight() : (int) ((float) label.getHeight() * 1.5f);

    // A single column makes a long list scroll rather than spread sideways, and it opens with the
    // selected item in view.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (itemHeight);
}

//==================================================================================================
void PluginLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto background = label.findColour (juce::Label::backgroundColourId);
    if (! background.isTransparent())
        g.fillAll (background);

    // While the label is being edited its text editor shows the text; drawing it here as well
    // would put the old text behind the new.
    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        // As many lines are allowed as fit whole: an area 40 high with a font of 16 gives 2. The
        // lower limit of 1 still lets a label that is lower than its font show its text.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        // This colour is for the drawRect after the branches, so the outline of a disabled label
        // fades along with its text.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds(), 1);
}

//==================================================================================================
void PluginLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                          const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (! isBarStyle (style))
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    const bool vertical = style == juce::Slider::LinearBarVertical;
    const auto track = slider.findColour (juce::Slider::trackColourId);

    // Background and outline are placed from the component's corner, not from x and y. They fit
    // around a track area that starts at 1: the background then reaches half a pixel beyond it on
    // each side.
    g.setColour (slider.findColour (juce::Slider::textBoxBackgroundColourId));
    g.fillRect (0.5f, 0.5f, fw + 1.0f, fh + 1.0f);

    g.setColour (track);
    if (! vertical)
    {
        // A horizontal bar fills from its left end whatever the range; only the vertical one
        // treats a range around zero differently.
        g.fillRect (fx, fy + 0.5f, sliderPos - fx, fh - 1.0f);
    }
    else
    {
        // The limits must mirror each other exactly: -12 to 12 counts, -12 to 13 does not and
        // fills from the bottom.
        const bool symmetric = slider.getMinimum() < 0.0 && slider.getMinimum() == -slider.getMaximum();
        if (! symmetric)
        {
            g.fillRect (fx + 0.5f, sliderPos, fw - 1.0f, fy + fh - sliderPos);
        }
        else
        {
            // a range around zero fills from its centre towards the value
            const float centre = fy + fh * 0.5f;
            // Larger values lie higher, so at a smaller y. With fy = 1, fh = 100 and an unskewed
            // range of -12 to 12 the centre is 51: a value of 6 has sliderPos 26 and fills from 26
            // to 51, a value of -6 has 76 and fills from 51 to 76. Swapping the branches would
            // give negative heights.
            if (slider.getValue() >= 0.0)
                g.fillRect (fx + 0.5f, sliderPos, fw - 1.0f, centre - sliderPos);
            else
                g.fillRect (fx + 0.5f, centre, fw - 1.0f, sliderPos - centre);
        }
    }

    g.setColour (track.withMultipliedBrightness (1.25f));
    // The marker is 2 pixels thick. It normally ends at sliderPos, and starts there only when
    // minSliderPos lies 2 or more pixels further on. In a horizontal bar at its left end, jmax
    // keeps it from sliding out of the track.
    const float d = minSliderPos < sliderPos + 2.0f ? 2.0f : 0.0f;
    if (! vertical)
        g.fillRect (juce::jmax (sliderPos - d, fx), fy + 0.5f, 2.0f, fh - 1.0f);
    else
        g.fillRect (fx + 0.5f, sliderPos - d, fw - 1.0f, 2.0f);

    g.setColour (slider.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (juce::Rectangle<float> (0.95f, 0.95f, juce::jmax (fw + 0.1f, 0.0f), juce::jmax (fh + 0.1f, 0.0f)), 0.9f);
}

void PluginLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                          juce::Slider& slider)
{
    // The shorter side sets the size, less a margin of 4: an area of 60 x 40 gives a radius of 16
    // around its middle.
    const float radius = (float) (juce::jmin (width / 2, height / 2) - 4);
    const float centreX = (float) x + (float) width * 0.5f;
    const float centreY = (float) y + (float) height * 0.5f;
    const juce::Rectangle<float> circle (centreX - radius, centreY - radius, radius * 2.0f, radius * 2.0f);

    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.fillEllipse (circle);
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.drawEllipse (circle, 1.0f);

    // Angles are in radians, clockwise from the top. With JUCE's default range of 1.2 pi to 2.8
    // pi, a proportion of 0.5 gives 2 pi, which points straight up.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    juce::Path pointer;
    // The pointer is built upright around the origin, from the rim inwards: with a radius of 16 it
    // covers y from -16 to -7.52. It must be turned before it is moved to the centre; the other
    // order would swing it around the component's corner.
    pointer.addRectangle (-1.0f, -radius, 2.0f, radius * 0.53f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centreX, centreY));

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillPath (pointer);
}

//==================================================================================================
juce::TextLayout PluginLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    // getTooltipBounds measures with this layout and drawTooltip draws with it, so font and
    // maximum width have to be the same for both, or the text would no longer fit its window. The
    // colour has no effect on the size.
    juce::AttributedString attributed;
    attributed.append (text, juce::Font (13.0f, juce::Font::bold), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, 390.0f);
    return layout;
}

juce::Rectangle<int> PluginLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // The layout is only measured here, so its colour does not matter.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // A layout of 100 x 16 gives a window of 114 x 27. drawTooltip starts the text 5 pixels in and
    // leaves it 104 x 22, so these margins and the ones there have to change together.
    const int w = (int) (layout.getWidth() + 14.0f);
    const int h = (int) (layout.getHeight() + 6.0f) + 5;

    // away from the pointer, towards the middle of the screen
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;

    // On a screen of 1920 x 1080 with the pointer at (1800, 100), a tip of 114 x 27 goes to (1674,
    // 106). One that would still cross an edge is pushed back inside, and one larger than the area
    // is cut down to it.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void PluginLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The colours come from this look and feel, not from the tooltip window, so a colour set on
    // the window itself has no effect.
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRect (0, 0, width, height);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0)), 1.0f);

    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<float> (5.0f, 5.0f, (float) (width - 10), (float) (height - 5)));
}

void PluginLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    constexpr float cornerSize = 4.0f;
    // the text column starts where the window's layout left room for an icon
    constexpr int iconColumnWidth = 80;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The outline comes first, with half of its 2 pixels falling inside the window. The clip
    // region set next, one pixel smaller all round, keeps the background from painting over that
    // ring.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    int iconSpaceUsed = 0;
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        const juce::Rectangle<float> iconRect ((float) (bounds.getX() + alertIconInset), (float) (bounds.getY() + alertIconInset),
                                               (float) alertIconSize, (float) alertIconSize);
        juce::Path icon;
        // These are the warning's sign and colour; the branch for the other types replaces both.
        // The alpha of 0x66 is 40 percent, the same as the 0.4 used there.
        juce::juce_wchar character = '!';
        juce::Colour colour (0x66ff2a00);

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle (iconRect.getCentreX(), iconRect.getY(), iconRect.getRight(), iconRect.getBottom(),
                              iconRect.getX(), iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
            // Any type that is neither a warning nor an information gets the question mark.
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconRect);
        }

        // the sign sits in the triangle's lower part, where it is widest
        const auto signArea = type == juce::MessageBoxIconType::WarningIcon
                                  ? iconRect.withTrimmedTop (iconRect.getHeight() * 0.25f) : iconRect;
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText ({ signArea.getHeight() * 0.8f, juce::Font::bold }, juce::String::charToString (character),
                              signArea.getX(), signArea.getY(), signArea.getWidth(), signArea.getHeight(),
                              juce::Justification::centred, 1);
        // The sign's outline joins the same path as the shape around it. With the even-odd rule
        // set next, the sign becomes a hole through which the background shows; with non-zero
        // winding it could be filled in and vanish.
        glyphs.createPath (icon);

        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);

        iconSpaceUsed = iconColumnWidth;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text starts 30 pixels down, and its height leaves out the button row and 20 pixels more.
    // Without an icon iconSpaceUsed is still 0 and the text begins at the left edge.
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(),
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}

juce::Rectangle<int> PluginLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    // A row of 300 x 25 gives its content 278 x 24 from x = 22. Below a width of 44 the indent is
    // half the row, so the content keeps at least the other half. The last pixel row stays free
    // and separates neighbouring properties.
    const int indent = juce::jmin (component.getWidth() / 2, 22);
    return { indent, 0, component.getWidth() - indent, component.getHeight() - 1 };
}
