#include "TestSupport.h"
#include "RecordingPlatformServices.h"
#include "plugin/PluginInstanceTestSupport.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "subprojects/SubProjectVorrel.h"

// The rhythm generator's product: the plug-in model builds the sub-project of its project name and
// runs it over every page once at construction.
namespace
{
    class VorrelProduct : public instancetest::FreshDataFolder
    {
    protected:
        void TearDown() override
        {
            model.reset();
            FreshDataFolder::TearDown();
        }

        void SetUp() override
        {
            FreshDataFolder::SetUp();
            model = std::make_unique<PluginModel>();
        }

        testsupport::RecordingPlatformServices platform;
        std::unique_ptr<PluginModel> model;
    };
}

TEST_F (VorrelProduct, TheModelBuildsTheRhythmGeneratorAndGeneratesEveryPageOnce)
{
    EXPECT_STREQ (HALVORSINE_PRODUCT_VARIANT_CODE, "1");
    ASSERT_NE (dynamic_cast<SubProjectVorrel*> (model->subProject.get()), nullptr);
    EXPECT_EQ (model->generatorModel, nullptr);
    EXPECT_EQ (model->currentPageNumber, 0);
    EXPECT_EQ (model->subProject->currentSlot, 0);

    for (int i = 0; i < PluginModel::numPages; ++i)
    {
        auto* page = model->pages[i];
        EXPECT_TRUE (page->subProjectGeneratedDataBefore) << "page " << i;

        int active = 0;
        for (auto* pattern : page->getPatternModels())
            active += pattern->active == 1 ? 1 : 0;
        EXPECT_GT (active, 0) << "page " << i;
    }

    EXPECT_EQ (model->getUnscaledPluginWidth(), 900);
    EXPECT_EQ (model->getUnscaledPluginHeight(), 465);
}

TEST_F (VorrelProduct, ThePagesSlotFollowsAPageSwitchAndThePageXmlCarriesIt)
{
    model->setCurrentPageNumber (5, false);
    EXPECT_EQ (model->subProject->currentSlot, 5);

    std::unique_ptr<juce::XmlElement> xml (model->loadSave->getXmlForPageModel (model->pages[5], 5, false));
    ASSERT_NE (xml, nullptr);
    auto* element = xml->getChildByName (SubProject::xmlTag);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("projectName"), "vorrel");
    EXPECT_EQ (element->getIntAttribute ("index"), 5);
}
