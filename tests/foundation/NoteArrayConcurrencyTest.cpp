/*
 * Checks the sharing of note tables between threads at two levels. The first test calculates the
 * expected tables on one thread, then lets six threads request the same inputs through the shared
 * cache and counts differences. The second works on a small cache of its own, where writers insert
 * while readers look keys up. Worker threads only count failures in atomics, and the expectations
 * are tested once runOnThreads has returned.
 */
#include "TestSupport.h"
#include "foundation/NoteArray.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{

    struct WorkItem
    {
        juce::Array<int> chord;
        int triggerType, mode, arpType, root, scale;
    };

    const juce::Array<int> scales[] = {
        { 0, 2, 2, 1, 2, 2, 2 },
        { 0, 2, 1, 2, 2, 1, 2 },
        { 0, 2, 1, 2, 2, 1, 3 },
        { 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 },
    };

    // The result only points at item.chord and at an entry of scales, so the item must outlive it.
    NoteArray::Inputs inputsOf (const WorkItem& item)
    {
        NoteArray::Inputs in;
        in.triggerType = item.triggerType;
        in.mode = item.mode;
        in.arpType = item.arpType;
        in.rootNote = item.root;
        in.scaleJumps = &scales[item.scale];
        in.chord = &item.chord;
        return in;
    }

    std::vector<WorkItem> makeWork (int count)
    {
        // A fixed seed: the work list is the same in every run, only the thread timing varies.
        juce::Random random (7341);
        std::vector<WorkItem> work;
        for (int i = 0; i < count; ++i)
        {
            WorkItem item;
            // Zero to four notes, so some items can have an empty chord, and a note may occur
            // twice.
            const int numNotes = random.nextInt (5);
            for (int n = 0; n < numNotes; ++n)
                item.chord.add (30 + random.nextInt (60));
            item.chord.sort();
            item.triggerType = random.nextInt (3);
            item.mode = 1 + random.nextInt (8);
            item.arpType = random.nextInt (2);
            item.root = random.nextInt (12);
            item.scale = random.nextInt ((int) std::size (scales));
            work.push_back (item);
        }
        return work;
    }
}

TEST (NoteArrayConcurrency, ThreadsSharingTheCacheAllGetTheSingleThreadedTables)
{
    const auto work = makeWork (400);

    std::vector<NoteArray> expected (work.size());
    for (size_t i = 0; i < work.size(); ++i)
        NoteArray::calculate (inputsOf (work[i]), expected[i]);

    std::atomic<int> mismatches { 0 };
    testsupport::runOnThreads (6, [&] (int t)
    {
        NoteArray result;
        juce::Array<int> key;
        for (int pass = 0; pass < 3; ++pass)
        {
            // Each thread walks the list from its own place, so that first insertions collide.
            for (size_t n = 0; n < work.size(); ++n)
            {
                // The modulo wraps the walk, so each thread still covers the whole list: thread 5
                // starts at 185 and ends at 184.
                const auto i = (n + (size_t) t * 37) % work.size();
                NoteArray::lookUpOrCalculate (inputsOf (work[i]), result, key);
                if (result.notes != expected[i].notes || result.anchorIndex != expected[i].anchorIndex)
                    ++mismatches;
            }
        }
    });

    EXPECT_EQ (mismatches.load(), 0);
}

TEST (NoteArrayConcurrency, ReadersSeeNoEntryOrTheWholeEntry)
{
    NoteArrayCache cache (4);    // few buckets, so that chains are long and contended
    constexpr int numKeys = 300;
    constexpr int numWriters = 3;

    // The table stored under key k holds k + 1 values k, k + 1, ... with anchor k.
    auto tableFor = [] (int k)
    {
        // The length is k % 50 + 1, so key 120 gets 21 values, 120 to 140. Neighbouring keys
        // differ in length and content, which makes a mixed table show up.
        NoteArray table;
        for (int i = 0; i <= k % 50; ++i)
            table.notes.add (k + i);
        table.anchorIndex = k;
        return table;
    };

    std::atomic<int> torn { 0 };
    std::atomic<int> writersDone { 0 };

    testsupport::runOnThreads (numWriters + 3, [&] (int t)
    {
        if (t < numWriters)
        {
            for (int n = 0; n < numKeys; ++n)
            {
                // Writer 0 visits every key, writer 1 the even ones twice, writer 2 the multiples
                // of 3 three times. Key 6 is thus inserted six times, which tests repeated
                // insertion of one key.
                const int k = (n * (t + 1)) % numKeys;
                const int key[] = { k, -k };
                cache.insert (key, 2, tableFor (k));
            }
            ++writersDone;
            return;
        }

        NoteArray seen;
        while (writersDone.load() < numWriters)
        {
            for (int k = 0; k < numKeys; ++k)
            {
                const int key[] = { k, -k };
                // A miss is fine while writers are still busy; seen is compared only after a hit.
                if (cache.lookup (key, 2, seen)
                    && (seen.anchorIndex != k || seen.notes != tableFor (k).notes))
                    ++torn;
            }
        }
    });

    EXPECT_EQ (torn.load(), 0);
    // Repeated insertions must not add entries.
    EXPECT_EQ (cache.size(), numKeys);

    NoteArray seen;
    for (int k = 0; k < numKeys; ++k)
    {
        const int key[] = { k, -k };
        ASSERT_TRUE (cache.lookup (key, 2, seen)) << k;
        EXPECT_EQ (seen.notes, tableFor (k).notes);
    }
}
