#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "ui/PatchComponent.h"

namespace
{
    juce::MouseEvent click (juce::Component& component, bool rightButton)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> position (200.0f, 60.0f);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (rightButton ? juce::ModifierKeys::rightButtonModifier
                                                                 : juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
    }

    class PatchTile : public ::testing::Test
    {
    protected:
        PatchTile() { patch.setName ("warm pad 003"); }

        void TearDown() override
        {
            plugin.generatorModel->activePatchModel = nullptr;
            testsupport::pumpMessages();
        }

        // The patch's first page as a page preset whose patterns hold these strings; a pattern is
        // active when its string is not empty.
        void givePatchFirstPage (const juce::StringArray& patternStrings, int ticksPerStep = 24)
        {
            auto& source = *plugin.pages[11];
            source.init (true, true);
            for (int i = 0; i < patternStrings.size(); ++i)
            {
                auto& pattern = *plugin.getPatternModelForId (source.patternIds[i]);
                pattern.setActive (patternStrings[i].isNotEmpty() ? 1 : 0, true);
                pattern.setFromPatternString (patternStrings[i].isNotEmpty() ? patternStrings[i] : juce::String ("0"));
                pattern.setNoteLength (ticksPerStep);
            }
            std::unique_ptr<juce::XmlElement> element (plugin.loadSave->getXmlForPageModel (&source, 0, true));
            patch.pages.clear();
            auto* page = patch.pages.add (new PatchPageModel (&patch, 0, {}));
            page->pageXml = std::move (element);
            page->generated = true;
            source.init (true, true);
        }

        PatternModel* firstPatternOfCurrentPage()
        {
            return plugin.getPatternModelForId (plugin.pages[plugin.currentPageNumber]->patternIds[0]);
        }

        testsupport::RecordingPlatformServices platform;
        PluginModel plugin;
        PatchModel patch { &plugin, plugin.generatorModel.get() };
    };

    // A tag whose chip takes a line of its own on a tile 472 wide (chips of 160 and more).
    juce::String wideTag (int i)
    {
        return "a rather long tag number " + juce::String (i);
    }
}

TEST_F (PatchTile, ChildrenAndTagLinesFollowTheTileSize)
{
    ASSERT_GT (PatchTagLabel::getWidthForText (wideTag (1)), 316 / 2);

    struct Case
    {
        int wideTags;
        int firstLine, chipHeight, lineStep, nameTop;
    };
    const Case cases[] = {
        { 1, 37, 13, 17, 10 },
        { 2, 36, 13, 17, 10 },
        { 3, 30, 12, 14, 4 },
        // four lines and a fifth, which still starts above the tile's bottom (79 < 85)
        { 5, 23, 12, 14, -3 },
    };

    for (const auto& c : cases)
    {
        patch.tags.clear();
        for (int i = 0; i < c.wideTags; ++i)
            patch.tags.add (wideTag (i));
        PatchComponent tile (&plugin, &patch);
        tile.setSize (472, 85);

        EXPECT_EQ (tile.nameLabel.getBounds(), juce::Rectangle<int> (18, c.nameTop, 300, 30 - c.nameTop)) << c.wideTags;
        EXPECT_EQ (tile.dragBox->getBounds(), juce::Rectangle<int> (328, 13, 130, 58));
        EXPECT_EQ (tile.progressBar.getBounds(), juce::Rectangle<int> (330, 72, 126, 6));
        ASSERT_EQ (tile.tagLabels.size(), c.wideTags);
        for (int i = 0; i < c.wideTags; ++i)
        {
            const auto bounds = tile.tagLabels[i]->getBounds();
            EXPECT_EQ (bounds.getPosition(), juce::Point<int> (23, c.firstLine + i * c.lineStep)) << c.wideTags << " chip " << i;
            EXPECT_EQ (bounds.getHeight(), c.chipHeight);
            EXPECT_EQ (bounds.getWidth(), PatchTagLabel::getWidthForText (wideTag (i)));
        }
    }

    // short tags share a line, 5 pixels apart, until the line is full at x = 316
    patch.tags = { "bass", "dark", "short" };
    PatchComponent tile (&plugin, &patch);
    tile.setSize (472, 85);
    EXPECT_EQ (tile.tagLabels[0]->getBounds(), juce::Rectangle<int> (23, 37, PatchTagLabel::getWidthForText ("bass"), 13));
    EXPECT_EQ (tile.tagLabels[1]->getX(), tile.tagLabels[0]->getRight() + 5);
    EXPECT_EQ (tile.tagLabels[2]->getY(), 37);
    EXPECT_EQ (tile.nameLabel.getText(), "warm pad 003");
}

