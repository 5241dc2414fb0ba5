#include "../generator/RenderTestSupport.h"
#include "ui/ChordProgressionDisplayComponent.h"
#include "ui/ChordProgressionEditComponent.h"

using namespace rendertest;

namespace
{
    class ChordEditConcurrencyTest : public RenderFixture {};

    std::vector<std::pair<int, int>> chordsOf (const PatchModel& patch)
    {
        const auto clip = patch.getClip();
        if (clip->midiFile.getNumTracks() == 0)
            return {};
        return noteStarts (*clip->midiFile.getTrack (0));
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
    chords.setModelFromScript (ChordProgressionEditComponent::getChordsPatchScript());
    ChordProgressionDisplayComponent lane (&plugin);
    lane.chordsPatch = &chords;

    const juce::StringArray edits { "Invert up", "Chord one octave up", "Transpose all notes one semitone up", "Invert down",
                                    "Chord one octave down", "Transpose all notes one semitone down", "F# m7", "Bass note one octave up",
                                    "D" };
    int editsDuringARender = 0, wrongClips = 0, rounds = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 4000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end || rounds < 8)
    {
        // Every edit starts from the same chords: edits piled on edits walk notes down below 12,
        // which the engine takes as page switches, and the clip would then rightly differ.
        setCurrentProgression (fourChords);
        for (auto* patch : generator.patchModels)
        {
            patch->hasGeneratedData = false;
            patch->setIsShowing (true);
        }
        generator.generatePatchesOutput (true, true, false, {});
        testsupport::pumpUntil ([this] { return plugin.renderLock.isBusy(); }, 500);

        // counted before the edit: a job's render holds the lock, so the chords render waits for it
        editsDuringARender += plugin.renderLock.isBusy() ? 1 : 0;
        lane.performChordMenuAction (edits[rounds % edits.size()], 0.1 + 0.25 * (rounds % 4));
        if (chordsOf (chords) != noteStarts (generator.chordProgressionModel->getProgressions()->currentSequence))
            ++wrongClips;
        ++rounds;
        testsupport::pumpMessages (5);
    }

    generator.stopBackgroundJob();
    std::printf ("%d chord edits, %d of them while a job rendered\n", rounds, editsDuringARender);
    EXPECT_GT (editsDuringARender, 3) << "the edits met running renders";
    EXPECT_EQ (wrongClips, 0);
    EXPECT_FALSE (plugin.renderLock.isBusy());
    EXPECT_FALSE (generator.isGenerating.load());
}
