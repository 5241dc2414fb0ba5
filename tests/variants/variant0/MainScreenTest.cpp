#include "ui/UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "plugin/PluginInstanceTestSupport.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "ui/MainScreenComponent.h"
#include "ui/MidiDragDropComponent.h"
#include "ui/PluginLookAndFeel.h"

namespace
{
    // A plug-in model of the page-based product on a fresh data folder, with two SoundFonts in the
    // user's sounds folder (the synthesizer lists them when it is built).
    class MainScreen : public instancetest::FreshDataFolder
    {
    protected:
        void SetUp() override
        {
            FreshDataFolder::SetUp();
            for (auto name : { "Bright Keys.sf2", "Warm Pad.sf2" })
                SynthAudioSource::getUserSoundsFolder().getChildFile (name).create();
            model = std::make_unique<PluginModel>();
        }

        void TearDown() override
        {
            model.reset();
            FreshDataFolder::TearDown();
        }

        // The preset database's scan runs behind its window; a page that waits for it opens after.
        bool waitForScans()
        {
            return testsupport::pumpUntil ([this] { return ! model->tagBrowserDataModel->isRescanInWindowPending(); });
        }

        testsupport::RecordingPlatformServices platform;
        std::unique_ptr<PluginModel> model;
    };
}

TEST_F (MainScreen, EachMainScreenPageShowsItsPageUnderTheBar)
{
    MainScreenComponent screen (model.get());
    screen.setSize (1100, 660);

    EXPECT_EQ (screen.borderBar.getBounds(), juce::Rectangle<int> (0, 0, 1100, 50));
    for (auto* page : { (juce::Component*) &screen.pagesPage, (juce::Component*) &screen.presetsPage, (juce::Component*) &screen.morePage })
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (0, 50, 1100, 610));

    const struct { int page; bool pages, presets, more; const char* button; } cases[] = {
        { 0, true, false, false, "Sequencer" },
        { 1, false, true, false, "Presets" },
        { 2, false, false, true, "More" },
        { 3, false, false, false, "More" },   // no page of its own: all hidden, the bar as it was
    };
    for (const auto& c : cases)
    {
        model->setMainScreenPage (c.page);
        ASSERT_TRUE (waitForScans());
        testsupport::pumpMessages();
        EXPECT_EQ (screen.pagesPage.isVisible(), c.pages) << c.page;
        EXPECT_EQ (screen.presetsPage.isVisible(), c.presets) << c.page;
        EXPECT_EQ (screen.morePage.isVisible(), c.more) << c.page;
        EXPECT_TRUE (screen.borderBar.isVisible());
        for (auto* button : { &screen.borderBar.sequencerButton, &screen.borderBar.presetsButton, &screen.borderBar.moreButton })
            EXPECT_EQ (button->getToggleState(), button->getButtonText() == c.button) << c.page;
    }

    // the page view shows the current page and follows page switches; an index that names no page
    // changes nothing
    auto& pages = screen.pagesPage;
    ASSERT_EQ (pages.pageViews.size(), 1);
    EXPECT_EQ (pages.pageViews[0]->pageModel, model->pages[0]);
    model->setCurrentPageNumber (3, false);
    testsupport::pumpMessages();
    EXPECT_EQ (pages.pageViews[0]->pageModel, model->pages[3]);
    EXPECT_EQ (pages.pageViews[0]->pageHeader.pageModel, model->pages[3]);
    EXPECT_EQ (pages.pageViews[0]->pageBody.pageModel, model->pages[3]);
    EXPECT_EQ (pages.pageViews[0]->pageBody.patternRows[29]->patternModel, model->pages[3]->getPatternModels()[29]);
    EXPECT_EQ (pages.currentPageIndex, 3);
    EXPECT_TRUE (screen.borderBar.pageButtons[3]->getToggleState());

    for (int outside : { 12, -1, 1234 })
    {
        model->setCurrentPageNumber (outside, true);
        testsupport::pumpMessages();
        EXPECT_EQ (model->currentPageNumber, 3) << outside;
        EXPECT_EQ (pages.pageViews[0]->pageModel, model->pages[3]) << outside;
        EXPECT_EQ (pages.currentPageIndex, 3) << outside;
    }
}

