// Cost of rendering the whole built-in patch library, as a user who scrolls through every tile or
// exports them all makes the generator do, against the floor of that work: writing the same clips'
// events into MIDI files directly. Every patch renders against eight bars in A minor on this one
// thread.
//
//     LibraryRenderBench [--passes N] [--out <folder>] [--smoke]
//     LibraryRenderBench --lengths [--smoke]
//
// --lengths prints instead how the cost per patch grows with the progression: 2, 8, 32 and 128
// bars with a chord per bar and a chord per beat, pages in place (a pass at each length comes
// first; the fastest of three rounds over all lengths), against the target that 128 bars with a
// chord per beat cost at most 20 times 8 bars with a chord per beat.
// --out writes each patch's clip into <folder>/<patch name>.mid. The first pass counts: it builds
// every page, from the pages prepared at build time (linked in, as in the plug-in) or else from its
// patch script, which is what a user waits for when the tiles first appear.
// Later passes reuse the pages whose scripts do not follow the chords, as the plug-in does from
// one progression to the next; the fastest of them is printed as the steady state.
#include "../tools/patchlibrary/LibraryRenderSupport.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
    constexpr double totalTargetSeconds = 0.5;

    struct PatchTime
    {
        PatchModel* patch;
        double renderNs;
        double writeNs;
    };

    juce::MemoryBlock writeDirectly (const juce::MidiFile& clip)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (clip.getTimeFormat());
        for (int t = 0; t < clip.getNumTracks(); ++t)
        {
            juce::MidiMessageSequence sequence;
            for (auto* event : *clip.getTrack (t))
                sequence.addEvent (event->message);
            file.addTrack (sequence);
        }
        juce::MemoryOutputStream out;
        file.writeTo (out);
        return out.getMemoryBlock();
    }

    double percentile (std::vector<double> values, double fraction)
    {
        std::sort (values.begin(), values.end());
        return values[(size_t) juce::jlimit (0, (int) values.size() - 1, (int) (fraction * (double) values.size()))];
    }

    constexpr double lengthGrowthTarget = 20.0;

    // bars of A minor's eight chords in turn, each lasting chordTicks.
    patchlibraryrender::Progression progressionOf (int bars, int chordTicks)
    {
        static const std::vector<std::vector<int>> chords { { 45, 57, 60, 64 }, { 41, 57, 60, 65 }, { 36, 55, 60, 64 },
                                                            { 43, 55, 59, 62 }, { 45, 57, 60, 64 }, { 38, 57, 62, 65 },
                                                            { 40, 56, 59, 64 }, { 45, 57, 60, 64 } };
        constexpr int barTicks = 4 * 96;
        auto p = patchlibraryrender::makeProgression ("lengths", 9, "Minor", {});
        int c = 0;
        for (int start = 0; start < bars * barTicks; start += chordTicks, ++c)
            for (auto note : chords[(size_t) c % chords.size()])
            {
                p.sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (start));
                p.sequence.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0).withTimeStamp (start + chordTicks));
            }
        p.sequence.sort();
        p.sequence.updateMatchedPairs();
        p.file = juce::MidiFile();
        p.file.setTicksPerQuarterNote (96);
        p.file.addTrack (p.sequence);
        return p;
    }

    // Microseconds per patch of one pass over the patches, after a pass that puts the pages in place.
    double microsecondsPerPatch (GeneratorModel& generator, const juce::Array<PatchModel*>& patches,
                                 const patchlibraryrender::Progression& progression)
    {
        for (auto* patch : patches)
            patchlibraryrender::renderToMidiBytes (generator, *patch, progression);

        const double ns = bench::nanosecondsPerCall (1, [&] (int)
        {
            for (auto* patch : patches)
                patchlibraryrender::renderToMidiBytes (generator, *patch, progression);
        });
        return ns / 1000.0 / juce::jmax (1, patches.size());
    }

    int runLengths (GeneratorModel& generator, juce::Array<PatchModel*> patches, bool smoke)
    {
        const int lengths[] = { 2, 8, 32, 128 };
        constexpr int numLengths = (int) std::size (lengths);

        // The figures are compared with each other, so each round measures every length in turn and
        // each keeps its fastest round: a machine whose speed drifts during the run then slows all
        // of them alike instead of the lengths that happened to come last.
        const int rounds = smoke ? 1 : 3;
        std::vector<double> perBar ((size_t) numLengths, 0.0), perBeat ((size_t) numLengths, 0.0);
        for (int round = 0; round < rounds; ++round)
            for (int l = 0; l < numLengths; ++l)
            {
                const double bar = microsecondsPerPatch (generator, patches, progressionOf (lengths[l], 4 * 96));
                const double beat = microsecondsPerPatch (generator, patches, progressionOf (lengths[l], 96));
                perBar[(size_t) l] = round == 0 ? bar : std::min (perBar[(size_t) l], bar);
                perBeat[(size_t) l] = round == 0 ? beat : std::min (perBeat[(size_t) l], beat);
            }

        std::printf ("us per patch, %d patches, pages in place, fastest of %d rounds\n", patches.size(), rounds);
        std::printf ("%8s %16s %16s\n", "bars", "chord per bar", "chord per beat");
        double perBeatAt8 = 0.0, perBeatAt128 = 0.0;
        for (int l = 0; l < numLengths; ++l)
        {
            std::printf ("%8d %16.1f %16.1f\n", lengths[l], perBar[(size_t) l], perBeat[(size_t) l]);
            if (lengths[l] == 8)
                perBeatAt8 = perBeat[(size_t) l];
            if (lengths[l] == 128)
                perBeatAt128 = perBeat[(size_t) l];
        }

        const double growth = perBeatAt8 > 0.0 ? perBeatAt128 / perBeatAt8 : 0.0;
        std::printf ("lengths: 128 bars with a chord per beat cost %.1f times 8 bars (target at most %.0f)\n", growth,
                     lengthGrowthTarget);
        return ! smoke && growth > lengthGrowthTarget ? 1 : 0;
    }

}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);
    const char* passesText = bench::argumentAfter (argc, argv, "--passes");
    const int passes = smoke ? 1 : juce::jmax (1, passesText != nullptr ? std::atoi (passesText) : 5);
    const char* outText = bench::argumentAfter (argc, argv, "--out");

    return bench::runInTemporaryHome ([&] (const juce::File&) {
        int status = 0;
        {
            PluginModel plugin;
            bench::waitForStartingSound (plugin);
            auto& generator = *plugin.generatorModel;

            const auto progressions = patchlibraryrender::libraryProgressions();
            const auto& progression = progressions[1];
            jassert (progression.name == "minor8");

            juce::Array<PatchModel*> patches (generator.patchModels.begin(), generator.patchModels.size());
            if (smoke)
                patches.removeRange (10, patches.size());

            if (bench::hasFlag (argc, argv, "--lengths"))
                return runLengths (generator, patches, smoke);

            juce::File folder;
            if (outText != nullptr)
            {
                folder = juce::File::getCurrentWorkingDirectory().getChildFile (outText);
                if (! folder.createDirectory())
                {
                    std::printf ("cannot create %s\n", folder.getFullPathName().toRawUTF8());
                    return 1;
                }
            }

            std::vector<PatchTime> first, steady;
            double steadyTotal = 0.0;
            // The direct writes do not change from pass to pass: each patch's fastest one counts.
            std::vector<double> fastestWrite ((size_t) patches.size(), 0.0);

            for (int pass = 0; pass < passes; ++pass)
            {
                std::vector<PatchTime> times;
                double total = 0.0;

                for (int i = 0; i < patches.size(); ++i)
                {
                    auto* patch = patches[i];
                    juce::MemoryBlock bytes;
                    const double renderNs = bench::nanosecondsPerCall (1, [&] (int)
                    {
                        bytes = patchlibraryrender::renderToMidiBytes (generator, *patch, progression);
                    });

                    juce::MemoryBlock written;
                    const double writeNs = bench::nanosecondsPerCall (1, [&] (int) { written = writeDirectly (patch->getClip()->midiFile); });

                    if (written != bytes)
                    {
                        std::printf ("%s: the direct write gives another file than the render\n", patch->name.toRawUTF8());
                        status = 1;
                    }

                    if (pass == 0 && folder != juce::File()
                        && ! folder.getChildFile (patchlibraryrender::clipFileName (*patch)).replaceWithData (bytes.getData(), bytes.getSize()))
                    {
                        std::printf ("cannot write the clip of %s\n", patch->name.toRawUTF8());
                        status = 1;
                    }

                    auto& fastest = fastestWrite[(size_t) i];
                    fastest = pass == 0 ? writeNs : std::min (fastest, writeNs);
                    times.push_back ({ patch, renderNs, writeNs });
                    total += renderNs;
                }

                if (pass == 0)
                    first = times;
                else if (pass == 1 || total < steadyTotal)
                {
                    steady = times;
                    steadyTotal = total;
                }
            }

            double direct = 0.0;
            for (auto ns : fastestWrite)
                direct += ns;

            const auto totalOf = [] (const std::vector<PatchTime>& times)
            {
                double total = 0.0;
                for (const auto& t : times)
                    total += t.renderNs;
                return total;
            };

            const auto printPercentiles = [] (const char* label, const std::vector<PatchTime>& times)
            {
                std::vector<double> renderTimes;
                for (const auto& t : times)
                    renderTimes.push_back (t.renderNs);
                std::printf ("%s per patch: p50 %.1f us, p95 %.1f us, max %.1f us\n", label, percentile (renderTimes, 0.5) / 1000.0,
                             percentile (renderTimes, 0.95) / 1000.0, percentile (renderTimes, 1.0) / 1000.0);
            };

            const double firstTotal = totalOf (first);

            std::printf ("%d patches against %s (8 bars) on one thread, %d passes\n", patches.size(),
                         progression.name.toRawUTF8(), passes);
            printPercentiles ("first pass", first);

            auto slowest = first;
            std::sort (slowest.begin(), slowest.end(), [] (const PatchTime& a, const PatchTime& b) { return a.renderNs > b.renderNs; });
            std::printf ("slowest in the first pass:\n");
            for (size_t i = 0; i < std::min<size_t> (5, slowest.size()); ++i)
                std::printf ("  %8.1f us  %s\n", slowest[i].renderNs / 1000.0, slowest[i].patch->name.toRawUTF8());

            if (! steady.empty())
            {
                printPercentiles ("later passes, pages reused,", steady);
                std::printf ("later passes, pages reused: fastest %.3f s total, ratio %.1f\n", steadyTotal * 1.0e-9,
                             direct > 0.0 ? steadyTotal / direct : 0.0);
            }

            std::printf ("the same clips written into MIDI files directly: %.3f s total\n", direct * 1.0e-9);

            if (folder != juce::File())
                std::printf ("clips written into %s\n", folder.getFullPathName().toRawUTF8());

            if (! smoke && firstTotal * 1.0e-9 > totalTargetSeconds)
            {
                std::printf ("the first pass over the library takes longer than %.1f s\n", totalTargetSeconds);
                status = 1;
            }

            // The first pass: every page built from its script.
            std::printf ("library: %d patches, %.3f s total, ratio %.1f\n", patches.size(), firstTotal * 1.0e-9,
                         direct > 0.0 ? firstTotal / direct : 0.0);
        }
        return status;
    });
}
