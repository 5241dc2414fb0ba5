/*
 * Runs chord transformations and their cache on several threads and compares the results with
 * known or freshly computed ones. The first test gives each thread its own transformers and lets
 * them meet in the shared cache; the second runs chains whose output depends on earlier chords.
 * The third edits one transformer while another thread uses it, and the last races lookups and
 * insertions on a small cache. The threads store results or count mismatches, and the expectations
 * are checked after they have finished.
 */
#include "TestSupport.h"
#include "foundation/ConcurrentChordCache.h"
#include "foundation/InputTransformerModel.h"
#include "foundation/ScaleModel.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using Codes = std::vector<int>;

    struct WorkItem
    {
        int chain;
        int scale;
        juce::Array<int> chord;
    };

    // Chains without the codes that follow earlier chords, each leaving its last slot free.
    const Codes cacheableChains[] = {
        { 1 }, { 2, 10 }, { 6 }, { 7, 16 }, { 8, 13 }, { 9, 21 }, { 11, 12 }, { 17, 23 },
        { 19 }, { 22, 4 }, { 24 }, { 5, 3 }, { 13, 2, 17 },
    };

    // Writes every slot, so codes from an earlier call are cleared to 0. With codes { 2, 10 } and
    // firstSlot 1 the slots become 0, 2, 10 and then 0; codes pushed past the last slot would be
    // dropped.
    void setCodes (InputTransformer& transformer, const Codes& codes, int firstSlot = 0)
    {
        for (int slot = 0; slot < InputTransformer::numSlots; ++slot)
        {
            const int index = slot - firstSlot;
            transformer.setFxValue (slot, index >= 0 && index < (int) codes.size() ? codes[(size_t) index] : 0);
        }
    }

    std::vector<std::unique_ptr<ScaleModel>> makeScales()
    {
        std::vector<std::unique_ptr<ScaleModel>> scales;
        const std::pair<int, int> rootAndScale[] = { { 0, 0 }, { 10, 0 }, { 9, 1 }, { 2, 4 }, { 6, 8 } };
        for (auto [root, number] : rootAndScale)
        {
            scales.push_back (std::make_unique<ScaleModel>());
            scales.back()->setScaleNumber (number);
            scales.back()->setRootNote (root);
        }
        return scales;
    }

    std::vector<WorkItem> makeWork (int count, int numScales)
    {
        // The seed is fixed, so the same items come up in each run. Chords hold one to five notes
        // from 36 to 83, unsorted and possibly with repeats.
        juce::Random random (20240611);
        std::vector<WorkItem> work;
        for (int i = 0; i < count; ++i)
        {
            WorkItem item { random.nextInt ((int) std::size (cacheableChains)), random.nextInt (numScales), {} };
            const int numNotes = 1 + random.nextInt (5);
            for (int n = 0; n < numNotes; ++n)
                item.chord.add (36 + random.nextInt (48));
            work.push_back (item);
        }
        return work;
    }

}

TEST (ChordTransformationConcurrency, ThreadsSharingTheCacheGetTheSameResultsAsAFreshComputation)
{
    const auto scales = makeScales();
    const auto work = makeWork (3000, (int) scales.size());
    constexpr int numThreads = 4;

    // Sized up front: each thread writes into its own inner vector, and neither level grows while
    // they run, so no lock is needed.
    std::vector<std::vector<juce::Array<int>>> results (numThreads, std::vector<juce::Array<int>> (work.size()));

    testsupport::runOnThreads (numThreads, [&] (int thread)
    {
        std::vector<std::unique_ptr<InputTransformer>> transformers;
        for (const auto& chain : cacheableChains)
        {
            transformers.push_back (std::make_unique<InputTransformer>());
            setCodes (*transformers.back(), chain);
        }

        // every thread walks the same items from a different start, so that lookups and
        // insertions of the same keys overlap
        for (size_t k = 0; k < work.size(); ++k)
        {
            // With 3000 items the four threads begin at 0, 750, 1500 and 2250 and wrap round.
            const size_t i = (k + (size_t) thread * work.size() / numThreads) % work.size();
            auto& transformer = *transformers[(size_t) work[i].chain];
            // Without this a transformer could carry a chord over from an earlier item, and the
            // threads do not start at the same item.
            transformer.clearPreviousChord();
            results[(size_t) thread][i] = transformer.transformChord (work[i].chord, scales[(size_t) work[i].scale].get());
        }
    });

    for (size_t i = 0; i < work.size(); ++i)
    {
        // the same chain moved one slot on is another cache key, so this is computed afresh
        InputTransformer fresh;
        setCodes (fresh, cacheableChains[work[i].chain], 1);
        const auto expected = fresh.transformChord (work[i].chord, scales[(size_t) work[i].scale].get());

        for (int thread = 0; thread < numThreads; ++thread)
            ASSERT_EQ (results[(size_t) thread][i], expected) << "item " << (int) i << " thread " << thread;
    }
}

