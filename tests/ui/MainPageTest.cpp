/*
 * Checks where the main page puts its patch tiles, which patches it flags as showing and when it
 * asks for a render. The first fixture swaps the library for ten plain patches and sets the
 * visible band by hand, so edge cases can be counted in pixels. The second keeps the plugin's own
 * library and scrolls the page inside the generator view. Tests set isAvailable first and then
 * build the page, send the filter message or call the flagging directly; a sent message takes
 * effect only once the message loop is pumped.
 */
#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "plugin/PluginModel.h"
#include "ui/GeneratorMainComponent.h"
#include "ui/GeneratorViewWrapperComponent.h"

namespace
{
    // A generator whose library is ten small patches, every one rendered and out of view, none
    // active; the test says which pass the filter.
    class MainPage : public ::testing::Test
    {
    protected:
        MainPage()
        {
            // The active pointer goes first, since it may name one of the patches that the next
            // line removes.
            generator.activePatchModel = nullptr;
            generator.patchModels.clear();
            for (int i = 0; i < 10; ++i)
            {
                auto* patch = generator.patchModels.add (new PatchModel (&plugin, &generator));
                patch->setName ("patch " + juce::String (i));
                // A patch with data gives no reason to render, so a test that expects a request
                // clears this flag on one patch.
                patch->hasGeneratedData = true;
                patch->isShowing = false;
            }
        }

        ~MainPage() override
        {
            // A test may end with a render request pending. It is cancelled, and queued messages
            // are delivered, while the plugin still exists.
            generator.stopBackgroundJob();
            generator.activePatchModel = nullptr;
            testsupport::pumpMessages();
        }

        void makeAvailable (std::initializer_list<int> indexes)
        {
            // Clearing every flag first makes the given list the whole set. The page is not told;
            // the caller has to trigger it.
            for (auto* patch : generator.patchModels)
                patch->isAvailable = false;
            for (auto i : indexes)
                generator.patchModels.getUnchecked (i)->isAvailable = true;
        }

        // The patches flagged as showing, by index.
        juce::Array<int> showing() const
        {
            juce::Array<int> result;
            for (int i = 0; i < generator.patchModels.size(); ++i)
                if (generator.patchModels.getUnchecked (i)->isShowing.load())
                    result.add (i);
            return result;
        }

        // The timer may still run from an earlier step, so stop the job before looking for a new
        // request.
        bool renderRequested() const { return generator.generatorTaskTimer->isTimerRunning(); }

        // Sets the band directly, 660 pixels tall whatever the page's size: top 95 gives the band
        // 95 to 755.
        void scrollTo (GeneratorMainComponent& page, int top)
        {
            page.visibleTop = top;
            page.visibleHeight = 660;
            page.flagVisiblePatchesAndGenerate (false, false);
        }

        // The order matters: the platform services must outlive the plugin, and the reference
        // below needs a plugin that is already built.
        testsupport::RecordingPlatformServices platform;
        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;
    };
}

TEST_F (MainPage, ThreeAvailablePatchesOfTenLieAtTheTopWithoutGaps)
{
    makeAvailable ({ 1, 4, 7 });
    GeneratorMainComponent page (&plugin);
    page.setSize (891, 510);

    ASSERT_EQ (page.tiles.size(), 10);
    // The k-th available tile lies at 17 + 95 k, which is 85 pixels of tile and a gap of 10.
    const int tops[] = { 17, 112, 207 };
    int k = 0;
    for (int i = 0; i < 10; ++i)
    {
        auto* tile = page.tiles[i];
        EXPECT_EQ (tile->patchModel, generator.patchModels[i]) << "library order";
        const bool available = i == 1 || i == 4 || i == 7;
        EXPECT_EQ (tile->isVisible(), available) << i;
        if (available)
        {
            EXPECT_EQ (tile->getBounds(), juce::Rectangle<int> (891 - 488, tops[k++], 472, 85)) << i;
        }
    }
    EXPECT_EQ (showing(), juce::Array<int> ({ 1, 4, 7 }));
    EXPECT_EQ (page.leftColumn.getBounds(), juce::Rectangle<int> (15, 17, 350, 510 - 27));
    // JUCE draws children in index order, so the last child is in front.
    EXPECT_EQ (page.getIndexOfChildComponent (&page.leftColumn), page.getNumChildComponents() - 1) << "above the tiles";

    // a filter change re-positions and re-flags before the next render request
    makeAvailable ({ 0, 9 });
    // The only patch without data, so a request can come only from this one being flagged.
    generator.patchModels[9]->hasGeneratedData = false;
    generator.sendActionMessage ("gmFilterPatches");
    // The message is delivered later, so wait for an effect of it: tile 9 was hidden until now.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return page.tiles[9]->isVisible(); }));
    EXPECT_EQ (page.tiles[0]->getY(), 17);
    EXPECT_EQ (page.tiles[9]->getY(), 112);
    EXPECT_FALSE (page.tiles[4]->isVisible());
    EXPECT_EQ (showing(), juce::Array<int> ({ 0, 9 }));
    EXPECT_TRUE (renderRequested()) << "the newly shown patch waits for its clip";
}

