#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "../plugin/PluginInstanceTestSupport.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "plugin/PluginProcessor.h"
#include "preview/SoundList.h"
#include "preview/SynthMessages.h"
#include "ui/GeneratorViewWrapperComponent.h"
#include "ui/PluginEditor.h"

#include <atomic>
#include <fluidsynth.h>
#include <mutex>
#include <set>

namespace
{
    // The product as a user meets it on a first start: the factory data installed by the plug-in
    // model, the real editor, and the sound menu of the main page's left column, answered through
    // the recording platform.
    class SoundMenu : public instancetest::FreshDataFolder
    {
    protected:
        void SetUp() override
        {
            FreshDataFolder::SetUp();
            processor = std::make_unique<PentaloomAudioProcessor>();
            editor.reset (dynamic_cast<PentaloomAudioProcessorEditor*> (processor->createEditor()));
            ASSERT_NE (editor, nullptr);
            view = dynamic_cast<GeneratorViewWrapperComponent*> (editor->fullScreenComponent.generatorView.get());
            ASSERT_NE (view, nullptr);
            generator().setCurrentPageIndex (2);
            ASSERT_TRUE (testsupport::pumpUntil ([this] { return view->getViewedComponent() == &view->mainPage; }));
            // The menu lists the sounds the sound list found, on its own thread: a test that chose
            // before the list had come found under load no "Percussive Organ" to choose.
            settleSoundLists();
        }

        void TearDown() override
        {
            editor.reset();
            processor.reset();
            FreshDataFolder::TearDown();
        }

        GeneratorModel& generator() { return *processor->pluginModel.generatorModel; }
        SynthAudioSource& synth() { return processor->pluginModel.synthAudioSource; }
        ModificatorComponentsHolder& column() { return view->mainPage.leftColumn; }

        // Opens the cog's menu and picks the item of that text.
        void choose (const juce::String& item)
        {
            const int index = generator().getSoundNames().indexOf (item);
            ASSERT_GE (index, 0) << item;
            platform.menuAnswers = { index + 1 };
            column().soundButton.triggerClick();
            testsupport::pumpMessages();
            // after the header and any notice about the sound
            const auto& shown = platform.menus.getLast();
            ASSERT_EQ (shown.indexOf (item) - shown.indexOf (GeneratorModel::automaticSoundName), index)
                << "the menu shows the model's list: " << shown.joinIntoString ("|");
        }

        // Opens the cog's menu and closes it without a choice.
        void openMenu()
        {
            platform.menuAnswers = { 0 };
            column().soundButton.triggerClick();
            testsupport::pumpMessages();
        }

        void activate (const juce::String& name)
        {
            for (auto* patch : generator().patchModels)
                if (patch->name == name)
                {
                    generator().setActivePatchModel (patch);
                    return;
                }
            FAIL() << "no patch " << name;
        }

        // What the preview synthesizer plays: its sound name, the file loaded and the program on
        // the preview channel.
        struct Playing
        {
            juce::String soundName, file;
            int program = -1;
        };

