/*
 * Checks the OK/Cancel box helper and three widget helpers by what they leave behind: recorded box
 * requests, child components, menu items and pixel alpha. The box tests first go through a
 * recording platform service that hands out prepared answers, then through the real desktop
 * service inside an owner component. Answers given through a callback arrive as messages, so those
 * tests pump the message loop before they look at the result. The drawing tests paint into images
 * and compare rows or columns of ink instead of matching a stored picture.
 */
#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "foundation/JuceTools.h"
#include "ui/WidgetTools.h"

#include <thread>

TEST (OkCancelBox, DefaultTextsAndAnswers)
{
    testsupport::RecordingPlatformServices platform;
    juce::Component owner;

    // Answers are used up in order, one per box: the first call gets true, the second false.
    platform.okCancelAnswers = { true, false };
    EXPECT_TRUE (Tools::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Title", "Text", {}, {}, &owner, nullptr));
    EXPECT_FALSE (Tools::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Title", "Text", "Yes", "No", nullptr, nullptr));

    ASSERT_EQ (platform.boxes.size(), 2u);
    EXPECT_EQ (platform.boxes[0].button1, "OK");
    EXPECT_EQ (platform.boxes[0].button2, "Cancel");
    EXPECT_EQ (platform.boxes[0].associatedComponent, &owner);
    EXPECT_EQ (platform.boxes[1].button1, "Yes");
    EXPECT_EQ (platform.boxes[1].button2, "No");

    // with a callback the call returns at once, and the answer comes later
    platform.okCancelAnswers = { true };
    // Starts at -1, which is neither answer (1 or 0), so the pump below can tell "not answered
    // yet" from a real result.
    int answer = -1;
    // False here only means that no answer exists yet; the prepared true reaches the callback as
    // 1.
    EXPECT_FALSE (Tools::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "T", "M", {}, {}, nullptr,
                                          juce::ModalCallbackFunction::create ([&answer] (int r) { answer = r; })));
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return answer == 1; }));
}

TEST (OkCancelBox, AskedFromAnotherThreadRunsOnTheMessageThread)
{
    testsupport::RecordingPlatformServices platform;
    platform.okCancelAnswers = { true };

    std::atomic<int> result { -1 };
    std::thread worker ([&] { result = Tools::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "T", "M", {}, {}, nullptr, nullptr) ? 1 : 0; });

    // The worker's call needs the message thread, which is this one, so pumping has to come before
    // join(); joining first would leave both threads waiting for each other.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return result != -1; }));
    worker.join();
    EXPECT_EQ (result, 1);
    EXPECT_EQ (platform.boxes.size(), 1u);
}

TEST (OkCancelBox, DesktopBoxSitsCentredOnTopOfItsComponent)
{
    juce::Component owner;
    owner.setSize (600, 400);
    juce::Component sibling;
    owner.addAndMakeVisible (sibling);

    JucePlatformServices desktop;
    int answer = -1;
    EXPECT_FALSE (desktop.showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Saving files", "Save them?", "Yes", "No", &owner,
                                           juce::ModalCallbackFunction::create ([&answer] (int r) { answer = r; })));

    // The sibling is child 0, so finding the box at index 1 proves it was added in front of the
    // existing content.
    ASSERT_EQ (owner.getNumChildComponents(), 2);
    auto* window = dynamic_cast<juce::AlertWindow*> (owner.getChildComponent (1));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getBounds().getCentre(), owner.getLocalBounds().getCentre());
    EXPECT_EQ (window->getNumButtons(), 2);
    EXPECT_TRUE (window->isCurrentlyModal());

    // Ending the modal state with 1 stands for the first button. The callback and the removal of
    // the box both follow later, hence the two pumps.
    window->exitModalState (1);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return answer == 1; }));
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return owner.getNumChildComponents() == 1; }));
}

