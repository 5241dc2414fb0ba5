/*
 * Maps int sequences to chords in a fixed array of buckets, each the head of a linked list. The
 * hash picks the bucket, and find walks its list for lookup and insert alike. An insert prepares
 * its node privately and publishes it with one compare-and-swap on the head; published nodes stay
 * until the destructor, so readers can walk a list without a lock.
 */
#include "foundation/ConcurrentChordCache.h"

#include <algorithm>

// The bucket count is a power of two, so masking the hash gives a valid index: 16 bits make 65536
// buckets and a mask of 65535. The bits are limited to 1 to 24.
ConcurrentChordCache::ConcurrentChordCache (int bucketBits)
    : bucketMask ((((juce::uint64) 1) << juce::jlimit (1, 24, bucketBits)) - 1),
      buckets (new std::atomic<Node*>[bucketMask + 1])
{
    for (juce::uint64 i = 0; i <= bucketMask; ++i)
        buckets[i].store (nullptr, std::memory_order_relaxed);
}

ConcurrentChordCache::~ConcurrentChordCache()
{
    // Nodes are freed here without synchronisation, so no other thread may still be using the
    // cache.
    for (juce::uint64 i = 0; i <= bucketMask; ++i)
    {
        auto* node = buckets[i].load (std::memory_order_acquire);
        while (node != nullptr)
        {
            auto* next = node->next;
            destroyNode (node);
            node = next;
        }
    }
}

ConcurrentChordCache::Node* ConcurrentChordCache::createNode (juce::uint64 hash, const int* key, int keyLength,
                                                             const juce::Array<int>& chord)
{
    // The ints lie directly behind the node in the same allocation, so its end must be aligned for
    // an int.
    static_assert (alignof (Node) >= alignof (int) && sizeof (Node) % alignof (int) == 0);

    const auto numValues = (size_t) keyLength + (size_t) chord.size();
    // One block holds the node, then the key, then the chord; the two lengths tell them apart.
    auto* node = new (::operator new (sizeof (Node) + numValues * sizeof (int))) Node { hash, nullptr, keyLength, chord.size() };
    std::copy (key, key + keyLength, node->values());
    std::copy (chord.begin(), chord.end(), node->values() + keyLength);
    return node;
}

void ConcurrentChordCache::destroyNode (Node* node) noexcept
{
    // The node was built by placement new in raw storage, so destructor and deallocation are
    // separate steps, not a plain delete.
    node->~Node();
    ::operator delete (node);
}

juce::uint64 ConcurrentChordCache::hashOf (const int* key, int keyLength) noexcept
{
    // One multiply per int, then a final mix so that the low bits used for the bucket depend on
    // every input bit.
    juce::uint64 hash = 14695981039346656037ull;
    for (int i = 0; i < keyLength; ++i)
        hash = (hash ^ (juce::uint32) key[i]) * 0x100000001b3ull;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
}

bool ConcurrentChordCache::matches (const Node& node, juce::uint64 hash, const int* key, int keyLength) noexcept
{
    // The length is compared before the values, so std::equal doesn't read past the shorter key.
    return node.hash == hash
        && node.keyLength == keyLength
        && std::equal (node.values(), node.values() + keyLength, key);
}

const ConcurrentChordCache::Node* ConcurrentChordCache::find (const Node* from, const Node* until,
                                                              juce::uint64 hash, const int* key, int keyLength) noexcept
{
    // The walk stops before until, which lets insert search only the nodes added since its last
    // look; null means the whole list.
    for (auto* node = from; node != nullptr && node != until; node = node->next)
        if (matches (*node, hash, key, keyLength))
            return node;
    return nullptr;
}

bool ConcurrentChordCache::lookup (const int* key, int keyLength, juce::Array<int>& result) const
{
    const auto hash = hashOf (key, keyLength);
    const auto* head = buckets[hash & bucketMask].load (std::memory_order_acquire);

    // A stored empty chord is still a hit: the result is true with an empty array.
    if (const auto* node = find (head, nullptr, hash, key, keyLength))
    {
        result.clearQuick();
        result.addArray (node->values() + node->keyLength, node->chordLength);
        return true;
    }
    return false;
}

void ConcurrentChordCache::insert (const int* key, int keyLength, const juce::Array<int>& chord)
{
    const auto hash = hashOf (key, keyLength);
    auto& bucket = buckets[hash & bucketMask];

    auto* head = bucket.load (std::memory_order_acquire);
    if (find (head, nullptr, hash, key, keyLength) != nullptr)
        return;

    auto* node = createNode (hash, key, keyLength, chord);
    node->next = head;

    for (;;)
    {
        // Release makes the node's contents visible to readers that load the head with acquire. On
        // failure, node->next receives the current head, ready for the next attempt. A spurious
        // failure leaves it equal to head, so the search below finds nothing and the loop retries.
        if (bucket.compare_exchange_weak (node->next, node, std::memory_order_release, std::memory_order_acquire))
        {
            numEntries.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        // Another thread put nodes in front of the head we saw; only those can hold our key.
        if (find (node->next, head, hash, key, keyLength) != nullptr)
        {
            // This node was never published, so no reader can hold it and it can be freed at once.
            destroyNode (node);
            return;
        }

        head = node->next;
    }
}
