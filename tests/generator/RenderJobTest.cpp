/*
 * Drives the generator's render requests from start to finish and checks what they leave behind:
 * clips, messages, player and synthesizer settings, and exported files. Each test fills the
 * generator with small patches over one short progression, then makes a background request, a
 * request that renders before it returns, or an export. Background requests pass through a
 * debounce timer into a worker thread, so those tests either tick the timer themselves or pump
 * messages until timer and thread are both at rest. Where a test needs a job to be in the middle
 * of a patch, it arms the render hold before the request, waits until the render is held, and only
 * then acts.
 */
#include "RenderTestSupport.h"
#include "RecordingPlatformServices.h"
#include "chords/ChordProgressionModel.h"

using namespace rendertest;
using namespace generatortest;

namespace
{
    // The tests share the fixture's generator and plug-in model. A test reads a patch by its index
    // in the order in which it was pushed, so it must first install its patches with
    // useOnlyPatches.
    class RenderJobTest : public RenderFixture
    {
    protected:
        // Takes the export's closing message; a test that looks at the boxes installs its own.
        testsupport::RecordingPlatformServices quietPlatform;

        void SetUp() override
        {
            // Two chords of 768 ticks each. At 96 ticks a beat and four beats a bar, that is two
            // bars a chord and 1536 ticks, or four bars, for the progression.
            setCurrentProgression ({ { { 48, 52, 55 }, 0, 768 }, { { 53, 57, 60 }, 768, 1536 } });
        }

        // A failed ASSERT leaves the test body at once, perhaps with a job still running or held.
        // The stop here runs in that case too, and its exit request also releases a hold.
        void TearDown() override { generator.stopBackgroundJob(); }

        PatchModel& patch (int i) { return *generator.patchModels[i]; }

        // The host-synced player takes its clip over at its next tick, as the audio thread does.
        int hostSyncedLoopLength()
        {
            juce::Array<juce::MidiMessage> messages;
            // The clip is taken over inside this call, so the loop length must be read after it;
            // before the tick it would still be that of the previous clip. An empty clip gives 0.
            generator.dawSyncedMidiFilePlayer.newTickHasHappened (0, 0, true, nullptr, 0.0, 0, messages);
            return generator.dawSyncedMidiFilePlayer.loopLength.load();
        }

        bool waitForIdle()
        {
            // Both conditions are needed: during the debounce the timer runs but the thread does
            // not yet, so a look at the thread alone would call a request finished before its job
            // had begun.
            return testsupport::pumpUntil ([this] { return ! generator.generatorTaskInvisible->isThreadRunning()
                                                           && ! generator.generatorTaskTimer->isTimerRunning(); });
        }
    };
}

// Every request must restart the countdown, not merely join it. If the first request's countdown
// ran on, its twelfth tick would come two ticks after the loop, with ticksAfterLast at 3; the
// expected 12 is reached only when the last request counts anew.
TEST_F (RenderJobTest, TenRequestsATickApartStartOneJobOnTheTwelfthTickAfterTheLast)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: a", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: b", { "0|-|0|#" }));
    useOnlyPatches (std::move (patches));
    MessageLog log ({ &patch (0), &patch (1) });

    // The debounce is counted in the timer's 20 ms ticks; the test ticks the timer itself, so the
    // count does not depend on how often a loaded machine's timer thread gets to run.
    auto& timer = *generator.generatorTaskTimer;
    // Read from the countdown and not from the thread, because a short job could start and end
    // between two looks at the thread.
    const auto jobStarted = [&] { return timer.countdown == GeneratorTaskTimer::idle; };
    for (int i = 0; i < 10; ++i)
    {
        generator.generatePatchesOutput (true, true, false, {});
        if (i == 0)
        {
            ASSERT_TRUE (timer.isTimerRunning());
            EXPECT_EQ (timer.getTimerInterval(), GeneratorTaskTimer::intervalMs);
            EXPECT_EQ (GeneratorTaskTimer::intervalMs, 20);
            timer.stopTimer();
        }
        // The next request comes a tick later.
        timer.timerCallback();
        ASSERT_FALSE (jobStarted()) << "request " << i;
    }

    // Starts at 1 because the last request has already had its first tick at the end of the loop
    // above. The bound of 100 makes a job that never starts fail the check below instead of
    // hanging the test.
    int ticksAfterLast = 1;
    while (! jobStarted() && ticksAfterLast < 100)
    {
        timer.timerCallback();
        ++ticksAfterLast;
    }
    EXPECT_EQ (ticksAfterLast, 12) << "the job starts on the twelfth tick after the last request";

    ASSERT_TRUE (waitForIdle());
    // Each patch sends its new clip first and its changed state second, and patch a is finished
    // before patch b begins. A patch rendered twice would add another pair.
    EXPECT_EQ (log.collect().joinIntoString (","),
               "pmNewMidiFile,pmGeneratedDataChanged,pmNewMidiFile,pmGeneratedDataChanged")
        << "one job rendered each patch once";
    EXPECT_EQ (generator.activePatchModel.load(), &patch (0)) << "the first rendered patch becomes active";
}

