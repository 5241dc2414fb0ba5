#include "UiTestSupport.h"
#include "foundation/BuildIdentity.h"
#include "../generator/RenderTestSupport.h"
#include "RecordingPlatformServices.h"
#include "generator/GeneratorRenderJobs.h"
#include "foundation/PlatformServices.h"
#include "ui/GeneratorMainComponent.h"
#include "ui/PluginLookAndFeel.h"
#include "ui/ModificatorComponentsHolder.h"

using namespace rendertest;

namespace
{
    // What the message thread sees while an export runs: the modal loop of the progress window
    // keeps dispatching, so a timer of the test watches the window from inside it.
    class ProgressWindowWatcher : public juce::Timer
    {
    public:
        explicit ProgressWindowWatcher (GeneratorModel& model) : generator (model) { startTimer (5); }
        ~ProgressWindowWatcher() override { stopTimer(); }

        void timerCallback() override
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            if (alert == nullptr)
                return;

            if (! seen)
            {
                seen = true;
                title = alert->getName();
                buttons = alert->getNumButtons();
                onDesktop = alert->isOnDesktop() && alert->isVisible();
                for (auto* child : alert->getChildren())
                    progressBar = progressBar || dynamic_cast<juce::ProgressBar*> (child) != nullptr;
            }

            backgroundJobRanMeanwhile = backgroundJobRanMeanwhile || generator.generatorTaskInvisible->isThreadRunning();
            if (onWindow)
                onWindow (*alert);
        }

        GeneratorModel& generator;
        std::function<void (juce::AlertWindow&)> onWindow;
        bool seen = false;
        juce::String title;
        int buttons = 0;
        bool onDesktop = false;
        bool progressBar = false;
        bool backgroundJobRanMeanwhile = false;
    };

    class ExportProgressWindow : public RenderFixture
    {
    protected:
        // Takes the export's closing message; a test that looks at the boxes installs its own.
        testsupport::RecordingPlatformServices quietPlatform;

        void SetUp() override
        {
            ASSERT_TRUE (uitest::screenAvailable);
            setCurrentProgression ({ { { 48, 52, 55 }, 0, 768 }, { { 53, 57, 60 }, 768, 1536 } });
            // The progress window is centred on the open editor.
            editor.setSize (600, 400);
            editor.addToDesktop (0);
            editor.setVisible (true);
            plugin.editor = &editor;
        }

        void TearDown() override
        {
            generator.stopBackgroundJob();
            plugin.editor = nullptr;
            testsupport::pumpMessages();
        }

        PatchModel& patch (int i) { return *generator.patchModels[i]; }

        // The export runs beside the message thread: its window closes and the task is handed back
        // once the job has ended (a hang guard, not a timing).
        bool waitForExportToEnd()
        {
            return testsupport::pumpUntil ([this]
            {
                return generator.exportTask == nullptr && ! generator.isGenerating.load()
                       && juce::Component::getCurrentlyModalComponent() == nullptr;
            }, 60000);
        }

        juce::StringArray midiFilesIn (const juce::File& folder)
        {
            juce::StringArray written;
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.mid"))
                written.add (file.getRelativePathFrom (folder));
            written.sort (false);
            return written;
        }

        juce::Component editor;
    };
}

TEST_F (ExportProgressWindow, TheExportButtonRunsTheJobInTheProgressWindowAndWritesEveryFile)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    for (int i = 0; i < 3; ++i)
        patches.push_back (makePatch ("Name: Walk", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: Solo", { "0|-|0|#" }));
    useOnlyPatches (std::move (patches));

    testsupport::RecordingPlatformServices platform;
    testsupport::TemporaryFolder folder;
    platform.fileAnswers.push_back ({ folder.get() });
    platform.okCancelAnswers.push_back (true);

    ModificatorComponentsHolder column (&plugin);
    ProgressWindowWatcher watcher (generator);
    column.exportButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return watcher.seen; }));
    ASSERT_TRUE (waitForExportToEnd());

    EXPECT_EQ (watcher.title, juce::String (BuildIdentity::projectName()) + ": Generating new content...");
    EXPECT_EQ (watcher.buttons, 1) << "Cancel";
    EXPECT_TRUE (watcher.progressBar);
    EXPECT_TRUE (watcher.onDesktop);

    ASSERT_EQ (platform.countBoxes ("okCancel"), 1);
    for (const auto& box : platform.boxes)
        if (box.kind == "okCancel")
        {
            EXPECT_EQ (box.message, "Write the files to different subfolders?");
        }
    EXPECT_EQ (plugin.stringVariables["lastMidiExportFolder"], folder.get().getFullPathName());
    EXPECT_EQ (midiFilesIn (folder.get()),
               juce::StringArray ({ "Solo.mid", "Walk/Walk 002.mid", "Walk/Walk 003.mid", "Walk/Walk.mid" }));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (patch (i).hasGeneratedData) << i;
    EXPECT_EQ (generator.activePatchModel.load(), &patch (0)) << "the first rendered patch becomes active";
}

