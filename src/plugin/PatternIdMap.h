#pragma once

#include "JuceIncludes.h"

#include <atomic>
#include <memory>
#include <vector>

class PatternModel;

// The table behind the pattern registry: pattern id -> pattern, for ids from 0 upwards.
//
// Patterns are created on the message thread, the rendering thread and the preset-scan thread while
// the step sequencer looks them up on every tick, possibly on the audio thread. So a lookup takes no
// lock and allocates nothing: two atomic loads through a directory of fixed-size chunks. Chunks never
// move once published, and a directory that is outgrown is kept until the map is destroyed, so a
// reader holding an old directory still reads valid memory.
//
// Inserts must be serialised by the caller; they may run while any number of lookups run.
// The map does not own the patterns.
class PatternIdMap
{
public:
    PatternIdMap();
    ~PatternIdMap();

    // Null for ids never inserted, including negative ones. Wait-free; inline, as the sequencer
    // asks for every pattern it steps in every tick that steps.
    PatternModel* get (int id) const noexcept
    {
        if (id < 0)
            return nullptr;

        const auto* dir = directory.load (std::memory_order_acquire);
        const int chunkIndex = id >> chunkBits;

        if (chunkIndex >= dir->numChunks)
            return nullptr;

        const auto* chunk = dir->chunks[(size_t) chunkIndex].load (std::memory_order_acquire);
        if (chunk == nullptr)
            return nullptr;

        return chunk->slots[id & (chunkSize - 1)].load (std::memory_order_acquire);
    }
    bool contains (int id) const noexcept    { return get (id) != nullptr; }

    // Keeps an existing entry (returns false then); a negative id or a null pattern is refused.
    bool insert (int id, PatternModel* pattern);

    int size() const noexcept                { return numEntries.load (std::memory_order_acquire); }

    // Every entry in id order.
    template <typename Callback>
    void forEach (Callback&& callback) const
    {
        const auto* dir = directory.load (std::memory_order_acquire);
        for (int c = 0; c < dir->numChunks; ++c)
            if (const auto* chunk = dir->chunks[(size_t) c].load (std::memory_order_acquire))
                for (int s = 0; s < chunkSize; ++s)
                    if (auto* pattern = chunk->slots[s].load (std::memory_order_acquire))
                        callback (c * chunkSize + s, pattern);
    }

    // Takes the entry out and returns its pattern (null when there is none). Serialised like insert;
    // only for a pattern that no other thread can be looking up or holding.
    PatternModel* erase (int id) noexcept;

    // Forgets every entry. Only while no other thread uses the map (teardown).
    void clear();

private:
    static constexpr int chunkBits = 8;
    static constexpr int chunkSize = 1 << chunkBits;

    struct Chunk
    {
        Chunk();
        std::atomic<PatternModel*> slots[chunkSize];
    };

    struct Directory
    {
        explicit Directory (int numChunks);
        const int numChunks;
        std::unique_ptr<std::atomic<Chunk*>[]> chunks;
    };

    std::atomic<Directory*> directory { nullptr };
    std::vector<std::unique_ptr<Directory>> directories;   // the current one and those outgrown
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::atomic<int> numEntries { 0 };

    JUCE_DECLARE_NON_COPYABLE (PatternIdMap)
};