// The second patch is out of view when the job starts, so the job can only find it by looking
// through the patches again after the first one. The hold at tick 96 of 3072 keeps the first
// render unfinished while the second tile comes into view.
TEST_F (RenderJobTest, ARequestDuringAJobIsDroppedButAWaitingTileFurtherDownIsStillRendered)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: a\nNumberOfBeats: 32", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: b", { "0|1|2|1" }));
    useOnlyPatches (std::move (patches));
    patch (1).isShowing = false;

    renderHold.arm (96);
    generator.generatePatchesOutput (true, true, false, {});
    ASSERT_TRUE (renderHold.waitUntilHeld());
    ASSERT_TRUE (generator.isGenerating.load());

    patch (1).isShowing = true;
    generator.generatePatchesOutput (true, true, false, {});
    // An accepted request starts the debounce timer, so a timer at rest right after the call shows
    // that this one was not queued for later either.
    EXPECT_FALSE (generator.generatorTaskTimer->isTimerRunning()) << "the request was dropped";
    renderHold.release();

    ASSERT_TRUE (waitForIdle());
    EXPECT_TRUE (patch (0).hasGeneratedData);
    EXPECT_TRUE (patch (1).hasGeneratedData) << "the running job picked up the tile further down";
}

// The cancel has to work inside a patch, not just between two, and must leave nothing raised that
// would stop the next job. The single patch has 32 beats of 96 ticks, so 3072 ticks, and a render
// that ignored the cancel would go on for 1536 more.
TEST_F (RenderJobTest, ACancelEndsTheJobInsideItsPatchAndTheNextRequestRenders)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: eight bars\nNumberOfBeats: 32", { "0|1|2|1", "0|-|0|#" }));
    useOnlyPatches (std::move (patches));

    // Held halfway through the patch's 3072 ticks; the cancel comes while it is held.
    renderHold.arm (1536);
    generator.generatePatchesOutput (true, true, false, {});
    ASSERT_TRUE (renderHold.waitUntilHeld());
    // Without these two checks the ones after the cancel would prove little, since the same flags
    // are also down when no render has begun.
    ASSERT_TRUE (plugin.offlineRendering) << "inside the patch";
    ASSERT_TRUE (plugin.renderLock.isBusy());

    // Nothing else releases the hold: the cancel's exit request does, and the render must end at
    // its next look instead of running on to the end of the patch.
    generator.stopBackgroundJob();
    EXPECT_LE (renderHold.ticksAfterHold(), 32) << "a render looks for an exit request every 32 ticks";

    // Looked at without pumping or waiting: stopBackgroundJob has to come back only when the job
    // has ended and the render has given back its lock and flags.
    EXPECT_FALSE (generator.isGenerating.load());
    EXPECT_FALSE (plugin.offlineRendering);
    EXPECT_EQ (plugin.renderingPatch.load(), 0);
    EXPECT_FALSE (plugin.renderLock.isBusy());
    EXPECT_FALSE (patch (0).hasGeneratedData) << "a cut-short clip is not a rendered one";

    generator.generatePatchesOutput (true, true, false, {});
    ASSERT_TRUE (waitForIdle());
    EXPECT_TRUE (patch (0).hasGeneratedData);
    EXPECT_EQ (patch (0).totalTicks, 3072);
}

