#include "UiTestSupport.h"
#include "../generator/RenderTestSupport.h"
#include "RecordingPlatformServices.h"
#include "ui/PatchComponent.h"
#include "ui/PatchModelMidiDragDropComponent.h"

#include <atomic>
#include <thread>

using namespace rendertest;

namespace
{
    class PatchTileConcurrencyTest : public RenderFixture
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (uitest::screenAvailable);
            setCurrentProgression ({ { { 48, 52, 55 }, 0, 768 }, { { 53, 57, 60 }, 768, 1536 } });
            std::vector<std::unique_ptr<PatchModel>> patches;
            for (int i = 0; i < 4; ++i)
                patches.push_back (makePatch ("Name: tile " + juce::String (i) + "\nNumberOfBeats: 32",
                                              { "0|1|2|1", "0|-|0|#" }, i % 2 == 0 ? "Velocity: fixed 70" : ""));
            useOnlyPatches (std::move (patches));

            for (auto* patch : generator.patchModels)
            {
                auto tile = std::make_unique<PatchComponent> (&plugin, patch);
                tile->setBounds (0, 0, 260, 140);
                tile->dragBox->setBounds (10, 10, 200, 80);
                tiles.push_back (std::move (tile));
            }
        }

        void TearDown() override
        {
            generator.stopBackgroundJob();
            tiles.clear();
            testsupport::pumpMessages();
        }

        // What a user does with the tiles on the message thread: every tile paints its clip, and
        // one of them is pressed, which makes its patch active and drags its clip out as a file.
        void useTiles (int& presses)
        {
            for (auto& tile : tiles)
                uitest::paint (*tile->dragBox);

            auto& pressed = *tiles[(size_t) (presses++ % (int) tiles.size())]->dragBox;
            pressed.mouseDown (uitest::mouseEvent (pressed, { 10.0f, 10.0f }, { 10.0f, 10.0f }, false));
            testsupport::flushMessages();
        }

        testsupport::RecordingPlatformServices platform;
        std::vector<std::unique_ptr<PatchComponent>> tiles;
    };
}

// Tiles paint and drag their patches' clips on the message thread while background jobs render the
// patches and an export renders them all again on its own thread. A clip is published whole, so a
// tile, the drag file, the players and the export each read a record no render changes under them;
// the sanitizer reports any read of a clip that a render writes.
TEST_F (PatchTileConcurrencyTest, TilesPaintAndDragClipsWhileJobsAndAnExportRenderThem)
{
    testsupport::TemporaryFolder folder;
    generator.exportIntoSubfolders = false;
    int presses = 0, usesDuringExports = 0;

    for (int round = 0; round < 4; ++round)
    {
        for (auto* patch : generator.patchModels)
        {
            patch->hasGeneratedData = false;
            patch->setIsShowing (true);
        }
        generator.generatePatchesOutput (true, true, false, {});

        // The background job starts after its debounce; the tiles are used until it has rendered
        // every waiting patch (a hang guard, not a timing).
        const auto allRendered = [this]
        {
            for (auto* patch : generator.patchModels)
                if (! patch->hasGeneratedData)
                    return false;
            return ! generator.isGenerating.load();
        };
        ASSERT_TRUE (testsupport::pumpUntil ([&] { useTiles (presses); return allRendered(); }, 60000)) << round;
        // Every tile has heard that its clip is rendered, so the first press below drags a clip.
        ASSERT_TRUE (testsupport::pumpUntil ([this]
        {
            for (auto& tile : tiles)
                if (! tile->dragBox->isEnabled())
                    return false;
            return true;
        }, 30000)) << round;

        // The export job as its own thread runs it; the tiles are used at least once while it runs.
        std::atomic<bool> exportEnded { false };
        std::thread exportThread ([&]
        {
            generator.generatePatchesOutputTask (true, nullptr, folder.get().getFullPathName());
            exportEnded = true;
        });
        do
        {
            useTiles (presses);
            ++usesDuringExports;
        }
        while (! exportEnded.load());
        exportThread.join();
    }
    testsupport::pumpMessages();

    EXPECT_GE (usesDuringExports, 4);
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, "*.mid"), 4);
    for (auto& tile : tiles)
        EXPECT_TRUE (tile->dragBox->isEnabled()) << "every tile shows its rendered clip after the last export";
    EXPECT_GE (platform.draggedFiles.size(), 4) << "each export began while a rendered tile was pressed";
    EXPECT_FALSE (generator.isGenerating.load());
}
