/*
 * Drives a real PluginModel through its state changes and checks the broadcast action messages
 * together with the fields they announce. A fixture builds a new model for each test in its own
 * data folder and attaches a recorder, whose collected strings are compared as an ordered list, so
 * a missing, extra or reordered message fails. Messages from elsewhere are simulated by calling
 * actionListenerCallback directly. Changes are counted for the host only after a start delay,
 * which tests either step through with a manual clock or skip by moving the start time back.
 */
#include "PluginInstanceTestSupport.h"
#include "ManualClock.h"
#include "converter/MidiConverterModel.h"
#include "generator/GeneratorModel.h"
#include "patterns/PatternModel.h"
#include "persistence/TagBrowserDataModel.h"
#include "plugin/PluginModel.h"
#include "ui/FullScreenComponent.h"

using instancetest::FreshDataFolder;

namespace
{
    class PluginModelMessages : public FreshDataFolder
    {
    protected:
        void SetUp() override
        {
            // The base fixture goes first, so that the model is constructed with the fresh data
            // folder in place.
            FreshDataFolder::SetUp();
            model = std::make_unique<PluginModel>();
            // Attached after construction, so nothing the constructor sends ends up in a test's
            // expected list.
            recorder = std::make_unique<testsupport::ActionRecorder> (*model);
        }

        void TearDown() override
        {
            // Reverse order of SetUp: the recorder was made on the model, so it goes while the
            // model still exists.
            recorder.reset();
            model.reset();
            FreshDataFolder::TearDown();
        }

        // As if the instance had been running for longer than the host-reporting delay.
        void armChangeReporting() { model->startTimeMs -= PluginModel::changeReportingDelayMs + 500.0; }

        std::unique_ptr<PluginModel> model;
        std::unique_ptr<testsupport::ActionRecorder> recorder;
    };
}

TEST_F (PluginModelMessages, ChangesAreCountedOnlyAfterTheStartDelay)
{
    // The model's own clock, so that how long the construction took (a first start installs the
    // factory data and loads a SoundFont) does not count.
    testsupport::ManualClock clock;
    model->clock = &clock;
    model->startTimeMs = clock.nowMs();
    // Exactly the delay is still too early: the count starts only when more than the delay has
    // passed, which the extra millisecond below provides.
    clock.advance (PluginModel::changeReportingDelayMs);
    model->informHostAboutChanges();
    EXPECT_EQ (model->internalChangeNumber, 0);
    EXPECT_FALSE (model->changeReportingArmed);

    clock.advance (1.0);
    model->informHostAboutChanges();
    EXPECT_EQ (model->internalChangeNumber, 1);
    EXPECT_TRUE (model->changeReportingArmed);

    // The count wraps after 997: one more change gives 0, not 998.
    model->internalChangeNumber = 997;
    model->informHostAboutChanges();
    EXPECT_EQ (model->internalChangeNumber, 0);

    // Three calls but two messages: the one made within the delay sent nothing, the wrap to 0 did.
    EXPECT_EQ (recorder->collect(), juce::StringArray ({ "internalChangeNumberChange", "internalChangeNumberChange" }));
}

TEST_F (PluginModelMessages, RefusedPageSwitchStillCountsAChange)
{
    // Without this the switch would fall within the start delay and the count would stay 0 for
    // that reason alone.
    armChangeReporting();
    model->pageSwitchingAllowed = false;

    model->setCurrentPageNumber (3, false);
    EXPECT_EQ (model->currentPageNumber, 0);
    EXPECT_EQ (model->internalChangeNumber, 1);
    // No pageChange, since the page stayed at 0.
    EXPECT_EQ (recorder->collect(), juce::StringArray ("internalChangeNumberChange"));
}

TEST_F (PluginModelMessages, PageSwitches)
{
    armChangeReporting();

    model->setCurrentPageNumber (3, false);
    EXPECT_EQ (model->currentPageNumber, 3);
    EXPECT_EQ (model->internalChangeNumber, 1);

    // the same page again: nothing without force; with force a restart without a change count
    model->setCurrentPageNumber (3, false);
    model->setCurrentPageNumber (3, true);
    EXPECT_EQ (model->internalChangeNumber, 1);

    // The first switch announces the count before the page. The unforced repeat adds nothing, and
    // the forced one adds the last pageChange alone.
    EXPECT_EQ (recorder->collect(), juce::StringArray ({ "internalChangeNumberChange", "pageChange", "pageChange" }));
}

