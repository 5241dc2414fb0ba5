/*
 * Fills and empties the two-level table that lookups walk. insert widens the directory and adds
 * chunks as ids call for them, and publishes each by a release store once its contents are set, so
 * a lookup's acquire load finds it complete. erase and clear only null slots, so the chunks stay
 * for later inserts.
 */
#include "plugin/PatternIdMap.h"

PatternIdMap::Chunk::Chunk()
{
    // Before C++20 a default-constructed atomic holds no defined value. Relaxed is enough, as no
    // other thread can reach the chunk yet.
    for (auto& slot : slots)
        slot.store (nullptr, std::memory_order_relaxed);
}

PatternIdMap::Directory::Directory (int count)
    : numChunks (count),
      chunks (new std::atomic<Chunk*>[(size_t) count])
{
    for (int i = 0; i < count; ++i)
        chunks[(size_t) i].store (nullptr, std::memory_order_relaxed);
}

PatternIdMap::PatternIdMap()
{
    directories.emplace_back (new Directory (4));
    directory.store (directories.back().get(), std::memory_order_release);
}

PatternIdMap::~PatternIdMap() = default;

bool PatternIdMap::insert (int id, PatternModel* pattern)
{
    if (id < 0 || pattern == nullptr)
        return false;

    auto* dir = directory.load (std::memory_order_acquire);
    // Id 1500 gives chunk 5 (1500 / 256) and, below, slot 220 (1500 - 5 * 256).
    const int chunkIndex = id >> chunkBits;

    if (chunkIndex >= dir->numChunks)
    {
        // The chunk pointers are copied into a larger directory; readers may still be on the old one.
        int newCount = dir->numChunks;
        // For chunk 19, 4 doubles to 32.
        while (newCount <= chunkIndex)
            newCount *= 2;

        auto* grown = new Directory (newCount);
        for (int i = 0; i < dir->numChunks; ++i)
            grown->chunks[(size_t) i].store (dir->chunks[(size_t) i].load (std::memory_order_relaxed),
                                             std::memory_order_relaxed);

        directories.emplace_back (grown);
        // Both directories point to the same chunks, so a pattern added to one of those later
        // shows through either.
        directory.store (grown, std::memory_order_release);
        dir = grown;
    }

    auto* chunk = dir->chunks[(size_t) chunkIndex].load (std::memory_order_acquire);
    if (chunk == nullptr)
    {
        chunks.emplace_back (new Chunk());
        chunk = chunks.back().get();
        dir->chunks[(size_t) chunkIndex].store (chunk, std::memory_order_release);
    }

    auto& slot = chunk->slots[id & (chunkSize - 1)];
    if (slot.load (std::memory_order_relaxed) != nullptr)
        return false;

    // Release, so a lookup that gets the pointer also sees what was written to the pattern before
    // this call.
    slot.store (pattern, std::memory_order_release);
    numEntries.fetch_add (1, std::memory_order_acq_rel);
    return true;
}

PatternModel* PatternIdMap::erase (int id) noexcept
{
    // Found by get first, so the directory and the chunk below exist; a chunk never goes away.
    auto* pattern = get (id);
    if (pattern == nullptr)
        return nullptr;

    auto* chunk = directory.load (std::memory_order_acquire)->chunks[(size_t) (id >> chunkBits)].load (std::memory_order_acquire);
    chunk->slots[id & (chunkSize - 1)].store (nullptr, std::memory_order_release);
    numEntries.fetch_sub (1, std::memory_order_acq_rel);
    return pattern;
}

void PatternIdMap::clear()
{
    // Relaxed throughout, as the caller guarantees that no other thread is using the map.
    auto* dir = directory.load (std::memory_order_relaxed);
    for (int c = 0; c < dir->numChunks; ++c)
        if (auto* chunk = dir->chunks[(size_t) c].load (std::memory_order_relaxed))
            for (auto& slot : chunk->slots)
                slot.store (nullptr, std::memory_order_relaxed);

    numEntries.store (0, std::memory_order_release);
}
