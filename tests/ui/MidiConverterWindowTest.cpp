#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "../converter/ConverterTestSupport.h"
#include "../plugin/PluginInstanceTestSupport.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"
#include "ui/MidiConverterComponent.h"

using convertertest::fixture;

namespace
{
    class ConverterWindow : public instancetest::FreshDataFolder
    {
    protected:
        void SetUp() override
        {
            FreshDataFolder::SetUp();
            model = std::make_unique<PluginModel>();
            converter = model->midiConverterModel.get();
            model->editor = &editorStandIn;
        }

        void TearDown() override
        {
            window.reset();
            model->editor = nullptr;
            model.reset();
            FreshDataFolder::TearDown();
        }

        MidiConverterComponent& build (int mode, const juce::String& variant = "2")
        {
            window = std::make_unique<MidiConverterComponent> (model.get(), mode, variant);
            window->setSize (900, 510);
            return *window;
        }

        // As the plug-in model opens the converter for a pattern being edited.
        void openFor (PatternModel& pattern)
        {
            converter->targetPatternModel = &pattern;
            converter->patternStringBeforeConversion = whole (pattern);
            converter->setTicksPerStep (pattern.noteLength);
            converter->setPatternModelToCurrentState();
            window->setVisible (true);
        }

        // Buttons act on a posted message, as after a real click.
        static void click (juce::Button& button)
        {
            button.triggerClick();
            testsupport::pumpMessages();
        }

        static juce::String whole (PatternModel& pattern) { return pattern.getPatternStringForArea (0, pattern.length); }

        juce::String folderSetting()
        {
            return model->stringVariables.contains ("lastMidiPatternImportFolder") ? model->stringVariables["lastMidiPatternImportFolder"]
                                                                                   : juce::String();
        }

        // Chooses the batch item of "Actions..." and answers the chooser with these files.
        void runBatch (const juce::Array<juce::File>& files, bool withoutVelocity)
        {
            platform.menuAnswers.push_back (withoutVelocity ? 3 : 2);
            platform.fileAnswers.push_back (files);
            click (window->actionsButton);
        }

        testsupport::RecordingPlatformServices platform;
        juce::Component editorStandIn;
        std::unique_ptr<PluginModel> model;
        MidiConverterModel* converter = nullptr;
        std::unique_ptr<MidiConverterComponent> window;
    };
}

TEST_F (ConverterWindow, ModeOneLaysCancelLeftOfImportAndHidesTheGroupControls)
{
    auto& w = build (1);
    w.resized();
    // W = 880, H = 490, the bottom row at y 460
    EXPECT_EQ (w.exportButton.getButtonText(), "Import");
    EXPECT_EQ (w.exportButton.getBounds(), juce::Rectangle<int> (810, 460, 80, 30));
    EXPECT_EQ (w.cancelButton.getBounds(), juce::Rectangle<int> (725, 460, 80, 30));
    EXPECT_EQ (w.openButton.getBounds(), juce::Rectangle<int> (595, 460, 120, 30));
    EXPECT_EQ (w.resetButton.getBounds(), juce::Rectangle<int> (510, 460, 80, 30));
    EXPECT_EQ (w.selectAllButton.getBounds(), juce::Rectangle<int> (425, 460, 80, 30));
    EXPECT_EQ (w.midiEditor.getBounds(), juce::Rectangle<int> (10, 10, 880, 430));
    EXPECT_EQ (w.sustainSwitch.getBounds(), juce::Rectangle<int> (10, 460, 155, 30));
    EXPECT_EQ (w.normalizeSwitch.getBounds(), juce::Rectangle<int> (170, 460, 140, 30));
    EXPECT_EQ (w.actionsButton.getBounds(), juce::Rectangle<int> (315, 460, 80, 30));
    EXPECT_TRUE (w.cancelButton.isVisible());
    EXPECT_FALSE (w.octaveBox.isVisible());
    EXPECT_FALSE (w.groupButtons[0]->isVisible());
    EXPECT_EQ (w.octaveBox.getSelectedId(), 0);

    auto& standalone = build (0, "3");
    EXPECT_EQ (standalone.exportButton.getButtonText(), "Export");
    EXPECT_FALSE (standalone.cancelButton.isVisible());
    EXPECT_EQ (standalone.openButton.getBounds(), juce::Rectangle<int> (680, 460, 120, 30));
    EXPECT_EQ (standalone.groupButtons[5]->getBounds(), juce::Rectangle<int> (180, 460, 30, 30));
    EXPECT_EQ (standalone.inputModeBox.getBounds(), juce::Rectangle<int> (234, 463, 200, 24));
    EXPECT_EQ (standalone.octaveBox.getBounds(), juce::Rectangle<int> (438, 463, 130, 24));
    EXPECT_EQ (standalone.runModeBox.getBounds(), juce::Rectangle<int> (572, 463, 130, 24));
    EXPECT_TRUE (standalone.groupButtons[5]->isVisible());
}

