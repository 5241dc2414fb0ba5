#include "RenderTestSupport.h"

#include <atomic>
#include <thread>

using namespace rendertest;

namespace
{
    class RenderCancelTest : public RenderFixture {};
}

// A background request cancels the background job it replaces, and nothing else: a render that
// another thread runs meanwhile under the render lock (the edit page's chords render, a restore's
// job) keeps its whole clip. Only requests that overlap that render prove anything, so the test
// retries until one did.
TEST_F (RenderCancelTest, ABackgroundRequestNeverCutsShortARenderOfAnotherThread)
{
    setCurrentProgression (heldChords (4, 12288));
    useLongBars();
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makeSlowPatch ("slow"));
    patches.push_back (makePatch ("Name: waiting", { "0|1|2|1" }));
    useOnlyPatches (std::move (patches));
    auto& slow = *generator.patchModels[0];
    auto& waiting = *generator.patchModels[1];
    slow.setIsShowing (false);

    int overlapping = 0;
    for (int attempt = 0; attempt < 5 && overlapping == 0; ++attempt)
    {
        slow.hasGeneratedData = false;
        waiting.hasGeneratedData = false;
        waiting.setIsShowing (true);

        std::atomic<bool> rendered { false };
        std::thread renderer ([&]
        {
            generator.renderPatch (&slow);
            rendered = true;
        });
        ASSERT_TRUE (testsupport::pumpUntil ([this] { return plugin.renderLock.isBusy(); }, 30000));

        generator.generatePatchesOutput (true, true, false, {});
        overlapping += rendered.load() ? 0 : 1;
        renderer.join();

        EXPECT_TRUE (slow.hasGeneratedData) << "the other thread's render ran to its end";
        EXPECT_EQ (slow.getClip()->lengthInTicks, GeneratorModel::getLongestRenderInTicks (12288));
        generator.stopBackgroundJob();
    }
    EXPECT_EQ (overlapping, 1) << "a request came while the other render ran";
}

// A job whose token is cancelled before it starts renders nothing and hands nothing over; the
// engine never clears the token on its own, so the cancel cannot be lost between the job's start
// and its engine run.
TEST_F (RenderCancelTest, AJobWhoseTokenIsCancelledRendersNothing)
{
    setCurrentProgression ({ { { 48, 52, 55 }, 0, 768 } });
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: one", { "0|1|2|1" }));
    useOnlyPatches (std::move (patches));
    auto& patch = *generator.patchModels[0];

    auto cancel = std::make_shared<RenderCancelToken>();
    cancel->cancel();
    generator.generatePatchesOutputTask (false, nullptr, {}, cancel);
    EXPECT_FALSE (patch.hasGeneratedData);
    EXPECT_EQ (patch.getClip()->midiFile.getNumTracks(), 0);
    EXPECT_EQ (generator.activePatchModel.load(), nullptr) << "no hand-over";
    EXPECT_FALSE (plugin.renderAbort.load()) << "no flag stays raised after the job";

    generator.generatePatchesOutputTask (false, nullptr, {});
    EXPECT_TRUE (patch.hasGeneratedData) << "the next job has a token of its own";
    EXPECT_EQ (generator.activePatchModel.load(), &patch);
}
