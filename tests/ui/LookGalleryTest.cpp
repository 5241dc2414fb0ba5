/*
 * Builds one component that holds the plug-in's widgets in fixed states, paints it to an image,
 * and checks the result. The test creates the look first and hands it to the gallery, whose
 * constructor sets every widget's state before its size, so that the resulting layout pass places
 * finished children. Menu and tooltip are drawn by hand in the gallery's own paint. The test then
 * probes three pixels, writes the image as a PNG and reads it back.
 */
#include "UiTestSupport.h"
#include "ui/ModificatorPanel.h"
#include "ui/PlaybackDisplayComponent.h"
#include "ui/PluginLookAndFeel.h"
#include "ui/RasterSliderLookAndFeel.h"
#include "plugin/DawSyncedMidiFilePlayer.h"

// Every kind of component in the plug-in's look on one image, written into the build folder by
// each test run, to review the look at a glance (ui-gallery.png).
namespace
{
    class GalleryContent : public ModificatorPanelContent
    {
    public:
        GalleryContent() : ModificatorPanelContent (nullptr)
        {
            addAndMakeVisible (octaveLabel);
            octave.setSliderStyle (juce::Slider::LinearBar);
            octave.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // The range has to come before the value, because a slider clamps a new value to its
            // current range. Here 1 is the fourth of five steps.
            octave.setRange (-2, 2, 1);
            octave.setValue (1);
            octave.setLookAndFeel (&raster);
            octave.setColour (juce::Slider::trackColourId, juce::Colour (0xff45b46a));
            addAndMakeVisible (octave);
        }
        // A component must not keep pointing at a look that is being destroyed, so the slider lets
        // go of it first.
        ~GalleryContent() override { octave.setLookAndFeel (nullptr); }

        void resized() override
        {
            octaveLabel.setBounds (0, 4, 49, 12);
            octave.setBounds (54, 4, 51, 13);
        }
        void setWidthForCalculation (int) override {}
        void setDisplayFromModel (juce::String) override {}
        int getHeightCalculated() override { return 20; }

        RasterSliderLookAndFeel raster;
        LabelComponent octaveLabel { "Octave", true };
        juce::Slider octave;
    };

    // Keeps only a reference to the look, so the look must outlive it. Raster look and player are
    // declared before the members that use them, since members are built in order and destroyed in
    // reverse.
    class Gallery : public juce::Component
    {
    public:
        explicit Gallery (PluginLookAndFeel& lookToUse) : look (lookToUse)
        {
            // Children without a look of their own inherit this one from their parent; only the
            // raster sliders override it.
            setLookAndFeel (&look);

            for (auto* b : { &plain, &on, &disabled, &eight, &sixteen })
                addAndMakeVisible (b);
            on.setClickingTogglesState (true);
            on.setToggleState (true, juce::dontSendNotification);
            disabled.setEnabled (false);
            eight.setConnectedEdges (juce::Button::ConnectedOnRight);
            sixteen.setConnectedEdges (juce::Button::ConnectedOnLeft);
            for (auto* b : { &eight, &sixteen })
            {
                // Both buttons share a group and a parent, so turning on "16" below leaves "8"
                // off. That shows both halves of a joined pair.
                b->setRadioGroupId (1);
                b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff45b46a));
            }
            sixteen.setToggleState (true, juce::dontSendNotification);

            for (auto* box : { &wideBox, &narrowBox })
            {
                // Item ids count up from 1, so selecting id 2 shows "1.0x".
                box->addItemList ({ "0.5x", "1.0x", "2.0x" }, 1);
                box->setSelectedId (2, juce::dontSendNotification);
                addAndMakeVisible (box);
            }

            const std::pair<juce::Slider*, juce::Slider::SliderStyle> sliders[] = {
                { &horizontal, juce::Slider::LinearHorizontal }, { &bar, juce::Slider::LinearBar },
                { &verticalBar, juce::Slider::LinearBarVertical }, { &rotary, juce::Slider::RotaryHorizontalVerticalDrag },
                { &rasterSlider, juce::Slider::LinearBar },
            };
            for (auto& [slider, style] : sliders)
            {
                slider->setSliderStyle (style);
                slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
                addAndMakeVisible (slider);
            }
            horizontal.setRange (0, 1);
            horizontal.setValue (0.3);
            bar.setRange (0.5, 0.8, 0.01);
            bar.setValue (0.62);
            verticalBar.setRange (-4, 4, 1);
            // Set before the range, -2 would be clamped to 0, the lower end of a slider's default
            // range.
            verticalBar.setValue (-2);
            rotary.setRange (0, 1);
            rotary.setValue (0.7);
            rasterSlider.setRange (-4, 4, 1);
            rasterSlider.setValue (0);
            rasterSlider.setColour (juce::Slider::trackColourId, juce::Colour (0xff45b46a));
            rasterSlider.setLookAndFeel (&raster);

            label.setText ("A label", juce::dontSendNotification);
            addAndMakeVisible (label);
            addAndMakeVisible (panel);
            addAndMakeVisible (playback);
            addAndMakeVisible (scrollbar);
            scrollbar.setRangeLimits (0, 100);
            // Start 20 and size 30, so the thumb spans 20 to 50 of the 100.
            scrollbar.setCurrentRange (20, 30);

