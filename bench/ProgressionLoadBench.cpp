// Loading a chord-progression file (".tvs") the user picked: a large one, far beyond any
// progression the program writes but under the reader's size limit, against a file a tenth of its
// size loaded the same way. A load that is linear in the file's events takes ten times as long for
// ten times the events (ratio near 1); the large file must load in under 0.5 s. Then files whose
// records list 60,000 events each in random, falling and rising order of time: the program writes
// them rising, but a file from elsewhere may list them in any order, and each must load in under
// 0.5 s too.
//
// Last line: "progression load: <kB> kB in <s> s, <kB> kB in <s> s, ratio <x>; 60000 events random
// <s> s, falling <s> s, rising <s> s (target under 0.5 s each)"
#include "chords/ChordProgressionModel.h"
#include "generator/GeneratorModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include "BenchSupport.h"
#include "DenseProgression.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
    constexpr double targetSeconds = 0.5;

    enum class Order { random, falling, rising };

    // A data string of two equal records of the given number of note events (each note with its
    // end one tick later), spread over the longest progression a file may hold, listed in the order.
    juce::String progressionOfEvents (int events, Order order)
    {
        const int notes = events / 2;
        const int lastTick = ChordProgressionModel::maximumBars * 4 * 96 - 2;
        std::vector<std::pair<int, juce::String>> listed;
        for (int i = 0; i < notes; ++i)
        {
            const int tick = (int) ((juce::int64) i * lastTick / notes);
            const int note = 48 + i % 24;
            listed.push_back ({ tick, "N" + juce::String (note) + ",100:" + juce::String (tick) + "|" });
            listed.push_back ({ tick + 1, "n" + juce::String (note) + ":" + juce::String (tick + 1) + "|" });
        }

        if (order == Order::falling)
            std::reverse (listed.begin(), listed.end());
        else if (order == Order::random)
            std::shuffle (listed.begin(), listed.end(), std::mt19937 (60000));

        juce::MemoryOutputStream data;
        for (const auto& event : listed)
            data << event.second;

        const auto record = "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:" + data.toString() + ";";
        return record + "^" + record;
    }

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
            bench::waitForStartingSound (pluginModel);
            auto& model = *pluginModel.generatorModel->chordProgressionModel;

            const auto large = home.getChildFile ("large.tvs");
            const auto small = home.getChildFile ("small.tvs");
            large.replaceWithText (testsupport::denseProgressionOfBytes (largeBytes));
            small.replaceWithText (testsupport::denseProgressionOfBytes (largeBytes / 10));

            const double smallSeconds = secondsToLoad (model, small, rounds);
            const double largeSeconds = secondsToLoad (model, large, rounds);
            const double ratio = largeSeconds / (10.0 * std::max (smallSeconds, 1.0e-9));

            const int events = smoke ? 6000 : 60000;
            double orderSeconds[3] = {};
            for (const auto order : { Order::random, Order::falling, Order::rising })
            {
                const auto file = home.getChildFile ("ordered.tvs");
                file.replaceWithText (progressionOfEvents (events, order));
                orderSeconds[(int) order] = secondsToLoad (model, file, rounds);
            }

            std::printf ("progression load: %lld kB in %.3f s, %lld kB in %.4f s, ratio %.2f; %d events random %.3f s,"
                         " falling %.3f s, rising %.3f s (target under %.1f s each)\n",
                         (long long) large.getSize() / 1024, largeSeconds, (long long) small.getSize() / 1024, smallSeconds, ratio,
                         events, orderSeconds[0], orderSeconds[1], orderSeconds[2], targetSeconds);
            if (! smoke && std::max ({ largeSeconds, orderSeconds[0], orderSeconds[1], orderSeconds[2] }) >= targetSeconds)
                status = 1;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return status;
    });
}
