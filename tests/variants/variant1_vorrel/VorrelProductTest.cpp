/*
 * Builds the plug-in model of the rhythm generator's product and follows the sub-project from the
 * model through the page XML to the painted panel. Construction alone must leave a generated
 * pattern on each page, after which a page switch has to take the sub-project's slot along. The
 * header tests attach a header to the panel and deliver posted messages after each switch, because
 * the header follows the model that way.
 */
#include "ui/PageHeaderTestSupport.h"
#include "foundation/BuildIdentity.h"
#include "RecordingPlatformServices.h"
#include "plugin/PluginInstanceTestSupport.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "subprojects/SubProjectVorrel.h"
#include "ui/PluginLookAndFeel.h"

// The rhythm generator's product: the plug-in model builds the sub-project of its project name and
// runs it over every page once at construction.
namespace
{
    class VorrelProduct : public instancetest::FreshDataFolder
    {
    protected:
        void TearDown() override
        {
            // Reverses SetUp, where the base class prepares its folder before the model is built.
            model.reset();
            FreshDataFolder::TearDown();
        }

        void SetUp() override
        {
            FreshDataFolder::SetUp();
            model = std::make_unique<PluginModel>();
        }

        // As a member it exists from the fixture's construction, before SetUp builds the model,
        // until after TearDown has reset it.
        testsupport::RecordingPlatformServices platform;
        std::unique_ptr<PluginModel> model;
    };
}

TEST_F (VorrelProduct, TheModelBuildsTheRhythmGeneratorAndGeneratesEveryPageOnce)
{
    EXPECT_STREQ (BuildIdentity::productVariantCode(), "1");
    ASSERT_NE (dynamic_cast<SubProjectVorrel*> (model->subProject.get()), nullptr);
    EXPECT_EQ (model->generatorModel, nullptr);
    EXPECT_EQ (model->currentPageNumber, 0);
    EXPECT_EQ (model->subProject->currentSlot, 0);

    for (int i = 0; i < PluginModel::numPages; ++i)
    {
        auto* page = model->pages[i];
        EXPECT_TRUE (page->subProjectGeneratedDataBefore) << "page " << i;

        // The flag alone says only that the generator ran; one active pattern at least shows that
        // it left something to play.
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

    // The caller takes over the returned tree. The element found below belongs to it and is valid
    // only as long as xml lives.
    std::unique_ptr<juce::XmlElement> xml (model->loadSave->getXmlForPageModel (model->pages[5], 5, false));
    ASSERT_NE (xml, nullptr);
    auto* element = xml->getChildByName (SubProject::xmlTag);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("projectName"), "vorrel");
    // The index is the page's own number, counted from 0, and equals the slot checked above.
    EXPECT_EQ (element->getIntAttribute ("index"), 5);
}

TEST_F (VorrelProduct, HeaderShowsTheSwingRowAndThePresetListAndTheKeyOnlyForAPageThatUsesOne)
{
    // Written before the header is built, so that a starter preset is already there when it is.
    LoadSave::presetsNewDirectory.getChildFile ("Starter.pge").replaceWithText ("<page/>");
    auto& header = pageheadertest::headerUnderPanel (*model->subProject);
    // The bar takes the last 50 pixels of the panel: 465 - 50 = 415. The bounds listed below count
    // from the header's own corner, so a caption at y 1000 is flagged visible but lies far outside
    // its 50 pixels.
    ASSERT_EQ (model->subProject->pageHeaderBar->getBounds(), juce::Rectangle<int> (0, 415, 900, 50));
    ASSERT_EQ (header.getBounds(), juce::Rectangle<int> (0, 0, 900, 50));

    // left origin 31; swing alone: one row at y 20; the octave row's caption out of sight and its
    // slider never placed
    EXPECT_EQ (pageheadertest::describe (header), juce::StringArray ({
        "presetList visible 476 11 290 27",
        "scaleChooser hidden 231 11 200 27",
        "octaveLabel visible 31 1000 53 12 \"Octave\"",
        "swingLabel visible 31 19 53 12 \"Swing\"",
        "tonicLabel hidden 0 0 0 0 \"Tonic\"",
        "swingType8Button visible 158 20 16 11",
        "swingType16Button visible 174 20 16 11",
        "swingSlider visible 89 20 66 11",
        "octaveSlider visible 0 0 0 0",
        "newButton visible 0 0 0 0",
        "settingsButton visible 795 11 35 27",
        "clipboardButton visible 838 11 35 27",
    }));
    EXPECT_EQ (header.scaleChooser.mode, 0);
    EXPECT_EQ (header.presetList.comboBox->getText(), "< Presets >");

    // a page that uses a scale shows its key; a page switch takes the chooser along
    auto* fifth = model->pages[5];
    // Only this page is made to need a scale, so the chooser has to appear on the switch to it and
    // vanish on the way back to page 0.
    pageheadertest::makePageNeedAScale (*fifth);
    model->setCurrentPageNumber (5, false);
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_EQ (header.pageModel, fifth);
    // The chooser must edit the scale of the page on show; bound to the old page's scale it would
    // look right and change the wrong page.
    EXPECT_EQ (header.scaleChooser.scaleModel, &fifth->scaleModel);
    EXPECT_TRUE (header.scaleChooser.isVisible());
    // The caption stays hidden here even while the key is shown.
    EXPECT_FALSE (header.tonicLabel.isVisible());

    model->setCurrentPageNumber (0, false);
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_FALSE (header.scaleChooser.isVisible());
}

// The rhythm generator's panel with its header, painted in the editor's look, written to
// subproject-vorrel.png of the build folder for the README.
TEST_F (VorrelProduct, PictureOfThePanel)
{
    PluginLookAndFeel look;
    // Set before the header is built and painted, so the picture has the editor's look.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    LoadSave::presetsDirectory.getChildFile ("Four on the floor.pge").replaceWithText ("<page/>");
    // Without this the page would hide its key and the picture would lack the chooser.
    pageheadertest::makePageNeedAScale (*model->pages[0]);
    auto& header = pageheadertest::headerUnderPanel (*model->subProject);
    ASSERT_TRUE (header.scaleChooser.isVisible());

    auto* panel = model->subProject->mainComponent;
    // Painting the whole panel takes in the header at its foot. The pixel checked below, at y 415
    // + 25 = 440, is halfway down the header, and x 5 lies left of the captions, which start at
    // 31.
    const auto image = uitest::paint (*panel);
    // The look is a local, so the default has to be handed back before it is destroyed, or later
    // components would refer to an object that is gone.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // the header's fill beside its captions
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (5, 415 + 25), juce::Colour (0xff3b3f40), 0));
    EXPECT_TRUE (uitest::writePngToBuildFolder (image, "subproject-vorrel.png"));
}
