#include "TestSupport.h"
#include "RecordingPlatformServices.h"
#include "plugin/PluginInstanceTestSupport.h"
#include "patterns/PageModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "subprojects/SubProjectTessivane.h"

// The four-row generator's product: the plug-in model builds the sub-project of its project name.
TEST (TessivaneProduct, TheModelBuildsTheFourRowGeneratorOverEveryPage)
{
    testsupport::RecordingPlatformServices platform;
    LoadSave::initialiseDirectories();
    auto model = std::make_unique<PluginModel>();

    EXPECT_STREQ (HALVORSINE_PRODUCT_VARIANT_CODE, "1");
    auto* tessivane = dynamic_cast<SubProjectTessivane*> (model->subProject.get());
    ASSERT_NE (tessivane, nullptr);
    EXPECT_EQ (model->generatorModel, nullptr);

    for (int i = 0; i < PluginModel::numPages; ++i)
        EXPECT_TRUE (model->pages[i]->subProjectGeneratedDataBefore) << "page " << i;

    EXPECT_EQ (model->getUnscaledPluginWidth(), 900);
    EXPECT_EQ (model->getUnscaledPluginHeight(), 510);

    model->setCurrentPageNumber (7, false);
    EXPECT_EQ (tessivane->currentSlot, 7);

    std::unique_ptr<juce::XmlElement> xml (model->loadSave->getXmlForPageModel (model->pages[7], 7, false));
    auto* element = xml->getChildByName (SubProject::xmlTag);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("projectName"), "Tessivane");

    model.reset();
    testsupport::pumpMessages (20);
}
