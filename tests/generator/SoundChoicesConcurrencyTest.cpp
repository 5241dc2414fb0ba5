#include "../plugin/PluginInstanceTestSupport.h"
#include "../preview/PreviewTestSupport.h"
#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    // A fresh data folder whose choices are "Lead", installed directly in the shared sounds folder,
    // "Deep", whose SoundFont a subfolder may hold, and "Ghost", never installed.
    juce::File installLeadAndDeep()
    {
        instancetest::makerFolder().deleteRecursively();
        const auto shared = SynthAudioSource::getSharedSoundsFolder();
        previewtest::writeDummy (shared.getChildFile ("Lead Saw.sf2"));
        EXPECT_TRUE (shared.getChildFile ("names.txt").replaceWithText ("Lead = Lead Saw\nDeep = Deep Pad\nGhost = Nowhere\n"));
        return shared;
    }

    // Runs each job on a thread of its own, all starting at once, and waits for them all.
    void runAtOnce (const std::vector<std::function<void()>>& jobs)
    {
        testsupport::ThreadBarrier start ((int) jobs.size());
        std::vector<std::thread> threads;
        for (const auto& job : jobs)
            threads.emplace_back ([&start, &job]
            {
                start.arriveAndWait();
                job();
            });
        for (auto& thread : threads)
            thread.join();
    }

    // A SoundFont appears in a subfolder and goes again, with a new list made each time; the last
    // of an even number of walks finds it gone.
    void walkWhileAPadComesAndGoes (const juce::File& shared, int walks)
    {
        const auto pad = shared.getChildFile ("pads/Deep Pad.sf2");
        for (int i = 0; i < walks; ++i)
        {
            if (i % 2 == 0)
                previewtest::writeDummy (pad);
            else
                pad.deleteFile();
            SoundList::shared().refreshAndWait (testsupport::hangGuardMilliseconds);
        }
    }
}

// New sound lists bring the generator's sound choices up to date on the sound list's thread, while
// the message thread opens sound menus and switches sounds and the rendering thread resolves the
// sound of the clips it hands over: every reader sees whole choices, and the last list's choices
// stand at the end.
TEST (SoundChoicesConcurrency, NewListsReplaceTheChoicesWhileMenusAndHandOversReadThem)
{
    const auto shared = installLeadAndDeep();

    {
        PluginModel plugin;
        auto& generator = *plugin.generatorModel;
        plugin.synthAudioSource.startLoading();
        generator.setActivePatchModel (generator.patchModels.getFirst());
        generator.setSoundName ("Lead");

        constexpr int walks = 20;
        constexpr int rounds = 300;
        std::atomic<int> broken { 0 };

        runAtOnce ({ [&] { walkWhileAPadComesAndGoes (shared, walks); },
                     [&]
                     {
                         for (int i = 0; i < rounds; ++i)
                         {
                             generator.refreshSoundChoices();
                             const auto names = generator.getSoundNames();
                             if (names.isEmpty() || names[0] != GeneratorModel::automaticSoundName || names.contains ("Ghost"))
                                 ++broken;
                             plugin.synthAudioSource.changeSound (i % 2 == 0 ? "Lead Saw" : "Grand Piano");
                         }
                     },
                     [&]
                     {
                         // a choice that every list holds: never missing while the choices are made again
                         for (int i = 0; i < rounds; ++i)
                             if (generator.resolvePreviewSound() != "Lead Saw")
                                 ++broken;
                     } });

        EXPECT_EQ (broken.load(), 0);
        // the last walk found no "Deep Pad": the listener has made its choices before the next walk
        ASSERT_TRUE (SoundList::shared().refreshAndWait (testsupport::hangGuardMilliseconds));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! generator.getSoundNames().contains ("Deep"); }));
        EXPECT_EQ (generator.getSoundNames(), juce::StringArray ({ "Automatic", "----", "Lead" }));
        ASSERT_TRUE (plugin.synthAudioSource.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    }
    testsupport::pumpMessages();
    instancetest::makerFolder().deleteRecursively();
}

// The sound of the active patch's clip is chosen and handed to the synthesizer from three threads
// at once: the sound list's (a SoundFont that a display name plays comes and goes), the message
// thread's (the sound setting) and a render job's (the active patch). Whatever order they finish
// in, what is asked for last is what the preview plays once they are done.
TEST (SoundChoicesConcurrency, TheLastSoundChosenPlaysWhicheverThreadHandsOverLast)
{
    const auto shared = installLeadAndDeep();

    {
        PluginModel plugin;
        auto& generator = *plugin.generatorModel;
        auto& synth = plugin.synthAudioSource;
        synth.startLoading();
        generator.setCurrentPageIndex (2);
        ASSERT_GE (generator.patchModels.size(), 2);
        PatchModel* const patches[] = { generator.patchModels[0], generator.patchModels[1] };
        generator.setActivePatchModel (patches[0]);

        constexpr int walks = 20;
        constexpr int rounds = 200;
        runAtOnce ({ [&] { walkWhileAPadComesAndGoes (shared, walks); },
                     [&]
                     {
                         for (int i = 0; i < rounds; ++i)
                             generator.setSoundName (i % 2 == 0 ? "Deep" : "Lead");
                     },
                     [&]
                     {
                         for (int i = 0; i < rounds; ++i)
                             generator.setActivePatchModel (patches[i % 2]);
                     } });

        // The last choice was "Lead", which no list changes: a list still on its way hands nothing
        // over, and one that handed over what it chose before that choice lost.
        ASSERT_EQ (generator.getSoundName(), "Lead");
        std::atomic<bool> told { false };
        const int listener = SoundList::shared().addListener ([&] { told = true; });
        ASSERT_TRUE (SoundList::shared().refreshAndWait (testsupport::hangGuardMilliseconds));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return told.load(); }));
        SoundList::shared().removeListener (listener);
        ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));

        EXPECT_EQ (synth.soundName, "Lead Saw");
        EXPECT_DOUBLE_EQ (synth.highPassCutoff.load(), 71.0);
    }
    testsupport::pumpMessages();
    instancetest::makerFolder().deleteRecursively();
}
