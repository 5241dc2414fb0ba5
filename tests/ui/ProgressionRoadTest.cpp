#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "../plugin/PluginInstanceTestSupport.h"
#include "chords/ChordProgressionModel.h"
#include "chords/GeneratorMenu.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginProcessor.h"
#include "ui/GeneratorViewWrapperComponent.h"
#include "ui/PatchComponent.h"
#include "ui/PatchModelMidiDragDropComponent.h"
#include "ui/PluginEditor.h"

namespace
{
    class ProgressionRoad : public instancetest::FreshDataFolder
    {
    protected:
        testsupport::RecordingPlatformServices platform;
    };

    // Note-ons of a sequence as "tick:note", sorted.
    juce::StringArray noteStartsOf (const juce::MidiMessageSequence& sequence)
    {
        juce::StringArray starts;
        for (const auto* holder : sequence)
            if (holder->message.isNoteOn())
                starts.add (juce::String ((int) holder->message.getTimeStamp()) + ":" + juce::String (holder->message.getNoteNumber()));
        starts.sort (false);
        return starts;
    }

    // The same from the reader a host would use, through Python's mido; empty without it.
    juce::StringArray noteStartsReadByMido (const juce::File& clip)
    {
        const auto python = testsupport::findPythonWithMido();
        if (python.isEmpty())
            return {};
        const auto script = juce::File (HALVORSINE_SOURCE_DIR).getChildFile ("scripts/clip_notes.py");
        const auto result = testsupport::runProcess ({ python, script.getFullPathName(), clip.getFullPathName() });
        EXPECT_EQ (result.exitCode, 0u) << result.output;
        juce::StringArray starts;
        for (const auto& line : juce::StringArray::fromLines (result.output.trim()))
        {
            const auto fields = juce::StringArray::fromTokens (line, " ", {});
            if (fields.size() == 5)
                starts.add (fields[0] + ":" + fields[2]);
        }
        starts.sort (false);
        return starts;
    }
}

// The road of one progression, headless through the platform seam: the choose page generates a
// progression with the generator menu's first algorithm, the edit page shows it, OK takes it to
// the main page, whose first tile renders, and its dragged clip reads back in a host's MIDI reader
// with the same notes.
TEST_F (ProgressionRoad, FromAGeneratedProgressionToADraggedClip)
{
    LoadSave::initialiseDirectories();
    LoadSave::settingsDirectory.createDirectory();
    LoadSave::settingsDirectory.getChildFile ("wasShownAtLeastOnce.dat").create();

    PentaloomAudioProcessor processor;
    auto& plugin = processor.pluginModel;
    auto& generator = *plugin.generatorModel;
    auto& chords = *generator.chordProgressionModel;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* view = dynamic_cast<GeneratorViewWrapperComponent*> (
        dynamic_cast<PentaloomAudioProcessorEditor&> (*editor).fullScreenComponent.generatorView.get());
    ASSERT_NE (view, nullptr);
    testsupport::pumpMessages();
    EXPECT_EQ (view->getViewedComponent(), &view->choosePage);

    // generate on the choose page: its button opens the generator menu, answered with the first
    // algorithm
    const auto menu = GeneratorMenu::build (chords, true, false);
    int firstAlgorithm = 0;
    for (const auto& entry : menu.entries)
        if (firstAlgorithm == 0 && entry.action == GeneratorMenu::Action::generate)
            firstAlgorithm = entry.number;
    ASSERT_GT (firstAlgorithm, 0);
    platform.menuAnswers.push_back (firstAlgorithm);
    ASSERT_TRUE (view->choosePage.generateChordProgressionButton.isVisible());
    view->choosePage.generateChordProgressionButton.triggerClick();

    // the edit page shows it: chords in the lane, and the "Chords" patch holds them
    auto& editPage = view->editPage;
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return view->getViewedComponent() == &editPage; }));
    const auto progression = chords.getProgressions();
    ASSERT_GT (noteStartsOf (progression->currentSequence).size(), 3);
    EXPECT_GE (editPage.chordLane.numberOfBars, 1);
    EXPECT_TRUE (editPage.generateButton.isVisible());
    const auto chordsClip = editPage.chordsPatch->getClip();
    ASSERT_GT (chordsClip->midiFile.getNumTracks(), 0);
    EXPECT_EQ (noteStartsOf (*chordsClip->midiFile.getTrack (0)), noteStartsOf (progression->currentSequence));

    // OK: the main page, whose tiles in view render against the confirmed chords
    editPage.okButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return view->getViewedComponent() == &view->mainPage; }));
    EXPECT_EQ (generator.currentPageIndex, 2);
    EXPECT_EQ (generator.hashCodeForChordsAndScale.load(),
               ChordProgressionModel::calculateHashCodeForDataString (chords.getChordProgressionDataString()));
    const auto available = generator.getAvailablePatchModels();
    ASSERT_FALSE (available.isEmpty());
    auto* patch = available.getFirst();
    auto* tile = view->mainPage.getTileFor (patch);
    ASSERT_NE (tile, nullptr);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return patch->hasGeneratedData.load() && tile->dragBox->isEnabled(); }, 30000));

    // drag the first tile's clip: the file handed to the host reads back with the clip's notes
    auto& dragBox = *tile->dragBox;
    dragBox.mouseDown (uitest::mouseEvent (dragBox, { 10.0f, 10.0f }, { 10.0f, 10.0f }, false));
    ASSERT_EQ (platform.draggedFiles.size(), 1);
    generator.stopBackgroundJob();
    const auto clip = generator.getClipOf (patch);
    juce::StringArray expected;
    for (int t = 0; t < clip.getNumTracks(); ++t)
        expected.addArray (noteStartsOf (*clip.getTrack (t)));
    expected.sort (false);
    ASSERT_FALSE (expected.isEmpty());
    if (testsupport::findPythonWithMido().isEmpty())
        GTEST_SKIP() << "no Python with mido to read the dragged file";
    EXPECT_EQ (noteStartsReadByMido (platform.draggedFiles[0]), expected);

    editor.reset();
}
