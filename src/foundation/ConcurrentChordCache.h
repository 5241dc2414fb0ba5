#pragma once

#include "foundation/ConcurrentIntKeyCache.h"

// The shared cache of transformed chords: key (a sequence of ints) to chord.
class ConcurrentChordCache
{
public:
    explicit ConcurrentChordCache (int bucketBits = 16) : cache (bucketBits) {}

    // Copies the chord stored for the key into result, reusing its storage; false when the key is
    // unknown.
    bool lookup (const int* key, int keyLength, juce::Array<int>& result) const
    {
        return cache.lookup (key, keyLength, [&result] (const juce::Array<int>& chord)
        {
            result.clearQuick();
            result.addArray (chord);
        });
    }

    // Stores the chord unless the key is already present (the first entry stays).
    void insert (const int* key, int keyLength, const juce::Array<int>& chord)
    {
        cache.insert (key, keyLength, [&chord] (juce::Array<int>& stored) { stored = chord; });
    }

    int size() const noexcept { return cache.size(); }

private:
    ConcurrentIntKeyCache<juce::Array<int>> cache;
};