TEST (ChordTransformationConcurrency, ChainsThatFollowEarlierChordsRunOnSeveralThreads)
{
    const auto scales = makeScales();
    const Codes chains[] = { { 14 }, { 15 }, { 18 }, { 20 }, { 8, 15 }, { 20, 15 } };
    const juce::Array<int> progression[] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62, 65 } };
    constexpr int numThreads = 4;
    constexpr int rounds = 40;

    // the sequence one transformer produces depends only on its own chords, never on the others
    std::vector<std::vector<juce::Array<int>>> results (numThreads * std::size (chains));

    testsupport::runOnThreads (numThreads, [&] (int thread)
    {
        for (size_t c = 0; c < std::size (chains); ++c)
        {
            InputTransformer transformer;
            setCodes (transformer, chains[c]);
            // Six chains per thread in one flat list: thread 2, chain 3 is entry 2 x 6 + 3 = 15.
            // No other thread touches it.
            auto& out = results[(size_t) thread * std::size (chains) + c];
            // The transformer is kept for all rounds and not cleared, as its memory of earlier
            // chords is what is under test. The reference below has to replay the same 160 chords
            // in the same order.
            for (int round = 0; round < rounds; ++round)
                for (const auto& chord : progression)
                    out.push_back (transformer.transformChord (chord, scales[0].get()));
        }
    });

    for (size_t c = 0; c < std::size (chains); ++c)
    {
        InputTransformer reference;
        setCodes (reference, chains[c]);
        std::vector<juce::Array<int>> expected;
        for (int round = 0; round < rounds; ++round)
            for (const auto& chord : progression)
                expected.push_back (reference.transformChord (chord, scales[0].get()));

        for (int thread = 0; thread < numThreads; ++thread)
            ASSERT_EQ (results[(size_t) thread * std::size (chains) + c], expected) << "chain " << (int) c << " thread " << thread;
    }
}

TEST (ChordTransformationConcurrency, ClearingAndEditingWhileAnotherThreadTransforms)
{
    ScaleModel cMajor;
    cMajor.setScaleNumber (0);

    InputTransformer transformer;
    transformer.setFxValue (0, 13);

    const juce::Array<int> chordA { 67, 71, 74 };
    const juce::Array<int> chordB { 60, 64, 67 };
    // Fixed answers, which must hold whether slot 1 contains 25 or 0 and whether or not the
    // previous chord has just been forgotten.
    const juce::Array<int> expectedA { 31, 71, 74 };
    const juce::Array<int> expectedB { 36, 64, 67 };

    std::atomic<bool> done { false };
    std::atomic<int> wrong { 0 };
    std::atomic<int> toggles { 0 };

    // the player keeps going until the editor has really run alongside it, however the two
    // threads happen to be scheduled
    std::thread player ([&]
    {
        // Both conditions have to be met before the loop ends: 20000 calls and 200 edits. Calls 0
        // to 2 play chordA, 3 to 5 chordB, and so on.
        for (int i = 0; i < 20000 || toggles.load() < 200; ++i)
        {
            const bool a = (i / 3) % 2 == 0;   // each chord is held for a few calls
            const auto result = transformer.transformChord (a ? chordA : chordB, &cMajor);
            if (result != (a ? expectedA : expectedB))
                ++wrong;
        }
        done = true;
    });

    // the message thread edits the chain with codes that do nothing and forgets the chords
    while (! done.load())
    {
        transformer.setFxValue (1, (toggles++ % 2) == 0 ? 25 : 0);
        transformer.clearPreviousChord();
        std::this_thread::yield();
    }
    player.join();

    EXPECT_EQ (wrong.load(), 0);
    EXPECT_GE (toggles.load(), 200);
}

TEST (ChordTransformationConcurrency, CacheKeepsOneEntryPerKeyUnderContention)
{
    ConcurrentChordCache cache (2);   // four buckets, so that insertions race on the same heads
    constexpr int numThreads = 6;
    constexpr int numKeys = 300;

    // The key length is part of the value, so mixing up the two keys of one k shows: k = 10 gives
    // { 10, 2, -10 } and { 10, 3, -10 }.
    const auto valueFor = [] (int k, int keyLength) { return juce::Array<int> { k, keyLength, -k }; };
    std::atomic<int> wrongLookups { 0 };

    testsupport::runOnThreads (numThreads, [&] (int thread)
    {
        for (int n = 0; n < numKeys; ++n)
        {
            const int k = (n + thread * 37) % numKeys;
            const int key[] = { k % 7, k, 3 };

            // two keys per k, one the prefix of the other
            for (int keyLength : { 2, 3 })
            {
                juce::Array<int> found;
                // A miss is fine here, as no thread may have inserted the key yet; a hit must
                // carry the right value, whichever thread wrote it.
                if (cache.lookup (key, keyLength, found) && found != valueFor (k, keyLength))
                    ++wrongLookups;

                // Runs even after a hit, so each key is inserted by all six threads: 3600 calls
                // for the 600 entries expected at the end.
                cache.insert (key, keyLength, valueFor (k, keyLength));

                // After the thread's own insert a miss counts as an error too.
                if (! cache.lookup (key, keyLength, found) || found != valueFor (k, keyLength))
                    ++wrongLookups;
            }
        }
    });

    EXPECT_EQ (wrongLookups.load(), 0);
    EXPECT_EQ (cache.size(), 2 * numKeys);
}
