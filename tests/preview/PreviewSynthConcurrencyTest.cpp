#include "PreviewTestSupport.h"

#include <future>
#include <mutex>

using namespace previewtest;

namespace
{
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

    // Each SoundFont read is held, with the loader's locks taken, until the audio thread has
    // rendered a number of blocks: a render thread that waited for a load would never get there.
    // Switches are made on the synthesizer's loader thread, which may still read after the last
    // switch was asked for: the audio thread ends only while no read is held, and a read that
    // starts after it ended is not held. What the checkpoint touches is made before the
    // synthesizer, whose end waits for its loader thread.
    constexpr int blocksDuringALoad = 20;
    std::atomic<int> blocksRendered { 0 };
    std::atomic<int> heldLoads { 0 }, loadsTheBlocksWentOnThrough { 0 };
    std::atomic<int> holdFromBlock { -1 };
    juce::WaitableEvent blocksWentOn;
    std::mutex holding;
    bool audioEnded = false;

    SynthAudioSource synth;
    constexpr int blockSize = 256;
    synth.prepareToPlay (blockSize, 44100.0);
    synth.soundName = "Sound0";
    synth.setUsingSoundFontSound();

    std::vector<juce::MidiBuffer> blocks;
    for (int round = 0; round < 8; ++round)
        blocks.push_back (notesBlock (blockSize, round));

    std::atomic<int> switchersDone { 0 };
    std::atomic<int> nextNewSound { 1 };
    std::atomic<int> loads { 0 };

    synth.soundfontSource.loadedCheckpoint = [&]
    {
        {
            const std::lock_guard<std::mutex> guard (holding);
            if (audioEnded)
                return;
            ++heldLoads;
            blocksWentOn.reset();
            holdFromBlock = blocksRendered.load();
        }
        if (blocksWentOn.wait (testsupport::hangGuardMilliseconds))
            ++loadsTheBlocksWentOnThrough;
        holdFromBlock = -1;
    };

    bool allFinite = true;

