#include "TestSupport.h"
#include "plugin/PluginProcessor.h"

TEST (PentaloomAudioProcessor, BusesAndMidi)
{
    PentaloomAudioProcessor processor;
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.getParameters().isEmpty());

    juce::AudioProcessor::BusesLayout mono;
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (mono));
}
