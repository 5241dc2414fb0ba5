#pragma once

#include "JuceIncludes.h"

#include <atomic>
#include <memory>

// Insert-only map from a key (a sequence of ints) to a chord, shared by the audio thread, the
// rendering threads and the message thread. Lookups take no lock and never wait: every bucket is
// a singly linked list whose head is swapped in with a compare-and-swap, and a node never changes
// or goes away once it is reachable. Entries are never removed, so there is nothing to reclaim
// until the cache itself is destroyed.
class ConcurrentChordCache
{
public:
    explicit ConcurrentChordCache (int bucketBits = 16);
    ~ConcurrentChordCache();

    // Copies the chord stored for the key into result, reusing its storage; false when the key is
    // unknown.
    bool lookup (const int* key, int keyLength, juce::Array<int>& result) const;

    // Stores the chord unless the key is already present (the first entry stays).
    void insert (const int* key, int keyLength, const juce::Array<int>& chord);

    int size() const noexcept { return numEntries.load (std::memory_order_relaxed); }

private:
    // Header of one entry; the key and then the chord follow it in the same allocation, so that
    // walking a chain touches one block per entry.
    struct Node
    {
        juce::uint64 hash;
        Node* next;
        int keyLength;
        int chordLength;

        const int* values() const noexcept { return reinterpret_cast<const int*> (this + 1); }
        int* values() noexcept { return reinterpret_cast<int*> (this + 1); }
    };

    static Node* createNode (juce::uint64 hash, const int* key, int keyLength, const juce::Array<int>& chord);
    static void destroyNode (Node* node) noexcept;
    static juce::uint64 hashOf (const int* key, int keyLength) noexcept;
    static bool matches (const Node& node, juce::uint64 hash, const int* key, int keyLength) noexcept;
    static const Node* find (const Node* from, const Node* until, juce::uint64 hash, const int* key, int keyLength) noexcept;

    const juce::uint64 bucketMask;
    std::unique_ptr<std::atomic<Node*>[]> buckets;
    std::atomic<int> numEntries { 0 };

    JUCE_DECLARE_NON_COPYABLE (ConcurrentChordCache)
};
