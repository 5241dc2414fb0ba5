#pragma once

// The input of the host position fuzz target: one fixed-size record per block, after a byte that
// picks the sample rate. Shared with the seed writer.

#include "JuceIncludes.h"

#include <cstdint>
#include <cstring>

namespace hostposition
{
    // present: bit 0 frame, 1 rolling, 2 bar, 3 beat, 4 beat within the bar (or the bar's start),
    // 5 tempo, 6 beat unit and beats per bar, 7 no position at all for the block.
    // mode: bit 0 the LV2 host's fields rather than a filled play head, bit 1 loop points (from the
    // beat within the bar to the beat).
    struct Record
    {
        uint8_t present = 0;
        uint8_t mode = 0;
        uint16_t blockLength = 0;
        int64_t frame = 0;
        int64_t bar = 0;
        double beat = 0.0;
        double barBeat = 0.0;
        double beatsPerMinute = 0.0;
        int32_t beatUnit = 0;
        float beatsPerBar = 0.0f;
    };

    constexpr size_t recordSize = 1 + 1 + 2 + 8 + 8 + 8 + 8 + 8 + 4 + 4;
    constexpr int maxBlockLength = 8192;

    template <typename Value>
    Value take (const uint8_t*& data)
    {
        Value value;
        std::memcpy (&value, data, sizeof (Value));
        data += sizeof (Value);
        return value;
    }

    // data holds at least recordSize bytes.
    inline Record read (const uint8_t* data)
    {
        Record record;
        record.present = take<uint8_t> (data);
        record.mode = take<uint8_t> (data);
        record.blockLength = take<uint16_t> (data);
        record.frame = take<int64_t> (data);
        record.bar = take<int64_t> (data);
        record.beat = take<double> (data);
        record.barBeat = take<double> (data);
        record.beatsPerMinute = take<double> (data);
        record.beatUnit = take<int32_t> (data);
        record.beatsPerBar = take<float> (data);
        return record;
    }

    inline void append (juce::MemoryBlock& block, const Record& record)
    {
        block.append (&record.present, 1);
        block.append (&record.mode, 1);
        block.append (&record.blockLength, 2);
        block.append (&record.frame, 8);
        block.append (&record.bar, 8);
        block.append (&record.beat, 8);
        block.append (&record.barBeat, 8);
        block.append (&record.beatsPerMinute, 8);
        block.append (&record.beatUnit, 4);
        block.append (&record.beatsPerBar, 4);
    }
}
