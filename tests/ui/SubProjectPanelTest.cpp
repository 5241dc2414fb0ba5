/*
 * Drives two sub-projects through their panels as a user would, and checks layout, painted pixels
 * and what reaches the model's patterns. A typical test builds a sub-project on the fixture's
 * model, has its panel created, acts on a button, caption or value, and lets queued messages run
 * before it looks at results that arrive through them. The welcome window test follows recorded
 * platform calls instead, and the editor test follows a pattern from a concept file through the
 * editor and back. Files in the data and settings folders outlive one test, so tests that use them
 * clear them first or afterwards.
 */
#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "subprojects/SubProjectTessivane.h"
#include "subprojects/SubProjectVorrel.h"
#include "ui/PluginLookAndFeel.h"
#include "ui/FullScreenComponent.h"
#include "ui/SubProjectPanels.h"

// The sub-project panels, painted headless. The README's pictures of them come from the sibling
// products' own test programs, where the plug-in model owns the sub-project and the header bar
// takes the sub-project's layout.
namespace
{
    // A single, undragged click at the component's origin with no button flags set, for calling a
    // mouse handler directly without a window.
    juce::MouseEvent clickOn (juce::Component& component)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, {}, now, 1, false };
    }

    class SubProjectPanelView : public ::testing::Test
    {
    protected:
        void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        // Runs after the test's local sub-projects are gone but before the fixture's members are.
        // Messages still queued are handled while the look is in place, and the default is reset
        // before the look it points to is destroyed.
        void TearDown() override
        {
            testsupport::pumpMessages();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        // Declared before the model, so it is destroyed after it.
        PluginLookAndFeel look;
        PluginModel model;
    };
}

TEST_F (SubProjectPanelView, RhythmPanelShowsItsEditorsCaptionsAndHeaderBar)
{
    SubProjectVorrel vorrel (&model);
    auto* panel = SubProjectPanels::getOrCreatePanel (vorrel);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (vorrel.mainComponent, panel);
    // The bounds checked below depend on this size: JUCE lays a component out from within setSize.
    // The header bar, at 415 and 50 high, ends at 465.
    panel->setSize (vorrel.unscaledWidth, vorrel.unscaledHeight);

    EXPECT_EQ (vorrel.maxLength.editor->getParentComponent(), panel);
    EXPECT_EQ (vorrel.maxLength.editor->getBounds(), juce::Rectangle<int> (48, 69, 200, 25));
    EXPECT_EQ (vorrel.velocity.displayLabel.getBounds(), juce::Rectangle<int> (347, 99, 200, 15));
    EXPECT_TRUE (vorrel.velocity.displayLabel.isVisible());
    ASSERT_NE (vorrel.pageHeaderBar, nullptr);
    EXPECT_EQ (vorrel.pageHeaderBar->getBounds(), juce::Rectangle<int> (0, 415, 900, 50));

    auto& vorrelPanel = *static_cast<SubProjectVorrelComponent*> (panel);
    EXPECT_EQ (vorrelPanel.generateButton.getBounds(), juce::Rectangle<int> (652, 278, 200, 50));
    EXPECT_FALSE (vorrelPanel.busyBar.isVisible());

    const auto image = uitest::paint (*panel);
    // the window background, the yellow bar of an int slider at its value
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (5, 5), juce::Colour (0xff3a3a3a), 0));
    // The editor starts at (48, 69) and is 25 high, so this pixel lies 4 to the right of its left
    // edge and 12 down, about half its height. The tolerance of 8 leaves room for shading; the
    // flat background above gets none.
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (52, 81), juce::Colour (0xffffd800), 8));

    // a click generates at once and shows the busy bar for its first period
    model.pages[0]->getPatternModels()[0]->setLength (4);
    vorrelPanel.generateButton.triggerClick();
    // triggerClick only posts a message, so nothing has been generated until the queue runs.
    testsupport::pumpMessages();
    EXPECT_TRUE (vorrelPanel.busyBar.isVisible());
    // The length was set to 4 before the click, so 12 shows that generating rewrote the pattern.
    EXPECT_EQ (model.pages[0]->getPatternModels()[0]->length, 12);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! vorrelPanel.busyBar.isVisible(); }));
}