        Playing playing()
        {
            // the switch is made on the synthesizer's loader thread
            EXPECT_TRUE (synth().waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
            int font = 0, bank = 0, program = -1;
            fluid_synth_get_program (synth().soundfontSource.getCurrentSynth(), SoundfontAudioSource::channel, &font, &bank, &program);
            return { synth().soundName, juce::File (synth().soundfontSource.getSoundFontPath()).getFileName(), program };
        }

        // One more sound list, and everything its listeners start (the lists that earlier menu
        // openings asked for come before it). The listener added here is called after those of the
        // instance. A sound the list lacks asks for yet another list, which may be made before the
        // listener runs for this one: then it is the newest list whose listeners must have run.
        void settleSoundLists()
        {
            std::mutex seenLock;
            std::set<const void*> seen;
            const auto wasSeen = [&] (const void* listing)
            {
                const std::lock_guard<std::mutex> hold (seenLock);
                return seen.count (listing) > 0;
            };
            auto& soundList = SoundList::shared();
            const int listenerId = soundList.addListener ([&]
            {
                const void* const listing = soundList.latest().get();
                const std::lock_guard<std::mutex> hold (seenLock);
                seen.insert (listing);
            });
            ASSERT_TRUE (soundList.waitForListing (soundList.refresh(), testsupport::hangGuardMilliseconds));
            const void* const made = soundList.latest().get();
            ASSERT_TRUE (testsupport::pumpUntil ([&]
            {
                const void* const newest = soundList.latest().get();
                return wasSeen (made) || (newest != made && wasSeen (newest));
            }));
            soundList.removeListener (listenerId);
            ASSERT_TRUE (synth().waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
            testsupport::pumpMessages();
        }

        testsupport::RecordingPlatformServices platform;
        std::unique_ptr<PentaloomAudioProcessor> processor;
        std::unique_ptr<PentaloomAudioProcessorEditor> editor;
        GeneratorViewWrapperComponent* view = nullptr;
    };
}

TEST_F (SoundMenu, AutomaticFollowsTheActivePatchAndADisplayNameOverridesIt)
{
    // the cog is drawn where the column puts it
    const auto painted = uitest::paint (*editor);
    const auto cog = editor->getLocalArea (&column(), column().soundButton.getBounds());
    std::set<juce::uint32> colours;
    for (int y = cog.getY(); y < cog.getBottom(); ++y)
        for (int x = cog.getX(); x < cog.getRight(); ++x)
            colours.insert (painted.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 4u);

    choose ("Synth Strings");
    EXPECT_EQ (platform.menus.getLast(),
               juce::StringArray ({ "Sound source", "Automatic", "---", "Grand Piano", "Acid Bass", "Synth Bass", "Psy Lead",
                                    "Supersaw", "Pluck", "Trance Piano", "Synth Strings", "Nylon Guitar", "Percussive Organ" }));
    EXPECT_EQ (platform.tickedMenuItems.getLast(), juce::StringArray ("Automatic"));
    choose ("Automatic");
    EXPECT_EQ (platform.tickedMenuItems.getLast(), juce::StringArray ("Synth Strings"));
    ASSERT_EQ (generator().getSoundName(), "Automatic");

    // under "Automatic" each active patch brings its own sound, "qor_" sounds unfiltered
    const struct
    {
        const char* patch;
        const char* soundName;
        const char* file;
        int program;
    } automatic[] = {
        { "acid 002",               "qor_303_5",                 "qor_303_5.sf2",     0 },
        { "basic bass offbeat",     "qor_bass_1",                "qor_bass_1.sf2",    0 },
        { "psy minimal melody 004", "qor_psylead02_instrument1", "qor_psylead02.sf2", 1 },
    };
    for (const auto& a : automatic)
    {
        activate (a.patch);
        const auto now = playing();
        EXPECT_EQ (now.soundName, a.soundName) << a.patch;
        EXPECT_EQ (now.file, a.file) << a.patch;
        EXPECT_EQ (now.program, a.program) << a.patch;
        EXPECT_DOUBLE_EQ (synth().highPassCutoff.load(), 2.0) << a.patch;
        EXPECT_DOUBLE_EQ (synth().highPassQ.load(), 0.42) << a.patch;
    }

    // a display name plays its SoundFont whatever patch is active, with the filter of its sound
    choose ("Grand Piano");
    EXPECT_EQ (playing().file, "Grand Piano.sf2");
    EXPECT_DOUBLE_EQ (synth().highPassCutoff.load(), 71.0);
    activate ("acid 013");
    EXPECT_EQ (playing().soundName, "Grand Piano");
    EXPECT_EQ (playing().file, "Grand Piano.sf2");
    EXPECT_EQ (playing().program, 0);
    EXPECT_DOUBLE_EQ (synth().highPassCutoff.load(), 71.0);

    // until "Automatic" is chosen again
    choose ("Automatic");
    EXPECT_EQ (playing().soundName, "qor_303_5");
    EXPECT_EQ (playing().file, "qor_303_5.sf2");
    EXPECT_DOUBLE_EQ (synth().highPassCutoff.load(), 2.0);

    // Each opening of the menu asked for a new sound list, whose arrival tells the synthesizer and
    // may make a switch again: those come before the count.
    settleSoundLists();

    // the active patch made active again sends nothing and loads nothing (a switch is made, and
    // said, on the synthesizer's loader thread: whatever it would say is posted once it is done)
    testsupport::ActionRecorder generatorMessages (generator());
    testsupport::ActionRecorder synthMessages (synth());
    activate ("acid 013");
    EXPECT_TRUE (generatorMessages.collect().isEmpty());
    ASSERT_TRUE (synth().waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    const auto late = synthMessages.collect();
    EXPECT_TRUE (late.isEmpty()) << late.joinIntoString (",");

    // and another patch does both
    activate ("acid 002");
    EXPECT_TRUE (generatorMessages.collect().contains ("gmActivePatchModelChanged"));
    ASSERT_TRUE (synth().waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
    EXPECT_TRUE (synthMessages.collect().contains ("synthChange"));
}

TEST_F (SoundMenu, TheLastChoiceWinsOverTheSoundThatANewListChoseBeforeIt)
{
    activate ("acid 002");
    choose ("Percussive Organ");
    ASSERT_EQ (playing().file, "gu_percussive_organ.sf2");
    settleSoundLists();

    // A new list finds the chosen sound gone and would play the active patch's own instead; it is
    // held on its thread once it knows that, and the user chooses another sound meanwhile.
    struct Hold
    {
        std::atomic<bool> armed { true };
        juce::WaitableEvent reached, released;
    };
    const auto hold = std::make_shared<Hold>();
    // however the test ends, the list goes on
    struct ReleaseAtEnd
    {
        Hold& hold;
        ~ReleaseAtEnd() { hold.released.signal(); }
    } releaseAtEnd { *hold };
    generator().listSoundResolved = [hold]
    {
        if (hold->armed.exchange (false))
        {
            hold->reached.signal();
            hold->released.wait (testsupport::hangGuardMilliseconds);
        }
    };
    std::atomic<int> listsTold { 0 };
    auto& soundList = SoundList::shared();
    const int listenerId = soundList.addListener ([&] { ++listsTold; });

    ASSERT_TRUE (SynthAudioSource::getUserSoundsFolder().getChildFile ("gu_percussive_organ.sf2").deleteFile());
    soundList.refresh();
    ASSERT_TRUE (hold->reached.wait (testsupport::hangGuardMilliseconds));
    choose ("Grand Piano");
    hold->released.signal();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return listsTold.load() > 0; }));
    soundList.removeListener (listenerId);

