// Cost of a pattern lookup by id: the step sequencer resolves every pattern of a page on every tick,
// so a lookup must stay constant-time, also while another thread keeps registering patterns.
#include "patterns/PatternModel.h"
#include "plugin/PatternIdMap.h"

#include <atomic>
#include "BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
    // 30 lookups per tick must stay a small part of one tick (about 230 samples at 120 bpm).
    constexpr double lookupTargetNanoseconds = 50.0;
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // Plain pattern objects stand in for every entry; the map only stores the pointers.
    constexpr int entries = 20000;
    std::vector<std::unique_ptr<PatternModel>> patterns;
    PatternIdMap map;
    for (int id = 0; id < entries; ++id)
    {
        if (id < 390)
            patterns.emplace_back (new PatternModel (nullptr));
        map.insert (id, patterns[(size_t) (id % 390)].get());
    }

    const bool smoke = bench::isSmokeRun (argc, argv);
    const int calls = smoke ? 1000 : 10000000;
    long long sink = 0;
    const double quietNs = bench::nanosecondsPerCall (calls, [&] (int i)
    {
        sink += map.get ((int) (((long long) i * 7919) % entries)) != nullptr ? 1 : -1000000;
    });

    // The same while a writer keeps growing the map (directory and chunk growth included).
    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        for (int id = entries; ! stop.load() && id < entries + 2000000; ++id)
            map.insert (id, patterns[(size_t) (id % 390)].get());
    });
    const double growingNs = bench::nanosecondsPerCall (calls, [&] (int i)
    {
        sink += map.get ((int) (((long long) i * 7919) % entries)) != nullptr ? 1 : -1000000;
    });
    stop = true;
    writer.join();

    // The figure with the target comes last: scripts/benchmarks.sh records the last line.
    std::printf ("(checksum %lld, %d entries at the end)\n", sink, map.size());
    std::printf ("lookup among %d entries: %.1f ns per call quiet, %.1f ns while another thread adds (target below %.0f ns)\n",
                 entries, quietNs, growingNs, lookupTargetNanoseconds);

    if (smoke)
        return sink == 2LL * calls ? 0 : 1;
    return quietNs < lookupTargetNanoseconds && growingNs < lookupTargetNanoseconds && sink == 2LL * calls ? 0 : 1;
}