            player.loopLength = 96;
            player.position = 38;
            player.isPlaying = true;
            // the bar follows the player only where it is shown
            setVisible (true);
            // Called directly so that the bar takes over the player's state now, without waiting
            // for a running timer.
            playback.timerCallback();

            // Triggers resized(), which gives the children their bounds.
            setSize (620, 300);
        }

        ~Gallery() override
        {
            rasterSlider.setLookAndFeel (nullptr);
            setLookAndFeel (nullptr);
        }

        void resized() override
        {
            plain.setBounds (10, 10, 80, 24);
            on.setBounds (100, 10, 80, 24);
            disabled.setBounds (190, 10, 80, 24);
            eight.setBounds (280, 15, 16, 13);
            sixteen.setBounds (296, 15, 16, 13);
            wideBox.setBounds (10, 45, 120, 22);
            narrowBox.setBounds (140, 45, 40, 22);
            label.setBounds (190, 45, 90, 22);
            horizontal.setBounds (10, 80, 150, 20);
            bar.setBounds (170, 80, 100, 16);
            // Nine steps from -4 to 4 at 20 pixels each, plus one pixel, make 181. The test's
            // landmark relies on this width.
            rasterSlider.setBounds (10, 110, 181, 16);
            rotary.setBounds (200, 100, 50, 50);
            verticalBar.setBounds (260, 100, 18, 80);
            scrollbar.setBounds (290, 45, 12, 135);
            panel.setBounds (10, 190, 280, 58);
            playback.setBounds (10, 250, 280, 3);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (look.findColour (juce::ResizableWindow::backgroundColourId));

            // a popup menu and a tooltip, drawn as the framework draws them in their windows
            const juce::Rectangle<int> menu (330, 10, 170, 120);
            {
                // Restores the origin at the end of the block; otherwise the tooltip would be
                // shifted by the menu's position.
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (menu.getPosition());
                look.drawPopupMenuBackground (g, menu.getWidth(), menu.getHeight());
                // The flags after the area are separator, active, highlighted, ticked and submenu.
                // The rows thus show a plain, a highlighted, a separator, a ticked and a disabled
                // submenu item.
                look.drawPopupMenuItem (g, { 0, 4, 170, 24 }, false, true, false, false, false, "Copy page", "", nullptr, nullptr);
                look.drawPopupMenuItem (g, { 0, 28, 170, 24 }, false, true, true, false, false, "Paste page", "", nullptr, nullptr);
                look.drawPopupMenuItem (g, { 0, 52, 170, 12 }, true, true, false, false, false, "", "", nullptr, nullptr);
                look.drawPopupMenuItem (g, { 0, 64, 170, 24 }, false, true, false, true, false, "Ticked", "", nullptr, nullptr);
                look.drawPopupMenuItem (g, { 0, 88, 170, 24 }, false, false, false, false, true, "Disabled", "", nullptr, nullptr);
            }

            const juce::String tip ("A tooltip in bold, wrapped at 390 pixels when it is long");
            // The anchor lies near the bottom right corner, so the look has to fit the tooltip
            // within the gallery's bounds.
            const auto tipBounds = look.getTooltipBounds (tip, { 610, 292 }, getLocalBounds());
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (tipBounds.getPosition());
            look.drawTooltip (g, tip, tipBounds.getWidth(), tipBounds.getHeight());
        }

        PluginLookAndFeel& look;
        RasterSliderLookAndFeel raster;
        juce::TextButton plain { "Button" }, on { "On" }, disabled { "Disabled" }, eight { "8" }, sixteen { "16" };
        juce::ComboBox wideBox, narrowBox;
        juce::Label label;
        juce::Slider horizontal, bar, verticalBar, rotary, rasterSlider;
        juce::ScrollBar scrollbar { true };
        ModificatorPanel panel { nullptr, "Octave settings, swing, and speed", 296, new GalleryContent() };
        DawSyncedMidiFilePlayer player;
        PlaybackDisplayComponent playback { player };
    };
}

// The colour checks do not stop the test, so the image is still written for viewing when one
// fails.
TEST (LookGallery, WritesTheGalleryImage)
{
    PluginLookAndFeel look;
    Gallery gallery (look);
    const auto image = uitest::paint (gallery);

    // a few landmarks, so that a gallery that silently paints nothing fails
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (600, 290), juce::Colour (0xff3a3a3a), 0));
    // Value 0 is the fifth of nine steps. Its cell runs from x 90 to 110, and x 100 is the middle.
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (10 + 5 * 20 - 10, 113), juce::Colour (0xff45b46a), 0));
    // Ten pixels into the playback bar, on the middle of its three rows. Position 38 of 96 is
    // about 40 percent, or some 110 of 280 pixels.
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (20, 251), juce::Colour (0xff45b46a), 0));

    ASSERT_TRUE (uitest::writePngToBuildFolder (image, "ui-gallery.png"));
    const auto file = juce::File (HALVORSINE_BINARY_DIR).getChildFile ("ui-gallery.png");

    // Decoding the file again shows that a readable image of the same size reached the disk.
    const auto reread = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (reread.isValid());
    EXPECT_EQ (reread.getBounds(), image.getBounds());
}
