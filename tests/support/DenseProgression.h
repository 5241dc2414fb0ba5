#pragma once

#include "JuceIncludes.h"

// A chord-progression data string (two records, as a ".tvs" file holds them) of about the given
// size in bytes: dense chords over 128 bars of 4/4, every note with its end, in time order as the
// program writes them. Far beyond any progression the program writes, for the tests and
// benchmarks of big files.
namespace testsupport
{
    inline juce::String denseProgressionOfBytes (int bytes)
    {
        juce::MemoryOutputStream data;
        int tick = 0;
        while ((int) data.getDataSize() < bytes / 2)
        {
            for (int note = 48; note < 60; ++note)
                data << "N" << note << ",100:" << tick << "|";
            for (int note = 48; note < 60; ++note)
                data << "n" << note << ":" << tick + 1 << "|";
            tick = (tick + 2) % (128 * 384);
        }

        const auto record = "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:" + data.toString() + ";";
        return record + "^" + record;
    }
}