    // the held list's sound came too late: the user's choice plays
    const auto now = playing();
    EXPECT_EQ (now.soundName, "Grand Piano");
    EXPECT_EQ (now.file, "Grand Piano.sf2");
    EXPECT_DOUBLE_EQ (synth().highPassCutoff.load(), 71.0);
    settleSoundLists();
    EXPECT_EQ (playing().file, "Grand Piano.sf2");
}

// A sound chosen in the menu whose SoundFont was deleted was no longer listed, and the menu ticked
// "Automatic" without a word while the patch's own sound played; a patch's own sound that was
// deleted was said by its file's name ("qor_bass_1") where the menu says "Synth Bass".
TEST_F (SoundMenu, ASoundWhoseSoundFontIsGoneIsSaidByItsDisplayName)
{
    const auto sounds = SynthAudioSource::getUserSoundsFolder();
    activate ("basic bass offbeat");
    choose ("Percussive Organ");
    ASSERT_EQ (playing().file, "gu_percussive_organ.sf2");

    ASSERT_TRUE (sounds.getChildFile ("gu_percussive_organ.sf2").deleteFile());
    settleSoundLists();
    EXPECT_EQ (playing().file, "qor_bass_1.sf2");
    const auto chosenGone = juce::String (SoundNotices::chosenNotInstalled).replace ("<sound>", "Percussive Organ");
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return column().soundButton.getTooltip() == chosenGone; }))
        << column().soundButton.getTooltip();
    openMenu();
    EXPECT_TRUE (platform.menus.getLast().contains (chosenGone)) << platform.menus.getLast().joinIntoString ("|");
    EXPECT_EQ (platform.tickedMenuItems.getLast(), juce::StringArray()) << "the menu marks a sound that does not play";

    // under "Automatic" the patch's own sound gone: "Grand Piano" plays, and the sound is named as
    // the menu names it
    generator().setSoundName (GeneratorModel::automaticSoundName);
    ASSERT_TRUE (sounds.getChildFile ("qor_bass_1.sf2").deleteFile());
    settleSoundLists();
    activate ("acid 002");
    activate ("basic bass offbeat");
    EXPECT_EQ (playing().file, "Grand Piano.sf2");
    const auto patchGone = juce::String (SoundNotices::notInstalled).replace ("<fallback>", "Grand Piano").replace ("<sound>", "Synth Bass");
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return column().soundButton.getTooltip() == patchGone; }))
        << column().soundButton.getTooltip();
    openMenu();
    EXPECT_TRUE (platform.menus.getLast().contains (patchGone)) << platform.menus.getLast().joinIntoString ("|");
    EXPECT_EQ (platform.tickedMenuItems.getLast(), juce::StringArray ("Automatic"));
}

// A SoundFont that FluidSynth cannot read was ticked in the menu as the sound that plays, and
// stayed silent with only the log (which a host's user never sees) saying why.
TEST_F (SoundMenu, ASoundFontThatDoesNotLoadIsSaidAndNotMarked)
{
    activate ("acid 002");
    const auto file = SynthAudioSource::getUserSoundsFolder().getChildFile ("qor_trancepiano_3.sf2");
    ASSERT_TRUE (file.replaceWithText ("not a SoundFont"));
    settleSoundLists();
    choose ("Trance Piano");
    EXPECT_EQ (playing().file, file.getFileName());

    const auto problem = juce::String (SoundFontRefusals::notLoaded).replace ("<reason>", SoundFontRefusals::notASoundFont)
                             .replace ("<file>", file.getFullPathName());
    const auto said = juce::String (SoundNotices::notLoaded).replace ("<sound>", "Trance Piano").replace ("<problem>", problem);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return column().soundButton.getTooltip() == said; }))
        << column().soundButton.getTooltip();
    openMenu();
    EXPECT_TRUE (platform.menus.getLast().contains (said)) << platform.menus.getLast().joinIntoString ("|");
    EXPECT_FALSE (platform.tickedMenuItems.getLast().contains ("Trance Piano"));

    // a sound that loads is marked again and nothing is said
    generator().setSoundName ("Synth Strings");
    EXPECT_EQ (playing().file, "msg_synth_strings_2.sf2");
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return column().soundButton.getTooltip().isEmpty(); }));
    openMenu();
    EXPECT_EQ (platform.tickedMenuItems.getLast(), juce::StringArray ("Synth Strings"));
}
