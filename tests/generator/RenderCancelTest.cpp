#include "RenderTestSupport.h"
#include "foundation/MidiTools.h"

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

// A render held in a stretch of ticks without work runs the loop that ships: the stretch passes at
// once up to the 32nd tick at which the render asks whether to end, and a Cancel there ends the
// render at that very tick.
TEST_F (RenderCancelTest, ACancelInAQuietStretchEndsTheRenderAtTheTickWhereItAsked)
{
    // One chord over eight bars and a step every quarter note: between two steps nothing happens
    // for over ninety ticks.
    setCurrentProgression ({ { { 48, 52, 55 }, 0, 3072 } });
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: sparse\nNumberOfBeats: 32", { "[[ticksPerStep96]]0|1|2|1" }));
    useOnlyPatches (std::move (patches));
    auto& sparse = *generator.patchModels[0];

    // 1600 lies between the steps at 1536 and 1632.
    renderHold.arm (1600);
    generator.generatePatchesOutput (true, true, false, {});
    ASSERT_TRUE (renderHold.waitUntilHeld());
    EXPECT_EQ (renderHold.heldAt(), 1600) << "a quiet stretch asks at its 32nd ticks";
    EXPECT_LT (renderHold.asksBeforeHold(), 1600 / 8) << "the ticks between two with work passed without a look each";

    // The Cancel's exit request and token release the hold.
    generator.stopBackgroundJob();
    EXPECT_EQ (renderHold.ticksAfterHold(), 0) << "the render ended where it asked";
    EXPECT_FALSE (sparse.hasGeneratedData) << "a cut-short clip is not a rendered one";
    EXPECT_FALSE (plugin.renderLock.isBusy());

    generator.generatePatchesOutput (true, true, false, {});
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return sparse.hasGeneratedData.load(); }));
    EXPECT_EQ (sparse.getClip()->lengthInTicks, 3072);
    generator.stopBackgroundJob();
}

// A job's token, cancelled without an exit request, ends the render it is lent to in its middle,
// and is taken back afterwards.
TEST_F (RenderCancelTest, AJobsTokenEndsItsRenderInTheMiddle)
{
    setCurrentProgression ({ { { 48, 52, 55 }, 0, 3072 } });
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: one\nNumberOfBeats: 32", { "0|1|2|1" }));
    useOnlyPatches (std::move (patches));
    auto& patch = *generator.patchModels[0];

    auto cancel = std::make_shared<RenderCancelToken>();
    renderHold.arm (1536);
    std::thread job ([&] { generator.generatePatchesOutputTask (false, nullptr, {}, cancel); });
    ASSERT_TRUE (renderHold.waitUntilHeld());
    cancel->cancel();
    renderHold.release();
    job.join();

    EXPECT_EQ (renderHold.ticksAfterHold(), 0) << "the render ended at the tick where it was held";
    EXPECT_FALSE (patch.hasGeneratedData);
    EXPECT_FALSE (plugin.renderAbort.load()) << "the token is lent for its render only";
}

// An abort raised through the model's flag ends the render it was raised in, not the next one,
// and nothing the aborted render left running or sounding reaches the next clip.
TEST_F (RenderCancelTest, ARenderAfterAnAbortedOneIsWhole)
{
    setCurrentProgression ({ { { 48, 52, 55 }, 0, 768 }, { { 53, 57, 60 }, 768, 1536 } });
    std::vector<std::unique_ptr<PatchModel>> patches;
    // One pattern: a page of several would choose among them at random.
    patches.push_back (makePatch ("Name: one\nNumberOfBeats: 32", { "0|1|2|1" }));
    useOnlyPatches (std::move (patches));
    auto& patch = *generator.patchModels[0];

    generator.renderPatch (&patch);
    ASSERT_TRUE (patch.hasGeneratedData);
    const auto whole = MidiTools::toMidiFileBytes (patch.getClip()->midiFile);

    patch.hasGeneratedData = false;
    renderHold.arm (1500);
    std::thread renderer ([&] { generator.renderPatch (&patch); });
    ASSERT_TRUE (renderHold.waitUntilHeld());
    plugin.renderAbort = true;
    renderHold.release();
    renderer.join();
    ASSERT_FALSE (patch.hasGeneratedData) << "the aborted render keeps no clip";

    generator.renderPatch (&patch);
    EXPECT_TRUE (patch.hasGeneratedData) << "the render after the aborted one ran to its end";
    EXPECT_TRUE (MidiTools::toMidiFileBytes (patch.getClip()->midiFile) == whole);
    EXPECT_FALSE (plugin.renderAbort.load());
}