TEST_F (ConverterWindow, GroupButtonsMarkTheCurrentGroupAndShowItsSettings)
{
    auto& w = build (0, "3");
    converter->groups[3]->setOctave (-1);
    converter->groups[3]->setRunMode (-2);
    converter->groups[3]->setInputMode (7);

    click (*w.groupButtons[3]);
    EXPECT_EQ (converter->currentGroupId, 3);
    EXPECT_EQ (w.groupButtons[3]->getButtonText(), "x");
    EXPECT_EQ (w.groupButtons[0]->getButtonText(), "");
    EXPECT_EQ (w.octaveBox.getText(), "Octave: -1");
    EXPECT_EQ (w.runModeBox.getText(), "Repeat: Forever");
    EXPECT_EQ (w.inputModeBox.getText(), "Mode: Bass note + scale");

    // a combo box sets the current group's value
    w.octaveBox.setSelectedId (102);
    testsupport::pumpMessages();
    EXPECT_EQ (converter->groups[3]->octave, 2);
}

// "Select all" sends one message per note it moves; each used to re-render the group and reload the
// pattern (6,000 notes kept the message thread busy for seconds). The window now refreshes once for
// all the messages an action sets off, and the pattern shows every note.
TEST_F (ConverterWindow, SelectAllRefreshesOncePerAction)
{
    auto& w = build (0);
    PatternModel pattern ("1|2|3|4", nullptr);
    openFor (pattern);
    convertertest::setRange (*converter, 16 * 24, 0, 16 * 24);
    for (int i = 0; i < 200; ++i)
        convertertest::addNote (*converter, 48 + i % 24, (i % 16) * 24, (i % 16) * 24 + 12, 100, -1);
    testsupport::pumpMessages();

    const int before = w.displayRefreshes;
    click (w.selectAllButton);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return w.displayRefreshes > before; }, 30000));
    testsupport::pumpMessages();

    EXPECT_EQ (w.displayRefreshes - before, 1);
    for (auto* note : converter->notes)
        ASSERT_EQ (note->groupId, converter->currentGroupId);
    EXPECT_NE (whole (pattern), converter->patternStringBeforeConversion) << "the refresh rendered the selected notes";
}

TEST_F (ConverterWindow, CancelPutsThePatternBackAndImportKeepsTheResult)
{
    CONVERTER_NEEDS_FIXTURES();
    auto& w = build (1);
    PatternModel pattern ("1|2|3|4", nullptr);
    openFor (pattern);
    ASSERT_TRUE (converter->loadMidiFile (fixture ("narrow.mid")));
    click (w.selectAllButton);

    // previewed live: three notes of a quarter each, 16 steps
    EXPECT_EQ (whole (pattern), "0V(78)|-|-|-|0V(70)|-|-|-|0V(62)|-|-|-|#|-|-|-");
    click (w.cancelButton);
    EXPECT_EQ (whole (pattern), "1|2|3|4");
    EXPECT_FALSE (w.isVisible());

    openFor (pattern);
    click (w.exportButton);
    EXPECT_FALSE (w.isVisible());
    EXPECT_EQ (whole (pattern), "0V(78)|-|-|-|0V(70)|-|-|-|0V(62)|-|-|-|#|-|-|-");

    // opened again, the imported pattern is what Cancel returns to
    openFor (pattern);
    click (w.normalizeSwitch);
    EXPECT_EQ (whole (pattern), "0|-|-|-|0V(90)|-|-|-|0V(80)|-|-|-|#|-|-|-");
    w.doCancel();
    EXPECT_EQ (whole (pattern), "0V(78)|-|-|-|0V(70)|-|-|-|0V(62)|-|-|-|#|-|-|-");

    // with no kept string Cancel only hides
    converter->patternStringBeforeConversion.clear();
    w.setVisible (true);
    w.doCancel();
    EXPECT_FALSE (w.isVisible());
    EXPECT_EQ (whole (pattern), "0V(78)|-|-|-|0V(70)|-|-|-|0V(62)|-|-|-|#|-|-|-");
}