// A setting that changes the sound of the clips must make them invalid before it announces itself,
// so that a listener to the announcement does not find old clips still marked as rendered. Setting
// the value it already has must do nothing at all.
TEST_F (RenderJobTest, ANewSwingStopsBothPlayersInvalidatesAndThenAnnouncesItself)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: a", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: b", { "0|-|0|#" }));
    patches.push_back (makePatch ("Name: c", { "0|1" }));
    useOnlyPatches (std::move (patches));
    generator.generatePatchesOutput (false, true, false, {});
    ASSERT_TRUE (patch (0).hasGeneratedData && patch (1).hasGeneratedData && patch (2).hasGeneratedData);
    // With its flag down this patch has no clip to invalidate, so just two pmGeneratedDataChanged
    // messages are expected from three patches. It still loses its tile, which together with patch
    // b's makes the two pmShowingChanged messages.
    patch (2).hasGeneratedData = false;
    ASSERT_EQ (generator.activePatchModel.load(), &patch (0));
    testsupport::pumpMessages();

    // Both players get something to lose: the preview player is set going and the host-synced one
    // holds a clip, so the checks after the swing see a real stop. The play state reads -1 after
    // play and -2 after a setter's stop.
    generator.generatorMidiPlayer->setMidiFile (patch (0).getClip()->midiFile, -1);
    generator.generatorMidiPlayer->play (nullptr);
    ASSERT_GT (hostSyncedLoopLength(), 0);

    MessageLog log ({ &generator, &patch (0), &patch (1), &patch (2) });
    generator.setSwing (0.6);
    EXPECT_EQ (generator.generatorMidiPlayer->playState.load(), -2);
    EXPECT_EQ (hostSyncedLoopLength(), 0) << "the host-synced clip is empty";
    EXPECT_EQ (log.collect(), juce::StringArray ({ "pmGeneratedDataChanged", "pmGeneratedDataChanged", "pmShowingChanged",
                                                   "pmShowingChanged", "gmSwingChange" }));
    EXPECT_TRUE (patch (0).isShowing) << "the active patch keeps its tile";
    EXPECT_FALSE (patch (1).isShowing);

    MessageLog again ({ &generator, &patch (0), &patch (1), &patch (2) });
    generator.generatorMidiPlayer->play (nullptr);
    generator.setSwing (0.6);
    EXPECT_TRUE (again.collect().isEmpty());
    EXPECT_EQ (generator.generatorMidiPlayer->playState.load(), -1) << "the same value stops nothing";

    // The stops column tells whether the setter also halts the preview player. The new hash code
    // for chords and scale invalidates the clips like the others but lets the player go on.
    struct Case { const char* message; std::function<void()> set; bool stops; };
    const Case cases[] = {
        { "gmSpeedModificatorChange", [&] { generator.setSpeedModificator (2.0); }, true },
        { "gmSwingTypeChange", [&] { generator.setSwingType (8); }, true },
        { "gmOctShiftChange", [&] { generator.setOctaveShift (-1); }, true },
        { "gmHashCodeForChordsAndScaleChange", [&] { generator.setHashCodeForChordsAndScale (77); }, false },
    };
    for (const auto& c : cases)
    {
        // The setter before has invalidated this clip, so it is marked as rendered again;
        // otherwise the next setter would find nothing to invalidate and send only its own
        // message. Its tile is already gone since the swing change, so no pmShowingChanged joins
        // the two.
        patch (1).hasGeneratedData = true;
        generator.generatorMidiPlayer->play (nullptr);
        MessageLog one ({ &generator, &patch (1) });
        c.set();
        EXPECT_EQ (one.collect(), juce::StringArray ({ "pmGeneratedDataChanged", c.message })) << c.message;
        EXPECT_EQ (generator.generatorMidiPlayer->playState.load() == -2, c.stops) << c.message;
    }
}