TEST_F (SubProjectPanelView, CaptionClickRestoresTheDefaultWithANewSeedAndRegenerates)
{
    SubProjectVorrel vorrel (&model);
    auto* panel = SubProjectPanels::getOrCreatePanel (vorrel);
    panel->setSize (900, 465);
    vorrel.generate();
    testsupport::pumpMessages();

    // Moves the value off its default of 12, so that the caption click has something to restore.
    vorrel.maxLength.setValue (5, -1, true);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return model.pages[0]->getPatternModels()[0]->length == 5; }));
    // Read only after the pattern has followed the value, so the comparison below is about the
    // caption click and not about this change.
    const int seedBefore = vorrel.getSeed (0);
    EXPECT_DOUBLE_EQ (vorrel.maxLength.valueSlider->getValue(), 5.0);

    vorrel.maxLength.displayLabel.mouseDown (clickOn (vorrel.maxLength.displayLabel));
    // The value is back as soon as the handler returns; the pattern follows through messages,
    // hence the wait on the next line.
    EXPECT_EQ (vorrel.maxLength.getValue (-1), 12);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return model.pages[0]->getPatternModels()[0]->length == 12; }));
    EXPECT_NE (vorrel.getSeed (0), seedBefore);
    EXPECT_DOUBLE_EQ (vorrel.maxLength.valueSlider->getValue(), 12.0);

    // a string change is checked at once
    vorrel.noteLength.comboBox->setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return model.pages[0]->getPatternModels()[0]->noteLength == 48; }));
}

TEST_F (SubProjectPanelView, FourRowPanelHasItsButtonRowsAndCovers)
{
    const auto source = juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("src/subprojects/concepts");
    for (const auto* folder : { "chords", "merged" })
    {
        // Copying into an existing folder would keep files left by another test, so each folder is
        // emptied first.
        LoadSave::dataDirectory.getChildFile (folder).deleteRecursively();
        ASSERT_TRUE (source.getChildFile (folder).copyDirectoryTo (LoadSave::dataDirectory.getChildFile (folder)));
    }

    SubProjectTessivane tessivane (&model);
    tessivane.top.pattern->setValue ("Arp up", -1, false);
    tessivane.bottom.pattern->setValue ("Bass roots", -1, false);
    auto* panel = SubProjectPanels::getOrCreatePanel (tessivane);
    ASSERT_NE (panel, nullptr);
    panel->setSize (tessivane.unscaledWidth, tessivane.unscaledHeight);
    tessivane.generate();
    testsupport::pumpMessages();

    auto& tessivanePanel = *static_cast<SubProjectTessivaneComponent*> (panel);
    // The sub-project keeps a pointer to the panel's own button, which is how its state
    // calculation can reach it.
    EXPECT_EQ (tessivane.generateButton, &tessivanePanel.generateButton);
    EXPECT_EQ (tessivanePanel.generateButton.getButtonText(), "Generate new variation");
    EXPECT_EQ (tessivanePanel.generateButton.getBounds(), juce::Rectangle<int> (676, 345, 198, 31));
    // no "Random" concept and no effect: nothing to vary
    EXPECT_FALSE (tessivanePanel.generateButton.isEnabled());

    // the extra row is not in use: covered; the others show their controls
    EXPECT_TRUE (tessivane.extra.coverLabels[0].isVisible());
    EXPECT_EQ (tessivane.extra.coverLabels[0].getBounds(), juce::Rectangle<int> (97, 248, 57, 25));
    EXPECT_FALSE (tessivane.top.coverLabels[0].isVisible());
    EXPECT_TRUE (tessivane.top.channel->editor->isVisible());
    EXPECT_EQ (tessivane.pageHeaderBar->getBounds(), juce::Rectangle<int> (0, 460, 900, 50));

    const auto image = uitest::paint (*panel);
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (5, 5), juce::Colour (0xff3a3a3a), 0));

    // a seed drawn for each click
    tessivane.top.pattern->setValue ("Random melody", -1, false);
    tessivane.calculateGenerateButtonActiveState();
    // A disabled JUCE button ignores triggerClick, and the seed would then stay as it was.
    ASSERT_TRUE (tessivanePanel.generateButton.isEnabled());
    const int seed = tessivane.getSeed (0);
    tessivanePanel.generateButton.triggerClick();
    testsupport::pumpMessages();
    EXPECT_NE (tessivane.getSeed (0), seed);
    EXPECT_EQ (tessivane.rndSeed, tessivane.getSeed (0));
}