TEST (WidgetTools, ComboBoxItemsWithSeparators)
{
    juce::ComboBox box;
    box.addItem ("kept", 99);
    // Entries starting with three hyphens become separators and lose any further text; two hyphens
    // still make a normal item. Separators use up no ID, so B gets 2 although it is third in the
    // list.
    ComponentTools::comboBoxAddItemListWithSeparators (&box, { "A", "---", "B", "--- more text", "C", "-- not a separator" }, 7);
    ComponentTools::comboBoxAddItemListWithSeparators (nullptr, { "A" });

    juce::StringArray seen;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        seen.add (item.isSeparator ? juce::String ("---") : item.text + "=" + juce::String (item.itemID));
    }
    EXPECT_EQ (seen.joinIntoString (" "), "kept=99 A=1 --- B=2 --- C=3 -- not a separator=4");
}

TEST (WidgetTools, VerticalShadowFadesAwayFromItsRow)
{
    const auto alphas = [] (int height)
    {
        juce::Image image (juce::Image::ARGB, 10, 20, true);
        {
            // The inner scope ends the Graphics object before the pixels are read, so all drawing
            // has reached the image.
            juce::Graphics g (image);
            GraphicTools::drawLinearShadowVertical (g, 5, 10, 6, height, 0.0f, juce::Colours::red);
        }
        juce::Array<int> rows;
        for (int y = 0; y < 20; ++y)
            rows.add (image.getPixelAt (2, y).getAlpha());
        EXPECT_EQ (image.getPixelAt (7, 10).getAlpha(), 0) << "only 0..width is painted";
        return rows;
    };

    // Height 4 from row 10 covers rows 10 to 13, strongest at row 10 (alpha 48 to 64) and fading
    // downwards.
    const auto down = alphas (4);
    EXPECT_EQ (down[9], 0);
    EXPECT_GE (down[10], 0x30);
    EXPECT_LE (down[10], 0x40);
    EXPECT_GT (down[10], down[11]);
    EXPECT_GT (down[12], down[13]);
    EXPECT_GT (down[13], 0);
    EXPECT_EQ (down[14], 0);

    // A negative height mirrors the shadow above the row: -4 covers rows 6 to 9, strongest at 9,
    // and row 10 itself stays empty.
    const auto up = alphas (-4);
    EXPECT_EQ (up[5], 0);
    EXPECT_GT (up[6], 0);
    EXPECT_LT (up[6], up[7]);
    EXPECT_GE (up[9], 0x30);
    EXPECT_LE (up[9], 0x40);
    EXPECT_GT (up[9], up[8]);
    EXPECT_EQ (up[10], 0);

    for (auto alpha : alphas (0))
        EXPECT_EQ (alpha, 0);
}

TEST (WidgetTools, ClickableLabelButtonDrawsOnlyItsText)
{
    const auto inked = [] (bool underlined, int& bottomRowInk)
    {
        ClickableLabelButton button ("Details");
        // Pure red has no green, so a painted background would fail the green check below.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
        button.underlined = underlined;
        button.setSize (80, 20);
        const auto image = uitest::paint (button);

        int ink = 0;
        bottomRowInk = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 80; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    ++ink;
                    EXPECT_FALSE (image.getPixelAt (x, y).getGreen() < 100) << "no red button background";
                }
        // Counts columns, not pixels: the break leaves a column after its first solid pixel in
        // rows 13 to 16, so a thick underline counts no more than a thin one.
        for (int x = 0; x < 80; ++x)
            for (int y = 13; y < 17; ++y)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                {
                    ++bottomRowInk;
                    break;
                }
        return ink;
    };

    int plainBottom = 0, underlinedBottom = 0;
    EXPECT_GT (inked (false, plainBottom), 20);
    EXPECT_GT (inked (true, underlinedBottom), 20);
    // Letters alone already touch these rows in some columns; an underline also fills the gaps
    // between them, hence the margin of 10 columns.
    EXPECT_GT (underlinedBottom, plainBottom + 10) << "the underline runs under the text";
}
