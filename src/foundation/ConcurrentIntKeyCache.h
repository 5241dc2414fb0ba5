#pragma once

#include "JuceIncludes.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

// Insert-only map from a key (a sequence of ints) to a value, shared by the audio thread, the
// rendering threads and the message thread. Lookups take no lock and never wait: every bucket is a
// singly linked list whose head is swapped in with a compare-and-swap, and a node never changes or
// goes away once it is reachable. Entries are never removed, so there is nothing to reclaim until
// the cache itself is destroyed.
template <typename Value>
class ConcurrentIntKeyCache
{
public:
    explicit ConcurrentIntKeyCache (int bucketBits)
        : bucketMask ((((juce::uint64) 1) << juce::jlimit (1, 24, bucketBits)) - 1),
          buckets (new std::atomic<Node*>[bucketMask + 1])
    {
        for (juce::uint64 i = 0; i <= bucketMask; ++i)
            buckets[i].store (nullptr, std::memory_order_relaxed);
    }

    ~ConcurrentIntKeyCache()
    {
        for (juce::uint64 i = 0; i <= bucketMask; ++i)
        {
            auto* node = buckets[i].load (std::memory_order_acquire);
            while (node != nullptr)
            {
                auto* next = node->next;
                delete node;
                node = next;
            }
        }
    }

    // Hands the stored value to copyOut (as a const reference); false when the key is unknown.
    template <typename CopyOut>
    bool lookup (const int* key, int keyLength, CopyOut&& copyOut) const
    {
        const auto hash = hashOf (key, keyLength);
        if (const auto* node = find (buckets[hash & bucketMask].load (std::memory_order_acquire), nullptr, hash, key, keyLength))
        {
            copyOut (node->value);
            return true;
        }
        return false;
    }

    bool contains (const int* key, int keyLength) const
    {
        return lookup (key, keyLength, [] (const Value&) {});
    }

    // Stores a value, filled in by fill (which receives a default-constructed Value&), unless the
    // key is already present: the first entry stays.
    template <typename Fill>
    void insert (const int* key, int keyLength, Fill&& fill)
    {
        const auto hash = hashOf (key, keyLength);
        auto& bucket = buckets[hash & bucketMask];

        auto* head = bucket.load (std::memory_order_acquire);
        if (find (head, nullptr, hash, key, keyLength) != nullptr)
            return;

        auto node = std::make_unique<Node>();
        node->hash = hash;
        node->key.assign (key, key + keyLength);
        fill (node->value);
        node->next = head;

        for (;;)
        {
            if (bucket.compare_exchange_weak (node->next, node.get(), std::memory_order_release, std::memory_order_acquire))
            {
                node.release();
                numEntries.fetch_add (1, std::memory_order_relaxed);
                return;
            }

            // Another thread put nodes in front of the head we saw; only those can hold our key.
            if (find (node->next, head, hash, key, keyLength) != nullptr)
                return;

            head = node->next;
        }
    }

    int size() const noexcept { return numEntries.load (std::memory_order_relaxed); }

private:
    struct Node
    {
        juce::uint64 hash = 0;
        std::vector<int> key;
        Value value;
        Node* next = nullptr;
    };

    static juce::uint64 hashOf (const int* key, int keyLength) noexcept
    {
        // One multiply per int, then a final mix so that the low bits used for the bucket depend
        // on every input bit.
        juce::uint64 hash = 14695981039346656037ull;
        for (int i = 0; i < keyLength; ++i)
            hash = (hash ^ (juce::uint32) key[i]) * 0x100000001b3ull;
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdull;
        hash ^= hash >> 33;
        return hash;
    }

    static const Node* find (const Node* from, const Node* until, juce::uint64 hash, const int* key, int keyLength) noexcept
    {
        for (auto* node = from; node != nullptr && node != until; node = node->next)
            if (node->hash == hash
                && (int) node->key.size() == keyLength
                && std::equal (node->key.begin(), node->key.end(), key))
                return node;
        return nullptr;
    }

    const juce::uint64 bucketMask;
    std::unique_ptr<std::atomic<Node*>[]> buckets;
    std::atomic<int> numEntries { 0 };

    JUCE_DECLARE_NON_COPYABLE (ConcurrentIntKeyCache)
};