    testsupport::runOnThreads (3, [&] (int thread)
    {
        if (thread == 0)
        {
            // The audio thread: renders until both other threads are done.
            juce::AudioBuffer<float> audio (2, blockSize);
            for (int round = 0;; ++round)
            {
                if (switchersDone.load() == 2 && round >= 200)
                {
                    const std::lock_guard<std::mutex> guard (holding);
                    if (holdFromBlock.load() < 0)
                    {
                        audioEnded = true;
                        break;
                    }
                }
                synth.renderBlock (audio, blocks[(size_t) (round % 8)]);
                allFinite = allFinite && std::isfinite (audio.getSample (0, blockSize - 1));
                const int rendered = ++blocksRendered;
                const int heldFrom = holdFromBlock.load();
                if (heldFrom >= 0 && rendered - heldFrom >= blocksDuringALoad)
                    blocksWentOn.signal();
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
                synth.changeSound ("Sound" + juce::String (sound));
                ++loads;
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

    std::printf ("blocks rendered: %d; %d SoundFont reads held, blocks went on through %d of them\n",
                 blocksRendered.load(), heldLoads.load(), loadsTheBlocksWentOnThrough.load());

    EXPECT_TRUE (allFinite);
    ASSERT_GT (loads.load(), 0);
    ASSERT_GT (heldLoads.load(), 0);
    EXPECT_EQ (loadsTheBlocksWentOnThrough.load(), heldLoads.load()) << "the audio thread waited for a load";

    clearSoundsFolders();
}

// The starting sound is read on the synthesizer's own thread while the audio thread renders: the
// synthesizer it reads is handed over whole, blocks before it stay silent, blocks after it play,
// and a switch from a third thread meanwhile (the restore of a state) takes over cleanly. Run
// once per instance a host would open, each ending while the last load may still be read.
TEST (PreviewSynthConcurrency, TheStartingSoundIsHandedOverFromItsOwnThreadWhileBlocksRender)
{
    clearSoundsFolders();
    linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Grand Piano.sf2"));
    linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Other.sf2"));

    constexpr int blockSize = 256;
    for (int instance = 0; instance < 4; ++instance)
    {
        SynthAudioSource synth;
        synth.prepareToPlay (blockSize, 44100.0);
        bool heard = false;
        std::atomic<bool> switched { false };
        bool allFinite = true;

        testsupport::runOnThreads (2, [&] (int thread)
        {
            if (thread == 0)
            {
                juce::AudioBuffer<float> audio (2, blockSize);
                // Renders while the switches run, then 64 blocks more, which must sound.
                for (int round = 0, after = 0; after < 64; ++round)
                {
                    const bool done = switched.load();
                    synth.renderBlock (audio, notesBlock (blockSize, round));
                    allFinite = allFinite && std::isfinite (audio.getSample (0, blockSize - 1));
                    if (done)
                    {
                        ++after;
                        if (audio.getMagnitude (0, 0, blockSize) > 0.0f)
                            heard = true;
                    }
                }
                return;
            }

            synth.setUsingSoundFontSoundInBackground();
            if (instance % 2 == 1)
            {
                // a restore right after construction
                synth.changeSound ("Other");
            }
            EXPECT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
            switched = true;
        });

        EXPECT_TRUE (allFinite);
        EXPECT_TRUE (heard);
        EXPECT_EQ (synth.soundfontSource.getSoundFontPath(),
                   userSounds().getChildFile (instance % 2 == 1 ? "Other.sf2" : "Grand Piano.sf2").getFullPathName());
    }

    // An instance that ends while its starting sound is read stops the reading.
    {
        SynthAudioSource synth;
        synth.prepareToPlay (blockSize, 44100.0);
        synth.setUsingSoundFontSoundInBackground();
    }

    clearSoundsFolders();
}

// The first click that hands a clip to the player asks for the sound the start is still reading in
// the background, by its name or by one that falls back to it (a patch without a sound of its own
// asks for ""). It replaced that read and read the file again itself, on the message thread; now it
// lets the read stand and returns at once, with the patch gain reset as a switch resets it. A
// click for another sound still replaces the read. The audio thread renders all along: what the
// read makes is handed over whole.
TEST (PreviewSynthConcurrency, AClickForTheSoundBeingReadLetsTheBackgroundReadStand)
{
    clearSoundsFolders();
    const auto piano = linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Grand Piano.sf2"));
    const auto other = linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Other.sf2"));

    struct Case
    {
        const char* click;
        juce::File plays;
        bool clickWaitsForTheRead;
    };
    for (const auto& c : { Case { "Grand Piano", piano, false }, Case { "", piano, false }, Case { "Other", other, true } })
    {
        SCOPED_TRACE (c.click);
        constexpr int blockSize = 256;
        SynthAudioSource synth;
        synth.prepareToPlay (blockSize, 44100.0);
        synth.setPatchGain (0.25f);

        // only the first read is held: the one the start made
        previewtest::FirstReadHold hold;
        hold.install (synth);
        auto& reading = hold.reading;
        auto& release = hold.release;

        std::atomic<bool> finished { false };
        bool allFinite = true;
        testsupport::runOnThreads (2, [&] (int thread)
        {
            if (thread == 0)
            {
                juce::AudioBuffer<float> audio (2, blockSize);
                for (int round = 0; ! finished.load(); ++round)
                {
                    synth.renderBlock (audio, notesBlock (blockSize, round));
                    allFinite = allFinite && std::isfinite (audio.getSample (0, blockSize - 1));
                }
                return;
            }

            // the audio thread stops however this thread ends
            const std::unique_ptr<std::atomic<bool>, void (*) (std::atomic<bool>*)> stopsRendering (&finished, [] (std::atomic<bool>* f) { *f = true; });
            synth.setUsingSoundFontSoundInBackground();
            ASSERT_TRUE (reading.wait (testsupport::hangGuardMilliseconds));
            auto click = std::async (std::launch::async, [&] { synth.changeSound (c.click); });
            if (! c.clickWaitsForTheRead)
            {
                EXPECT_EQ (click.wait_for (std::chrono::milliseconds (testsupport::hangGuardMilliseconds)), std::future_status::ready)
                    << "the click waited for the background read";
            }
            release.signal();
            click.wait();
            EXPECT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
        });
        synth.soundfontSource.loadedCheckpoint = nullptr;

        EXPECT_TRUE (allFinite);
        EXPECT_EQ (synth.soundfontSource.getSoundFontPath(), c.plays.getFullPathName());
        EXPECT_FALSE (synth.isMuted.load());
        EXPECT_EQ (synth.patchGain.load(), 1.0f);
        if (! c.clickWaitsForTheRead)
        {
            EXPECT_EQ (hold.reads.load(), 1) << "the click read the sound again";
        }
    }

    clearSoundsFolders();
}

// The sound menu and a state save read the chosen sound's name while the loader thread writes it:
// the name a switch asks for, and "Grand Piano" when that sound is installed nowhere. The name was
// copied without a lock while the loader assigned it.
TEST (PreviewSynthConcurrency, TheChosenNameIsReadWhileTheLoaderWritesIt)
{
    clearSoundsFolders();
    writeDummy (userSounds().getChildFile ("Grand Piano.sf2"));
    awaitSoundList();

    SynthAudioSource synth;
    synth.startLoading();
    // a changeSound reloads only while a SoundFont plays
    synth.setUsingSoundFontSoundInBackground();
    ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    std::atomic<bool> finished { false };
    bool onlyWholeNames = true;

    testsupport::runOnThreads (2, [&] (int thread)
    {
        if (thread == 0)
        {
            while (! finished.load())
            {
                const auto name = synth.chosenSoundName();
                onlyWholeNames = onlyWholeNames && (name == "Grand Piano" || name == "Missing 0" || name == "Missing 1");
            }
            return;
        }

        const std::unique_ptr<std::atomic<bool>, void (*) (std::atomic<bool>*)> stopsReading (&finished, [] (std::atomic<bool>* f) { *f = true; });
        for (int i = 0; i < 50; ++i)
        {
            synth.changeSound ("Missing " + juce::String (i % 2));
            ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
            ASSERT_EQ (synth.chosenSoundName(), "Grand Piano");
        }
    });

    EXPECT_TRUE (onlyWholeNames);
    clearSoundsFolders();
}
