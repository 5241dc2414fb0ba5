#include "ui/PageHeaderTestSupport.h"
#include "foundation/BuildIdentity.h"
#include "variants/common/FreshModel.h"
#include "RecordingPlatformServices.h"
#include "plugin/PluginInstanceTestSupport.h"
#include "patterns/PageModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "subprojects/SubProjectTessivane.h"
#include "ui/PluginLookAndFeel.h"

// The four-row generator's product: the plug-in model builds the sub-project of its project name.
TEST (TessivaneProduct, TheModelBuildsTheFourRowGeneratorOverEveryPage)
{
    testsupport::RecordingPlatformServices platform;
    LoadSave::initialiseDirectories();
    auto model = std::make_unique<PluginModel>();

    EXPECT_STREQ (BuildIdentity::productVariantCode(), "1");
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
    testsupport::pumpMessages();
}

namespace
{
    class TessivaneHeader : public varianttest::FreshModel
    {
    protected:
        // a starter preset, so that "New.." has something to offer; the fresh data folder holds
        // no folders yet
        void prepareDataFolder() override
        {
            ASSERT_TRUE (LoadSave::presetsNewDirectory.createDirectory());
            ASSERT_TRUE (LoadSave::presetsNewDirectory.getChildFile ("Starter.pge").replaceWithText ("<page/>"));
        }
    };

    // A page chord effect that moves the notes onto the page's key.
    constexpr const char* movesNotesOntoTheKey = "4,0,0,0,0,0,0_";

    // The lines of the swing and octave rows in pageheadertest::describe.
    juce::StringArray rowsOf (PageBorderComponent& header)
    {
        juce::StringArray rows;
        for (const auto& line : pageheadertest::describe (header))
            if (line.startsWith ("swing") || line.startsWith ("octave"))
                rows.add (line);
        return rows;
    }
}

TEST_F (TessivaneHeader, HeaderShowsBothRowsThePresetListAndTheKeyWithItsCaptionForAPageThatUsesOne)
{
    auto& header = pageheadertest::headerUnderPanel (*model->subProject);
    ASSERT_EQ (model->subProject->pageHeaderBar->getBounds(), juce::Rectangle<int> (0, 460, 900, 50));

    EXPECT_EQ (pageheadertest::describe (header), juce::StringArray ({
        "presetList visible 476 11 290 27",
        "scaleChooser hidden 231 11 200 27",
        "octaveLabel visible 31 27 53 12 \"Octave\"",
        "swingLabel visible 31 12 53 12 \"Swing\"",
        "tonicLabel hidden 0 0 0 0 \"Tonic\"",
        "swingType8Button visible 158 13 16 11",
        "swingType16Button visible 174 13 16 11",
        "swingSlider visible 89 13 66 11",
        "octaveSlider visible 89 27 101 11",
        "newButton visible 0 0 0 0",
        "settingsButton visible 795 11 35 27",
        "clipboardButton visible 838 11 35 27",
    }));

    // this product's caption goes with the key; with both boxes it has no place of its own
    pageheadertest::makePageNeedAScale (*header.pageModel);
    header.setDisplayFromModel();
    EXPECT_TRUE (header.scaleChooser.isVisible());
    EXPECT_TRUE (header.tonicLabel.isVisible());
    EXPECT_EQ (header.tonicLabel.getBounds(), juce::Rectangle<int> ());
}

TEST_F (TessivaneHeader, TheSubProjectsSwitchesPlaceTheRows)
{
    auto& subProject = *model->subProject;
    auto* page = model->pages[0];

    const struct { bool swing, octave; juce::StringArray rows; } cases[] = {
        { true, true, { "octaveLabel visible 31 27 53 12 \"Octave\"", "swingLabel visible 31 12 53 12 \"Swing\"",
                        "swingType8Button visible 158 13 16 11", "swingType16Button visible 174 13 16 11",
                        "swingSlider visible 89 13 66 11", "octaveSlider visible 89 27 101 11" } },
        { true, false, { "octaveLabel visible 31 1000 53 12 \"Octave\"", "swingLabel visible 31 19 53 12 \"Swing\"",
                         "swingType8Button visible 158 20 16 11", "swingType16Button visible 174 20 16 11",
                         "swingSlider visible 89 20 66 11", "octaveSlider visible 0 0 0 0" } },
        { false, true, { "octaveLabel visible 31 20 53 12 \"Octave\"", "swingLabel visible 31 999 53 12 \"Swing\"",
                         "swingType8Button visible 158 1000 16 11", "swingType16Button visible 174 1000 16 11",
                         "swingSlider visible 0 0 0 0", "octaveSlider visible 89 20 101 11" } },
        { false, false, { "octaveLabel visible 0 0 0 0 \"Octave\"", "swingLabel visible 31 999 53 12 \"Swing\"",
                          "swingType8Button visible 158 1000 16 11", "swingType16Button visible 174 1000 16 11",
                          "swingSlider visible 0 0 0 0", "octaveSlider visible 0 0 0 0" } },
    };
    for (const auto& c : cases)
    {
        subProject.showSwingInPageHeader = c.swing;
        subProject.showOctaveInPageHeader = c.octave;
        PageBorderComponent header (page, true);
        header.setSize (900, 50);
        EXPECT_EQ (rowsOf (header), c.rows) << c.swing << c.octave;
    }
}