TEST_F (ConverterWindow, OpeningAFileRemembersItsFolderUnlessTheChooserIsCancelled)
{
    CONVERTER_NEEDS_FIXTURES();
    auto& w = build (1);
    click (w.openButton);
    ASSERT_EQ (platform.fileRequests.size(), 1u);
    EXPECT_EQ (platform.fileRequests[0].title, "Choose a MIDI file...");
    EXPECT_EQ (platform.fileRequests[0].patterns, "*.mid; *.midi");
    EXPECT_FALSE (platform.fileRequests[0].multiple);
    EXPECT_EQ (folderSetting(), "");

    platform.fileAnswers.push_back ({ fixture ("not-midi.mid") });
    click (w.openButton);
    EXPECT_EQ (folderSetting(), convertertest::fixtureFolder().getFullPathName());
    EXPECT_EQ (platform.countBoxes ("message"), 1);
    EXPECT_TRUE (LoadSave::settingsDirectory.getChildFile ("settings.xml").loadFileAsString().contains ("lastMidiPatternImportFolder"));

    platform.fileAnswers.push_back ({ fixture ("narrow.mid") });
    click (w.openButton);
    EXPECT_EQ (platform.fileRequests.back().startingPoint, convertertest::fixtureFolder());
    EXPECT_EQ (converter->notes.size(), 3);
}

TEST_F (ConverterWindow, BatchOfThreeFilesWithOneMissingGivesTwoLines)
{
    CONVERTER_NEEDS_FIXTURES();
    build (1);
    runBatch ({ fixture ("tpq480.mid"), fixture ("missing.mid"), fixture ("narrow.mid") }, false);

    ASSERT_EQ (platform.fileRequests.size(), 1u);
    EXPECT_TRUE (platform.fileRequests[0].multiple);
    EXPECT_EQ (platform.menus[0], juce::StringArray ({ "Move sustain CCs a bit to the left",
                                                       "Load MIDI files and import pattern strings to clipboard...",
                                                       "Load MIDI files and import pattern strings to clipboard (without velocity)..." }));
    EXPECT_EQ (platform.menuTargets[0], &editorStandIn);
    EXPECT_EQ (platform.clipboard, "#|-|-|-|-|-|-|-|0V(78)|-|-|-|#|-|-|-\n"
                                   "0V(78)|-|-|-|0V(70)|-|-|-|0V(62)|-|-|-|#|-|-|-\n");
    EXPECT_EQ (folderSetting(), convertertest::fixtureFolder().getFullPathName());

    ASSERT_EQ (platform.boxes.size(), 1u);
    EXPECT_EQ (platform.boxes[0].title, "Done");
    EXPECT_EQ (platform.boxes[0].message, "Data copied to clipboard\n\n1 of 3 files couldn't be converted.");
    EXPECT_EQ (platform.boxes[0].associatedComponent, &editorStandIn);
}

TEST_F (ConverterWindow, BatchTakesTheFolderOnlyFromAFirstFileThatExists)
{
    CONVERTER_NEEDS_FIXTURES();
    build (1);
    runBatch ({ testsupport::testHome().getChildFile ("elsewhere/missing.mid"), fixture ("narrow.mid") }, false);
    EXPECT_EQ (folderSetting(), "");
    EXPECT_EQ (platform.clipboard.upToFirstOccurrenceOf ("\n", false, false), "0V(78)|-|-|-|0V(70)|-|-|-|0V(62)|-|-|-|#|-|-|-");

    // a cancelled chooser: nothing at all
    platform.boxes.clear();
    platform.clipboardWrites = 0;
    runBatch ({}, false);
    EXPECT_EQ (platform.clipboardWrites, 0);
    EXPECT_TRUE (platform.boxes.empty());
}

// A file that cannot be imported used to repeat the rendering of the file before it.
TEST_F (ConverterWindow, BatchNeverReportsAFailedFileAsConverted)
{
    CONVERTER_NEEDS_FIXTURES();
    build (1);
    runBatch ({ fixture ("narrow.mid"), fixture ("not-midi.mid") }, false);

    const auto lines = juce::StringArray::fromLines (platform.clipboard.trimEnd());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[1], "Couldn't convert not-midi.mid: Couldn't load MIDI file!");
    ASSERT_EQ (platform.countBoxes ("message"), 2);   // the import's own "Error", then "Done"
    EXPECT_EQ (platform.boxes.back().message, "Data copied to clipboard\n\n1 of 2 files couldn't be converted.");
}