// Page 1 hands over the progression, page 2 the active patch's clip, and page 0 an empty clip. The
// clip's 3072 ticks are exactly twice the progression's 1536, so it can loop at its full length
// and still end together with the chords.
TEST_F (RenderJobTest, PageSwitchesHandOverTheProgressionOrTheActiveClipLoopedAtTheProgressionsEnd)
{
    // A 4-bar progression and a patch of 8 bars.
    setCurrentProgression ({ { { 48, 52, 55 }, 0, 768 }, { { 53, 57, 60 }, 768, 1536 } });
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: eight bars\nNumberOfBeats: 32", { "0|1|2|1" }));
    useOnlyPatches (std::move (patches));
    generator.generatePatchesOutput (false, true, false, {});
    ASSERT_EQ (patch (0).totalTicks, 3072);
    ASSERT_EQ (generator.activePatchModel.load(), &patch (0));
    ASSERT_EQ (generator.getProgressionEndInTicks(), 1536);

    generator.setCurrentPageIndex (1);
    EXPECT_EQ (hostSyncedLoopLength(), 1536) << "the progression, whole bars";

    MessageLog log ({ &generator });
    generator.setCurrentPageIndex (2);
    EXPECT_EQ (hostSyncedLoopLength(), 3072) << "the 8-bar clip loops whole";
    // The clip is handed over before the page change is announced, so a listener to gmPageIndex
    // finds the player already supplied.
    EXPECT_EQ (log.collect(), juce::StringArray ({ "gmSetMidiFileForDawPlay", "gmPageIndex" }));

    MessageLog none ({ &generator });
    generator.setCurrentPageIndex (2);
    // Choosing the page that is already open sends nothing, not even a second hand-over of the
    // same clip.
    EXPECT_TRUE (none.collect().isEmpty());

    generator.setCurrentPageIndex (0);
    EXPECT_EQ (hostSyncedLoopLength(), 0) << "the choose page hands nothing over";
}