TEST_F (ExportProgressWindow, AnExportWhileABackgroundJobRendersStopsTheJobAndWritesEveryFile)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: slow\nNumberOfBeats: 64", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: short", { "0|1|2|1" }));
    useOnlyPatches (std::move (patches));

    // The job is held in the middle of its first patch; the export's stop of the job releases it.
    renderHold.arm (3072);
    generator.generatePatchesOutput (true, true, false, {});
    ASSERT_TRUE (renderHold.waitUntilHeld());
    ASSERT_TRUE (plugin.offlineRendering);
    ASSERT_TRUE (generator.generatorTaskInvisible->isThreadRunning());

    testsupport::TemporaryFolder folder;
    generator.exportIntoSubfolders = false;
    ProgressWindowWatcher watcher (generator);
    generator.exportAllPatchesToDirectory (folder.get().getFullPathName());
    ASSERT_TRUE (waitForExportToEnd());

    EXPECT_TRUE (watcher.seen) << "the export ran in its progress window";
    EXPECT_FALSE (watcher.backgroundJobRanMeanwhile) << "one render at a time";
    EXPECT_EQ (midiFilesIn (folder.get()), juce::StringArray ({ "short.mid", "slow.mid" }));
    EXPECT_TRUE (patch (0).hasGeneratedData);
    EXPECT_TRUE (patch (1).hasGeneratedData);
    EXPECT_FALSE (generator.isGenerating.load());
}

TEST_F (ExportProgressWindow, CancelEndsTheExportInsideAPatchAndKeepsTheFilesWrittenBefore)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: first", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: slow\nNumberOfBeats: 64", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: last", { "0|-|0|#" }));
    useOnlyPatches (std::move (patches));

    testsupport::TemporaryFolder folder;
    generator.exportIntoSubfolders = false;
    ProgressWindowWatcher watcher (generator);

    // The second patch is held in its middle until the Cancel asks the export's thread to exit; a
    // render that did not end then would leave the window to kill its thread, and the render lock
    // and the flags checked below set. How fast a cancel ends is measured by OfflineRenderBench.
    renderHold.arm (3072);
    bool cancelled = false;
    watcher.onWindow = [&] (juce::AlertWindow& window)
    {
        if (! cancelled && renderHold.isHeld())
        {
            cancelled = true;
            window.triggerButtonClick ("Cancel");
        }
    };

    generator.exportAllPatchesToDirectory (folder.get().getFullPathName());
    ASSERT_TRUE (waitForExportToEnd());

    ASSERT_TRUE (cancelled) << "the watcher never saw the second patch rendering";
    EXPECT_LT (patch (0).totalTicks, 3072) << "only the second patch reaches the hold";
    EXPECT_LE (renderHold.ticksAfterHold(), 32) << "a render looks for an exit request every 32 ticks";

    EXPECT_EQ (midiFilesIn (folder.get()), juce::StringArray ({ "first.mid" })) << "files written before the Cancel stay, put under their names as the export ends";
    EXPECT_TRUE (patch (0).hasGeneratedData);
    EXPECT_FALSE (patch (1).hasGeneratedData) << "a cut-short clip is not a rendered one";
    EXPECT_FALSE (patch (2).hasGeneratedData);
    EXPECT_EQ (generator.activePatchModel.load(), &patch (0)) << "the hand-over follows a Cancel too";
    EXPECT_FALSE (generator.isGenerating.load());
    EXPECT_FALSE (plugin.offlineRendering);
    EXPECT_EQ (plugin.renderingPatch.load(), 0);
    EXPECT_FALSE (plugin.renderLock.isBusy());

    // The cancelled thread ended on its own: the next export renders and writes everything.
    testsupport::TemporaryFolder again;
    generator.exportAllPatchesToDirectory (again.get().getFullPathName());
    ASSERT_TRUE (waitForExportToEnd());
    EXPECT_EQ (midiFilesIn (again.get()), juce::StringArray ({ "first.mid", "last.mid", "slow.mid" }));
}