TEST_F (MainPage, TilesCountAsShowingWhileAnEdgeLiesStrictlyInsideTheBand)
{
    makeAvailable ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 });   // tops 17, 112, ..., 682, 777
    // Patch 7 spans 682 to 767 and is the only one without data, so a request is expected exactly
    // in the cases that list it.
    generator.patchModels[7]->hasGeneratedData = false;
    GeneratorMainComponent page (&plugin);
    page.setSize (891, 17 + 95 * 9);

    const struct { int top; juce::Array<int> showing; bool request; } cases[] = {
        { 0, { 0, 1, 2, 3, 4, 5, 6 }, false },        // 587 < 660; 682 is out
        { 95, { 0, 1, 2, 3, 4, 5, 6, 7 }, true },     // the bottom 102 of the first is in; 777 is out
        { 22, { 0, 1, 2, 3, 4, 5, 6 }, false },       // 682 lies exactly on the band's end
        { 102, { 1, 2, 3, 4, 5, 6, 7 }, true },       // the first one's bottom lies exactly on its top
    };

    for (const auto& c : cases)
    {
        // Otherwise the request made at top 95 would still be running at top 22, where none is
        // expected.
        generator.stopBackgroundJob();
        scrollTo (page, c.top);
        EXPECT_EQ (showing(), c.showing) << c.top;
        EXPECT_EQ (renderRequested(), c.request) << c.top;
    }
}

TEST_F (MainPage, TheActivePatchShowsAndRendersWhereverItsTileIs)
{
    makeAvailable ({ 0, 1 });
    auto* hidden = generator.patchModels[5];
    hidden->hasGeneratedData = false;
    generator.activePatchModel = hidden;

    GeneratorMainComponent page (&plugin);
    page.setSize (891, 510);
    EXPECT_FALSE (page.tiles[5]->isVisible());
    EXPECT_EQ (showing(), juce::Array<int> ({ 0, 1, 5 }));
    EXPECT_TRUE (renderRequested()) << "the filter hides it, yet the host plays its clip";
    EXPECT_EQ (page.getTopOfActivePatchTile(), -1) << "nothing to scroll to";

    // no patch passes the filter: only the active one counts
    generator.stopBackgroundJob();
    makeAvailable ({});
    scrollTo (page, 0);
    EXPECT_EQ (showing(), juce::Array<int> ({ 5 }));

    // once it passes the filter, the view can scroll to it
    makeAvailable ({ 0, 1, 5 });
    scrollTo (page, 0);
    // The third available tile, hence 207, although its library index is 5.
    EXPECT_EQ (page.getTopOfActivePatchTile(), 17 + 2 * 95);
}

TEST_F (MainPage, AClickOnATileMovesTheMarker)
{
    makeAvailable ({ 0, 1, 2 });
    GeneratorMainComponent page (&plugin);
    page.setSize (891, 510);
    const juce::Colour marker (0xff845f88);
    // Looks at the tile's left edge, about halfway down. Each call paints anew, so it sees the
    // state after the click.
    const auto markerShows = [&] (int i)
    {
        return uitest::coloursMatch (uitest::paint (*page.tiles[i]).getPixelAt (2, 40), marker);
    };

    page.tiles[1]->mouseDown (uitest::mouseEvent (*page.tiles[1], { 100.0f, 40.0f }, { 100.0f, 40.0f }, false));
    EXPECT_EQ (generator.activePatchModel.load(), generator.patchModels[1]);
    EXPECT_TRUE (markerShows (1));
    EXPECT_FALSE (markerShows (0));
}

//==================================================================================================
namespace
{
    // The real library in the generator view, with the first n patches passing the filter.
    class MainPageScrolling : public ::testing::Test
    {
    protected:
        // Takes patches in library order, so tile n - 1 is the last one on the page and tile n the
        // first one hidden.
        void filterTo (int n)
        {
            for (int i = 0; i < generator.patchModels.size(); ++i)
                generator.patchModels.getUnchecked (i)->isAvailable = i < n;
            generator.sendActionMessage ("gmFilterPatches");
            testsupport::pumpMessages();
        }

        testsupport::RecordingPlatformServices platform;
        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;
    };
}

TEST_F (MainPageScrolling, TheEndOfThePageShowsTheLastTileAndAFilterChangeGoesBackToTheTop)
{
    ASSERT_GE (generator.patchModels.size(), 30);
    GeneratorViewWrapperComponent view (&plugin);
    view.setSize (900, 510);
    generator.setCurrentPageIndex (2);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return view.getViewedComponent() == &view.mainPage; }));
    auto& page = view.mainPage;

    for (int n : { 20, 30 })
    {
        filterTo (n);
        ASSERT_EQ (page.getHeight(), 17 + 95 * n) << n;

        // Far past the end, so the viewport clamps it: 20 tiles make the page 1917 high, and 1917
        // - 510 = 1407.
        view.setViewPosition (0, 1 << 20);
        const int end = 17 + 95 * n - 510;
        EXPECT_EQ (view.getViewPositionY(), end) << n;
        EXPECT_EQ (page.visibleTop, end);
        EXPECT_EQ (page.leftColumn.getPosition(), juce::Point<int> (15, end + 17)) << "the column stays in view";

        auto* last = page.tiles[n - 1];
        EXPECT_TRUE (last->isVisible());
        // For 20 tiles this is 1907, ten pixels above the end of the view at 1917.
        EXPECT_EQ (last->getBottom(), 17 + 95 * (n - 1) + 85);
        EXPECT_LE (last->getBottom(), end + 510) << "the last tile is in view whole";
        EXPECT_TRUE (last->patchModel->isShowing.load());
        EXPECT_FALSE (page.tiles[0]->patchModel->isShowing.load()) << "far above the band";
        EXPECT_FALSE (page.tiles[n]->isVisible()) << "filtered out";
    }

    // a filter change: back to the top, with the left column
    filterTo (12);
    // The page is now 1157 high, so clamping alone would leave the view at 647; 0 means it really
    // went to the top.
    EXPECT_EQ (view.getViewPositionY(), 0);
    EXPECT_EQ (page.visibleTop, 0);
    EXPECT_EQ (page.leftColumn.getPosition(), juce::Point<int> (15, 17));
    EXPECT_EQ (page.getHeight(), 17 + 95 * 12);
    EXPECT_TRUE (page.tiles[0]->patchModel->isShowing.load());
}