TEST_F (TessivaneHeader, RootOnlyChooserTakesTheUpperHalfWithItsCaptionBelow)
{
    model->subProject->pageHeaderScaleChooserMode = 1;
    auto* page = model->pages[0];
    pageheadertest::makePageNeedAScale (*page);

    PageBorderComponent header (page, true);
    header.setSize (900, 50);
    // r = 27: the box 27 / 2 + 1 = 14 high, the caption from 11 + 14 + 2 = 27, 14 - 2 = 12 high
    EXPECT_EQ (header.scaleChooser.mode, 1);
    EXPECT_TRUE (header.scaleChooser.isVisible());
    EXPECT_EQ (header.scaleChooser.getBounds(), juce::Rectangle<int> (200, 11, 200, 14));
    EXPECT_FALSE (header.scaleChooser.scaleBox.isVisible());
    EXPECT_EQ (header.scaleChooser.rootBox.getBounds(), juce::Rectangle<int> (0, 0, 200, 14));
    EXPECT_TRUE (header.tonicLabel.isVisible());
    EXPECT_EQ (header.tonicLabel.getBounds(), juce::Rectangle<int> (200, 27, 200, 12));
}

// A generation rebuilds the page from the panel's settings: the key shows when the page it leaves
// asks for one, whatever the page asked before.
TEST_F (TessivaneHeader, TheKeyFollowsWhatTheGeneratedPageUses)
{
    auto& tessivane = *dynamic_cast<SubProjectTessivane*> (model->subProject.get());
    auto& header = pageheadertest::headerUnderPanel (tessivane);
    auto& page = *model->pages[0];

    const struct { const char* pageEffect; bool keyShown; } cases[] = {
        { "", false },               // no chord effect, and no pattern that reads the key
        { "1,0,0,0,0,0,0_", false }, // an effect that needs no key
        { movesNotesOntoTheKey, true },
    };
    for (const auto& c : cases)
    {
        // the page asks for the key before, so a hidden chooser shows that the header followed
        pageheadertest::makePageNeedAScale (page);
        ASSERT_TRUE (testsupport::deliverPostedMessages());
        ASSERT_TRUE (header.scaleChooser.isVisible()) << c.pageEffect;

        tessivane.globalInputTransformData->setValue (juce::String (c.pageEffect), -1, false);
        tessivane.generate();
        ASSERT_TRUE (testsupport::deliverPostedMessages());
        EXPECT_EQ (page.needsAScale(), c.keyShown) << c.pageEffect;
        EXPECT_EQ (header.scaleChooser.isVisible(), c.keyShown) << c.pageEffect;
        EXPECT_EQ (header.tonicLabel.isVisible(), c.keyShown) << c.pageEffect;
    }
}

// The four-row generator's panel with its header, painted in the editor's look, written to
// subproject-tessivane.png of the build folder for the README.
TEST_F (TessivaneHeader, PictureOfThePanel)
{
    // the concept pages that a product build installs, and two rows in use
    const auto source = juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("src/subprojects/concepts");
    for (const auto* folder : { "chords", "merged" })
    {
        LoadSave::dataDirectory.getChildFile (folder).deleteRecursively();
        ASSERT_TRUE (source.getChildFile (folder).copyDirectoryTo (LoadSave::dataDirectory.getChildFile (folder)));
    }
    ASSERT_TRUE (LoadSave::presetsDirectory.getChildFile ("Night drive.pge").replaceWithText ("<page/>"));
    model.reset();
    model = std::make_unique<PluginModel>();
    auto& tessivane = *dynamic_cast<SubProjectTessivane*> (model->subProject.get());
    tessivane.top.pattern->setValue ("Arp up", -1, false);
    tessivane.bottom.pattern->setValue ("Bass roots", -1, false);
    // the page's chord effect moves notes onto the key, so the generated page shows it
    tessivane.globalInputTransformData->setValue (juce::String (movesNotesOntoTheKey), -1, false);

    PluginLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    auto& header = pageheadertest::headerUnderPanel (*model->subProject);
    tessivane.generate();
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    ASSERT_TRUE (header.scaleChooser.isVisible());

    const auto image = uitest::paint (*tessivane.mainComponent);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (5, 460 + 25), juce::Colour (0xff3b3f40), 0));
    EXPECT_TRUE (uitest::writePngToBuildFolder (image, "subproject-tessivane.png"));
}
