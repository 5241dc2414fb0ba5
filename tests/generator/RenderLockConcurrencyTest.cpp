#include "RenderTestSupport.h"

#include <atomic>
#include <thread>

using namespace rendertest;

namespace
{
    class RenderLockConcurrencyTest : public RenderFixture {};

    juce::String describe (const juce::MidiFile& clip)
    {
        juce::String text;
        for (int t = 0; t < clip.getNumTracks(); ++t)
            for (auto* holder : *clip.getTrack (t))
                text << t << ":" << holder->message.getDescription() << "@" << holder->message.getTimeStamp() << "\n";
        return text;
    }
}

// Two threads render different patches on one plug-in model at the same time, as a render job and
// the chord-progression model's bass render can. Every clip must be the one a lone render makes;
// a race on the engine's pages, clock or recorder shows as a wrong clip or a sanitizer report.
TEST_F (RenderLockConcurrencyTest, RendersFromTwoThreadsTakeTurnsAndEachGetsItsOwnClip)
{
    auto arpeggio = makePatch ("Name: arpeggio", { "0|1|2|1" });
    auto bass = makePatch ("Name: bass\nNumberOfBeats: 8", { "0|-|0|#|0|-|-|#" });
    const auto chords = progression ({ { { 48, 52, 55 }, 0, 384 }, { { 53, 57, 60 }, 384, 768 } });

    render (*arpeggio, chords);
    render (*bass, chords);
    const auto soloArpeggio = describe (arpeggio->midiFile);
    const auto soloBass = describe (bass->midiFile);
    ASSERT_NE (soloArpeggio, soloBass);

    constexpr int rounds = 15;
    // Both threads meet before each round, so that they ask for the lock together every time; the
    // lock must still let only one of them render at a time.
    testsupport::ThreadBarrier bothReady (2);
    std::atomic<int> rendering { 0 };
    std::atomic<int> mostRendering { 0 };
    std::atomic<int> roundsTogether { 0 };
    juce::StringArray arpeggioClips, bassClips;

    auto renderer = [&] (PatchModel& patch, juce::StringArray& clips)
    {
        for (int i = 0; i < rounds; ++i)
        {
            bothReady.arriveAndWait();
            ++roundsTogether;

            juce::MidiFile clip;
            {
                // The clip is read under the lock: the other thread may render this patch's
                // neighbour but never this patch, so only the lock keeps the read whole.
                const RenderLock::Scope hold (plugin.renderLock);
                const int now = ++rendering;
                int seen = mostRendering.load();
                while (now > seen && ! mostRendering.compare_exchange_weak (seen, now)) {}
                generator.generateMidiDataForPatch (&patch, chords.file, chords.sequence);
                clip = patch.midiFile;
                --rendering;
            }
            clips.add (describe (clip));
        }
    };

    std::thread first ([&] { renderer (*arpeggio, arpeggioClips); });
    std::thread second ([&] { renderer (*bass, bassClips); });
    first.join();
    second.join();

    EXPECT_EQ (roundsTogether.load(), 2 * rounds) << "both threads asked for every render together";
    EXPECT_EQ (mostRendering.load(), 1) << "the lock let one render at a time";
    EXPECT_FALSE (plugin.renderLock.isBusy());
    ASSERT_EQ (arpeggioClips.size(), rounds);
    ASSERT_EQ (bassClips.size(), rounds);
    for (int i = 0; i < rounds; ++i)
    {
        EXPECT_EQ (arpeggioClips[i], soloArpeggio) << i;
        EXPECT_EQ (bassClips[i], soloBass) << i;
    }
}

TEST_F (RenderLockConcurrencyTest, ATryScopeFailsWhileAnotherThreadRendersAndIsReentrantOnItsOwn)
{
    std::atomic<bool> holding { false }, release { false };
    std::thread holder ([&]
    {
        const RenderLock::Scope hold (plugin.renderLock);
        holding = true;
        while (! release)
            std::this_thread::yield();
    });

    while (! holding)
        std::this_thread::yield();
    EXPECT_TRUE (plugin.renderLock.isBusy());
    {
        const RenderLock::TryScope attempt (plugin.renderLock);
        EXPECT_FALSE (attempt.isLocked());
    }
    release = true;
    holder.join();

    const RenderLock::Scope outer (plugin.renderLock);
    const RenderLock::TryScope inner (plugin.renderLock);
    EXPECT_TRUE (inner.isLocked());
}