// The Presets page opens once the preset database was scanned. The scan runs behind its window
// without a message loop inside the button, so the host may close the editor meanwhile: the scan
// ends and the page opens all the same. A page switch made during the scan wins over it.
TEST_F (MainScreen, ClosingTheEditorDuringThePresetScanLetsItFinish)
{
    const auto& database = *model->tagBrowserDataModel;
    ASSERT_FALSE (database.rescannedSinceCreation);
    ASSERT_EQ (model->mainScreenPage, 0);

    auto screen = std::make_unique<MainScreenComponent> (model.get());
    screen->setSize (1100, 660);
    screen->borderBar.presetsButton.onClick();
    ASSERT_TRUE (database.isRescanInWindowPending());
    EXPECT_EQ (model->mainScreenPage, 0) << "the page waits for the scan";
    screen.reset();

    ASSERT_TRUE (waitForScans());
    EXPECT_TRUE (database.rescannedSinceCreation);
    EXPECT_EQ (model->mainScreenPage, 1);

    model->setMainScreenPage (0);
    model->tagBrowserDataModel->rescannedSinceCreation = false;
    model->setMainScreenPage (1);
    model->setMainScreenPage (2);
    EXPECT_EQ (model->mainScreenPage, 2);
    ASSERT_TRUE (waitForScans());
    EXPECT_TRUE (database.rescannedSinceCreation);
    EXPECT_EQ (model->mainScreenPage, 2) << "the later switch stays";
}

TEST_F (MainScreen, PageSwitchScrollsTheNewPageToTheTop)
{
    MainScreenComponent screen (model.get());
    screen.setSize (1100, 660);
    auto& view = *screen.pagesPage.pageViews[0];
    EXPECT_EQ (view.pageHeader.getBounds(), juce::Rectangle<int> (0, 560, 1100, 50));
    EXPECT_EQ (view.pageBody.getHeight(), 5660);
    // thirty rows of 187 under the 50-pixel strip fill the body exactly
    EXPECT_EQ (view.pageBody.patternRows.getLast()->getBottom(), 5660);

    view.viewport.setViewPosition (0, 2000);
    EXPECT_EQ (view.viewport.getViewPositionY(), 2000);
    model->setCurrentPageNumber (1, false);
    testsupport::pumpMessages();
    EXPECT_EQ (view.viewport.getViewPositionY(), 0);
}

TEST_F (MainScreen, BarLayoutRadioGroupsAndRightClickItem)
{
    MainScreenBorderComponent bar (model.get());
    bar.setSize (1100, 50);

    // y = (49 - 26) / 2 = 11, height 49 - 22 = 27
    for (int k = 0; k < 12; ++k)
    {
        EXPECT_EQ (bar.pageButtons[k]->getBounds(), juce::Rectangle<int> (22 + 28 * k, 11, 28, 27)) << k;
        EXPECT_EQ (bar.pageButtons[k]->getRadioGroupId(), MainScreenBorderComponent::pageRadioGroup);
    }
    EXPECT_EQ (bar.moreButton.getBounds(), juce::Rectangle<int> (1100 - 22 - 65, 11, 65, 27));
    EXPECT_EQ (bar.presetsButton.getBounds(), juce::Rectangle<int> (1100 - 22 - 65 - 82, 11, 82, 27));
    EXPECT_EQ (bar.sequencerButton.getBounds(), juce::Rectangle<int> (1100 - 22 - 65 - 82 - 90, 11, 90, 27));
    EXPECT_EQ (bar.versionLabel.getBounds(), juce::Rectangle<int> (425, 15, 120, 20));
    EXPECT_EQ (bar.versionLabel.getText(), "Halvorsine v1.2.0");
    // with SoundFonts the transparent "..." lies over the loudspeaker's right end
    EXPECT_TRUE (bar.soundMenuButton.isVisible());
    EXPECT_EQ (bar.soundButton.getBounds(), juce::Rectangle<int> (617, 11, 55, 27));
    EXPECT_EQ (bar.soundMenuButton.getBounds(), juce::Rectangle<int> (648, 11, 24, 27));
    EXPECT_EQ (bar.recorderDragBox->getBounds(), juce::Rectangle<int> (710, 11, 89, 27));

    // one page button and one screen button at a time
    bar.pageButtons[5]->triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (model->currentPageNumber, 5);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (bar.pageButtons[k]->getToggleState(), k == 5) << k;
    bar.presetsButton.triggerClick();
    testsupport::pumpMessages();
    ASSERT_TRUE (waitForScans());
    testsupport::pumpMessages();
    EXPECT_EQ (model->mainScreenPage, 1);
    EXPECT_FALSE (bar.sequencerButton.getToggleState());
    EXPECT_TRUE (bar.presetsButton.getToggleState());

    // a narrow bar: the screen buttons share what is left after the page buttons
    bar.setSize (400, 50);
    EXPECT_EQ (bar.moreButton.getBounds(), juce::Rectangle<int> (358, 11, 20, 27));
    EXPECT_EQ (bar.presetsButton.getWidth(), 0);

    // right click: the one item; choosing it without an open editor changes no setting
    platform.menuAnswers.push_back (1);
    bar.showScalingMenu();
    ASSERT_EQ (platform.menus.size(), 1);
    EXPECT_EQ (platform.menus[0], juce::StringArray ("Reset UI scaling."));

    // the about box names the format the process really runs in
    platform.formatName = "LV2";
    bar.showAboutBox();
    ASSERT_EQ (platform.boxes.size(), 1u);
    EXPECT_EQ (platform.boxes[0].title, "About Halvorsine v1.2.0");
    EXPECT_TRUE (platform.boxes[0].message.startsWith ("Build date: 2023-12-13\nPlug-in type: LV2\n\n"));
}

