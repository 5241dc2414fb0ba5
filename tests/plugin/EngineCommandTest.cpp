#include "EngineTestSupport.h"

using namespace enginetest;

namespace
{
    class EngineCommandTest : public EngineFixture
    {
    protected:
        static juce::MidiBuffer chord (const std::vector<int>& notes)
        {
            juce::MidiBuffer midi;
            for (auto note : notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            return midi;
        }

        // A chord held on page 0 while live blocks come in.
        void holdChordWhileBlocksRun()
        {
            usePattern (0, "0|1|2|-");
            usePattern (0, "2|1|0|-", 1);
            model.setLiveBlockProcessing (true);

            liveBlock (512, chord ({ 60, 64, 67 }));
            for (int b = 0; b < 4; ++b)
                liveBlock (512);
            ASSERT_EQ (model.runningSequencers.size(), 1);
            // Live, the engine plays its own copy of the page.
            ASSERT_EQ (model.runningSequencers[0]->pageModel, model.enginePage (0));
            ASSERT_EQ (model.runningSequencers[0]->pageModel->index, 0);
        }
    };
}

// While live blocks run, the editor's page switch and the setters that stop sequencers leave the
// engine alone until the next block, which carries them out before it plays anything.
TEST_F (EngineCommandTest, ChangesWaitForTheNextBlockWhileLiveBlocksRun)
{
    holdChordWhileBlocksRun();

    model.setCurrentPageNumber (1, false);
    EXPECT_EQ (model.currentPageNumber, 1) << "the editor sees the new page at once";
    EXPECT_EQ (model.runningSequencers[0]->inputNotes, juce::Array<int> ({ 60, 64, 67 })) << "the engine is untouched";

    liveBlock (512);
    ASSERT_EQ (model.runningSequencers.size(), 1);
    EXPECT_EQ (model.runningSequencers[0]->pageModel, model.enginePage (1)) << "the held chord plays on under the new page";
    EXPECT_EQ (model.runningSequencers[0]->pageModel->index, 1);
    EXPECT_EQ (model.runningSequencers[0]->inputNotes, juce::Array<int> ({ 60, 64, 67 }));

    page (1).setArpType (1);
    EXPECT_EQ (model.heldInputNotes.size(), 3);
    liveBlock (512);
    EXPECT_EQ (model.heldInputNotes.size(), 0) << "the arpeggio type's stop ran in the next block";
    EXPECT_TRUE (model.runningSequencers.isEmpty());
}

// Without live blocks (offline renders, an instance that is not prepared, a released one) a change
// reaches the engine at once; releasing live processing runs what is still queued.
TEST_F (EngineCommandTest, ChangesRunAtOnceWithoutLiveBlocksAndQueuedOnesRunOnRelease)
{
    holdChordWhileBlocksRun();

    page (0).setSwingType (8);
    EXPECT_EQ (model.heldInputNotes.size(), 3);
    model.setLiveBlockProcessing (false);
    EXPECT_EQ (model.heldInputNotes.size(), 0) << "the queued stop ran when live processing ended";

    liveBlock (512, chord ({ 62 }));
    ASSERT_EQ (model.heldInputNotes.size(), 1);
    page (0).setSwingType (16);
    EXPECT_EQ (model.heldInputNotes.size(), 0);
}

// More changes than the queue holds, with no block coming to take them: none is lost, and they
// keep their order (the last page chosen is the one the engine plays).
TEST_F (EngineCommandTest, AFullQueueRunsTheChangeAtOnceAndKeepsTheOrder)
{
    holdChordWhileBlocksRun();

    // Ends on page 1: a dropped change would leave the engine on page 0.
    for (int k = 0; k < EngineCommandQueue::capacity * 2 + 2; ++k)
        model.setCurrentPageNumber (k % 2, false);
    ASSERT_EQ (model.currentPageNumber, 1);

    liveBlock (512);
    ASSERT_EQ (model.runningSequencers.size(), 1);
    EXPECT_EQ (model.runningSequencers[0]->pageModel, model.enginePage (1));
    EXPECT_EQ (model.runningSequencers[0]->pageModel->index, 1);
    EXPECT_EQ (model.runningSequencers[0]->inputNotes, juce::Array<int> ({ 60, 64, 67 }));
}

// The engine's copy of a pattern keeps the last note step it started in its chord-change step,
// which a later chord change may play again. Each edit hands the engine a new copy of the page:
// the step goes on from copy to copy, and a pattern the engine never played keeps the step that
// every new copy starts with.
TEST_F (EngineCommandTest, TheChordChangeStepGoesOnThroughEveryNewCopyOfThePage)
{
    usePattern (0, "5B(-1)V(40){m(30,2)}|-|-|-");
    model.setLiveBlockProcessing (true);

    const auto engineStep = [this] (int position)
    {
        return model.enginePage (0)->findPattern (patternAt (position).id)->specialChordChangeStep.getString().toStdString();
    };
    const auto untouched = engineStep (1);

    liveBlock (512, chord ({ 60, 64, 67 }));
    juce::MidiBuffer release;
    for (auto note : { 60, 64, 67 })
        release.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    liveBlock (512, release);
    for (int b = 0; b < 8 && ! model.runningSequencers.isEmpty(); ++b)
        liveBlock (512);
    // With nothing playing, no block copies a step again: what a new copy holds was carried.
    ASSERT_TRUE (model.runningSequencers.isEmpty());
    ASSERT_EQ (engineStep (0), "5B(-1)V(40){m(30,2)}");
    ASSERT_EQ (engineStep (1), untouched);

    for (int edit = 0; edit < 3; ++edit)
    {
        const auto* before = model.enginePage (0);
        patternAt (2).setChannel (2 + edit);
        liveBlock (512);
        ASSERT_NE (model.enginePage (0), before) << "the block took a new copy of the page";

        EXPECT_EQ (engineStep (0), "5B(-1)V(40){m(30,2)}") << "new copy " << edit + 1;
        EXPECT_EQ (engineStep (1), untouched) << "new copy " << edit + 1;
    }
}
