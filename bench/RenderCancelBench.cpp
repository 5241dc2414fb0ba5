// How soon an offline render ends once its thread is asked to exit (a Cancel, a new render job),
// against the time the whole render takes: a render that looked for the request too seldom, or
// only between patches, would keep the engine for a large part of the whole. The ratio of the two
// is the figure to watch.
#include "foundation/MidiFileRecorder.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

#include "BenchSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace
{
    constexpr int ticksPerBar = 384;
    constexpr int bars = 64;
    constexpr double ratioTarget = 0.05;

    void buildPage (PluginModel& model)
    {
        auto& page = *model.pages[0];
        page.muteMessages = true;
        for (int position = 0; position < 8; ++position)
        {
            auto* pattern = model.getPatternModelForId (page.patternIds[position]);
            pattern->setFromPatternString ("[[ticksPerStep12]]0|1|2|3|2|1|0|2|1|3|2|1|0|1|2|3");
            pattern->setMode (PatternModel::modeFullChord);
            pattern->setChannel (1 + position % 4);
            pattern->setActive (1, true);
        }
    }

    // A whole render on a thread of its own, as a render job runs it.
    class RenderThread : public juce::Thread
    {
    public:
        explicit RenderThread (PluginModel& m) : juce::Thread ("bench render"), model (m) {}

        void run() override
        {
            PatchModel patch (&model);
            model.renderingPatch = 1;
            model.offlineRendering = true;
            model.calculateTickAdder (false);
            model.applyTimingRestart();
            juce::MidiBuffer input;
            for (int bar = 0; bar < bars; ++bar)
                for (int note : { 48, 52, 55, 59, 62, 65 })
                {
                    input.addEvent (juce::MidiMessage::noteOn (1, note + bar % 5, (juce::uint8) 100),
                                    (int) (bar * ticksPerBar * model.samplesPerTick));
                    input.addEvent (juce::MidiMessage::noteOff (1, note + bar % 5),
                                    (int) (((bar + 1) * ticksPerBar - 1) * model.samplesPerTick));
                }
            model.processBlock ((int) model.samplesPerTick * bars * ticksPerBar, input, nullptr, &patch, nullptr);
            // As the render job does: a cut-short take is dropped, not tidied into a clip nobody reads.
            if (model.currentTick < bars * ticksPerBar - 1)
                model.midiFileRecorder->reset();
            model.hostStopsPlaying();
            model.offlineRendering = false;
            model.renderingPatch = 0;
            ended = std::chrono::steady_clock::now();
        }

        PluginModel& model;
        // When run() returned: waitForThreadToExit polls every 2 ms, which would swamp a render
        // of 10 ms and a cancel well under 1 ms.
        std::chrono::steady_clock::time_point ended;
    };

    double millisecondsBetween (std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
    {
        return std::chrono::duration<double, std::milli> (end - start).count();
    }
}

int main (int argc, char** argv)
{

    return bench::runInTemporaryHome ([&] (const juce::File&) {
        int status = 0;
        {
            PluginModel model;
            bench::waitForStartingSound (model);
            buildPage (model);

            const bool smoke = bench::isSmokeRun (argc, argv);
            const int rounds = smoke ? 1 : 10;
            double wholeMs = 0.0, cancelMs = 0.0;

            // The cancel comes halfway through the render. The render waits there until it has been
            // asked: on one core it would otherwise run on, and even to its end, before the thread
            // that asks got the core back.
            // Both sides block rather than spin: pinned to one core, a spinning render sometimes
            // kept the core from the thread that asks it to stop for a whole scheduler slice.
            std::atomic<bool> halfway { false }, holdAtHalfway { false };
            juce::WaitableEvent reachedHalfway, asked;
            model.offlineRenderCheckpoint = [&] (juce::int64 tick)
            {
                if (tick == bars * ticksPerBar / 2)
                {
                    halfway = true;
                    if (holdAtHalfway)
                    {
                        reachedHalfway.signal();
                        asked.wait (-1);
                    }
                }
            };

            for (int round = 0; round < rounds; ++round)
            {
                RenderThread whole (model);
                const auto started = std::chrono::steady_clock::now();
                whole.startThread();
                whole.waitForThreadToExit (-1);
                const double w = millisecondsBetween (started, whole.ended);

                halfway = false;
                asked.reset();
                reachedHalfway.reset();
                holdAtHalfway = true;
                RenderThread cancelled (model);
                cancelled.startThread();
                // A render that ends before halfway must not hang the run.
                while (! reachedHalfway.wait (100) && cancelled.isThreadRunning())
                {
                }
                const auto askedAt = std::chrono::steady_clock::now();
                // What stopping a render job does: the exit request, and the abort flag for a
                // render that had not started its engine run yet.
                cancelled.signalThreadShouldExit();
                model.renderAbort = true;
                asked.signal();
                cancelled.waitForThreadToExit (-1);
                holdAtHalfway = false;
                const double c = millisecondsBetween (askedAt, cancelled.ended);
                if (! halfway)
                {
                    std::printf ("round %d: the render ended before halfway\n", round);
                    status = 1;
                }

                wholeMs = round == 0 ? w : std::min (wholeMs, w);
                cancelMs = round == 0 ? c : std::min (cancelMs, c);
            }
            model.offlineRenderCheckpoint = nullptr;

            std::printf ("fastest of %d rounds\n", rounds);
            std::printf ("whole offline render, %d bars:                 %10.2f ms\n", bars, wholeMs);
            std::printf ("render ended after the exit request, halfway:  %10.2f ms\n", cancelMs);
            if (! smoke && cancelMs / wholeMs > ratioTarget)
            {
                std::printf ("a cancelled render runs on for more than %.0f%% of a whole one\n", ratioTarget * 100.0);
                status = 1;
            }
            std::printf ("ratio cancel / whole render:                   %10.3f\n", cancelMs / wholeMs);
        }
        return status;
    });
}
