// Cost of rendering the whole built-in patch library, as a user who scrolls through every tile or
// exports them all makes the generator do, against the floor of that work: writing the same clips'
// events into MIDI files directly. Every patch renders against eight bars in A minor on this one
// thread.
//
//     LibraryRenderBench [--passes N] [--out <folder>] [--smoke]
//
// --out writes each patch's clip into <folder>/<patch name>.mid. The fastest of the passes counts.
#include "../tools/patchlibrary/LibraryRenderSupport.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

    const char* argumentAfter (int argc, char** argv, const char* name)
    {
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp (argv[i], name) == 0)
                return argv[i + 1];
        return nullptr;
    }
}

int main (int argc, char** argv)
{
    const auto home = bench::useTemporaryHome();
    const bool smoke = bench::isSmokeRun (argc, argv);
    const char* passesText = argumentAfter (argc, argv, "--passes");
    const int passes = smoke ? 1 : juce::jmax (1, passesText != nullptr ? std::atoi (passesText) : 5);
    const char* outText = argumentAfter (argc, argv, "--out");

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        {
            PluginModel plugin;
            auto& generator = *plugin.generatorModel;

            const auto progressions = patchlibraryrender::libraryProgressions();
            const auto& progression = progressions[1];
            jassert (progression.name == "minor8");

            juce::Array<PatchModel*> patches (generator.patchModels.begin(), generator.patchModels.size());
            if (smoke)
                patches.removeRange (10, patches.size());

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

            std::vector<PatchTime> best;
            double bestTotal = 0.0, bestDirect = 0.0, firstTotal = 0.0;

            for (int pass = 0; pass < passes; ++pass)
            {
                std::vector<PatchTime> times;
                double total = 0.0, direct = 0.0;

                for (auto* patch : patches)
                {
                    juce::MemoryBlock bytes;
                    const double renderNs = bench::nanosecondsPerCall (1, [&] (int)
                    {
                        bytes = patchlibraryrender::renderToMidiBytes (generator, *patch, progression);
                    });

                    juce::MemoryBlock written;
                    const double writeNs = bench::nanosecondsPerCall (1, [&] (int) { written = writeDirectly (patch->midiFile); });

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

                    times.push_back ({ patch, renderNs, writeNs });
                    total += renderNs;
                    direct += writeNs;
                }

                if (pass == 0)
                    firstTotal = total;

                if (pass == 0 || total < bestTotal)
                {
                    best = times;
                    bestTotal = total;
                    bestDirect = direct;
                }
            }

            std::vector<double> renderTimes;
            for (const auto& t : best)
                renderTimes.push_back (t.renderNs);

            std::printf ("%d patches against %s (8 bars), fastest of %d passes on one thread\n",
                         patches.size(), progression.name.toRawUTF8(), passes);
            // Pages whose scripts do not follow the chords are built once and then reused, as the
            // plug-in reuses them from one progression to the next; the first pass builds them all.
            std::printf ("first pass, every page built from its script: %.3f s\n", firstTotal * 1.0e-9);
            std::printf ("render per patch: p50 %.1f us, p95 %.1f us, max %.1f us\n", percentile (renderTimes, 0.5) / 1000.0,
                         percentile (renderTimes, 0.95) / 1000.0, percentile (renderTimes, 1.0) / 1000.0);

            std::sort (best.begin(), best.end(), [] (const PatchTime& a, const PatchTime& b) { return a.renderNs > b.renderNs; });
            std::printf ("slowest:\n");
            for (size_t i = 0; i < std::min<size_t> (5, best.size()); ++i)
                std::printf ("  %8.1f us  %s\n", best[i].renderNs / 1000.0, best[i].patch->name.toRawUTF8());

            std::printf ("the same clips written into MIDI files directly: %.3f s total\n", bestDirect * 1.0e-9);

            if (folder != juce::File())
                std::printf ("clips written into %s\n", folder.getFullPathName().toRawUTF8());

            if (! smoke && bestTotal * 1.0e-9 > totalTargetSeconds)
            {
                std::printf ("the library takes longer than %.1f s\n", totalTargetSeconds);
                status = 1;
            }

            std::printf ("library: %d patches, %.3f s total, ratio %.1f\n", patches.size(), bestTotal * 1.0e-9,
                         bestDirect > 0.0 ? bestTotal / bestDirect : 0.0);
        }
        juce::DeletedAtShutdown::deleteAll();
    }

    home.deleteRecursively();
    return status;
}
