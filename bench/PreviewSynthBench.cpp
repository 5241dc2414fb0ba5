// Cost of one preview-synthesizer block on the audio thread: blocks of 64 and 512 samples at
// 44.1 kHz with a dense clip (16 notes starting and 16 ending on every tick at 120 bpm), in sine and
// SoundFont mode; two clips of the built-in library (a bass line and a chord clip) looped; the cost
// of an idle block, skipped against rendered; then the longest block while another thread loads
// SoundFonts. The baseline is bare FluidSynth in the same run: a synthesizer made as the preview
// makes its own, with the same SoundFont, fed the same events at the same sub-block splits through
// FluidSynth's own calls, without the preview's MIDI handling, filter and gain. The two render
// alternate block by block, so a busy machine disturbs both alike; ratios compare the audio
// thread's CPU time, which excludes the time a block waited for a core.
#include "preview/SynthAudioSource.h"
#include "../tools/patchlibrary/LibraryRenderSupport.h"
#include "BenchSupport.h"

#include <fluidsynth.h>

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
    constexpr double ratioTarget = 1.1;
    // A block while SoundFonts load may take at most this many times the longest block of the same
    // stream without a load, measured in the same run: an audio thread that waited for the loader
    // would take a whole load (several milliseconds) longer.
    constexpr double loadingTargetFactor = 2.0;

    const juce::File generalMidiSf2 ("/usr/share/sounds/sf2/TimGM6mb.sf2");

    // Copies of the General MIDI SoundFont in the sounds folder as "Sound0.sf2" ... that differ in
    // the first letter of their name in the file's INFO list, so no two share their samples.
    bool writeDistinctCopies (const juce::File& sounds, int count)
    {
        juce::MemoryBlock bytes;
        if (! generalMidiSf2.loadFileAsData (bytes))
        {
            std::printf ("cannot read %s (Debian package timgm6mb-soundfont)\n", generalMidiSf2.getFullPathName().toRawUTF8());
            return false;
        }
        const auto* data = static_cast<const char*> (bytes.getData());
        const auto* end = data + std::min<size_t> (bytes.getSize(), 4096);
        const auto* name = std::search (data, end, "INAM", "INAM" + 4);
        if (end - name < 9)
        {
            std::printf ("%s has no name in its INFO list\n", generalMidiSf2.getFullPathName().toRawUTF8());
            return false;
        }
        const auto letter = (size_t) (name + 8 - data);
        for (int i = 0; i < count; ++i)
        {
            static_cast<char*> (bytes.getData())[letter] = (char) ('A' + i);
            if (! sounds.getChildFile ("Sound" + juce::String (i) + ".sf2").replaceWithData (bytes.getData(), bytes.getSize()))
            {
                std::printf ("cannot write SoundFont copies into %s\n", sounds.getFullPathName().toRawUTF8());
                return false;
            }
        }
        return true;
    }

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

    // A clip of the built-in library, looped: its events at sample positions within one loop.
    struct LoopedClip
    {
        std::vector<std::pair<long long, juce::MidiMessage>> events;
        long long length = 0;

        void fill (juce::MidiBuffer& midi, long long start, int n) const
        {
            midi.clear();
            for (long long loopStart = start - start % length; loopStart < start + n; loopStart += length)
                for (const auto& [position, message] : events)
                {
                    const auto at = loopStart + position;
                    if (at >= start && at < start + n)
                        midi.addEvent (message, (int) (at - start));
                }
        }
    };

    LoopedClip loopClip (const RenderedClip& clip)
    {
        const double samplesPerClipTick = sampleRate * 60.0 / 120.0 / clip.ticksPerQuarter;
        LoopedClip looped;
        looped.length = (long long) std::llround (clip.lengthInTicks * samplesPerClipTick);
        for (int t = 0; t < clip.midiFile.getNumTracks(); ++t)
            for (const auto* event : *clip.midiFile.getTrack (t))
                if (! event->message.isMetaEvent())
                    looped.events.emplace_back ((long long) std::llround (event->message.getTimeStamp() * samplesPerClipTick) % looped.length,
                                                event->message);
        std::stable_sort (looped.events.begin(), looped.events.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });
        return looped;
    }

    // The baseline: FluidSynth alone, made with the preview's settings, playing the block's events
    // on the preview's channel at the sub-block splits the preview uses.
    class BareFluidSynth
    {
    public:
        explicit BareFluidSynth (const juce::File& soundFont)
        {
            settings = new_fluid_settings();
            // The preview's synthesizers play without FluidSynth's reverb and chorus.
            fluid_settings_setint (settings, "synth.reverb.active", 0);
            fluid_settings_setint (settings, "synth.chorus.active", 0);
            fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
            synth = new_fluid_synth (settings);
            fluid_synth_set_polyphony (synth, SoundfontAudioSource::polyphony);
            fluid_synth_sfload (synth, soundFont.getFullPathName().toRawUTF8(), 1);
            fluid_synth_set_gain (synth, 1.0f);
        }

        ~BareFluidSynth()
        {
            delete_fluid_synth (synth);
            delete_fluid_settings (settings);
        }

        void renderBlock (juce::AudioBuffer<float>& audio, const juce::MidiBuffer& midi)
        {
            constexpr int minimumSubBlock = 32;
            int start = 0;
            bool first = true;
            const int n = audio.getNumSamples();
            for (const auto metadata : midi)
            {
                const int gap = metadata.samplePosition - start;
                if (start < n && gap >= (first ? 1 : minimumSubBlock))
                {
                    const int count = std::min (gap, n - start);
                    write (audio, start, count);
                    start += count;
                    first = false;
                }
                play (metadata.data);
            }
            if (start < n)
                write (audio, start, n - start);
        }

    private:
        fluid_settings_t* settings = nullptr;
        fluid_synth_t* synth = nullptr;

        void write (juce::AudioBuffer<float>& audio, int offset, int count)
        {
            fluid_synth_write_float (synth, count, audio.getWritePointer (0), offset, 1, audio.getWritePointer (1), offset, 1);
        }

        void play (const juce::uint8* data)
        {
            constexpr int channel = SoundfontAudioSource::channel;
            switch (data[0] & 0xf0)
            {
                case 0x80: fluid_synth_noteoff (synth, channel, data[1]); break;
                case 0x90:
                    if (data[2] == 0)
                        fluid_synth_noteoff (synth, channel, data[1]);
                    else
                        fluid_synth_noteon (synth, channel, data[1], data[2]);
                    break;
                case 0xb0: fluid_synth_cc (synth, channel, data[1], data[2]); break;
                case 0xe0: fluid_synth_pitch_bend (synth, channel, data[2] * 128 + data[1]); break;
                default: break;
            }
        }
    };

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

    struct Measured
    {
        Figures wall, cpu, bareCpu;
    };

    // Renders `blocks` blocks of the events that fill gives, through the preview and, when there is
    // one, the bare baseline, alternately.
    template <typename Fill>
    Measured measure (SynthAudioSource& synth, BareFluidSynth* bare, int blockSize, int blocks, Fill&& fill)
    {
        juce::AudioBuffer<float> audio (2, blockSize), bareAudio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);
        std::vector<double> times, cpuTimes, bareTimes;
        times.reserve ((size_t) blocks);
        cpuTimes.reserve ((size_t) blocks);
        bareTimes.reserve ((size_t) blocks);

        long long position = 0;
        for (int i = 0; i < blocks; ++i, position += blockSize)
        {
            fill (midi, position, blockSize);
            const double cpuStart = threadCpuMicroseconds();
            const auto start = Clock::now();
            synth.renderBlock (audio, midi);
            times.push_back (microseconds (Clock::now() - start));
            cpuTimes.push_back (threadCpuMicroseconds() - cpuStart);

            if (bare != nullptr)
            {
                const double bareStart = threadCpuMicroseconds();
                bareAudio.clear();
                bare->renderBlock (bareAudio, midi);
                bareTimes.push_back (threadCpuMicroseconds() - bareStart);
            }
        }

        if (bareTimes.empty())
            bareTimes.push_back (0.0);
        return { percentiles (std::move (times)), percentiles (std::move (cpuTimes)), percentiles (std::move (bareTimes)) };
    }

    void useSound (SynthAudioSource& synth, bool soundFont, int blockSize)
    {
        synth.prepareToPlay (blockSize, sampleRate);
        synth.soundName = "Sound0";
        if (soundFont)
            synth.setUsingSoundFontSound();
        else
            synth.setUsingSineWaveSound();
    }

    const auto denseClip = [] (juce::MidiBuffer& midi, long long start, int n) { fillBlock (midi, start, n); };
}

