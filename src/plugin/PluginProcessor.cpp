#include "plugin/PluginProcessor.h"

PentaloomAudioProcessor::PentaloomAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties())
{
}

PentaloomAudioProcessor::~PentaloomAudioProcessor() = default;

juce::AudioProcessor::BusesProperties PentaloomAudioProcessor::makeBusesProperties()
{
    return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

void PentaloomAudioProcessor::prepareToPlay (double, int) {}
void PentaloomAudioProcessor::releaseResources() {}

bool PentaloomAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty()
        && layouts.outputBuses.size() == 1
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void PentaloomAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

void PentaloomAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}

juce::AudioProcessorEditor* PentaloomAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool PentaloomAudioProcessor::hasEditor() const { return true; }

const juce::String PentaloomAudioProcessor::getName() const { return HALVORSINE_PROJECT_NAME; }
bool PentaloomAudioProcessor::acceptsMidi() const { return true; }
bool PentaloomAudioProcessor::producesMidi() const { return true; }
bool PentaloomAudioProcessor::isMidiEffect() const { return false; }
double PentaloomAudioProcessor::getTailLengthSeconds() const { return 0.0; }

int PentaloomAudioProcessor::getNumPrograms() { return 1; }
int PentaloomAudioProcessor::getCurrentProgram() { return 0; }
void PentaloomAudioProcessor::setCurrentProgram (int) {}
const juce::String PentaloomAudioProcessor::getProgramName (int) { return {}; }
void PentaloomAudioProcessor::changeProgramName (int, const juce::String&) {}

void PentaloomAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void PentaloomAudioProcessor::setStateInformation (const void*, int) {}
