#include "../generator/RenderTestSupport.h"
#include "ui/ChordProgressionDisplayComponent.h"
#include "ui/ChordProgressionEditComponent.h"

using namespace rendertest;

namespace
{
    class ChordEditConcurrencyTest : public RenderFixture {};

    std::vector<std::pair<int, int>> chordsOf (const PatchModel& patch)
    {
        if (patch.midiFile.getNumTracks() == 0)
            return {};
        return noteStarts (*patch.midiFile.getTrack (0));
    }
}

// The edit page's chord menu edits the progression and renders the "Chords" patch on the message
// thread while background jobs render the library. Each render borrows the plug-in model's pages,
// so a chords render that slipped between a job's set-up and its engine run (or the other way
// round) would play the other patch's pages: every chords clip must hold exactly the chords of
// the progression it was rendered after, and the sanitizer reports any unguarded hand-over.
TEST_F (ChordEditConcurrencyTest, ChordEditsWhileJobsRenderNeverShareARender)
{
    const std::vector<Chord> fourChords { { { 36, 48, 52, 55 }, 0, 384 }, { { 41, 53, 57, 60 }, 384, 768 },
                                          { { 43, 55, 59, 62 }, 768, 1152 }, { { 36, 48, 52, 55 }, 1152, 1536 } };
    std::vector<std::unique_ptr<PatchModel>> patches;
    for (int i = 0; i < 4; ++i)
        patches.push_back (makePatch ("Name: busy " + juce::String (i) + "\nNumberOfBeats: 64", { "0|1|2|1", "0|-|0|#", "2|#|1|#" }));
    useOnlyPatches (std::move (patches));

    PatchModel chords (&plugin, &generator);
    chords.setModelFromScript (GeneratorModel::getChordsPatchScript());
    ChordProgressionDisplayComponent lane (&plugin);
    lane.chordsPatch = &chords;

    const juce::StringArray edits { "Invert up", "Chord one octave up", "Transpose all notes one semitone up", "Invert down",
                                    "Chord one octave down", "Transpose all notes one semitone down", "F# m7", "Bass note one octave up",
                                    "D" };
    // Two passes over the edits. Each edit comes while a job renders: the job is held a bar into its
    // first patch, under the render lock, and let go just before the edit, whose own render then
    // waits for the lock.
    const int rounds = 2 * edits.size();
    int editsDuringARender = 0, wrongClips = 0;
    for (int round = 0; round < rounds; ++round)
    {
        // Every edit starts from the same chords: edits piled on edits walk notes down below 12,
        // which the engine takes as page switches, and the clip would then rightly differ.
        setCurrentProgression (fourChords);
        for (auto* patch : generator.patchModels)
        {
            patch->hasGeneratedData = false;
            patch->setIsShowing (true);
        }
        renderHold.arm (384);
        generator.generatePatchesOutput (true, true, false, {});
        ASSERT_TRUE (renderHold.waitUntilHeld()) << round;

        editsDuringARender += plugin.renderLock.isBusy() ? 1 : 0;
        renderHold.release();
        lane.performChordMenuAction (edits[round % edits.size()], 0.1 + 0.25 * (round % 4));
        if (chordsOf (chords) != noteStarts (generator.chordProgressionModel->getProgressions()->currentSequence))
            ++wrongClips;
        ASSERT_TRUE (testsupport::pumpUntil ([this] { return ! generator.isGenerating.load()
                                                             && ! generator.generatorTaskInvisible->isThreadRunning(); }));
    }

    generator.stopBackgroundJob();
    EXPECT_EQ (editsDuringARender, rounds) << "every edit met a running render";
    EXPECT_EQ (wrongClips, 0);
    EXPECT_FALSE (plugin.renderLock.isBusy());
    EXPECT_FALSE (generator.isGenerating.load());
}
