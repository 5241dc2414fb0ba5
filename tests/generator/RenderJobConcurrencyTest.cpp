#include "RenderTestSupport.h"

#include <atomic>
#include <thread>

using namespace rendertest;

namespace
{
    class RenderJobConcurrencyTest : public RenderFixture {};
}

// Background jobs render while the message thread switches pages and changes settings and a
// simulated audio thread pulls the host-synced player, the preview player and the preview
// synthesizer. Every hand-over between them must be whole: the sanitizer reports any race.
TEST_F (RenderJobConcurrencyTest, JobsSettersPageSwitchesAndTheAudioThreadShareTheModelWithoutARace)
{
    setCurrentProgression ({ { { 48, 52, 55 }, 0, 768 }, { { 53, 57, 60 }, 768, 1536 } });
    std::vector<std::unique_ptr<PatchModel>> patches;
    for (int i = 0; i < 4; ++i)
        patches.push_back (makePatch ("Name: patch " + juce::String (i) + "\nNumberOfBeats: 64", { "0|1|2|1", "0|-|0|#" }));
    for (auto& patch : patches)
        patch->automaticSoundName = "qor_pluck_4";
    useOnlyPatches (std::move (patches));

    plugin.synthAudioSource.setUsingSineWaveSound();
    plugin.synthAudioSource.prepareToPlay (512, 44100.0);
    plugin.calculateTickAdder (false);

    juce::Array<juce::ActionBroadcaster*> sources;
    for (auto* patch : generator.patchModels)
        sources.add (patch);
    generatortest::MessageLog log ({ sources[0], sources[1], sources[2], sources[3] });

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::Array<juce::MidiMessage> messages;
        messages.ensureStorageAllocated (256);
        juce::MidiBuffer input;
        long long tick = 0;
        while (! stop)
        {
            for (int t = 0; t < 5; ++t, ++tick)
                generator.dawSyncedMidiFilePlayer.newTickHasHappened (tick, tick, true, nullptr, 0.0, 0, messages);
            plugin.processBlockOutput (512, input, buffer);
            ++blocks;
            std::this_thread::yield();
        }
    });

    // Three passes over every kind of change. Each round's job is held a bar into a patch until the
    // setter starts, so that the setter runs while the render goes on.
    constexpr int rounds = 21;
    int heldRounds = 0;
    for (int round = 0; round < rounds; ++round)
    {
        for (auto* patch : generator.patchModels)
        {
            patch->hasGeneratedData = false;
            patch->setIsShowing (true);
        }
        renderHold.arm (384);
        generator.generatePatchesOutput (true, true, false, {});
        if (! renderHold.waitUntilHeld())
            break;
        ++heldRounds;
        renderHold.release();

        switch (round % 7)
        {
            case 5: generator.setSoundName (round % 2 == 0 ? "qor_pluck_4" : GeneratorModel::automaticSoundName); break;
            case 6:
            {
                // A change of key, as a transposition or a new progression makes it.
                generator.changeScale ([] (ScaleModel& scale) { scale.setRootNote ((scale.rootNote + 5) % 12); });
                break;
            }
            case 0: generator.setSwing (round % 2 == 0 ? 0.5 : 0.6); break;
            case 1: generator.setCurrentPageIndex (1); break;
            case 2: generator.setCurrentPageIndex (2); break;
            case 3: generator.setOctaveShift (round % 2); break;
            default:
                generator.generatorMidiPlayer->setMidiFile (generator.getClipOf (generator.patchModels[0]), -1);
                generator.generatorMidiPlayer->play (nullptr);
                break;
        }
        ASSERT_TRUE (testsupport::pumpUntil ([this] { return ! generator.isGenerating.load()
                                                             && ! generator.generatorTaskInvisible->isThreadRunning(); }));
    }
    generator.stopBackgroundJob();
    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (heldRounds, rounds) << "every setter came while a job rendered";
    int renders = 0;
    for (const auto& message : log.collect())
        renders += message == PatchMessages::newMidiFile ? 1 : 0;
    std::printf ("%d rounds, %ld audio blocks, %d renders\n", heldRounds, blocks.load(), renders);
    EXPECT_GE (renders, rounds) << "jobs ran between the setters";
    EXPECT_FALSE (generator.isGenerating.load());
}
