#include "ManualClock.h"
#include "TestSupport.h"
#include "foundation/MidiFileRecorder.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

#include <atomic>
#include <thread>

namespace
{
    juce::MidiBuffer chordEvents (bool on)
    {
        juce::MidiBuffer midi;
        for (int note : { 60, 64, 67 })
            midi.addEvent (on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note), 7);
        return midi;
    }
}

// Live playing without a host transport ends after 1.5 s of silence, detected by a timer on the
// message thread while the audio thread runs the engine. Two takes end here: one while blocks keep
// coming (the engine ends it on its own thread), one while no block comes (the timer ends it). The
// model reads a clock the test moves on, so the silence is exactly as long as the test says
// whatever the machine; the timer's calls and the blocks still run side by side.
TEST (StopDetectionConcurrency, TheTimerHandsTheStopOverWithoutRacingTheAudioThread)
{
    testsupport::ManualClock clock;
    PluginModel model;
    model.clock = &clock;
    model.synthAudioSource.prepareToPlay (512, 44100.0);
    for (auto* page : model.pages)
        page->muteMessages = true;
    if (auto* pattern = model.getPatternModelForId (model.pages[0]->patternIds[0]))
        pattern->setFromPatternString ("0|1|2|1");

    testsupport::ActionRecorder recorderMessages (*model.midiFileRecorder);
    // Counted on the message thread as the recorder's messages arrive there.
    const auto finalised = [&]
    {
        int n = 0;
        for (const auto& message : recorderMessages.messages)
            n += message == "midiFileRecorderFinalize" ? 1 : 0;
        return n;
    };

    std::atomic<int> phase { 0 };
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> audioDone { false };
    std::thread audio ([&]
    {
        auto block = [&] (juce::MidiBuffer midi)
        {
            model.processBlock (512, midi, nullptr, nullptr, nullptr);
            ++blocksDone;
        };
        auto playChords = [&] (int count)
        {
            for (int c = 0; c < count; ++c)
            {
                block (chordEvents (true));
                for (int b = 0; b < 5; ++b)
                    block ({});
                block (chordEvents (false));
            }
        };

        // Take 1, then silence while blocks keep coming.
        playChords (4);
        phase = 1;
        while (phase.load() < 2)
            block ({});

        // Take 2, then no blocks at all.
        playChords (3);
        phase = 3;
        while (phase.load() < 4)
            std::this_thread::yield();

        // Take 3 starts while the timer keeps checking.
        playChords (3);
        audioDone = true;
    });

    const auto timerUntil = [&] (const std::function<bool()>& condition)
    {
        return testsupport::pumpUntil ([&] { model.timerCallback(); return condition(); });
    };
    const auto blocksFromNow = [&] (int count)
    {
        const int wanted = blocksDone.load() + count;
        return testsupport::pumpUntil ([&] { return blocksDone.load() >= wanted; });
    };
    // Time passes in steps that a block follows each, so the engine counts as running throughout.
    const auto advanceWhileBlocksRun = [&] (double milliseconds)
    {
        for (double passed = 0.0; passed < milliseconds; passed += 100.0)
        {
            clock.advance (juce::jmin (100.0, milliseconds - passed));
            if (! blocksFromNow (1))
                return false;
        }
        return true;
    };

    // Take 1: blocks keep coming, so the timer asks the engine to check at its next block. 1.5 s of
    // silence is not yet a stop, a millisecond more is.
    ASSERT_TRUE (timerUntil ([&] { return phase.load() >= 1; }));
    ASSERT_TRUE (advanceWhileBlocksRun (1500.0));
    model.timerCallback();
    ASSERT_TRUE (blocksFromNow (2));
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (finalised(), 0) << "1.5 s of silence";
    ASSERT_TRUE (advanceWhileBlocksRun (1.0));
    model.timerCallback();
    ASSERT_TRUE (blocksFromNow (2));
    // The stop-detection timer finishes the take that the audio thread handed over.
    ASSERT_TRUE (timerUntil ([&] { return finalised() >= 1; }));
    phase = 2;

    // Take 2: no blocks come, so the timer ends the take itself.
    ASSERT_TRUE (timerUntil ([&] { return phase.load() >= 3; }));
    clock.advance (1500.0);
    model.timerCallback();
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (finalised(), 1) << "1.5 s of silence";
    clock.advance (1.0);
    model.timerCallback();
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (finalised(), 2);
    phase = 4;

    ASSERT_TRUE (timerUntil ([&] { return audioDone.load(); }));
    audio.join();
    ASSERT_TRUE (testsupport::flushMessages());

    EXPECT_EQ (finalised(), 2);
    // The third take is still running.
    EXPECT_TRUE (model.midiFileRecorder->recording);
}
