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
    const auto soloArpeggio = describe (arpeggio->getClip()->midiFile);
    const auto soloBass = describe (bass->getClip()->midiFile);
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
                clip = patch.getClip()->midiFile;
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

// A tile or the drag file reads the clip record it took while renders go on, and renders fill the
// records that earlier ones let go of: never one that a reader still holds. The record read stays
// whole and as it was throughout, and the sanitizer sees no write to it.
TEST_F (RenderLockConcurrencyTest, ARecordTakenByAReaderStaysAsItWasWhileRendersFillOthers)
{
    auto held = makePatch ("Name: held\nNumberOfBeats: 4", { "0|1|2|1" });
    auto other = makePatch ("Name: other\nNumberOfBeats: 8", { "2|-|0|1|0|-|2|2" });
    const auto oneBar = progression ({ { { 48, 52, 55 }, 0, 384 } });
    const auto twoBars = progression ({ { { 48, 52, 55 }, 0, 384 }, { { 53, 57, 60 }, 384, 768 } });

    render (*held, oneBar);
    const auto expected = describe (held->getClip()->midiFile);

    constexpr int rounds = 10;
    testsupport::ThreadBarrier recordTaken (2), roundDone (2);
    std::atomic<bool> rendering { false };
    std::atomic<int> reads { 0 };
    std::vector<juce::String> mismatches;

    std::thread reader ([&]
    {
        for (int round = 0; round < rounds; ++round)
        {
            const auto record = held->getClip();
            rendering = true;
            recordTaken.arriveAndWait();

            // Read until the renders of this round are over, then once more after them.
            for (bool last = false; ! last;)
            {
                last = ! rendering.load();
                const auto now = describe (record->midiFile);
                if (now != expected || record->lengthInTicks != 384)
                    mismatches.push_back ("round " + juce::String (round) + ":\n" + now);
                ++reads;
            }
            roundDone.arriveAndWait();
        }
    });

    // The reader reads between every two renders: a fill of its record shows in what it reads next.
    const auto afterAnotherRead = [&reads]
    {
        const int seen = reads.load();
        while (reads.load() == seen)
            std::this_thread::yield();
    };

    for (int round = 0; round < rounds; ++round)
    {
        recordTaken.arriveAndWait();
        render (*held, twoBars);
        afterAnotherRead();
        render (*other, round % 2 == 0 ? oneBar : twoBars);
        afterAnotherRead();
        render (*other, round % 2 == 0 ? twoBars : oneBar);
        afterAnotherRead();
        // What the reader takes next round.
        render (*held, oneBar);
        rendering = false;
        roundDone.arriveAndWait();
    }
    reader.join();

    EXPECT_TRUE (mismatches.empty()) << (mismatches.empty() ? juce::String() : mismatches.front());
    EXPECT_EQ (describe (held->getClip()->midiFile), expected);
}
