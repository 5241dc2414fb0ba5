// Loading a chord-progression file (".tvs") the user picked: a large one, far beyond any
// progression the program writes but under the reader's size limit, against a file a tenth of its
// size loaded the same way. A load that is linear in the file's events takes ten times as long for
// ten times the events (ratio near 1); the large file must load in under 0.5 s.
//
// Last line: "progression load: <kB> kB in <s> s, <kB> kB in <s> s, ratio <x> (target under 0.5 s)"
#include "chords/ChordProgressionModel.h"
#include "generator/GeneratorModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include "BenchSupport.h"
#include "DenseProgression.h"

#include <algorithm>
#include <cstdio>

namespace
{
    constexpr double targetSeconds = 0.5;

    // The fastest of a few loads, in seconds.
    double secondsToLoad (ChordProgressionModel& model, const juce::File& file, int rounds)
    {
        double best = 1.0e9;
        for (int i = 0; i < rounds; ++i)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            model.loadChordProgressionFromFile (file, false);
            best = std::min (best, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
        }
        return best;
    }
}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);
    const int largeBytes = smoke ? 100 * 1024 : 1024 * 1024;
    const int rounds = smoke ? 1 : 3;

    return bench::runInTemporaryHome ([&] (const juce::File& home) {
        int status = 0;
        {
            LoadSave::initialiseDirectories();
            PluginModel pluginModel;
            auto& model = *pluginModel.generatorModel->chordProgressionModel;

            const auto large = home.getChildFile ("large.tvs");
            const auto small = home.getChildFile ("small.tvs");
            large.replaceWithText (testsupport::denseProgressionOfBytes (largeBytes));
            small.replaceWithText (testsupport::denseProgressionOfBytes (largeBytes / 10));

            const double smallSeconds = secondsToLoad (model, small, rounds);
            const double largeSeconds = secondsToLoad (model, large, rounds);
            const double ratio = largeSeconds / (10.0 * std::max (smallSeconds, 1.0e-9));

            std::printf ("progression load: %lld kB in %.3f s, %lld kB in %.4f s, ratio %.2f (target under %.1f s)\n",
                         (long long) large.getSize() / 1024, largeSeconds, (long long) small.getSize() / 1024, smallSeconds, ratio,
                         targetSeconds);
            if (! smoke && largeSeconds >= targetSeconds)
                status = 1;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return status;
    });
}
