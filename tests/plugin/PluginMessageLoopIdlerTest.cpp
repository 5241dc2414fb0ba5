#include "ClockTestSupport.h"
#include "PluginInstanceTestSupport.h"
#include "plugin/PluginMessageLoopIdler.h"
#include "plugin/PluginProcessor.h"

#include <atomic>
#include <sys/syscall.h>
#include <unistd.h>

namespace juce
{
// JUCE's Linux event loop: runs what is ready and returns, or says there was nothing.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // The message loop JUCE's plug-in wrappers run on Linux, on a thread of the same name: look for
    // work, and sleep a millisecond when there is none.
    class PluginStyleMessageThread : public juce::Thread
    {
    public:
        PluginStyleMessageThread() : juce::Thread (PluginMessageLoopIdler::pluginMessageThreadName) { start(); }
        ~PluginStyleMessageThread() override { stop(); }

        void start()
        {
            started.reset();
            startThread();
            started.wait (testsupport::hangGuardMilliseconds);
        }

        // As a host that drives the loop itself stops it. True when the thread ended in time.
        bool stop()
        {
            signalThreadShouldExit();
            return stopThread (testsupport::hangGuardMilliseconds);
        }

        void run() override
        {
            threadId = (int) ::syscall (SYS_gettid);
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            started.signal();

            while (! threadShouldExit())
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    juce::Thread::sleep (1);
        }

        // Context switches of the thread so far: each is a wakeup.
        long long switches() const
        {
            long long total = 0;
            juce::StringArray lines;
            juce::File ("/proc/self/task/" + juce::String (threadId.load()) + "/status").readLines (lines);
            for (const auto& line : lines)
                if (line.contains ("ctxt_switches:"))
                    total += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            return total;
        }

        // The loop's wakeups while the test's own thread sleeps a millisecond fifty times: a
        // window that stretches with the machine's load as the loop's own sleeps do, so a loop
        // that sleeps a millisecond at a time wakes about as often as the test's thread.
        long long wakeupsOverFiftySleeps() const
        {
            const auto before = switches();
            for (int i = 0; i < 50; ++i)
                juce::Thread::sleep (1);
            return switches() - before;
        }

        std::atomic<int> threadId { 0 };

    private:
        juce::WaitableEvent started;
    };

    bool waitFor (const std::function<bool()>& condition, int timeoutMs = testsupport::hangGuardMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;
            juce::Thread::sleep (5);
        }
        return true;
    }

    // Runs every test with the plug-in style thread as the message thread and gives the role back
    // to the test's main thread at the end.
    class MessageLoopIdlerTest : public instancetest::FreshDataFolder
    {
    protected:
        void TearDown() override
        {
            loop.reset();
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            instancetest::FreshDataFolder::TearDown();
        }

        // Waits longer than any test runs: whatever ends a wait here was work or a stop request.
        static constexpr int longestWaitMs = 10 * testsupport::hangGuardMilliseconds;
        static constexpr int rearmCheckMs = 50;

        std::unique_ptr<PluginStyleMessageThread> loop = std::make_unique<PluginStyleMessageThread>();
    };
}