TEST_F (PluginModelMessages, InternalChangeNumberFromTheHost)
{
    model->setInternalChangeNumber (5);
    model->setInternalChangeNumber (5);
    EXPECT_EQ (model->internalChangeNumber, 5);
    // Setting the same number twice sends one message.
    EXPECT_EQ (recorder->collect(), juce::StringArray ("internalChangeNumberChange"));

    // no waiting time and no modulo
    model->setInternalChangeNumber (1200);
    EXPECT_EQ (model->internalChangeNumber, 1200);
}

TEST_F (PluginModelMessages, MainScreenPages)
{
    model->setMainScreenPage (2);
    model->setMainScreenPage (2);
    EXPECT_EQ (model->mainScreenPage, 2);

    // a double click in the preset browser returns to page 0, and only from another page
    model->actionListenerCallback ("tagBrowserDoubleclick");
    EXPECT_EQ (model->mainScreenPage, 0);
    model->actionListenerCallback ("tagBrowserDoubleclick");

    // page 1 scans the preset database only when it was not scanned since it was created
    model->tagBrowserDataModel->rescannedSinceCreation = true;
    model->setMainScreenPage (1);
    EXPECT_EQ (model->mainScreenPage, 1);

    // One message per real change, 0 to 2, 2 to 0 and 0 to 1; the repeated page 2 and the second
    // double click add none.
    EXPECT_EQ (recorder->collect(),
               juce::StringArray ({ "mainScreenPageChange", "mainScreenPageChange", "mainScreenPageChange" }));
}

TEST_F (PluginModelMessages, OtherMessagesAreIgnored)
{
    // Matching is case-sensitive: "NewPresetSelected" differs from the handled "newPresetSelected"
    // only in its first letter.
    for (auto* message : { "pageChange", "NewPresetSelected", "updateSettings", "" })
        model->actionListenerCallback (message);

    EXPECT_TRUE (recorder->collect().isEmpty());
    EXPECT_EQ (model->currentPageNumber, 0);
    EXPECT_EQ (model->mainScreenPage, 0);
}

TEST_F (PluginModelMessages, PresetSelectionWithoutAFileOnlyScrolls)
{
    model->tagBrowserDataModel->lastSelectedFile = {};
    model->actionListenerCallback ("newPresetSelected");
    EXPECT_EQ (recorder->collect(), juce::StringArray ("scrollSequencerPageToTop"));
}

TEST_F (PluginModelMessages, FirstVisibleOpening)
{
    // The scroll request is sent by the generator model, so it needs a recorder of its own; the
    // fixture's is attached to the plug-in model.
    testsupport::ActionRecorder generatorMessages (*model->generatorModel);
    model->generatorModel->scrollToCurrentPatchPending = true;

    model->theUiOpensAndIsVisibleNow();
    EXPECT_TRUE (model->uiShownOnce);
    EXPECT_FALSE (model->boardingInstructionsPending);
    EXPECT_EQ (generatorMessages.collect(), juce::StringArray ("gmScrollToCurrentPatchIfPossible"));
}

TEST_F (PluginModelMessages, ShowMidiConverterHandsThePatternOver)
{
    // Built first: in this product the editor's pages render patches into the model's pages.
    FullScreenComponent root (model.get());
    // as the editor registers it
    model->fullScreenComponent = &root;
    model->rootView = &root;
    model->midiConverterView = root.midiConverterComponent.get();

    auto* pattern = model->getPatternModelForId (30);
    ASSERT_NE (pattern, nullptr);
    pattern->setFromPatternString ("0|-|1|-|2|-");
    // Differs from the pattern string on purpose to check: the converter must take its ticks per
    // step, 12, from this note length.
    pattern->noteLength = 12;

    model->showMidiConverterComponent (pattern);
    EXPECT_EQ (model->midiConverterModel->targetPatternModel, pattern);
    EXPECT_EQ (model->midiConverterModel->patternStringBeforeConversion, "0|-|1|-|2|-");
    EXPECT_EQ (model->midiConverterModel->ticksPerStep, 12);
    EXPECT_TRUE (root.midiConverterComponent->isVisible());
    // Handing the pattern over only copies its string for later; the pattern itself is unchanged.
    EXPECT_EQ (pattern->getPatternStringForArea (0, pattern->length), "0|-|1|-|2|-");
}
