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

// A note held at the engine's input. The sequencer started for it is only compared, never
// followed: it may have ended since.
struct InputNote
{
    Sequencer* sequencer = nullptr;
    int note = 0;
    juce::uint8 velocity = 0;
};

// A value per channel and note in storage fixed at construction: the engine sets and removes
// entries on every tick, live on the audio thread too, so nothing here may allocate. Channels below
// 1 share one row and channels above 16 another, as they share their MIDI status byte. Entries are
// visited in order of channel, then pitch, so the events of one tick leave in a defined order.
template <typename Value>
class ChannelNoteTable
{
public:
    ChannelNoteTable() { usedSlots.ensureStorageAllocated (slotCount); }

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
            usedSlots.add (slot);
        }
        values[(size_t) slot] = value;
    }

    void remove (const ChannelNotePair& pair)
    {
        const int slot = slotOf (pair);
        if (! used[(size_t) slot])
            return;

        used[(size_t) slot] = false;
        usedSlots.removeFirstMatchingValue (slot);
    }

    void clear() noexcept
    {
        for (auto slot : usedSlots)
            used[(size_t) slot] = false;
        usedSlots.clearQuick();
    }

    int size() const noexcept { return usedSlots.size(); }

    // fn (pair, value) for every entry, in order of channel, then pitch.
    template <typename Fn>
    void forEachInOrder (Fn&& fn)
    {
        std::sort (usedSlots.begin(), usedSlots.end());
        for (auto slot : usedSlots)
            fn (keys[(size_t) slot], values[(size_t) slot]);
    }

private:
    static constexpr int rows = 18;
    static constexpr int slotCount = rows * 128;

    static int slotOf (const ChannelNotePair& pair) noexcept
    {
        return juce::jlimit (0, rows - 1, pair.channel) * 128 + (pair.note & 0x7f);
    }

    std::array<bool, slotCount> used {};
    std::array<ChannelNotePair, slotCount> keys {};
    std::array<Value, slotCount> values {};
    juce::Array<int> usedSlots;
};
