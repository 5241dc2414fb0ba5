// The host calls the processor from several threads at once: blocks on its audio thread, state
// saves and restores on a thread of its choosing, while the editor or the rendering thread hands
// the host-synced player new clips.
#include "ProcessorTestSupport.h"

#include <atomic>
#include <thread>

TEST (PluginProcessorConcurrency, BlocksRunWhileStateAndClipsChange)
{
    instancetest::makerFolder().deleteRecursively();
    PentaloomAudioProcessor processor;
    auto* generator = processor.pluginModel.generatorModel.get();
    ASSERT_NE (generator, nullptr);

    // Two states to alternate between.
    juce::MemoryBlock states[2];
    for (int i = 0; i < 2; ++i)
    {
        const auto xml = juce::parseXML ("<Generator><general bpm=\"" + juce::String (100 + 20 * i)
                                         + "\" searchString=\"s" + juce::String (i) + "\"/><chordProgression/></Generator>");
        juce::AudioProcessor::copyXmlToBinary (*xml, states[i]);
    }

    const double rate = 48000.0;
    clocktest::FakePlayHead head;
    head.playing = true;
    head.bpm = 180.0;
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate, 256);
    generator->setMidiFileForDawPlay (processortest::clip ({ { 60, 0 }, { 64, 24 } }), 96, "Automatic", 1.0f);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> noteOns { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! done.load() || blocks.load() < 200)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 5), 10);
            processor.processBlock (buffer, midi);
            head.advance (256, rate);
            noteOns += (int) processortest::noteOns (midi).size();
            ++blocks;
        }
    });

    std::thread clips ([&]
    {
        for (int i = 0; i < 100; ++i)
            generator->setMidiFileForDawPlay (processortest::clip ({ { 48 + i % 12, 0 }, { 55, 48 } }), i % 2 == 0 ? -1 : 192,
                                              "Automatic", 1.0f);
    });

    for (int i = 0; i < 60; ++i)
    {
        processor.setStateInformation (states[i % 2].getData(), (int) states[i % 2].getSize());
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        EXPECT_GT (saved.getSize(), 8u);
    }

    clips.join();
    done = true;
    audio.join();

    EXPECT_GE (blocks.load(), 200);
    EXPECT_GT (noteOns.load(), 0);
    EXPECT_EQ (generator->bpm, 120.0); // the last state restored was the second one
}