TEST_F (ConverterWindow, BatchWithoutVelocityPrefixesTheStepLength)
{
    CONVERTER_NEEDS_FIXTURES();
    build (1);
    runBatch ({ fixture ("narrow.mid") }, true);
    EXPECT_EQ (platform.clipboard, "[[ticksPerStep24]] 0|-|-|-|0|-|-|-|0|-|-|-|#|-|-|-\n");

    PatternModel pattern ("1|2|3|4", nullptr);
    pattern.setNoteLength (12);
    openFor (pattern);
    runBatch ({ fixture ("tpq480.mid") }, true);
    EXPECT_TRUE (platform.clipboard.startsWith ("[[ticksPerStep12]] #|"));
    EXPECT_FALSE (platform.clipboard.contains ("V("));
}

// The batch loads every file into the model; its preview must not land in the pattern being edited.
TEST_F (ConverterWindow, BatchNeverOverwritesThePatternBeingEdited)
{
    CONVERTER_NEEDS_FIXTURES();
    build (1);
    PatternModel pattern ("1|2|3|4", nullptr);
    openFor (pattern);
    ASSERT_EQ (whole (pattern), "1|2|3|4");

    runBatch ({ fixture ("narrow.mid"), fixture ("long.mid") }, false);
    testsupport::pumpMessages();
    EXPECT_EQ (whole (pattern), "1|2|3|4");

    // the preview comes back with the next change the user makes
    converter->setCurrentGroupId (1);
    testsupport::pumpMessages();
    EXPECT_NE (whole (pattern), "1|2|3|4");
}

TEST_F (ConverterWindow, ResetSwitchesAndMoveSustainReachTheModel)
{
    CONVERTER_NEEDS_FIXTURES();
    auto& w = build (1);
    ASSERT_TRUE (converter->loadMidiFile (fixture ("sustain-released.mid")));
    converter->notes[0]->setGroupId (2);
    converter->notes[0]->strum = 4;

    click (w.resetButton);
    EXPECT_EQ (converter->notes[0]->groupId, -1);
    EXPECT_EQ (converter->notes[0]->strum, 0);

    click (w.sustainSwitch);
    EXPECT_TRUE (converter->considerSustain);
    EXPECT_TRUE (w.sustainSwitch.getToggleState());

    platform.menuAnswers.push_back (1);
    click (w.actionsButton);
    EXPECT_EQ (converter->ccAndPitchPoints[1]->positionInTicks, 276);
}

// The window with a fixture file, painted as a pattern editor opens it: every note of the file is
// drawn in the roll in its group's colour where the mouse finds it, and the end marker stands at
// the end the model holds. The picture lands in the build folder; scripts/screenshots.sh copies it to docs/.
TEST_F (ConverterWindow, PaintedWithAFileShowsItsNotesWhereTheMouseFindsThem)
{
    CONVERTER_NEEDS_FIXTURES();

    // as a pattern editor opens it: without the group controls, which overlap the switches
    auto& w = build (1);
    w.setVisible (true);
    w.resized();
    ASSERT_TRUE (converter->loadMidiFile (fixture ("notes-in-track-2.mid")));
    converter->toggleConsiderSustain();
    converter->selectAllNotes();
    converter->notes[1]->setStrum (3);
    converter->notes[1]->setOctave (1);
    converter->setCurrentlySelectedNote (converter->notes[1]);
    converter->setEndPositionInTicks (700);
    testsupport::pumpMessages();
    w.setDisplayFromModel();

    const auto image = uitest::paint (w);
    const auto& roll = w.midiEditor;
    ASSERT_GE (converter->notes.size(), 2);
    for (auto* note : converter->notes)
    {
        ASSERT_TRUE (note->isDrawn) << note->noteNumber;
        EXPECT_EQ (roll.findNoteAt ((note->drawnLeft + note->drawnRight) / 2, (note->drawnTop + note->drawnBottom) / 2), note);
        // the last column of the bar, beside its label, in the colour of the group every note is in
        EXPECT_EQ (note->groupId, converter->currentGroupId);
        if (note != converter->currentlySelectedNote)
        {
            EXPECT_EQ (image.getPixelAt (roll.getX() + note->drawnRight - 1, roll.getY() + note->drawnTop),
                       MidiEditorComponent::colourForGroup (note->groupId)) << note->noteNumber;
        }
    }

    ASSERT_GT (roll.timelineLengthInTicks, 0);
    // the end the model settled on for the asked 700 ticks (held to its grid)
    const double end = converter->endPositionInTicks;
    EXPECT_NEAR (end, 700.0, 48.0);
    const double endX = roll.timelineStartX + end * (roll.timelineEndX - roll.timelineStartX) / roll.timelineLengthInTicks;
    EXPECT_NEAR ((double) roll.endMarkerArea.getRight(), endX, 1.0);

    EXPECT_TRUE (uitest::writePngToBuildFolder (image, "converter-window.png"));
}
