#include "RenderTestSupport.h"

#include <thread>

using namespace rendertest;

namespace
{
    class RenderCancelTest : public RenderFixture {};
}

// A background request cancels the background job it replaces, and nothing else: a render that
// another thread runs meanwhile under the render lock (the edit page's chords render, a restore's
// job) keeps its whole clip. The other thread's render is held in its middle while the request
// comes, so the two always overlap.
TEST_F (RenderCancelTest, ABackgroundRequestNeverCutsShortARenderOfAnotherThread)
{
    setCurrentProgression ({ { { 48, 52, 55 }, 0, 768 }, { { 53, 57, 60 }, 768, 1536 } });
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: slow\nNumberOfBeats: 64", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: waiting", { "0|1|2|1" }));
    useOnlyPatches (std::move (patches));
    auto& slow = *generator.patchModels[0];
    auto& waiting = *generator.patchModels[1];
    slow.setIsShowing (false);
    waiting.setIsShowing (true);

    generator.renderPatch (&slow);
    ASSERT_TRUE (slow.hasGeneratedData);
    const auto whole = slow.getClip();
    ASSERT_GT (whole->lengthInTicks, 3072);
    slow.hasGeneratedData = false;

    renderHold.arm (3072);
    std::thread renderer ([&] { generator.renderPatch (&slow); });
    ASSERT_TRUE (renderHold.waitUntilHeld());

    generator.generatePatchesOutput (true, true, false, {});
    renderHold.release();
    renderer.join();

    EXPECT_TRUE (slow.hasGeneratedData) << "the other thread's render ran to its end";
    const auto clip = slow.getClip();
    EXPECT_EQ (clip->lengthInTicks, whole->lengthInTicks);
    EXPECT_EQ (noteStarts (*clip->midiFile.getTrack (0)), noteStarts (*whole->midiFile.getTrack (0)));
    generator.stopBackgroundJob();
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