TEST_F (RenderJobTest, TheHandOverSetsTheSoundTheHighPassAndTheGainOfThePreviewSynthesizer)
{
    auto& synth = plugin.synthAudioSource;
    // The sine sound keeps any name; a SoundFont sound would fall back to an installed one.
    synth.setUsingSineWaveSound();
    synth.setOutputGain (0.5f);
    // the sound's name is written on the synthesizer's loader thread
    synth.startLoading();

    struct Case { const char* sound; double cutoff; };
    // Both names that contain qor, once in capitals at the start and once in small letters after
    // another word, get the cut-off 2. The name without it gets 71, while the filter's Q is the
    // same for all three.
    for (const auto& c : { Case { "Grand Piano", 71.0 }, Case { "QOR_Supersaw_2", 2.0 }, Case { "my qor_pad", 2.0 } })
    {
        // A value that no hand-over sets, so that the 0.8 found below must come from this round
        // and not from the one before.
        synth.setPatchGain (3.0f);
        generator.setMidiFileForDawPlay ({}, -1, c.sound, 0.8f);
        // The name is written on the loader thread, so reading it before the switch is done could
        // give the previous round's sound and would race with the write.
        ASSERT_TRUE (synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
        EXPECT_EQ (synth.soundName, c.sound);
        EXPECT_EQ (synth.highPassCutoff.load(), c.cutoff) << c.sound;
        EXPECT_EQ (synth.highPassQ.load(), 0.42) << c.sound;
        EXPECT_FLOAT_EQ (synth.patchGain.load(), 0.8f) << c.sound;
    }

    // The output gain of the host state is the synthesizer's own.
    const auto xml = generator.getXmlFromModel();
    // The hand-overs above set the patch gain to 0.8 each time. The saved state must still hold
    // the 0.5 given to setOutputGain, or a patch's own gain would end up in the host's project.
    EXPECT_EQ (xml->getChildByName ("general")->getDoubleAttribute ("outputGain"), 0.5);
}

// Checks the files on disk through a separate MIDI reader in Python, so that a mistake shared by
// the program's own writing and reading cannot hide.
TEST_F (RenderJobTest, ExportWritesEveryAvailablePatchIntoSubfoldersOrFlat)
{
    const auto python = testsupport::findPythonWithMido();
    ASSERT_TRUE (python.isNotEmpty()) << "python3-mido is needed (scripts/setup-deps.sh installs it)";

    // A script with three numbered variants, one single patch, and one hidden by the filter.
    std::vector<std::unique_ptr<PatchModel>> patches;
    for (int i = 0; i < 3; ++i)
        patches.push_back (makePatch ("Name: Walk/Bass", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: Solo", { "0|-|0|#" }));
    patches.push_back (makePatch ("Name: Hidden", { "0|1" }));
    patches.back()->isAvailable = false;
    useOnlyPatches (std::move (patches));
    // Patches of the same name are numbered when they are installed: the first keeps its plain
    // name and the next ones get 002 and 003. The expected file names rest on this.
    ASSERT_EQ (patch (1).name, "Walk/Bass 002");

    struct Case { bool subfolders; juce::StringArray files; };
    // The slash in the name becomes a space in folder, file and track names, so it never makes a
    // folder by itself. Only the script with several variants gets a subfolder; Solo lies at the
    // top in both cases.
    const Case cases[] = {
        { true, { "Walk Bass/Walk Bass.mid", "Walk Bass/Walk Bass 002.mid", "Walk Bass/Walk Bass 003.mid", "Solo.mid" } },
        { false, { "Walk Bass.mid", "Walk Bass 002.mid", "Walk Bass 003.mid", "Solo.mid" } },
    };
    const juce::StringArray trackNames { "Walk Bass", "Walk Bass 002", "Walk Bass 003", "Solo" };

    for (const auto& c : cases)
    {
        testsupport::TemporaryFolder folder;
        generator.exportIntoSubfolders = c.subfolders;
        generator.generatePatchesOutput (true, false, true, folder.get().getFullPathName());

        juce::StringArray written;
        for (const auto& file : folder.get().findChildFiles (juce::File::findFiles, true, "*.mid"))
            written.add (file.getRelativePathFrom (folder.get()));
        // A folder search promises no order, so both lists are sorted before they are compared.
        written.sort (false);
        auto expected = c.files;
        expected.sort (false);
        EXPECT_EQ (written, expected) << c.subfolders;
        ASSERT_FALSE (quietPlatform.boxes.empty()) << "a finished export says so";
        EXPECT_EQ (quietPlatform.boxes.back().message,
                   "The export wrote the 4 clips the filter shows, not the 1 it hides:\n" + folder.get().getFullPathName());
        EXPECT_EQ (quietPlatform.boxes.back().title, "Export") << "the box is the export's";

        juce::StringArray command { python, juce::String (HALVORSINE_SOURCE_DIR) + "/tests/generator/read_rendered_clips.py" };
        // The files are passed in the order of the case and not in the sorted one, so that entry i
        // of the reader's answer belongs to trackNames[i].
        for (const auto& file : c.files)
            command.add (folder.get().getChildFile (file).getFullPathName());
        const auto reader = testsupport::runProcess (command);
        ASSERT_EQ (reader.exitCode, 0u) << reader.output;
        const auto json = juce::JSON::parse (reader.output);
        // Text that does not parse as an array has size 0 and ends the test here, before the loop
        // indexes into it.
        ASSERT_EQ (json.size(), 4) << reader.output;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ ((int) json[i]["ticks_per_beat"], 96);
            EXPECT_EQ (json[i]["tracks"][0]["name"].toString(), trackNames[i]) << reader.output;
        }
    }
    EXPECT_FALSE (patch (4).hasGeneratedData) << "a filtered patch is neither rendered nor written";
}

// The export takes the clips the filter shows; with some hidden, its box says so, so that two files
// after a search for "gallop" do not read as a library of two clips.
TEST_F (RenderJobTest, WithAFilterOnTheExportWritesTheClipsShownAndItsBoxSaysTheOthersWereLeftOut)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: Gallop Bass", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: Walk", { "0|-|0|#" }));
    patches.push_back (makePatch ("Name: Gallop Keys", { "0|1" }));
    useOnlyPatches (std::move (patches));

    struct Case { const char* search; juce::StringArray files; juce::String words; };
    // The search ignores case, as gallop finds both Gallop patches. The cases also cover the
    // singular, 1 clip, and the empty search, which hides nothing and so gets the shorter sentence
    // without a count of hidden clips. The file names stand in sorted order because the list found
    // on disk is sorted before the comparison.
    const Case cases[] = {
        { "gallop", { "Gallop Bass.mid", "Gallop Keys.mid" }, "The export wrote the 2 clips the filter shows, not the 1 it hides:" },
        { "walk", { "Walk.mid" }, "The export wrote the 1 clip the filter shows, not the 2 it hides:" },
        { "", { "Gallop Bass.mid", "Gallop Keys.mid", "Walk.mid" }, "The export wrote 3 clips:" },
    };
    for (const auto& c : cases)
    {
        generator.setSearchString (c.search);
        testsupport::TemporaryFolder folder;
        generator.exportIntoSubfolders = false;
        // With a folder given, the export opens no chooser and has written its files when the call
        // returns.
        generator.exportAllPatchesToDirectory (folder.get().getFullPathName());

        juce::StringArray written;
        for (const auto& file : folder.get().findChildFiles (juce::File::findFiles, true, "*.mid"))
            written.add (file.getFileName());
        written.sort (false);
        EXPECT_EQ (written, c.files) << c.search;
        ASSERT_FALSE (quietPlatform.boxes.empty()) << c.search;
        EXPECT_EQ (quietPlatform.boxes.back().message, c.words + "\n" + folder.get().getFullPathName()) << c.search;
    }
}

