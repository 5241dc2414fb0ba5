#pragma once

#include "JuceIncludes.h"
#include "foundation/ConcurrentIntKeyCache.h"

#include <atomic>
#include <memory>
#include <vector>

class NoteArrayCache;

// The note table that a pattern's note values index into, derived from the held chord, the scale,
// the pattern's mode and the page's arpeggiator type. Note value 0 plays the entry at anchorIndex.
class NoteArray
{
public:
    static constexpr int modeInput = 1;
    static constexpr int modeFullChord = 2;
    static constexpr int modeScale = 3;
    static constexpr int modeScaleAroundRoot = 4;
    static constexpr int modeScaleWithChordNotes = 5;
    static constexpr int modeScaleAroundChord = 6;
    static constexpr int modeScaleWithFirstNote = 7;
    static constexpr int modeScaleAroundFirstNote = 8;

    static constexpr int arpConstantDirection = 0;
    static constexpr int arpOctaveCycle = 1;

    juce::Array<int> notes;
    int anchorIndex = 0;


    // Deep copy that reuses this table's storage, so that a table that is large enough already
    // does not allocate.
    void copyFrom (const NoteArray& other);
    void clear();

    // Everything a table depends on. chord is the chord after any input transformation, in its
    // order; the scale notes are rootNote followed by the running sums of scaleJumps.
    struct Inputs
    {
        int triggerType = 1;
        int mode = modeInput;
        int arpType = arpConstantDirection;
        int rootNote = 0;
        const juce::Array<int>* scaleJumps = nullptr;
        const juce::Array<int>* chord = nullptr;
    };

    // The working lists of a calculation; enough for any chord and scale without growing.
    struct Workspace
    {
        Workspace();
        juce::Array<int> scale, values, anchorPitchClasses, retained, below;
    };

    // Builds the table. Returns false, leaving result empty with anchor 0, when the mode finds no
    // candidate note at all (a chord mode without a held note, or a scale whose notes the filter
    // of the "around" modes drops entirely). Without a workspace, the calling thread's own.
    static bool calculate (const Inputs& inputs, NoteArray& result, Workspace* workspace = nullptr);

    // The cache key of a table. Every part is a separate int and the variable-length parts carry
    // their length, so two different sets of inputs never share a key.
    static void makeKey (const Inputs& inputs, juce::Array<int>& key);
    // Whether makeKey (inputs) would give key, without making it.
    static bool isKeyOf (const Inputs& inputs, const juce::Array<int>& key) noexcept;

    // The table for the inputs, taken from noteArrays or calculated and stored there. key is
    // scratch storage the caller keeps, so that a cached table costs no allocation. The audio
    // thread passes a workspace of its own: a table missing from noteArrays is then calculated
    // there into result and not stored (storing allocates), so nothing is allocated while result
    // has room for the table.
    static void lookUpOrCalculate (const Inputs& inputs, NoteArray& result, juce::Array<int>& key,
                                   Workspace* liveWorkspace = nullptr);

    // Every table calculated so far, shared by all plug-in instances and threads.
    static NoteArrayCache noteArrays;
};

// Insert-only map from a key (a sequence of ints) to a note table, shared by the audio thread and
// the rendering threads. Lookups take no lock and never wait: each bucket is a singly linked list
// whose head is swapped in with a compare-and-swap, and a node never changes or goes away once it
// is reachable, so a reader sees either no entry or the whole entry for a key.
class NoteArrayCache
{
public:
    explicit NoteArrayCache (int bucketBits = 12) : cache (bucketBits) {}

    // Copies the stored table into result; false when the key is unknown.
    bool lookup (const int* key, int keyLength, NoteArray& result) const
    {
        return cache.lookup (key, keyLength, [&result] (const NoteArray& table) { result.copyFrom (table); });
    }

    bool contains (const int* key, int keyLength) const { return cache.contains (key, keyLength); }

    // Stores the table unless the key is already present (the first entry stays).
    void insert (const int* key, int keyLength, const NoteArray& table)
    {
        cache.insert (key, keyLength, [&table] (NoteArray& stored) { stored.copyFrom (table); });
    }

    int size() const noexcept { return cache.size(); }

private:
    ConcurrentIntKeyCache<NoteArray> cache;
};