TEST_F (SubProjectPanelView, WelcomeWindowComesOnceAndLeavesItsMarker)
{
    testsupport::RecordingPlatformServices platform;
    const auto marker = LoadSave::settingsDirectory.getChildFile (SubProjectTessivane::instructionsMarkerName);
    marker.deleteFile();

    // The answer is queued before the window is asked for; it is delivered once messages are
    // pumped, and this one leads to the tutorial address being opened.
    platform.windowAnswers.push_back (1);
    {
        SubProjectTessivane first (&model);
        first.showBoardingInstructions();
        // The second call must add nothing: one recorded box is expected below.
        first.showBoardingInstructions();
        // modal without a loop of its own: the call has returned before the answer
        ASSERT_NE (first.welcomeWindow, nullptr);
        EXPECT_TRUE (first.welcomeWindow->isCurrentlyModal());
        EXPECT_TRUE (platform.openedUrls.isEmpty());
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return first.welcomeWindow == nullptr; }));
    }
    ASSERT_EQ (platform.boxes.size(), 1u);
    EXPECT_EQ (platform.boxes[0].kind, "window");
    EXPECT_EQ (platform.boxes[0].title, "Welcome!");
    EXPECT_TRUE (marker.existsAsFile());
    EXPECT_EQ (platform.openedUrls, juce::StringArray { SubProjectTessivane::tutorialAddress });

    // another instance finds the marker
    SubProjectTessivane second (&model);
    second.showBoardingInstructions();
    EXPECT_EQ (platform.boxes.size(), 1u);
    // Set even though no window came up, as the marker alone settles it.
    EXPECT_TRUE (second.boardingInstructionsShown);

    // a sub-project that goes while its window is up takes the window along; the answer is lost
    ASSERT_TRUE (marker.deleteFile());
    platform.windowAnswers.push_back (1);
    {
        SubProjectTessivane gone (&model);
        gone.showBoardingInstructions();
        ASSERT_NE (gone.welcomeWindow, nullptr);
    }
    // Pumped after the sub-project is gone, so a late answer would have its chance to open a
    // second address. The box count rises to 2 while the addresses stay at 1.
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (platform.boxes.size(), 2u);
    EXPECT_EQ (platform.openedUrls.size(), 1);
    marker.deleteFile();
}

TEST_F (SubProjectPanelView, AnEditButtonOpensThePatternPageEditorOnItsRowAndTakesTheEditBack)
{
    // a concept of one page file with one active pattern
    {
        PageModel concept (&model, PageModel::temporaryPageIndex);
        auto* pattern = concept.getPatternModels()[0];
        pattern->setActive (1, true);
        pattern->setFromPatternString ("0|-|1|-");
        std::unique_ptr<juce::XmlElement> xml (model.loadSave->getXmlForPageModel (&concept, 0, true));
        // The file's name without its extension is the concept name chosen for the top row below.
        auto file = LoadSave::dataDirectory.getChildFile ("merged").getChildFile ("Solo.pge");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (xml->writeTo (file));
    }

    SubProjectTessivane tessivane (&model);
    ASSERT_NE (SubProjectPanels::getOrCreatePanel (tessivane), nullptr);
    // Built first: in this product the editor's pages render patches into the model's pages.
    FullScreenComponent root (&model);
    model.fullScreenComponent = &root;
    root.setSize (1100, 660);

    auto* page = model.pages[model.currentPageNumber];
    auto* ownPattern = page->getPatternModels()[0];
    // Content unlike the concept's, so that a page left overwritten by the editor would show in
    // the checks after each edit.
    ownPattern->setFromPatternString ("3|3|3|3");
    ownPattern->setActive (1, true);
    page->setArpType (1);

    tessivane.top.pattern->setValue ("Solo", -1, false);
    tessivane.top.channel->setValue ("5", -1, false);
    tessivane.top.edit->calculateDataString (-1);
    ASSERT_TRUE (tessivane.top.edit->stateButton->isEnabled());
    // Opens the editor on the row's pattern and channel. Page switching stays off until the edit
    // is confirmed.
    tessivane.top.edit->performAction();

    auto& editor = root.patternPage;
    EXPECT_TRUE (editor.isVisible());
    ASSERT_NE (editor.patternModel, nullptr);
    EXPECT_EQ (editor.patternModel->getPatternStringForArea (0, 4), "0|-|1|-");
    EXPECT_EQ (editor.patternModel->channel, 5);
    EXPECT_FALSE (model.pageSwitchingAllowed);

    // the user turns the second step into a note and confirms
    editor.patternModel->steps[1]->setAsNote();
    // Called directly, so the edit is taken back before the next line and no messages need
    // pumping. Step 1 was a rest: "0|-|1|-" becomes "0|0|1|-".
    editor.okButton.onClick();
    EXPECT_FALSE (editor.isVisible());
    EXPECT_EQ (tessivane.top.ownPattern->getValue (-1), "0|0|1|-");
    EXPECT_EQ (tessivane.top.edit->stateButton->getButtonText(), "* Edit *");
    EXPECT_EQ (ownPattern->getPatternStringForArea (0, 4), "3|3|3|3") << "the page from before the edit";
    EXPECT_EQ (page->arpType, 1);
    EXPECT_TRUE (model.pageSwitchingAllowed);

    // cancelled, the row keeps what it had
    tessivane.top.edit->performAction();
    // Taken over, this would give "0|0|1|0"; cancelling must leave the last step a rest.
    editor.patternModel->steps[3]->setAsNote();
    editor.cancelButton.onClick();
    EXPECT_EQ (tessivane.top.ownPattern->getValue (-1), "0|0|1|-");
    EXPECT_EQ (ownPattern->getPatternStringForArea (0, 4), "3|3|3|3");

    LoadSave::dataDirectory.getChildFile ("merged").deleteRecursively();
    // The model belongs to the fixture and outlives the local root, so its pointer is cleared
    // before root is destroyed.
    model.fullScreenComponent = nullptr;
}