// A folder that is gone when the export starts (a drive pulled while the chooser is open, the folder
// removed while the subfolder question is up) gets nothing written, and the export's box says so:
// the export does not end without a word. The tiles keep the clips they had.
TEST_F (RenderJobTest, AnExportWhoseFolderIsGoneWhenItStartsWritesNothingAndSaysSo)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: Solo", { "0|-|0|#" }));
    useOnlyPatches (std::move (patches));
    // The clip is made beforehand so that the last check of each case can tell whether the refused
    // export left it alone.
    generator.generatePatchesOutput (false, true, false, {});
    ASSERT_TRUE (patch (0).hasGeneratedData);

    // The number of questions tells how far the export got. A folder lost under the chooser is
    // noticed before the subfolder question, so none is asked; one lost under the question is
    // noticed after the answer, so one is.
    struct Case { const char* goneWhile; int questions; };
    for (const auto& c : { Case { "the chooser is open", 0 }, Case { "the subfolder question is up", 1 } })
    {
        // Made anew for each case, in place of the fixture's own, so that boxes, answers and hooks
        // start empty and the counts below belong to this case alone.
        testsupport::RecordingPlatformServices platform;
        testsupport::TemporaryFolder folder;
        const auto stick = folder.get().getChildFile ("stick");
        ASSERT_TRUE (stick.createDirectory());
        platform.fileAnswers.push_back ({ stick });
        platform.okCancelAnswers.push_back (true);
        const auto pullTheStick = [&] { stick.deleteRecursively(); };
        if (c.questions == 0)
            platform.whileNextMenuOrChooserIsOpen = pullTheStick;
        else
            platform.whenAskedOkCancel = pullTheStick;

        generator.exportAllPatchesToDirectory ({});
        // the answer to the question, which starts the export
        ASSERT_TRUE (testsupport::flushMessages());

        EXPECT_EQ (platform.countBoxes ("okCancel"), c.questions) << c.goneWhile;
        ASSERT_EQ (platform.countBoxes ("message"), 1) << c.goneWhile << ": the user is told";
        const auto& box = platform.boxes.back();
        EXPECT_EQ (box.title, "Export");
        EXPECT_EQ (box.message, "Nothing was exported: this folder isn't there any more:\n" + stick.getFullPathName()) << c.goneWhile;
        // Creating the missing folder again would be wrong too: with a pulled drive the files
        // would land on another disk under the same path.
        EXPECT_FALSE (stick.exists()) << c.goneWhile << ": nothing was written, and no folder made in its place";
        EXPECT_TRUE (patch (0).hasGeneratedData) << c.goneWhile << ": the tile keeps its clip";
    }
}

// The job is held halfway through the long patch, in possession of the render lock, when the
// export arrives. The export must end the job first, then render both patches itself, since the
// interrupted one has no whole clip to write.
TEST_F (RenderJobTest, AnExportWhileABackgroundJobRunsStopsTheJobAndWritesEveryFile)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: long\nNumberOfBeats: 32", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: short", { "0|1|2|1" }));
    useOnlyPatches (std::move (patches));

    // The export's stop of the job releases the hold.
    renderHold.arm (1536);
    generator.generatePatchesOutput (true, true, false, {});
    ASSERT_TRUE (renderHold.waitUntilHeld());

    testsupport::TemporaryFolder folder;
    generator.exportIntoSubfolders = false;
    generator.generatePatchesOutput (true, false, true, folder.get().getFullPathName());

    EXPECT_TRUE (folder.get().getChildFile ("long.mid").existsAsFile());
    EXPECT_TRUE (folder.get().getChildFile ("short.mid").existsAsFile());
}

