// Painting the converter's piano roll at a length no file should have (two million bars of 1/64,
// each far narrower than a pixel) against the same roll at eight bars of 4/4, the baseline of this
// run. A grid drawn line by line would take minutes there and freeze the editor; one drawn per
// visible pixel costs about what an ordinary file does.
#include "plugin/PluginModel.h"
#include "ui/MidiEditorComponent.h"

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
    constexpr double ratioTarget = 10.0;

    double fastestPaintMilliseconds (MidiEditorComponent& roll, int rounds)
    {
        double best = 0.0;
        for (int round = 0; round < rounds; ++round)
        {
            juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true);
            juce::Graphics g (image);
            const auto started = std::chrono::steady_clock::now();
            roll.paintEntireComponent (g, false);
            const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
            best = round == 0 ? ms : std::min (best, ms);
        }
        return best;
    }
}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);
    const int rounds = smoke ? 1 : 20;
    return bench::runInTemporaryHome ([&] (const juce::File&) {
        int status = 0;
        {
            PluginModel model;
            bench::waitForStartingSound (model);
            MidiEditorComponent roll (&model);
            roll.setSize (1200, 400);

            roll.numerator = 4;
            roll.denominator = 4;
            roll.numberOfBars = 8;
            const double ordinaryMs = fastestPaintMilliseconds (roll, rounds);

            roll.numerator = 1;
            roll.denominator = 64;
            roll.numberOfBars = 2000000;
            const double absurdMs = fastestPaintMilliseconds (roll, rounds);

            std::printf ("fastest of %d paints, 1200 x 400 pixels\n", rounds);
            if (! smoke && absurdMs > ratioTarget * ordinaryMs)
            {
                std::printf ("two million bars paint more than %.0f times slower than eight\n", ratioTarget);
                status = 1;
            }
            std::printf ("piano roll paint: 2,000,000 bars %.3f ms, 8 bars %.3f ms, ratio %.2f\n",
                         absurdMs, ordinaryMs, absurdMs / ordinaryMs);
        }
        return status;
    });
}