TEST_F (MessageLoopIdlerTest, TheLoopSleepsUntilAMessageOrATimerIsDueAndStopsWhenAsked)
{
    // The count sees a loop that wakes: without the idler it wakes ten times, however slowly.
    const auto before = loop->switches();
    EXPECT_TRUE (waitFor ([&] { return loop->switches() - before > 10; }));

    PluginMessageLoopIdler idler (PluginMessageLoopIdler::pluginMessageThreadName, longestWaitMs, rearmCheckMs);
    ASSERT_TRUE (waitFor ([&] { return idler.getNumWaits() > 0; }));

    // Hardly at all now that nothing is due.
    EXPECT_LT (loop->wakeupsOverFiftySleeps(), 5);

    // A posted message is run at once, on the plug-in's message thread.
    juce::WaitableEvent delivered;
    std::atomic<int> ranOn { 0 };
    juce::MessageManager::callAsync ([&] { ranOn = (int) ::syscall (SYS_gettid); delivered.signal(); });
    ASSERT_TRUE (delivered.wait (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (ranOn.load(), loop->threadId.load());

    // Timers reach the loop as messages and wake it: ten ticks, each a wake by work.
    struct CountingTimer : juce::Timer
    {
        void timerCallback() override { ++count; }
        std::atomic<int> count { 0 };
    } timer;
    const auto wakesBefore = idler.getNumWakesByWork();
    timer.startTimer (20);
    ASSERT_TRUE (waitFor ([&] { return timer.count.load() >= 10; }));
    timer.stopTimer();
    EXPECT_GE (idler.getNumWakesByWork() - wakesBefore, 10);

    // A stop request ends the wait, not the longest wait.
    EXPECT_TRUE (loop->stop());
}

TEST_F (MessageLoopIdlerTest, AHostThatDrivesTheLoopGetsItsPassesBackAndJuceThreadIdlesAgainAfterwards)
{
    PluginMessageLoopIdler idler (PluginMessageLoopIdler::pluginMessageThreadName, longestWaitMs, rearmCheckMs);
    ASSERT_TRUE (waitFor ([&] { return idler.getNumWaits() > 0; }));

    // An LV2 UI's idle calls: JUCE stops its thread and the host's thread runs every ready event
    // until there is none.
    ASSERT_TRUE (loop->stop());
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    bool ran = false;
    juce::MessageManager::callAsync ([&] { ran = true; });

    bool passEnded = false;
    for (int i = 0; i < 1000 && ! passEnded; ++i)
        passEnded = ! juce::dispatchNextMessageOnSystemQueue (true);

    EXPECT_TRUE (passEnded);
    EXPECT_TRUE (ran);
    EXPECT_FALSE (idler.isArmed());

    // The host's UI closes and JUCE's thread takes over again.
    loop->start();
    ASSERT_TRUE (waitFor ([&] { return idler.isArmed() && idler.getNumWaits() > 0; }));
    loop->wakeupsOverFiftySleeps();   // what the restart itself does
    EXPECT_LT (loop->wakeupsOverFiftySleeps(), 5);
}

// While an editor is open, the host that drives the loop keeps JUCE's thread stopped: the check that
// hands the loop back waits for the last editor to close instead of running all that time.
TEST_F (MessageLoopIdlerTest, TheCheckForJuceThreadRunsOnlyOnceNoEditorIsOpen)
{
    PluginMessageLoopIdler idler (PluginMessageLoopIdler::pluginMessageThreadName, longestWaitMs, rearmCheckMs);
    ASSERT_TRUE (waitFor ([&] { return idler.getNumWaits() > 0; }));

    // Two editors open, and the host's thread takes the loop over for them.
    ASSERT_TRUE (loop->stop());
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    idler.editorOpened();
    idler.editorOpened();
    bool passEnded = false;
    for (int i = 0; i < 1000 && ! passEnded; ++i)
        passEnded = ! juce::dispatchNextMessageOnSystemQueue (true);
    ASSERT_TRUE (passEnded);
    EXPECT_FALSE (idler.isArmed());
    EXPECT_FALSE (idler.isWaitingForJuceThread()) << "editors are open";

    idler.editorClosed();
    EXPECT_FALSE (idler.isWaitingForJuceThread()) << "one editor is still open";

    // The last one closes: the host lets go, and JUCE's thread is back.
    idler.editorClosed();
    EXPECT_TRUE (idler.isWaitingForJuceThread());
    loop->start();
    ASSERT_TRUE (waitFor ([&] { return idler.isArmed(); }));
    EXPECT_FALSE (idler.isWaitingForJuceThread());

    // A host's pass with no editor open starts the check at once, as before.
    ASSERT_TRUE (loop->stop());
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    passEnded = false;
    for (int i = 0; i < 1000 && ! passEnded; ++i)
        passEnded = ! juce::dispatchNextMessageOnSystemQueue (true);
    ASSERT_TRUE (passEnded);
    EXPECT_FALSE (idler.isArmed());
    EXPECT_TRUE (idler.isWaitingForJuceThread());

    // An editor that opens meanwhile holds it until it closes.
    idler.editorOpened();
    EXPECT_FALSE (idler.isWaitingForJuceThread());
    idler.editorClosed();
    EXPECT_TRUE (idler.isWaitingForJuceThread());
    loop->start();
    ASSERT_TRUE (waitFor ([&] { return idler.isArmed(); }));
    EXPECT_FALSE (idler.isWaitingForJuceThread());
}

TEST_F (MessageLoopIdlerTest, AnIdleInstanceInAHostPostsNothingToItsMessageThread)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto processor = std::make_unique<PentaloomAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // The instance idles the loop the plug-in's instances share.
    juce::SharedResourcePointer<PluginMessageLoopIdler> idler;
    EXPECT_EQ (idler.getReferenceCount(), 2);
    ASSERT_TRUE (waitFor ([&] { return idler->getNumWaits() > 0; }));

    const double rate = 48000.0;
    const int blockSize = 256;
    clocktest::FakePlayHead head;
    processor->setPlayHead (&head);
    processor->prepareToPlay (rate, blockSize);

    // What a fresh instance does first (its first render) is over once the loop stays asleep for
    // a while; an instance that never lets it sleep fails the check below.
    const auto settled = [&]
    {
        auto last = idler->getNumWakesByWork();
        for (int quietMs = 0, waitedMs = 0; quietMs < 1500 && waitedMs < 30000; quietMs += 50, waitedMs += 50)
        {
            juce::Thread::sleep (50);
            if (idler->getNumWakesByWork() != last)
            {
                last = idler->getNumWakesByWork();
                quietMs = 0;
            }
        }
        return last;
    };
    const auto before = settled();

    // Ten seconds of blocks with no clip and no MIDI: stopped, then rolling, then stopped again.
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    int blocksWithMidi = 0;
    for (int block = 0; block < 1875; ++block)
    {
        head.playing = block >= 600 && block < 1200;
        audio.clear();
        midi.clear();
        processor->processBlock (audio, midi);
        head.advance (blockSize, rate);
        blocksWithMidi += midi.isEmpty() ? 0 : 1;
        if (block % 64 == 0)
            juce::Thread::sleep (1);
    }

    // Every message the blocks posted has been delivered once a marker posted after them has run.
    // The marker wakes the loop once itself, which shows that the count sees a posted message.
    juce::WaitableEvent markerRan;
    juce::MessageManager::callAsync ([&] { markerRan.signal(); });
    ASSERT_TRUE (markerRan.wait (testsupport::hangGuardMilliseconds));
    EXPECT_EQ (idler->getNumWakesByWork(), before + 1) << "only the marker woke the loop";
    EXPECT_EQ (blocksWithMidi, 0);

    processor.reset();
    EXPECT_EQ (idler.getReferenceCount(), 1);
}