TEST_F (PatchTile, BusyWhileWaitingForItsRenderAndDraggableAfterTheFirstMessageThatFollows)
{
    patch.hasGeneratedData = false;
    patch.isShowing = false;
    PatchComponent tile (&plugin, &patch);
    tile.setSize (472, 85);
    EXPECT_FALSE (tile.progressBar.isVisible()) << "not in view: no busy bar";
    EXPECT_FALSE (tile.dragBox->isEnabled());

    patch.setIsShowing (true);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return tile.progressBar.isVisible(); }));
    EXPECT_FALSE (tile.dragBox->isEnabled());
    EXPECT_FALSE (tile.playButton.isVisible()) << "the preview button never shows";

    // the render stores the clip and then tells the patch's listeners
    patch.hasGeneratedData = true;
    patch.sendActionMessage (PatchMessages::newMidiFile);
    EXPECT_TRUE (tile.progressBar.isVisible()) << "nothing changes before the message arrives";
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! tile.progressBar.isVisible(); }));
    EXPECT_TRUE (tile.dragBox->isEnabled());
}

TEST_F (PatchTile, AClickMakesThePatchActiveAndTheMarkerShows)
{
    PatchComponent tile (&plugin, &patch);
    tile.setSize (472, 85);
    const juce::Colour marker (0xff845f88);
    EXPECT_FALSE (uitest::coloursMatch (uitest::paint (tile).getPixelAt (2, 40), marker));

    // without developer mode a right click only makes the patch active too
    tile.mouseDown (click (tile, true));
    EXPECT_EQ (plugin.generatorModel->activePatchModel.load(), &patch);
    EXPECT_TRUE (platform.menus.isEmpty());
    const auto painted = uitest::paint (tile);
    EXPECT_TRUE (uitest::coloursMatch (painted.getPixelAt (2, 40), marker));
    EXPECT_FALSE (uitest::coloursMatch (painted.getPixelAt (2, 1), marker)) << "the marker leaves the frame free";

    // another patch becomes active: the marker goes
    PatchModel other (&plugin, plugin.generatorModel.get());
    plugin.generatorModel->setActivePatchModel (&other);
    EXPECT_FALSE (uitest::coloursMatch (uitest::paint (tile).getPixelAt (2, 40), marker));
}

TEST_F (PatchTile, DeveloperMenuLoadsThePatchPageAndCopiesWhatItMeasures)
{
    plugin.developerMode = true;
    PatchComponent tile (&plugin, &patch);
    tile.setSize (472, 85);

    // a page without an active pattern gives the tools nothing to work on: no menu at all
    givePatchFirstPage ({ "" });
    tile.mouseDown (click (tile, true));
    EXPECT_TRUE (platform.menus.isEmpty());
    EXPECT_EQ (platform.clipboardWrites, 0);

    // a left click in developer mode opens nothing either
    givePatchFirstPage ({ "0|-|4|-" }, 12);
    tile.mouseDown (click (tile, false));
    EXPECT_TRUE (platform.menus.isEmpty());

    // dismissed: the page was loaded, nothing copied
    tile.mouseDown (click (tile, true));
    ASSERT_EQ (platform.menus.size(), 1);
    EXPECT_EQ (platform.menus[0], juce::StringArray ({ "Dev: Get 32nd pattern", "Dev: Get 16th pattern",
                                                       "Dev: Get curve variation 1", "Dev: Get curve variation 2",
                                                       "Dev: Note average = 2", "Dev: Get velocity curve" }));
    EXPECT_EQ (platform.menuTargets[0], plugin.editor);
    EXPECT_EQ (platform.clipboardWrites, 0);
    auto* target = firstPatternOfCurrentPage();
    ASSERT_NE (target, nullptr);
    EXPECT_EQ (target->active, 1);
    const auto loaded = target->getPatternStringForArea (0, target->length);
    EXPECT_TRUE (loaded.startsWith ("0|-|4|-")) << loaded;

    // a 32nd pattern stays as it is and is copied
    platform.menuAnswers.push_back (1);
    tile.mouseDown (click (tile, true));
    EXPECT_EQ (platform.clipboard, loaded);
    EXPECT_EQ (firstPatternOfCurrentPage()->length, 4);

    // the note average also shows in a box
    platform.menuAnswers.push_back (5);
    tile.mouseDown (click (tile, true));
    EXPECT_EQ (platform.clipboard, "2");
    ASSERT_FALSE (platform.boxes.empty());
    EXPECT_EQ (platform.boxes.back().title, "NoteAverage");
    EXPECT_EQ (platform.boxes.back().message, "2");
    EXPECT_EQ (platform.boxes.back().button1, "OK");
}

