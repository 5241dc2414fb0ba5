#include "TestSupport.h"

#include <atomic>

namespace juce
{
// From the patched copy of JUCE's timer thread (cmake/PatchTimerThreadRest.cmake).
bool juce_isTimerThreadResting();
int64 juce_getTimerThreadPasses();
}

namespace
{
    struct CountingTimer : juce::Timer
    {
        void timerCallback() override { ++calls; }
        std::atomic<int> calls { 0 };
    };
}

// JUCE's timer thread sleeps while the process has no timer at all, instead of waking ten times a
// second, and a timer started then still runs at its period.
TEST (TimerThreadRest, TheThreadSleepsWhileNoTimerExistsAndTheNextTimerStillRuns)
{
    CountingTimer timer, other;
    timer.startTimer (5);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return timer.calls.load() >= 3; }));
    EXPECT_FALSE (juce::juce_isTimerThreadResting()) << "a timer runs";

    timer.stopTimer();
    ASSERT_TRUE (testsupport::pumpUntil ([] { return juce::juce_isTimerThreadResting(); }))
        << "no timer is left, yet the thread keeps its pace";

    // A timer started while the thread rests wakes it, and so does each of several.
    timer.calls = 0;
    timer.startTimer (5);
    other.startTimer (7);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return timer.calls.load() >= 3 && other.calls.load() >= 3; }));
    EXPECT_FALSE (juce::juce_isTimerThreadResting());

    // One timer gone, the other keeps the thread running.
    timer.stopTimer();
    const auto before = other.calls.load();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return other.calls.load() >= before + 3; }));
    EXPECT_FALSE (juce::juce_isTimerThreadResting());

    other.stopTimer();
    ASSERT_TRUE (testsupport::pumpUntil ([] { return juce::juce_isTimerThreadResting(); }));
}

// With a slow timer the thread wakes for it, not ten times a second: a few passes of its loop per
// callback (the wake when it is due, the pass after posting it) where the unpatched thread makes
// ten or more for a one-second timer, whatever the load.
TEST (TimerThreadRest, ASlowTimerWakesTheThreadOnlyWhenItIsDue)
{
    CountingTimer timer;
    timer.startTimer (1000);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return timer.calls.load() >= 1; }));

    const auto passesBefore = juce::juce_getTimerThreadPasses();
    const auto callsBefore = timer.calls.load();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return timer.calls.load() >= callsBefore + 3; }));
    const auto passes = juce::juce_getTimerThreadPasses() - passesBefore;
    timer.stopTimer();

    EXPECT_LE (passes, 3 * 5) << "passes of the timer thread over three callbacks";
}
