#include "plugin/PluginProcessor.h"

// The one function JUCE's format wrappers call to create an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PentaloomAudioProcessor();
}