// The developer menu waits for its answer, and the host may close the editor meanwhile, the tile
// with it: the chosen tool still works on the page and copies its result, and its box goes to no
// editor.
TEST_F (PatchTile, ClosingTheEditorDuringTheDeveloperMenuLeavesTheToolWorking)
{
    plugin.developerMode = true;
    givePatchFirstPage ({ "0|-|4|-" }, 12);

    for (int item : { 1, 5 })
    {
        SCOPED_TRACE (item);
        juce::Component editor;
        plugin.editor = &editor;
        auto tile = std::make_unique<PatchComponent> (&plugin, &patch);
        editor.addAndMakeVisible (*tile);
        tile->setSize (472, 85);
        platform.boxes.clear();
        platform.clipboard.clear();

        platform.menuAnswers.push_back (item);
        platform.whileNextMenuOrChooserIsOpen = [&]
        {
            plugin.editor = nullptr;
            tile.reset();
        };
        auto& clicked = *tile;
        clicked.mouseDown (click (clicked, true));

        EXPECT_EQ (tile, nullptr) << "closed while the menu was open";
        if (item == 1)
            EXPECT_TRUE (platform.clipboard.startsWith ("0|-|4|-")) << platform.clipboard;
        else
            EXPECT_EQ (platform.clipboard, "2");
        if (item == 5)
        {
            ASSERT_EQ (platform.countBoxes ("message"), 1);
            EXPECT_EQ (platform.boxes.back().title, "NoteAverage");
            EXPECT_EQ (platform.boxes.back().associatedComponent, nullptr);
        }
    }
}

TEST (PatchDeveloperTools, CurvesFollowTheNoteStepsAndSurviveSilentPatterns)
{
    testsupport::RecordingPlatformServices platform;
    PluginModel plugin;
    PatternModel pattern ("0|-|4|#", &plugin);
    ASSERT_EQ (pattern.length, 4);

    // codes / 5: 0 then 0.8, held; the sloped variant climbs half way at step 1 and leaves out step 3
    EXPECT_EQ (PatchDeveloperTools::getCurveVariation1 (pattern), "0, 0, 0.8, 0.8");
    EXPECT_EQ (PatchDeveloperTools::getCurveVariation2 (pattern), "0, 0.4, 0.8");
    EXPECT_DOUBLE_EQ (PatchDeveloperTools::getNoteAverage (pattern), 2.0);

    pattern.getStepDataForStep (0, false)->velocity = 0.5;
    pattern.getStepDataForStep (2, false)->velocity = 1.0;
    EXPECT_EQ (PatchDeveloperTools::getVelocityCurve (pattern), "0.5, 0.75, 1");

    // every note silent: no loudest note to scale by, and no division by zero
    pattern.getStepDataForStep (0, false)->velocity = 0.0;
    pattern.getStepDataForStep (2, false)->velocity = 0.0;
    EXPECT_EQ (PatchDeveloperTools::getVelocityCurve (pattern), "0, 0, 0");

    // no note steps: no velocities to copy, an average of 0
    PatternModel rests ("-|#|-", &plugin);
    EXPECT_EQ (PatchDeveloperTools::getVelocityCurve (rests), "");
    EXPECT_DOUBLE_EQ (PatchDeveloperTools::getNoteAverage (rests), 0.0);
    EXPECT_EQ (PatchDeveloperTools::getCurveVariation1 (rests), "0, 0, 0");
}
