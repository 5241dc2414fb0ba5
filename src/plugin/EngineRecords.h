#pragma once

#include "JuceIncludes.h"

#include <algorithm>
#include <array>

class Sequencer;

// A note on a MIDI channel: channel 1 to 16, note 0 to 127.
struct ChannelNotePair
{
    int channel = 1;
    int note = 0;

    bool operator== (const ChannelNotePair& other) const noexcept { return channel == other.channel && note == other.note; }
    bool operator!= (const ChannelNotePair& other) const noexcept { return ! operator== (other); }
};

// Who started a sounding note: only the same sequencer and pattern may end it. The note's message
// itself is not kept; the tables hold one of these per channel and pitch.
struct NoteStarter
{
    const Sequencer* owner = nullptr;
    int patternId = 0;
};

// A note held at the engine's input. The sequencer started for it is only compared, never
// followed: it may have ended since.
struct InputNote
{
    Sequencer* sequencer = nullptr;
    int note = 0;
    juce::uint8 velocity = 0;
};

// Reserves room for count entries in a juce::Array whose minimum size (its third template argument)
// is count. Reserving allocates a little more than asked, and the first removal then gives storage
// back down to the minimum; that happens here, off the audio thread, rather than at the first
// removal there.
template <typename ArrayType>
void reserveSettled (ArrayType& list, int count)
{
    list.ensureStorageAllocated (count);
    list.add ({});
    list.removeLast();
}

// A value per channel and note in storage fixed at construction: the engine sets and removes
// entries on every tick, live on the audio thread too, so nothing here may allocate. Channels below
// 1 share one row and channels above 16 another, as they share their MIDI status byte. Entries are
// visited in order of channel, then pitch, so the events of one tick leave in a defined order.
template <typename Value>
class ChannelNoteTable
{
public:
    ChannelNoteTable() = default;

    // The most entries a table holds: one per channel row and pitch.
    static constexpr int capacity = 18 * 128;

    bool contains (const ChannelNotePair& pair) const noexcept { return used[(size_t) slotOf (pair)]; }

    Value operator[] (const ChannelNotePair& pair) const
    {
        const auto slot = (size_t) slotOf (pair);
        return used[slot] ? values[slot] : Value();
    }

    void set (const ChannelNotePair& pair, const Value& value)
    {
        const int slot = slotOf (pair);
        if (! used[(size_t) slot])
        {
            used[(size_t) slot] = true;
            keys[(size_t) slot] = pair;
            usedSlots[(size_t) numUsed++] = slot;
        }
        values[(size_t) slot] = value;
    }

    void remove (const ChannelNotePair& pair)
    {
        const int slot = slotOf (pair);
        if (! used[(size_t) slot])
            return;

        used[(size_t) slot] = false;
        // The list's order does not count (forEachInOrder sorts it): the last entry fills the gap.
        const auto end = usedSlots.begin() + numUsed;
        *std::find (usedSlots.begin(), end, slot) = *(end - 1);
        --numUsed;
    }

    void clear() noexcept
    {
        for (int u = 0; u < numUsed; ++u)
            used[(size_t) usedSlots[(size_t) u]] = false;
        numUsed = 0;
    }

    int size() const noexcept { return numUsed; }

    // fn (pair, value) for every entry, in order of channel, then pitch.
    template <typename Fn>
    void forEachInOrder (Fn&& fn)
    {
        // Most ticks have one entry or none.
        if (numUsed > 1)
            std::sort (usedSlots.begin(), usedSlots.begin() + numUsed);
        for (int u = 0; u < numUsed; ++u)
        {
            const auto slot = (size_t) usedSlots[(size_t) u];
            fn (keys[slot], values[slot]);
        }
    }

private:
    static constexpr int rows = 18;
    static constexpr int slotCount = rows * 128;
    static_assert (slotCount == capacity);

    static int slotOf (const ChannelNotePair& pair) noexcept
    {
        return juce::jlimit (0, rows - 1, pair.channel) * 128 + (pair.note & 0x7f);
    }

    std::array<bool, slotCount> used {};
    std::array<ChannelNotePair, slotCount> keys {};
    std::array<Value, slotCount> values {};
    // The used slots, numUsed of them; every slot fits, so adding never checks for room.
    std::array<int, slotCount> usedSlots {};
    int numUsed = 0;
};

// A note list of a sequencer (its input notes, the notes a pattern sounds) whose storage, once
// reserved, removals never give back.
using EngineNoteList = juce::Array<int, juce::DummyCriticalSection, 128>;

// A map from int keys that visits its entries in the order of a juce::HashMap<int, Value> of 101
// slots (by slot, the key modulo 101 as an unsigned value; within a slot the newest entry first),
// so that code that walks it does what it did with the hash map, but in entries reserved up front:
// setting and removing allocates nothing while the reservation lasts, and a removed entry keeps
// its value's storage for the next key.
template <typename Value>
class IntKeyTable
{
public:
    IntKeyTable() { slots.fill (-1); }

    // Adds free entries; prepare (Value&) runs on each, to reserve what the value holds.
    template <typename Prepare>
    void reserve (int count, Prepare&& prepare)
    {
        entries.ensureStorageAllocated (entries.size() + count);
        for (int i = 0; i < count; ++i)
        {
            entries.add (Entry());
            auto& entry = entries.getReference (entries.size() - 1);
            prepare (entry.value);
            entry.next = firstFree;
            firstFree = entries.size() - 1;
        }
    }

    void reserve (int count) { reserve (count, [] (Value&) {}); }

    bool contains (int key) const noexcept { return find (key) >= 0; }
    int size() const noexcept { return numEntries; }