TEST_F (MainScreen, SoundMenuTicksTheCurrentSoundAndTheNoticeComesOnce)
{
    MainScreenBorderComponent bar (model.get());
    auto& synth = model->synthAudioSource;
    // the name is written on the synthesizer's loader thread
    synth.startLoading();
    synth.changeSound ("Warm Pad");
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    ASSERT_EQ (synth.soundType.load(), SynthAudioSource::noSound);

    platform.menuAnswers.push_back (1);
    bar.showSoundMenu();
    ASSERT_EQ (platform.shownMenus.size(), 1u);
    juce::StringArray items, ticked;
    for (juce::PopupMenu::MenuItemIterator it (platform.shownMenus[0]); it.next();)
    {
        items.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text);
        if (it.getItem().isTicked)
            ticked.add (it.getItem().text);
    }
    EXPECT_EQ (items, juce::StringArray ({ "1:Bright Keys", "2:Warm Pad" }));
    EXPECT_EQ (ticked, juce::StringArray ("Warm Pad"));

    // the choice takes the name; a sound that is off stays off
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (synth.soundName, "Bright Keys");
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::noSound);
    EXPECT_TRUE (MainScreenBorderComponent::getSoundInstructionMarker().existsAsFile());
    ASSERT_EQ (platform.countBoxes ("message"), 1);
    EXPECT_EQ (platform.boxes[0].title, "Important info");

    platform.menuAnswers.push_back (2);
    bar.showSoundMenu();
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (synth.soundName, "Warm Pad");
    EXPECT_EQ (platform.countBoxes ("message"), 1) << "the notice is shown once per user";
}

// The main screen on a page with a few active patterns, in the editor's look, written to
// variant0-main-screen.png of the build folder for the README.
TEST_F (MainScreen, PictureOfTheMainScreenWithAPage)
{
    PluginLookAndFeel look;
    auto* page = model->pages[0];
    page->setPatternTriggerType (2);
    page->inputTransformer.setValuesFromString ("8,0,0,0,0,0,0_");
    MainScreenComponent screen (model.get());
    screen.setLookAndFeel (&look);
    screen.setSize (1100, 660);
    testsupport::pumpMessages();

    const auto image = uitest::paint (screen);
    screen.setLookAndFeel (nullptr);

    // the bar's fill, the body's fill under the control strip and the header bar's fill
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (5, 20), juce::Colour (0xff3b3f40), 0));
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (600, 50 + 30), juce::Colour (0xff1c1c1c), 0));
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (20, 660 - 25), juce::Colour (0xff3b3f40), 0));
    EXPECT_TRUE (screen.pagesPage.pageViews[0]->pageBody.pageCfxButton.isVisible());

    const auto file = juce::File (HALVORSINE_BINARY_DIR).getChildFile ("variant0-main-screen.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    juce::PNGImageFormat png;
    EXPECT_TRUE (png.writeImageToStream (image, stream));
}
