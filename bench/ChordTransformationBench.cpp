// Cost of transforming a held chord through a chain whose result is already cached, against the
// full computation, and of a bare cache lookup in a well-filled cache.
#include "foundation/ConcurrentChordCache.h"
#include "foundation/InputTransformerModel.h"
#include "foundation/ScaleModel.h"

#include "BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
    // A cached transformation must stay far below the length of one tick at any tempo.
    constexpr double cachedTransformTargetNanoseconds = 2000.0;
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    ScaleModel cMajor;
    cMajor.setScaleNumber (0);

    // Two chords in turn, so that the held-chord shortcut never applies and every call goes to
    // the shared cache.
    const juce::Array<int> chords[] = { { 60, 64, 67 }, { 55, 59, 62, 65 } };
    const bool smoke = bench::isSmokeRun (argc, argv);
    const int calls = smoke ? 1000 : 1000000;
    int sink = 0;

    InputTransformer cached;
    cached.setValuesFromString ("8,13,2,0,0,0,0_");
    const double cachedNs = bench::nanosecondsPerCall (calls, [&] (int i) { sink += cached.transformChord (chords[i & 1], &cMajor).size(); });

    // Code 18 follows the previous chord, so the chain cannot be cached and is computed each time.
    InputTransformer computed;
    computed.setValuesFromString ("18,2,0,0,0,0,0_");
    const double computedNs = bench::nanosecondsPerCall (calls, [&] (int i) { sink += computed.transformChord (chords[i & 1], &cMajor).size(); });

    // Bare lookups of random keys in caches of several sizes, as many plug-in sessions fill them.
    struct LookupResult { int entries; double nanoseconds; };
    std::vector<LookupResult> lookups;
    for (int entries : { 1000, 20000, 200000 })
    {
        ConcurrentChordCache cache;
        const auto makeKey = [] (int k, int* key)
        {
            const int pattern[] = { 3, 36 + k % 48, 48 + k % 31, k, 8, 13, 2, 0, 0, 0, 0, 1, 0, 7, 0, 2, 2, 1, 2, 2, 2 };
            std::copy (std::begin (pattern), std::end (pattern), key);
            return (int) std::size (pattern);
        };

        int key[32];
        for (int k = 0; k < entries; ++k)
        {
            const int length = makeKey (k, key);
            cache.insert (key, length, juce::Array<int> { k, k + 4, k + 7 });
        }

        juce::Array<int> found;
        lookups.push_back ({ entries, bench::nanosecondsPerCall (calls, [&] (int i)
        {
            const int length = makeKey ((int) (((juce::int64) i * 7919) % entries), key);
            sink += cache.lookup (key, length, found) ? found.size() : -1000000;
        }) });
    }

    // The figure with the target comes last: scripts/benchmarks.sh records the last line.
    std::printf ("(checksum %d)\n", sink);
    for (const auto& lookup : lookups)
        std::printf ("cache lookup, %6d entries: %8.1f ns per call\n", lookup.entries, lookup.nanoseconds);
    std::printf ("transformChord: cached %.1f ns per call, computed %.1f ns (target below %.0f ns cached)\n",
                 cachedNs, computedNs, cachedTransformTargetNanoseconds);

    if (smoke)
        return sink > 0 ? 0 : 1;
    return cachedNs < cachedTransformTargetNanoseconds && sink > 0 ? 0 : 1;
}
