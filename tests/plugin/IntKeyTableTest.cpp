#include "TestSupport.h"
#include "plugin/EngineRecords.h"

#include <limits>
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
