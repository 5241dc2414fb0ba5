#include "PreviewTestSupport.h"

#include <chrono>

using namespace previewtest;

namespace
{
    using Clock = std::chrono::steady_clock;

    double microsecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    }

    // 4 notes starting and 4 ending in every block, spread over it.
    juce::MidiBuffer notesBlock (int blockSize, int round)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < 4; ++i)
        {
            const int key = 40 + (round * 4 + i) % 48;
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (key + 24) % 48), i * blockSize / 4);
            midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), i * blockSize / 4);
        }
        return midi;
    }
}

TEST (PreviewSynthConcurrency, SoundAndGainChangesFromTwoThreadsWhileBlocksRender)
{
    clearSoundsFolders();
    constexpr int numSounds = 6;
    for (int i = 0; i < numSounds; ++i)
        linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Sound" + juce::String (i) + ".sf2"));

    SynthAudioSource synth;
    constexpr int blockSize = 256;
    synth.prepareToPlay (blockSize, 44100.0);
    synth.soundName = "Sound0";
    synth.setUsingSoundFontSound();

    std::vector<juce::MidiBuffer> blocks;
    for (int round = 0; round < 8; ++round)
        blocks.push_back (notesBlock (blockSize, round));

    std::atomic<int> loading { 0 };
    std::atomic<int> switchersDone { 0 };
    std::atomic<int> blocksRendered { 0 };
    std::atomic<int> nextNewSound { 1 };
    std::atomic<long long> totalLoadMicroseconds { 0 };
    std::atomic<int> loads { 0 };

    double longestBlockWhileLoading = 0.0;
    double longestBlock = 0.0;
    int blocksWhileLoading = 0;
    bool allFinite = true;

    testsupport::runOnThreads (3, [&] (int thread)
    {
        if (thread == 0)
        {
            // The audio thread: renders until both other threads are done.
            juce::AudioBuffer<float> audio (2, blockSize);
            for (int round = 0; switchersDone.load() < 2 || round < 200; ++round)
            {
                const bool loadingBefore = loading.load() > 0;
                const auto start = Clock::now();
                synth.renderBlock (audio, blocks[(size_t) (round % 8)]);
                const double took = microsecondsSince (start);
                const bool whileLoading = loadingBefore || loading.load() > 0;

                allFinite = allFinite && std::isfinite (audio.getSample (0, blockSize - 1));
                longestBlock = juce::jmax (longestBlock, took);
                if (whileLoading)
                {
                    longestBlockWhileLoading = juce::jmax (longestBlockWhileLoading, took);
                    ++blocksWhileLoading;
                }
                ++blocksRendered;
            }
            return;
        }

        // Two threads (the message thread and the generator's rendering thread) change sounds,
        // gains and the filter; each first-time sound is a full SoundFont load.
        juce::Random random (thread);
        for (int step = 0; step < 60; ++step)
        {
            while (blocksRendered.load() < step * 4)
                std::this_thread::yield();

            const int choice = random.nextInt (10);
            if (choice < 3 && nextNewSound.load() < numSounds)
            {
                const int sound = nextNewSound++;
                ++loading;
                const auto start = Clock::now();
                synth.changeSound ("Sound" + juce::String (sound));
                totalLoadMicroseconds += (long long) microsecondsSince (start);
                ++loads;
                --loading;
            }
            else if (choice < 5)
            {
                synth.changeSound ("Sound" + juce::String (random.nextInt (nextNewSound.load())) + "_instrument" + juce::String (random.nextInt (8)));
            }
            else if (choice == 5)
            {
                synth.setUsingSineWaveSound();
                synth.setUsingSoundFontSound();
            }
            else
            {
                synth.setOutputGain (0.5f + random.nextFloat());
                synth.setPatchGain (random.nextFloat());
                synth.setHighPass (random.nextBool() ? 71.0 : 2.0, 0.42);
            }
        }
        ++switchersDone;
    });

    std::printf ("blocks rendered: %d, %d of them while a SoundFont loaded; %d loads took %lld us in all; "
                 "longest block while loading %.0f us, longest of all %.0f us\n",
                 blocksRendered.load(), blocksWhileLoading, loads.load(), totalLoadMicroseconds.load(),
                 longestBlockWhileLoading, longestBlock);

    EXPECT_TRUE (allFinite);
    ASSERT_GT (loads.load(), 0);
    // Had the render thread waited for a load, a block would have lasted as long as the load and
    // hardly any block would have been rendered meanwhile.
    EXPECT_GT (blocksWhileLoading, 10 * loads.load());
    EXPECT_LT (longestBlockWhileLoading, 0.5 * (double) totalLoadMicroseconds.load());

    clearSoundsFolders();
}
