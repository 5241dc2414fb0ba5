// Cost of one preview-synthesizer block on the audio thread: blocks of 64 and 512 samples at
// 44.1 kHz with a dense clip (16 notes starting and 16 ending on every tick at 120 bpm), in sine and
// SoundFont mode; the cost of an idle block, skipped against rendered; then the longest block while
// another thread loads SoundFonts. The baseline is the real-time budget of a block, measured in the
// same terms.
#include "preview/SynthAudioSource.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;
    constexpr double sampleRate = 44100.0;
    constexpr double samplesPerTick = sampleRate * 60.0 / 120.0 / 96.0;
    constexpr double p99TargetMicroseconds = 500.0;
    constexpr double loadingTargetMicroseconds = 2000.0;

    const juce::File generalMidiSf2 ("/usr/share/sounds/sf2/TimGM6mb.sf2");

    double microseconds (Clock::duration d) { return std::chrono::duration<double, std::micro> (d).count(); }

    // The clip's events for samples [start, start + n), at positions within the block.
    void fillBlock (juce::MidiBuffer& midi, long long start, int n)
    {
        midi.clear();
        auto tick = (long long) std::ceil (start / samplesPerTick);
        for (;; ++tick)
        {
            const auto position = (long long) std::llround (tick * samplesPerTick);
            if (position >= start + n)
                break;
            if (position < start)
                continue;

            const int offset = (int) (position - start);
            for (int i = 0; i < 16; ++i)
            {
                midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (int) ((tick - 1) * 5 + i * 3) % 60), offset);
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (int) (tick * 5 + i * 3) % 60, (juce::uint8) 100), offset);
            }
        }
    }

    struct Figures { double p50, p99, max; };

    // CPU time of this thread: on a busy machine, what a block costs without the time it waited
    // for a core.
    double threadCpuMicroseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec * 1.0e-3;
    }

    Figures percentiles (std::vector<double> times)
    {
        std::sort (times.begin(), times.end());
        const auto at = [&] (double q) { return times[(size_t) std::min ((double) times.size() - 1, q * (double) times.size())]; };
        return { at (0.50), at (0.99), times.back() };
    }

    Figures measure (SynthAudioSource& synth, int blockSize, int blocks, Figures* cpu = nullptr)
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);
        std::vector<double> times, cpuTimes;
        times.reserve ((size_t) blocks);
        cpuTimes.reserve ((size_t) blocks);

        long long position = 0;
        for (int i = 0; i < blocks; ++i, position += blockSize)
        {
            fillBlock (midi, position, blockSize);
            const double cpuStart = threadCpuMicroseconds();
            const auto start = Clock::now();
            synth.renderBlock (audio, midi);
            times.push_back (microseconds (Clock::now() - start));
            cpuTimes.push_back (threadCpuMicroseconds() - cpuStart);
        }

        if (cpu != nullptr)
            *cpu = percentiles (std::move (cpuTimes));
        return percentiles (std::move (times));
    }
}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);
    return bench::runInTemporaryHome ([&] (const juce::File&) {
        int status = 0;

        const auto sounds = SynthAudioSource::getUserSoundsFolder();
        sounds.createDirectory();
        const int numLoads = smoke ? 1 : 6;
        for (int i = 0; i <= numLoads; ++i)
            generalMidiSf2.createSymbolicLink (sounds.getChildFile ("Sound" + juce::String (i) + ".sf2"), true);

        const int blocks = smoke ? 200 : 20000;
        double p99At512 = 0.0;

        for (bool soundFont : { false, true })
            for (int blockSize : { 64, 512 })
            {
                SynthAudioSource synth;
                synth.prepareToPlay (blockSize, sampleRate);
                synth.soundName = "Sound0";
                if (soundFont)
                    synth.setUsingSoundFontSound();
                else
                    synth.setUsingSineWaveSound();

                measure (synth, blockSize, blocks / 10);   // warm-up
                Figures cpu {};
                const auto figures = measure (synth, blockSize, blocks, &cpu);
                const double budget = blockSize / sampleRate * 1.0e6;
                std::printf ("%-9s %3d samples: p50 %7.1f us, p99 %7.1f us, max %7.1f us (real-time budget %6.0f us, p99 %.1f%% of it); "
                             "CPU time p50 %7.1f us, p99 %7.1f us\n",
                             soundFont ? "SoundFont" : "sine", blockSize, figures.p50, figures.p99, figures.max,
                             budget, 100.0 * figures.p99 / budget, cpu.p50, cpu.p99);
                if (blockSize == 512)
                    p99At512 = std::max (p99At512, figures.p99);
            }

        // An instance nobody plays: SoundFont blocks of 256 samples without MIDI once a note has
        // died away, skipping idle blocks against rendering every block, in CPU time per block.
        double idleCpu[2] = {};
        for (const bool skips : { true, false })
        {
            SynthAudioSource idle;
            idle.skipsIdleBlocks = skips;
            idle.prepareToPlay (256, sampleRate);
            idle.soundName = "Sound0";
            idle.setUsingSoundFontSound();

            juce::AudioBuffer<float> audio (2, 256);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            idle.renderBlock (audio, midi);
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            idle.renderBlock (audio, midi);
            midi.clear();
            for (int i = 0; i < (int) (5.0 * sampleRate / 256); ++i)   // the note and its tail end
                idle.renderBlock (audio, midi);

            const int idleBlocks = smoke ? 200 : 20000;
            const double start = threadCpuMicroseconds();
            for (int i = 0; i < idleBlocks; ++i)
                idle.renderBlock (audio, midi);
            idleCpu[skips ? 0 : 1] = (threadCpuMicroseconds() - start) / idleBlocks;
        }
        std::printf ("idle SoundFont 256 samples: CPU time per block %.2f us skipping idle blocks, %.2f us rendering every block\n",
                     idleCpu[0], idleCpu[1]);

        // The longest SoundFont block of 512 samples while another thread loads fresh SoundFonts.
        SynthAudioSource synth;
        synth.prepareToPlay (512, sampleRate);
        synth.soundName = "Sound0";
        synth.setUsingSoundFontSound();

        std::atomic<bool> loading { true };
        double longestWhileLoading = 0.0;
        double loadMicroseconds = 0.0;
        int blocksWhileLoading = 0;
        std::thread loader ([&]
        {
            const auto start = Clock::now();
            for (int i = 1; i <= numLoads; ++i)
                synth.changeSound ("Sound" + juce::String (i));
            loadMicroseconds = microseconds (Clock::now() - start);
            loading = false;
        });

        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);
        for (long long position = 0; loading.load(); position += 512)
        {
            fillBlock (midi, position, 512);
            const auto start = Clock::now();
            synth.renderBlock (audio, midi);
            longestWhileLoading = std::max (longestWhileLoading, microseconds (Clock::now() - start));
            ++blocksWhileLoading;
        }
        loader.join();

        std::printf ("%d SoundFont loads took %.0f us; %d blocks rendered meanwhile\n", numLoads, loadMicroseconds, blocksWhileLoading);
        std::printf ("preview p99 at 512 samples: %.0f us, longest block while loading: %.0f us\n", p99At512, longestWhileLoading);

        if (! smoke && (p99At512 >= p99TargetMicroseconds || longestWhileLoading >= loadingTargetMicroseconds))
            status = 1;
        if (blocksWhileLoading == 0)
            status = 1;
        return status;
    });
}
