// Loads a built VST3 bundle through JUCE's own hosting code and checks what a host sees:
// one stereo output bus, no input bus, MIDI in and MIDI out, no parameters.
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

static int fail (const juce::String& why)
{
    std::cerr << "FAIL: " << why << std::endl;
    return 1;
}

int main (int argc, char** argv)
{
    if (argc < 2)
        return fail ("usage: plugin_host_check <path to .vst3 bundle>");

    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::String::fromUTF8 (argv[1]));
    if (found.isEmpty())
        return fail ("no VST3 plug-in found in " + juce::String (argv[1]));

    const auto& description = *found.getFirst();
    std::cout << "found: " << description.name << " by " << description.manufacturerName
              << (description.isInstrument ? " (instrument)" : "") << std::endl;

    juce::String error;
    auto instance = format.createInstanceFromDescription (description, 44100.0, 512, error);
    if (instance == nullptr)
        return fail ("could not instantiate: " + error);

    int failures = 0;
    auto expect = [&failures] (bool condition, const juce::String& what)
    {
        std::cout << (condition ? "ok   " : "FAIL ") << what << std::endl;
        if (! condition)
            ++failures;
    };

    expect (description.name == "Halvorsine", "name is Halvorsine");
    expect (description.manufacturerName == "Lanternfold", "maker is Lanternfold");
    expect (description.isInstrument, "reported as an instrument");
    expect (instance->getBusCount (true) == 0, "no input bus");
    expect (instance->getBusCount (false) == 1, "one output bus");
    if (auto* bus = instance->getBus (false, 0))
    {
        expect (bus->getName() == "Output", "output bus is named Output");
        expect (bus->getCurrentLayout() == juce::AudioChannelSet::stereo(), "output bus is stereo");
    }
    expect (instance->acceptsMidi(), "accepts MIDI");
    expect (instance->producesMidi(), "produces MIDI");
    // The VST3 wrapper always adds its own bypass parameter; the plug-in itself declares none.
    int ownParameters = 0;
    for (auto* parameter : instance->getParameters())
        if (parameter != instance->getBypassParameter())
            ++ownParameters;
    expect (ownParameters == 0, "has no host parameters besides the wrapper's bypass");

    instance->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    instance->releaseResources();
    instance.reset();

    std::cout << (failures == 0 ? "1 passed, 0 failed" : "0 passed, 1 failed") << std::endl;
    return failures == 0 ? 0 : 1;
}
