#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "patterns/PageModel.h"
#include "plugin/PluginModel.h"
#include "ui/MainScreenComponent.h"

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

    page->setPatternTriggerType (2);
    page->setSwing (0.75);
    page->inputTransformer.setValuesFromString ("8,0,0,0,0,0,0_");
    page->sendActionMessage ("pageModelSetDisplayFromModel");
    testsupport::pumpMessages (50);

    EXPECT_EQ (body.triggerTypeBox.getSelectedId(), 0);
    EXPECT_FALSE (body.pageCfxButton.getToggleState());
    EXPECT_DOUBLE_EQ (header.swingSlider.getValue(), swingAtConstruction);

    ASSERT_FALSE (model.uiShownOnce);
    model.sendActionMessage ("calledByFullscreenPaint");
    testsupport::pumpMessages (50);
    EXPECT_TRUE (model.uiShownOnce);
}
