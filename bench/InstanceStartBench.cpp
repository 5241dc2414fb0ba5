// Time to start a plug-in instance, as a host that opens a project with several of them waits for
// it: the plug-in model's construction (settings, pages, the generator with its patch library, the
// preview sound and its SoundFont). The first instance of a process pays once for what every later
// one shares (the factory data, the library's prepared pages, FluidSynth's first load), so it is
// printed apart; the figure is the median of the later ones. The baseline, in the same run and
// alternating with them, is the part we do not own: a bare FluidSynth synthesizer made and loaded
// with the same SoundFont as the instance's preview. Wall time, and the CPU time of the whole
// process, so that helper threads which spin while a SoundFont loads count.
//
// Then the same construction with the user sounds folder as a link to a big tree (/usr, as a sample
// library on another disk is linked), against an empty sounds folder, alternating: the sound list
// is made on a thread of its own, so the link must not slow the construction (target: at most 1.2
// times).
//
//     InstanceStartBench [--instances N] [--no-baseline] [--smoke]
//
// --no-baseline leaves the bare synthesizers out, so that a profile of the run shows the instances
// alone.
#include "plugin/PluginModel.h"
#include "BenchSupport.h"

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <time.h>
#include <vector>

namespace
{
    constexpr double targetMilliseconds = 50.0;
    constexpr double targetLinkedRatio = 1.2;
    const char* const bigTree = "/usr";

    struct Cost
    {
        double wallMs = 0.0, cpuMs = 0.0;
    };

    double processCpuMs()
    {
        timespec now {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e3 + (double) now.tv_nsec * 1.0e-6;
    }

    template <typename Body>
    Cost measure (Body&& body)
    {
        const double cpuStart = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        body();
        const auto wall = std::chrono::steady_clock::now() - start;
        return { std::chrono::duration<double, std::milli> (wall).count(), processCpuMs() - cpuStart };
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    // What the preview's SoundFont source does to make a synthesizer, without anything of ours.
    void bareFluidSynth (const juce::String& soundFont)
    {
        auto* settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", 44100.0);
        auto* synth = new_fluid_synth (settings);
        fluid_synth_set_polyphony (synth, SoundfontAudioSource::polyphony);
        if (soundFont.isNotEmpty())
            fluid_synth_sfload (synth, soundFont.toRawUTF8(), 1);
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }

}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);
    const char* instancesText = bench::argumentAfter (argc, argv, "--instances");
    const int instances = smoke ? 2 : juce::jmax (3, instancesText != nullptr ? std::atoi (instancesText) : 21);
    bool baseline = true;
    for (int i = 1; i < argc; ++i)
        baseline = baseline && std::strcmp (argv[i], "--no-baseline") != 0;

    return bench::runInTemporaryHome ([&] (const juce::File&) {
        juce::String soundFont;
        const auto first = measure ([&]
        {
            PluginModel plugin;
            // The starting sound, which is read once a host prepares the instance for playing.
            const auto piano = SynthAudioSource::getUserSoundsFolder().getChildFile ("Grand Piano.sf2");
            soundFont = piano.existsAsFile() ? piano.getFullPathName() : juce::String();
        });
        std::printf ("first instance: %.1f ms wall, %.1f ms CPU; preview SoundFont %s\n", first.wallMs, first.cpuMs,
                     soundFont.isEmpty() ? "(none: sine sound)" : soundFont.toRawUTF8());

        std::vector<double> wall, cpu, bareWall, bareCpu;
        for (int i = 0; i < instances; ++i)
        {
            std::unique_ptr<PluginModel> plugin;
            const auto instance = measure ([&] { plugin = std::make_unique<PluginModel>(); });
            plugin.reset();
            const auto bare = baseline ? measure ([&] { bareFluidSynth (soundFont); }) : Cost {};

            wall.push_back (instance.wallMs);
            cpu.push_back (instance.cpuMs);
            bareWall.push_back (bare.wallMs);
            bareCpu.push_back (bare.cpuMs);
        }

        const double startMs = median (wall), bareMs = median (bareWall);
        std::printf ("later instances (%d): wall median %.1f ms, min %.1f ms, max %.1f ms; CPU median %.1f ms\n", instances, startMs,
                     *std::min_element (wall.begin(), wall.end()), *std::max_element (wall.begin(), wall.end()), median (cpu));
        std::printf ("bare FluidSynth made and loaded with the same SoundFont: wall median %.1f ms; CPU median %.1f ms\n", bareMs,
                     median (bareCpu));
        // The sounds folder kept aside, then in turn an empty folder and a link to the big tree.
        const auto sounds = SynthAudioSource::getUserSoundsFolder();
        const auto keptAside = sounds.getSiblingFile ("sounds kept aside");
        sounds.moveFileTo (keptAside);
        std::vector<double> emptyWall, linkedWall;
        for (int i = 0; i < instances; ++i)
            for (const bool linked : { false, true })
            {
                sounds.deleteFile();
                if (linked ? ! juce::File (bigTree).createSymbolicLink (sounds, true) : ! sounds.createDirectory())
                {
                    std::printf ("could not make the sounds folder %s\n", linked ? "a link" : "empty");
                    return 1;
                }

                std::unique_ptr<PluginModel> plugin;
                const auto instance = measure ([&] { plugin = std::make_unique<PluginModel>(); });
                plugin.reset();
                (linked ? linkedWall : emptyWall).push_back (instance.wallMs);
            }
        sounds.deleteFile();
        keptAside.moveFileTo (sounds);

        const double emptyMs = median (emptyWall), linkedMs = median (linkedWall);
        const double linkedRatio = emptyMs > 0.0 ? linkedMs / emptyMs : 0.0;
        std::printf ("sounds folder linked to %s: construction median %.1f ms, empty sounds folder %.1f ms, ratio %.2f (target at most %.1f)\n",
                     bigTree, linkedMs, emptyMs, linkedRatio, targetLinkedRatio);

        std::printf ("instance start after the first: %.1f ms, bare FluidSynth %.1f ms, ratio %.2f, first instance %.1f ms\n",
                     startMs, bareMs, bareMs > 0.0 ? startMs / bareMs : 0.0, first.wallMs);

        return ! smoke && (startMs > targetMilliseconds || linkedRatio > targetLinkedRatio) ? 1 : 0;
    });
}
