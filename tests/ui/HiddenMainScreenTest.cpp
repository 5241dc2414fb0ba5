#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "patterns/PageModel.h"
#include "plugin/PluginModel.h"
#include "patterns/PatternModel.h"
#include "ui/MainScreenComponent.h"
#include "ui/StepSequencerComponent.h"

// The generator product builds the page screens but never shows them: they keep the state their
// construction gave them whatever the page does, while the main screen itself still tells the model
// when the editor has become visible.
TEST (HiddenMainScreen, AnswersThePaintMessageAndItsPageViewsIgnoreThePage)
{
    testsupport::RecordingPlatformServices platform;
    PluginModel model;
    auto* page = model.pages[0];
    page->setPatternTriggerType (0);
    page->setSwing (0.6);

    MainScreenComponent screen (&model);
    screen.setSize (1100, 660);
    auto& view = *screen.pagesPage.pageViews[0];
    auto& body = view.pageBody;
    auto& header = view.pageHeader;

    // the body's refresh returns at once, so its controls show no page
    EXPECT_EQ (body.triggerTypeBox.getSelectedId(), 0);
    EXPECT_TRUE (body.pageCfxButton.isVisible());
    const auto swingAtConstruction = header.swingSlider.getValue();
    EXPECT_DOUBLE_EQ (swingAtConstruction, 0.6);
    const auto rootAtConstruction = header.scaleChooser.rootBox.getText();
    EXPECT_EQ (rootAtConstruction, "C");

    page->setPatternTriggerType (2);
    page->setSwing (0.75);
    page->inputTransformer.setValuesFromString ("8,0,0,0,0,0,0_");
    page->scaleModel.setRootNote (5);
    page->sendActionMessage ("pageModelSetDisplayFromModel");
    testsupport::pumpMessages();

    EXPECT_EQ (body.triggerTypeBox.getSelectedId(), 0);
    EXPECT_FALSE (body.pageCfxButton.getToggleState());
    EXPECT_DOUBLE_EQ (header.swingSlider.getValue(), swingAtConstruction);
    EXPECT_EQ (header.scaleChooser.rootBox.getText(), rootAtConstruction);

    ASSERT_FALSE (model.uiShownOnce);
    model.sendActionMessage ("calledByFullscreenPaint");
    testsupport::pumpMessages();
    EXPECT_TRUE (model.uiShownOnce);
}

TEST (HiddenMainScreen, ItsPresetBrowserBuildsNoTiles)
{
    testsupport::RecordingPlatformServices platform;
    PluginModel model;
    MainScreenComponent screen (&model);
    auto& browser = screen.presetsPage.tagBrowser;

    // a shown browser always has at least its view-all tile
    EXPECT_EQ (browser.packageBrowser.viewAllButton, nullptr);
    EXPECT_EQ (browser.packageBrowser.packageButtons.size(), 0);
}

TEST (HiddenMainScreen, ItsStepEditorsShowNoStep)
{
    testsupport::RecordingPlatformServices platform;
    PluginModel model;
    auto* pattern = model.pages[0]->getPatternModels()[0];
    pattern->setFromPatternString ("-|-|-|-");

    StepSequencerComponent view (pattern);
    view.setSize (550, 167);
    auto& cell = *view.stepComponents[0];
    pattern->steps[0]->setAsNote();
    pattern->steps[0]->setExtraDataValue ("r", { 50 });
    testsupport::pumpMessages();
    view.setDisplayFromModel();
    EXPECT_EQ (cell.mainButton.getButtonText(), "-");
    EXPECT_EQ (cell.stepLabel.getText(), "");

    auto* editor = PatternExtraDataComponent::getOrCreate (&model);
    editor->bindTo (pattern->steps[0]);
    EXPECT_EQ (editor->options[2].slider.getValue(), 0.0);
    PatternExtraDataComponent::deleteInstance (&model);
}