// An export renders every available patch afresh: a tile that showed a rendered clip hears that its
// clip is no longer the rendered one before the export renders it again, so it never offers a clip
// the export is replacing.
TEST_F (ExportProgressWindow, AnExportTellsTheTilesThatItInvalidatesTheirClips)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: shown", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: waiting", { "0|-|0|#" }));
    useOnlyPatches (std::move (patches));
    patch (0).setIsShowing (true);
    patch (1).setIsShowing (false);
    generator.generatePatchesOutput (false, true, false, {});
    ASSERT_TRUE (patch (0).hasGeneratedData);
    ASSERT_FALSE (patch (1).hasGeneratedData);
    testsupport::pumpMessages();

    generatortest::MessageLog shown ({ &patch (0) });
    generatortest::MessageLog waiting ({ &patch (1) });
    testsupport::TemporaryFolder folder;
    generator.exportIntoSubfolders = false;
    generator.exportAllPatchesToDirectory (folder.get().getFullPathName());
    ASSERT_TRUE (waitForExportToEnd());

    EXPECT_EQ (shown.collect(), juce::StringArray ({ "pmGeneratedDataChanged", "pmNewMidiFile", "pmGeneratedDataChanged" }));
    EXPECT_EQ (waiting.collect(), juce::StringArray ({ "pmNewMidiFile", "pmGeneratedDataChanged" })) << "nothing to invalidate";
    EXPECT_TRUE (patch (0).hasGeneratedData);
    EXPECT_TRUE (patch (1).hasGeneratedData);
}

// The host may close the editor at any moment: while the subfolder question is open, or while the
// export renders in its progress window. Neither the box nor the export runs a message loop inside
// the editor's button, and neither keeps the editor: the export finishes on its own and writes
// every file.
TEST_F (ExportProgressWindow, ClosingTheEditorDuringTheBoxOrTheExportLetsTheExportFinish)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: first", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: second", { "0|-|0|#" }));
    useOnlyPatches (std::move (patches));

    struct Case { const char* closedDuring; bool answer; };
    for (const auto& c : { Case { "the folder chooser", true }, Case { "the subfolder question", false },
                           Case { "the export", true } })
    {
        testsupport::RecordingPlatformServices platform;
        testsupport::TemporaryFolder folder;
        platform.fileAnswers.push_back ({ folder.get() });
        platform.okCancelAnswers.push_back (c.answer);

        // An editor of its own with the left column whose button starts the export; the test
        // closes it as a host does, button and all.
        struct ClosableEditor : public juce::Component
        {
            explicit ClosableEditor (PluginModel* model) : column (model) { addAndMakeVisible (column); }
            ModificatorComponentsHolder column;
        };
        auto closable = std::make_unique<ClosableEditor> (&plugin);
        closable->setSize (600, 483);
        closable->addToDesktop (0);
        closable->setVisible (true);
        plugin.editor = closable.get();
        auto& column = closable->column;

        const auto closeEditor = [&]
        {
            plugin.editor = nullptr;
            closable.reset();
        };

        if (juce::String (c.closedDuring) == "the folder chooser")
        {
            // The chooser waits for its answer; the host closes the editor meanwhile.
            platform.whileNextMenuOrChooserIsOpen = closeEditor;
            column.exportButton.onClick();
            ASSERT_EQ (platform.countBoxes ("okCancel"), 1);
            EXPECT_EQ (platform.boxes.back().associatedComponent, nullptr) << "the question goes to no editor";
            ASSERT_TRUE (testsupport::flushMessages());
        }
        else if (juce::String (c.closedDuring) == "the subfolder question")
        {
            // The click asks the question; its answer comes with the next messages, after the close.
            column.exportButton.onClick();
            ASSERT_EQ (platform.countBoxes ("okCancel"), 1);
            closeEditor();
            // the answer, which starts the export with no editor left to hold its window
            ASSERT_TRUE (testsupport::flushMessages());
        }
        else
        {
            // The render lock held here keeps the export's first render waiting until the editor
            // is closed.
            const RenderLock::Scope holdTheEngine (plugin.renderLock);
            column.exportButton.onClick();
            ASSERT_TRUE (testsupport::pumpUntil ([this] { return generator.exportTask != nullptr; }, 30000));
            closeEditor();
        }
        ASSERT_TRUE (waitForExportToEnd()) << c.closedDuring;

        EXPECT_EQ (midiFilesIn (folder.get()), juce::StringArray ({ "first.mid", "second.mid" })) << c.closedDuring;
        EXPECT_EQ (generator.exportIntoSubfolders, c.answer) << c.closedDuring;
        EXPECT_TRUE (patch (0).hasGeneratedData && patch (1).hasGeneratedData) << c.closedDuring;
        EXPECT_FALSE (plugin.renderLock.isBusy());
        plugin.editor = &editor;
    }
}

