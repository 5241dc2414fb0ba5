#pragma once

#include "TestSupport.h"
#include "preview/SoundList.h"
#include "preview/SynthAudioSource.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fluidsynth.h>
#include <memory>
#include <mutex>

namespace previewtest
{
    // Debian's SoundFonts (timgm6mb-soundfont, musescore-general-soundfont-small).
    inline juce::File generalMidiSf2() { return juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2"); }
    inline juce::File generalMidiSf3() { return juce::File ("/usr/share/sounds/sf3/MuseScore_General_Lite.sf3"); }

    // A SoundFont under another name: a symbolic link, so that every name is a file of its own
    // to the synthesizer cache without copying megabytes.
    inline juce::File linkSoundFont (const juce::File& target, const juce::File& link)
    {
        link.getParentDirectory().createDirectory();
        link.deleteFile();
        EXPECT_TRUE (target.createSymbolicLink (link, true)) << link.getFullPathName();
        return link;
    }

    inline juce::File userSounds() { return SynthAudioSource::getUserSoundsFolder(); }
    inline juce::File sharedSounds() { return SynthAudioSource::getSharedSoundsFolder(); }

    // Both sounds folders emptied, so each test starts with no SoundFont installed.
    inline void clearSoundsFolders()
    {
        userSounds().deleteRecursively();
        sharedSounds().deleteRecursively();
    }

    // The process's sound list made again and awaited: a switch to a sound that is not directly in a
    // sounds folder waits for the list of the folders as they are now.
    inline void awaitSoundList()
    {
        ASSERT_TRUE (SoundList::shared().refreshAndWait (testsupport::hangGuardMilliseconds));
    }

    // Holds the synthesizer's first SoundFont read once the file is read, until released (or the
    // hang guard's time has passed); later reads go through. Install before the read begins.
    struct FirstReadHold
    {
        std::atomic<int> reads { 0 };
        juce::WaitableEvent reading, release;

        void install (SynthAudioSource& synth)
        {
            synth.soundfontSource.loadedCheckpoint = [this]
            {
                if (++reads == 1)
                {
                    reading.signal();
                    release.wait (testsupport::hangGuardMilliseconds);
                }
            };
        }
    };

    // Holds the sound list's walks until released; tells when one has begun. The state lives as
    // long as the list's thread may still use it.
    class HeldWalks
    {
    public:
        HeldWalks()
        {
            SoundList::shared().setBeforeWalk ([held = state]
            {
                std::unique_lock<std::mutex> lock (held->mutex);
                held->began = true;
                held->changed.notify_all();
                held->changed.wait (lock, [&] { return held->released; });
            });
        }

        ~HeldWalks()
        {
            SoundList::shared().setBeforeWalk ({});
            release();
        }

        bool awaitBegin()
        {
            std::unique_lock<std::mutex> lock (state->mutex);
            return state->changed.wait_for (lock, std::chrono::milliseconds (testsupport::hangGuardMilliseconds),
                                            [this] { return state->began; });
        }

        void release()
        {
            const std::lock_guard<std::mutex> guard (state->mutex);
            state->released = true;
            state->changed.notify_all();
        }

    private:
        struct State
        {
            std::mutex mutex;
            std::condition_variable changed;
            bool began = false, released = false;
        };
        std::shared_ptr<State> state = std::make_shared<State>();
    };

    // A file that is not a SoundFont.
    inline juce::File writeDummy (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText ("not a SoundFont"));
        return file;
    }

    inline float peak (const juce::AudioBuffer<float>& audio, int channel, int start, int count)
    {
        return audio.getMagnitude (channel, start, count);
    }

    inline double rms (const juce::AudioBuffer<float>& audio, int channel, int start, int count)
    {
        return audio.getRMSLevel (channel, start, count);
    }

    // Frequency from the rising zero crossings of a stretch of one channel, interpolated between
    // samples.
    inline double frequencyOf (const juce::AudioBuffer<float>& audio, int channel, int start, int count, double sampleRate)
    {
        const auto* data = audio.getReadPointer (channel);
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (int i = start + 1; i < start + count; ++i)
            if (data[i - 1] < 0.0f && data[i] >= 0.0f)
            {
                const double at = (i - 1) + data[i - 1] / (double) (data[i - 1] - data[i]);
                if (first < 0.0)
                    first = at;
                last = at;
                ++crossings;
            }

        return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
    }

    // Renders the synthesizer block by block over the events (at absolute sample positions) into
    // one stereo buffer.
    inline juce::AudioBuffer<float> renderEvents (SynthAudioSource& synth, const juce::MidiBuffer& events,
                                                  int totalSamples, int blockSize = 512)
    {
        juce::AudioBuffer<float> out (2, totalSamples);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer blockMidi;

        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const int n = juce::jmin (blockSize, totalSamples - start);
            blockMidi.clear();
            for (const auto event : events)
                if (event.samplePosition >= start && event.samplePosition < start + n)
                    blockMidi.addEvent (event.data, event.numBytes, event.samplePosition - start);

            block.setSize (2, n, false, false, true);
            synth.renderBlock (block, blockMidi);
            for (int channel = 0; channel < 2; ++channel)
                out.copyFrom (channel, start, block, channel, 0, n);
        }

        return out;
    }

    // What FluidSynth prints as errors and warnings (a host shows it in its log), taken through its
    // log functions while this lives; FluidSynth's own printing comes back afterwards.
    class FluidSynthLog
    {
    public:
        FluidSynthLog()
        {
            lines().clear();
            for (const int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN })
                fluid_set_log_function (level, hear, nullptr);
        }

        ~FluidSynthLog()
        {
            for (const int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN })
                fluid_set_log_function (level, fluid_default_log_function, nullptr);
        }

        juce::StringArray heard() const
        {
            const std::lock_guard<std::mutex> guard (mutex());
            return lines();
        }

    private:
        static void hear (int, const char* message, void*)
        {
            const std::lock_guard<std::mutex> guard (mutex());
            lines().add (message);
        }
        static juce::StringArray& lines() { static juce::StringArray all; return all; }
        static std::mutex& mutex() { static std::mutex m; return m; }
    };

    // The index after the last sample whose magnitude exceeds the threshold on any channel.
    inline int endOfSound (const juce::AudioBuffer<float>& audio, float threshold = 1.0e-6f)
    {
        for (int i = audio.getNumSamples(); --i >= 0;)
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                if (std::abs (audio.getSample (channel, i)) > threshold)
                    return i + 1;
        return 0;
    }
}