// The first export opens the chooser in the user's own folder, not in whatever folder the host or
// the shell was started from; later ones open where the last export went, while it is still there.
TEST_F (RenderJobTest, TheExportChooserStartsInTheUsersFolderThenInTheLastAndACancelWritesNothing)
{
    testsupport::RecordingPlatformServices platform;
    testsupport::TemporaryFolder folder;
    const auto gone = folder.get().getChildFile ("removed since");
    const auto users = PlatformServices::firstFolder();
    ASSERT_TRUE (users.isDirectory());
    // If the test were started from the user's own folder, the first case could not tell the right
    // starting point from the working directory.
    ASSERT_NE (users, juce::File::getCurrentWorkingDirectory());

    struct Case { const char* what; juce::String last; juce::File start; };
    const Case cases[] = {
        { "never exported", {}, users },
        { "the last folder is gone", gone.getFullPathName(), users },
        { "the last folder is there", folder.get().getFullPathName(), folder.get() },
    };
    for (const auto& c : cases)
    {
        // Requests pile up in the recorder, so they are cleared for the count and index 0 to mean
        // this round's chooser.
        platform.fileRequests.clear();
        if (c.last.isEmpty())
            plugin.stringVariables.remove ("lastMidiExportFolder");
        else
            plugin.stringVariables.set ("lastMidiExportFolder", c.last);

        // No answer was queued for the chooser, which makes it behave as cancelled. The remembered
        // folder decides only where it opens.
        generator.exportAllPatchesToDirectory ({});
        ASSERT_EQ (platform.fileRequests.size(), 1u) << c.what;
        EXPECT_EQ (platform.fileRequests[0].title, "Select MIDI export directory...");
        EXPECT_EQ (platform.fileRequests[0].startingPoint, c.start) << c.what;
        EXPECT_TRUE (platform.fileRequests[0].folders);
    }
    EXPECT_TRUE (folder.get().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    EXPECT_TRUE (platform.boxes.empty()) << "no subfolder question after a cancel";
}

// Two flags decide what a request renders: isAvailable, whether the filter lets a patch through,
// and isShowing, whether its tile is in view. A plain request needs both, except for the active
// patch, which is rendered even when hidden. An export goes by the filter alone, so it takes the
// third patch though it is out of view, and leaves out the active one.
TEST_F (RenderJobTest, TheActivePatchIsRenderedAlsoWhenTheFilterHidesIt)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: hidden active", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: hidden", { "0|-|0|#" }));
    patches.push_back (makePatch ("Name: shown", { "0|1" }));
    useOnlyPatches (std::move (patches));

    // the filter hides the first two; only the third is in view
    patch (0).isAvailable = false;
    patch (1).isAvailable = false;
    patch (0).isShowing = true;
    patch (1).isShowing = true;
    patch (2).isShowing = false;
    generator.activePatchModel = &patch (0);

    // a request with nothing but the hidden active patch waiting still renders it
    generator.generatePatchesOutput (false, true, false, {});
    EXPECT_TRUE (patch (0).hasGeneratedData);
    EXPECT_GT (patch (0).getClip()->midiFile.getNumTracks(), 0);
    EXPECT_FALSE (patch (1).hasGeneratedData) << "a hidden patch that is not active waits";
    EXPECT_FALSE (patch (2).hasGeneratedData) << "a patch out of view waits";

    // an export takes only what passes the filter
    patch (0).hasGeneratedData = false;
    // The active patch's flag was lowered just before, so that finding it still down after the
    // export shows that the patch was not even rendered, besides having no file.
    testsupport::TemporaryFolder folder;
    generator.generatePatchesOutput (false, true, true, folder.get().getFullPathName());
    EXPECT_TRUE (patch (2).hasGeneratedData);
    EXPECT_FALSE (patch (0).hasGeneratedData);
    juce::StringArray written;
    for (const auto& entry : juce::RangedDirectoryIterator (folder.get(), true, "*.mid"))
        written.add (entry.getFile().getFileNameWithoutExtension());
    EXPECT_EQ (written, juce::StringArray ({ "shown" }));
}