// An export that stops early at a clip it cannot write had cleared every tile's clip: the tiles it
// never reached showed "(calculating)" with a busy bar until the user scrolled. Now they keep their
// clips. The active patch lies beyond the stop, so that no hand-over message of its own asks the
// page for a render.
TEST_F (ExportProgressWindow, AnExportThatStopsAtAClipItCannotWriteLeavesNoTileCalculating)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: first", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: second", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: third", { "0|-|0|#" }));
    patches.push_back (makePatch ("Name: fourth", { "0|1" }));
    useOnlyPatches (std::move (patches));

    GeneratorMainComponent page (&plugin);
    page.setSize (891, 510);
    generator.stopBackgroundJob();
    generator.generatePatchesOutput (false, true, false, {});
    generator.activePatchModel = &patch (3);
    testsupport::pumpMessages();

    const auto calculating = [&page]
    {
        juce::StringArray names;
        for (auto* tile : page.tiles)
            if (tile->isVisible() && (! tile->dragBox->isEnabled() || tile->progressBar.isVisible()))
                names.add (tile->patchModel->name);
        return names;
    };
    ASSERT_EQ (calculating(), juce::StringArray()) << "every tile in view was rendered before the export";

    // a folder where the second clip's file should go: no file can be written there
    testsupport::TemporaryFolder folder;
    ASSERT_TRUE (folder.get().getChildFile ("second.mid").createDirectory());
    generator.exportIntoSubfolders = false;
    generator.exportAllPatchesToDirectory (folder.get().getFullPathName());
    ASSERT_TRUE (waitForExportToEnd());
    EXPECT_TRUE (folder.get().getChildFile ("first.mid").existsAsFile());
    EXPECT_FALSE (folder.get().getChildFile ("third.mid").exists()) << "the export stopped before it";

    // Until no tile waits, or nothing is left that would render one (a hang guard, not a timing).
    const auto nothingPending = [this]
    {
        return ! generator.generatorTaskTimer->isTimerRunning() && ! generator.generatorTaskInvisible->isThreadRunning()
               && ! generator.isGenerating.load() && generator.exportTask == nullptr;
    };
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return calculating().isEmpty() || nothingPending(); }, 60000));
    testsupport::pumpMessages();
    EXPECT_EQ (calculating(), juce::StringArray());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (patch (i).hasGeneratedData) << patch (i).name;

    generator.stopBackgroundJob();
    generator.activePatchModel = nullptr;
}

// The box that ends an export is the export's: titled "Export", with the count and the folder. Its
// picture (the box as the desktop shows it, in the plug-in's look) is one of the screenshots.
TEST_F (ExportProgressWindow, PictureOfTheBoxThatEndsAnExport)
{
    std::vector<std::unique_ptr<PatchModel>> patches;
    patches.push_back (makePatch ("Name: Walk", { "0|1|2|1" }));
    patches.push_back (makePatch ("Name: Solo", { "0|-|0|#" }));
    useOnlyPatches (std::move (patches));

    PluginLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    JucePlatformServices desktop;
    const ScopedPlatformServices realBoxes (desktop);

    testsupport::TemporaryFolder folder;
    const auto exportFolder = folder.get().getChildFile ("My clips");
    ASSERT_TRUE (exportFolder.createDirectory());
    generator.exportIntoSubfolders = false;
    generator.exportAllPatchesToDirectory (exportFolder.getFullPathName());
    ASSERT_TRUE (testsupport::pumpUntil ([this]
    {
        return generator.exportTask == nullptr && dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr;
    }, 60000));

    auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Export");
    EXPECT_TRUE (uitest::writePngToBuildFolder (uitest::paint (*box), "export-box.png"));

    box->exitModalState (0);
    ASSERT_TRUE (testsupport::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
