#include "TestSupport.h"
#include "foundation/MidiFileRecorder.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    using Clock = std::chrono::steady_clock;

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
// coming (the engine ends it on its own thread), one while no block comes (the timer ends it).
TEST (StopDetectionConcurrency, TheTimerHandsTheStopOverWithoutRacingTheAudioThread)
{
    PluginModel model;
    model.synthAudioSource.prepareToPlay (512, 44100.0);
    for (auto* page : model.pages)
        page->muteMessages = true;
    if (auto* pattern = model.getPatternModelForId (model.pages[0]->patternIds[0]))
        pattern->setFromPatternString ("0|1|2|1");

    testsupport::ActionRecorder finalisations (*model.midiFileRecorder);
    std::atomic<bool> audioDone { false };

    std::thread audio ([&]
    {
        auto block = [&] (juce::MidiBuffer midi)
        {
            model.processBlock (512, midi, nullptr, nullptr, nullptr);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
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
        for (const auto end = Clock::now() + std::chrono::milliseconds (1900); Clock::now() < end;)
            block ({});

        // Take 2, then no blocks at all.
        playChords (3);
        std::this_thread::sleep_for (std::chrono::milliseconds (2300));

        // Take 3 starts while the timer keeps checking.
        playChords (3);
        audioDone = true;
    });

    while (! audioDone)
    {
        model.timerCallback();
        testsupport::pumpMessages (15);
    }
    audio.join();

    int finalised = 0;
    for (const auto& message : finalisations.collect())
        finalised += message == "midiFileRecorderFinalize" ? 1 : 0;
    EXPECT_EQ (finalised, 2);

    // The third take is still running.
    EXPECT_TRUE (model.midiFileRecorder->recording);
}
