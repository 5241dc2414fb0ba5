#include "ClockTestSupport.h"
#include "PluginInstanceTestSupport.h"
#include "foundation/PlaybackBell.h"
#include "plugin/PluginProcessor.h"

#include <thread>

namespace
{
    // Counts the listener's calls and delivers what the rings sent before each check.
    struct CountingListener
    {
        explicit CountingListener (PlaybackBell& b) : bell (b)
        {
            bell.setListener ([this]
            {
                ++heard;
                onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            });
        }

        ~CountingListener() { bell.setListener (nullptr); }

        // Every ring so far has been answered.
        bool caughtUp() { return testsupport::pumpUntil ([this] { return heard == bell.getNumRings(); }); }

        PlaybackBell& bell;
        juce::int64 heard = 0;
        bool onMessageThread = true;
    };
}

TEST (PlaybackBell, ARingFromAnyThreadReachesTheListenerOnTheMessageThreadAndRingsWhileOnePendsMerge)
{
    PlaybackBell bell;
    ASSERT_TRUE (bell.canWake());

    // nobody listens: nothing happens
    bell.ring();
    EXPECT_EQ (bell.getNumRings(), 0);
    EXPECT_FALSE (bell.hasListener());

    {
        CountingListener listener (bell);
        EXPECT_TRUE (bell.hasListener());
        ASSERT_TRUE (testsupport::flushMessages());
        EXPECT_EQ (listener.heard, 0) << "a listener alone is not woken";

        std::thread audio ([&] { for (int i = 0; i < 3; ++i) bell.ring(); });
        audio.join();
        EXPECT_EQ (bell.getNumRings(), 1) << "rings before the answer are one";
        ASSERT_TRUE (listener.caughtUp());
        ASSERT_TRUE (testsupport::flushMessages());
        EXPECT_EQ (listener.heard, 1);

        // answered: the next ring is a new one
        std::thread ([&] { bell.ring(); }).join();
        ASSERT_TRUE (listener.caughtUp());
        EXPECT_EQ (listener.heard, 2);
        EXPECT_TRUE (listener.onMessageThread);
    }

    EXPECT_FALSE (bell.hasListener());
    bell.ring();
    EXPECT_EQ (bell.getNumRings(), 2);
}

TEST (PlaybackBell, ARingerRingsWhenMovingStartsEveryIntervalWhileItLastsAndOnceAfter)
{
    PlaybackBell bell;
    CountingListener listener (bell);
    PlaybackBell::Ringer ringer;

    // 50 samples at 1 kHz: the 200 ms interval is four blocks
    const juce::String blocks = "______MMMMMMMMMM___M_____";
    const juce::String expected = "______R___R___R_R__RR____";
    juce::String rang;
    for (int i = 0; i < blocks.length(); ++i)
    {
        const auto before = bell.getNumRings();
        ringer.blockEnded (bell, blocks[i] == 'M', 50, 1000.0);
        rang << (bell.getNumRings() != before ? "R" : "_");
        ASSERT_TRUE (listener.caughtUp());
    }
    EXPECT_EQ (rang, expected);
    EXPECT_TRUE (listener.onMessageThread);
}

class PlaybackBellInstanceTest : public instancetest::FreshDataFolder
{
};

// The views' watch sleeps while the transport stands: an instance rings only while the host plays,
// and once when it stops.
TEST_F (PlaybackBellInstanceTest, AnInstanceRingsOnlyWhileTheTransportRollsAndOnceWhenItStops)
{
    auto processor = std::make_unique<PentaloomAudioProcessor>();
    juce::SharedResourcePointer<PlaybackBell> bell;
    ASSERT_TRUE (bell->canWake());

    const double rate = 48000.0;
    const int blockSize = 256;
    clocktest::FakePlayHead head;
    processor->setPlayHead (&head);
    processor->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    const auto runBlocks = [&] (int count, bool playing)
    {
        head.playing = playing;
        for (int block = 0; block < count; ++block)
        {
            audio.clear();
            midi.clear();
            processor->processBlock (audio, midi);
            head.advance (blockSize, rate);
        }
    };

    // nobody listens: no ring even while the transport rolls
    runBlocks (100, true);
    runBlocks (10, false);
    EXPECT_EQ (bell->getNumRings(), 0);

    CountingListener watch (*bell);
    const auto ringsOver = [&] (int count, bool playing)
    {
        const auto before = bell->getNumRings();
        for (int block = 0; block < count; ++block)
        {
            runBlocks (1, playing);
            EXPECT_TRUE (watch.caughtUp());
        }
        return bell->getNumRings() - before;
    };

    EXPECT_EQ (ringsOver (400, false), 0) << "about two seconds with the transport stopped";
    // 400 blocks of 256 samples: at the start and every 9,600 samples (38 blocks) after it
    EXPECT_EQ (ringsOver (400, true), 11);
    EXPECT_EQ (ringsOver (400, false), 1) << "the stop, then nothing";
    EXPECT_TRUE (watch.onMessageThread);
}