int main (int argc, char** argv)
{
    const bool smoke = bench::isSmokeRun (argc, argv);
    return bench::runInTemporaryHome ([&] (const juce::File&) {
        int status = 0;

        const auto sounds = SynthAudioSource::getUserSoundsFolder();
        sounds.createDirectory();
        const int numLoads = smoke ? 1 : 6;
        if (! writeDistinctCopies (sounds, numLoads + 1))
            return 1;

        const int blocks = smoke ? 200 : 20000;
        double p99At512 = 0.0, bareP99At512 = 0.0, longestAloneAt512 = 0.0;

        for (bool soundFont : { false, true })
            for (int blockSize : { 64, 512 })
            {
                SynthAudioSource synth;
                useSound (synth, soundFont, blockSize);
                std::unique_ptr<BareFluidSynth> bare;
                if (soundFont)
                    bare = std::make_unique<BareFluidSynth> (generalMidiSf2);

                measure (synth, bare.get(), blockSize, blocks / 10, denseClip);   // warm-up
                const auto figures = measure (synth, bare.get(), blockSize, blocks, denseClip);
                const double budget = blockSize / sampleRate * 1.0e6;
                std::printf ("%-9s %3d samples: p50 %7.1f us, p99 %7.1f us, max %7.1f us (real-time budget %6.0f us, p99 %.1f%% of it); "
                             "CPU time p50 %7.1f us, p99 %7.1f us",
                             soundFont ? "SoundFont" : "sine", blockSize, figures.wall.p50, figures.wall.p99, figures.wall.max,
                             budget, 100.0 * figures.wall.p99 / budget, figures.cpu.p50, figures.cpu.p99);
                if (soundFont)
                    std::printf ("; bare FluidSynth CPU time p50 %7.1f us, p99 %7.1f us", figures.bareCpu.p50, figures.bareCpu.p99);
                std::printf ("\n");
                if (soundFont && blockSize == 512)
                {
                    p99At512 = figures.cpu.p99;
                    bareP99At512 = figures.bareCpu.p99;
                    longestAloneAt512 = figures.wall.max;
                }
            }

        // Clips of the library as a user previews them: a bass line and a chord clip, rendered
        // against the library's eight bars in A minor and looped, in 512-sample SoundFont blocks.
        double libraryP99 = 0.0;
        {
            PluginModel plugin;
            auto& generator = *plugin.generatorModel;
            const auto progression = patchlibraryrender::libraryProgressions()[1];

            for (const char* name : { "psy bass", "rhythmic chords" })
            {
                PatchModel* patch = nullptr;
                for (auto* p : generator.patchModels)
                    if (p->name == name)
                        patch = p;
                if (patch == nullptr)
                {
                    std::printf ("the library has no patch \"%s\"\n", name);
                    status = 1;
                    continue;
                }

                patchlibraryrender::renderToMidiBytes (generator, *patch, progression);
                const auto clip = loopClip (*patch->getClip());
                const auto fill = [&clip] (juce::MidiBuffer& midi, long long start, int n) { clip.fill (midi, start, n); };

                SynthAudioSource synth;
                useSound (synth, true, 512);
                BareFluidSynth bare (generalMidiSf2);
                measure (synth, &bare, 512, blocks / 10, fill);
                const auto figures = measure (synth, &bare, 512, blocks, fill);
                std::printf ("library clip \"%s\" (%d events in %.1f s) 512 samples: CPU time p50 %6.1f us, p99 %6.1f us; "
                             "bare FluidSynth p50 %6.1f us, p99 %6.1f us\n",
                             name, (int) clip.events.size(), (double) clip.length / sampleRate,
                             figures.cpu.p50, figures.cpu.p99, figures.bareCpu.p50, figures.bareCpu.p99);
                libraryP99 = std::max (libraryP99, figures.cpu.p99);
            }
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

        // The switches are the plug-in's own: asked for with changeSound and made on the
        // synthesizer's loader thread. Each file differs from the one before, so every switch reads
        // and loads a whole SoundFont. Loads go on past numLoads until a block has been rendered
        // while one ran (a busy machine may keep the audio loop off its core for a whole load), up to
        // a bound that only ends a run whose loads never overlap a block.
        std::atomic<bool> loading { true }, switching { false };
        std::atomic<int> blocksWhileLoading { 0 };
        double longestWhileLoading = 0.0, longestCpuWhileLoading = 0.0;
        double loadMicroseconds = 0.0;
        int loads = 0;
        bool switchesEnded = true;
        std::thread loader ([&]
        {
            const int maximumLoads = 50 * (numLoads + 1);
            const auto start = Clock::now();
            while (loads < maximumLoads && (loads < numLoads || blocksWhileLoading.load() == 0))
            {
                ++loads;
                switching = true;
                synth.changeSound ("Sound" + juce::String (loads % (numLoads + 1)));
                switchesEnded = synth.waitForBackgroundSwitch (60 * 1000) && switchesEnded;
                switching = false;
            }
            loadMicroseconds = microseconds (Clock::now() - start);
            loading = false;
        });

        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);
        for (long long position = 0; loading.load(); position += 512)
        {
            fillBlock (midi, position, 512);
            const bool duringLoad = switching.load();
            const double cpuStart = threadCpuMicroseconds();
            const auto start = Clock::now();
            synth.renderBlock (audio, midi);
            if (duringLoad)
            {
                longestWhileLoading = std::max (longestWhileLoading, microseconds (Clock::now() - start));
                longestCpuWhileLoading = std::max (longestCpuWhileLoading, threadCpuMicroseconds() - cpuStart);
                ++blocksWhileLoading;
            }
        }
        loader.join();

        const double ratio = bareP99At512 > 0.0 ? p99At512 / bareP99At512 : 0.0;
        std::printf ("%d SoundFont loads took %.0f us; %d blocks rendered meanwhile, the longest %.0f us of CPU time\n", loads,
                     loadMicroseconds, blocksWhileLoading.load(), longestCpuWhileLoading);
        const double loadingTarget = loadingTargetFactor * longestAloneAt512;
        std::printf ("longest block while loading %.0f us against %.0f us for the same stream without loading "
                     "(target at most %.0f times that)\n",
                     longestWhileLoading, longestAloneAt512, loadingTargetFactor);
        std::printf ("preview p99 at 512 samples: %.0f us, bare FluidSynth %.0f us, ratio %.2f, library clip p99 %.0f us, "
                     "longest block while loading: %.0f us\n",
                     p99At512, bareP99At512, ratio, libraryP99, longestWhileLoading);

        if (! smoke && (ratio > ratioTarget || longestWhileLoading > loadingTarget))
            status = 1;
        if (blocksWhileLoading.load() == 0 || ! switchesEnded)
        {
            std::printf ("%s\n", switchesEnded ? "no block was rendered while a SoundFont loaded"
                                                : "a sound switch did not end within a minute");
            status = 1;
        }
        return status;
    });
}
