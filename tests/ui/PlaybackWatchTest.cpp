#include "TestSupport.h"
#include "ui/PlaybackWatch.h"

#include <thread>

namespace
{
    struct CountingFollower : PlaybackWatch::Follower
    {
        void lookForNews() override { ++looks; }
        int looks = 0;
    };
}

// While nothing plays, the watch runs no timer: it looks at its views only when the audio thread
// rings the bell, once a ring, and stops listening with its last view.
TEST (PlaybackWatch, LooksOnlyWhenTheBellRingsAndListensOnlyWhileItHasViews)
{
    juce::SharedResourcePointer<PlaybackBell> bell;
    ASSERT_TRUE (bell->canWake());
    juce::SharedResourcePointer<PlaybackWatch> watch;
    CountingFollower first, second;

    EXPECT_FALSE (watch->isListening());
    watch->add (first);
    watch->add (second);
    EXPECT_TRUE (watch->isListening());
    EXPECT_FALSE (watch->isPolling()) << "no timer while the bell can wake the watch";

    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (first.looks, 0);

    std::thread ([&] { bell->ring(); }).join();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return first.looks == 1; }));
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (first.looks, 1);
    EXPECT_EQ (second.looks, 1);

    watch->remove (first);
    std::thread ([&] { bell->ring(); }).join();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return second.looks == 2; }));
    EXPECT_EQ (first.looks, 1) << "a removed view is not asked";

    watch->remove (second);
    EXPECT_FALSE (watch->isListening());
    EXPECT_FALSE (watch->isPolling());
    const auto rings = bell->getNumRings();
    bell->ring();
    EXPECT_EQ (bell->getNumRings(), rings) << "nobody listens: the audio thread does not ring";
}
