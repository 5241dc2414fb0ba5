#include "TestSupport.h"
#include "plugin/EngineRecords.h"

#include <limits>
#include <map>
#include <vector>

namespace
{
    // The keys of a juce::HashMap in its own order: the order that the table promises.
    std::vector<int> keysOf (const juce::HashMap<int, int>& map)
    {
        std::vector<int> keys;
        for (juce::HashMap<int, int>::Iterator it (map); it.next();)
            keys.push_back (it.getKey());
        return keys;
    }

    std::vector<int> keysOf (const IntKeyTable<int>& table)
    {
        juce::Array<int> keys;
        table.appendKeys (keys);
        return { keys.begin(), keys.end() };
    }

    // Sets, removals and clears in a random order on the table and on a hash map of 101 slots;
    // after each step every walk of the table must go the map's way.
    void compareWithHashMap (int reserved)
    {
        // Keys that share slots (k, k + 101, k - 101, ...) and negative ones. The map grows its
        // slots above 151 entries; the pool stays below that.
        std::vector<int> pool;
        for (int base : { 0, 3, 7, 50, 100 })
            for (int offset : { 0, 101, 202, -101, 1010 })
                pool.push_back (base + offset);
        pool.push_back (-1);
        pool.push_back (std::numeric_limits<int>::min());

        juce::HashMap<int, int> map (101);
        IntKeyTable<int> table;
        table.reserve (reserved);
        juce::Random random (56);

        for (int step = 0; step < 4000; ++step)
        {
            const int key = pool[(size_t) random.nextInt ((int) pool.size())];
            const int action = random.nextInt (100);

            if (action < 55)
            {
                map.set (key, step);
                table.set (key, step);
            }
            else if (action < 98)
            {
                map.remove (key);
                table.remove (key);
            }
            else
            {
                map.clear();
                table.clear();
            }

            const auto expected = keysOf (map);
            ASSERT_EQ (keysOf (table), expected) << "after step " << step;
            ASSERT_EQ (table.size(), (int) expected.size());

            std::vector<int> visited;
            table.forEach ([&] (int k, int& value)
            {
                visited.push_back (k);
                EXPECT_EQ (value, map[k]);
            });
            ASSERT_EQ (visited, expected);

            for (int probe : { pool.front(), pool.back(), key })
                ASSERT_EQ (table.any ([probe] (int k, int) { return k == probe; }), map.contains (probe));
        }
    }
}

// With few entries in storage any() goes through them; with more than there are slots, by slot.
TEST (IntKeyTable, WalksItsEntriesInTheHashMapsOrderThroughSetsRemovalsAndClears)
{
    for (const int reserved : { 8, 120 })
    {
        SCOPED_TRACE (reserved);
        compareWithHashMap (reserved);
    }
}

// The channel-and-note table visits what it holds in order of channel, then pitch, whatever order
// the entries came and went in; sets, removals and clears in a random order against a std::map.
TEST (ChannelNoteTable, VisitsItsEntriesByChannelAndPitchThroughSetsRemovalsAndClears)
{
    ChannelNoteTable<int> table;
    std::map<std::pair<int, int>, int> expected;
    juce::Random random (56);

    using Entries = std::vector<std::pair<std::pair<int, int>, int>>;
    auto visited = [&table]
    {
        Entries entries;
        table.forEachInOrder ([&entries] (const ChannelNotePair& pair, int value) { entries.push_back ({ { pair.channel, pair.note }, value }); });
        return entries;
    };

    for (int step = 0; step < 3000; ++step)
    {
        const ChannelNotePair pair { 1 + random.nextInt (3), 58 + random.nextInt (8) };
        const int action = random.nextInt (20);
        if (action == 0)
        {
            table.clear();
            expected.clear();
        }
        else if (action < 9)
        {
            table.remove (pair);
            expected.erase ({ pair.channel, pair.note });
        }
        else
        {
            table.set (pair, step);
            expected[{ pair.channel, pair.note }] = step;
        }

        ASSERT_EQ (table.size(), (int) expected.size()) << "step " << step;
        ASSERT_EQ (table.contains (pair), expected.count ({ pair.channel, pair.note }) == 1) << "step " << step;
        if (step % 7 == 0)
        {
            ASSERT_EQ (visited(), Entries (expected.begin(), expected.end())) << "step " << step;
        }
    }
}
