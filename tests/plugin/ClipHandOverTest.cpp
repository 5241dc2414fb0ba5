#include "TestSupport.h"
#include "plugin/ClipHandOver.h"

namespace
{
    // A clip that counts how many of its kind are alive.
    struct CountedClip
    {
        explicit CountedClip (int number, int& aliveCount) : id (number), alive (aliveCount) { ++alive; }
        ~CountedClip() { --alive; }

        int id;
        int& alive;
        CountedClip* nextRetired = nullptr;
    };
}

// Both players hand their clips to the audio thread this way: a clip published over one not yet
// taken replaces it, the audio thread gets only the newest, and every clip is freed by a setting
// thread (a later publish or the end), never by the audio thread.
TEST (ClipHandOver, TheAudioThreadTakesTheNewestClipAndEveryClipIsFreedBesideIt)
{
    int alive = 0;
    {
        ClipHandOver<CountedClip> handOver;
        EXPECT_EQ (handOver.take(), nullptr);

        handOver.publish (std::make_unique<CountedClip> (1, alive));
        handOver.publish (std::make_unique<CountedClip> (2, alive));
        EXPECT_EQ (alive, 1) << "the clip never taken is freed by the publish that replaced it";
        EXPECT_TRUE (handOver.isPending());

        auto* playing = handOver.take();
        ASSERT_NE (playing, nullptr);
        EXPECT_EQ (playing->id, 2);
        EXPECT_FALSE (handOver.isPending());
        EXPECT_EQ (handOver.take(), nullptr);

        handOver.publish (std::make_unique<CountedClip> (3, alive));
        auto* next = handOver.take();
        handOver.retire (playing);
        EXPECT_EQ (alive, 2) << "a retired clip waits for a setting thread";
        handOver.publish (std::make_unique<CountedClip> (4, alive));
        EXPECT_EQ (alive, 2) << "the next publish freed it";

        handOver.retire (next);
    }
    EXPECT_EQ (alive, 0) << "the pending and the retired clips go with the hand-over";
}