    // The value of key, or null when it has none; valid until the next change.
    const Value* findValue (int key) const noexcept
    {
        const int index = find (key);
        return index >= 0 ? &entries.getReference (index).value : nullptr;
    }

    Value operator[] (int key) const
    {
        const int index = find (key);
        return index >= 0 ? entries.getReference (index).value : Value();
    }

    // The entry of key, made (with an empty value) when missing.
    Value& getReference (int key)
    {
        if (const int index = find (key); index >= 0)
            return entries.getReference (index).value;

        int index = firstFree;
        if (index >= 0)
        {
            firstFree = entries.getReference (index).next;
        }
        else
        {
            entries.add (Entry());
            index = entries.size() - 1;
        }

        auto& entry = entries.getReference (index);
        empty (entry.value);
        entry.key = key;
        entry.used = true;
        const int slot = slotOf (key);
        entry.next = slots[(size_t) slot];
        slots[(size_t) slot] = index;
        markOccupied (slot);
        ++numEntries;
        return entry.value;
    }

    void set (int key, const Value& value) { getReference (key) = value; }

    void remove (int key)
    {
        const auto slot = (size_t) slotOf (key);
        for (int* link = &slots[slot]; *link >= 0; link = &entries.getReference (*link).next)
        {
            auto& entry = entries.getReference (*link);
            if (entry.key != key)
                continue;

            const int index = *link;
            *link = entry.next;
            entry.used = false;
            entry.next = firstFree;
            firstFree = index;
            --numEntries;
            if (slots[slot] < 0)
                occupied[slot >> 6] &= ~(juce::uint64 { 1 } << (slot & 63));
            return;
        }
    }

    void clear()
    {
        // Every slot of an empty table is empty already.
        if (numEntries == 0)
            return;

        forEachOccupiedSlot ([this] (int slot)
        {
            auto& head = slots[(size_t) slot];
            while (head >= 0)
            {
                auto& entry = entries.getReference (head);
                const int index = head;
                head = entry.next;
                entry.used = false;
                entry.next = firstFree;
                firstFree = index;
            }
        });
        occupied = {};
        numEntries = 0;
    }

    // fn (key, value&) for every entry, in the hash map's order. fn must not add or remove.
    template <typename Fn>
    void forEach (Fn&& fn)
    {
        if (numEntries == 0)
            return;

        forEachOccupiedSlot ([&] (int slot)
        {
            for (int index = slots[(size_t) slot]; index >= 0; index = entries.getReference (index).next)
                fn (entries.getReference (index).key, entries.getReference (index).value);
        });
    }

    // Whether predicate (key, value) holds for some entry; it stops at the first that it holds for.
    template <typename Predicate>
    bool any (Predicate&& predicate) const
    {
        if (numEntries == 0)
            return false;

        // In no particular order: through the entries when there are fewer of them than slots.
        if (entries.size() < numSlots)
        {
            for (const auto& entry : entries)
                if (entry.used && predicate (entry.key, entry.value))
                    return true;
            return false;
        }

        bool found = false;
        forEachOccupiedSlot ([&] (int slot)
        {
            for (int index = slots[(size_t) slot]; ! found && index >= 0; index = entries.getReference (index).next)
                found = predicate (entries.getReference (index).key, entries.getReference (index).value);
        });
        return found;
    }

    // The keys in the hash map's order, appended to keys.
    template <typename IntArray>
    void appendKeys (IntArray& keys) const
    {
        forEachOccupiedSlot ([&] (int slot)
        {
            for (int index = slots[(size_t) slot]; index >= 0; index = entries.getReference (index).next)
                keys.add (entries.getReference (index).key);
        });
    }

private:
    static constexpr int numSlots = 101;

    struct Entry
    {
        int key = 0;
        Value value {};
        int next = -1;
        bool used = false;
    };

    static int slotOf (int key) noexcept { return (int) ((juce::uint32) key % (juce::uint32) numSlots); }

    // Walks visit the slots that hold entries, in slot order, rather than all of them: a table holds
    // a few entries at most, and the engine walks some on every tick that steps.
    void markOccupied (int slot) noexcept { occupied[(size_t) (slot >> 6)] |= juce::uint64 { 1 } << (slot & 63); }

    template <typename Fn>
    void forEachOccupiedSlot (Fn&& fn) const
    {
        for (size_t word = 0; word < occupied.size(); ++word)
            for (auto bits = occupied[word]; bits != 0; bits &= bits - 1)
                fn ((int) word * 64 + countTrailingZeros (bits));
    }

    // bits is not 0.
    static int countTrailingZeros (juce::uint64 bits) noexcept
    {
       #if defined (__GNUC__) || defined (__clang__)
        return __builtin_ctzll (bits);
       #else
        int count = 0;
        for (; (bits & 1) == 0; bits >>= 1)
            ++count;
        return count;
       #endif
    }

    template <typename T> static void empty (T& value) { value = T(); }
    template <typename T, typename Lock, int minimumSize>
    static void empty (juce::Array<T, Lock, minimumSize>& value) { value.clearQuick(); }

    int find (int key) const noexcept
    {
        for (int index = slots[(size_t) slotOf (key)]; index >= 0; index = entries.getReference (index).next)
            if (entries.getReference (index).key == key)
                return index;
        return -1;
    }

    std::array<int, numSlots> slots;
    // One bit per slot: set while the slot holds an entry.
    std::array<juce::uint64, (numSlots + 63) / 64> occupied {};
    juce::Array<Entry> entries;
    int firstFree = -1;
    int numEntries = 0;
};
