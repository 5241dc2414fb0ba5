#pragma once

#include "JuceIncludes.h"
#include "foundation/PlaybackBell.h"
#include "plugin/ClockTickManager.h"
#include "plugin/PluginMessageLoopIdler.h"
#include "plugin/PluginModel.h"

// The object a host instantiates for every plug-in instance: one stereo output bus "Output", no
// input bus, MIDI in and out. It owns the plug-in model and, in the pattern generator product, the
// tick clock that plays the active clip in step with the host; the host's audio thread reaches the
// models only through processBlock.
class PentaloomAudioProcessor : public juce::AudioProcessor,
                                public juce::AudioProcessorParameter::Listener,
                                public juce::ActionListener
{
public:
    PentaloomAudioProcessor();
    // The product variant is fixed by the build; tests choose another to reach the paths of the
    // sibling products.
    explicit PentaloomAudioProcessor (const juce::String& productVariantCodeToUse);
    ~PentaloomAudioProcessor() override;

    static juce::AudioProcessor::BusesProperties makeBusesProperties();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void actionListenerCallback (const juce::String& message) override;

    // The editor's window opens and closes. Message thread.
    void editorOpened();
    void editorClosed();

    // A state that was refused whole: a line in the host's log at once, and the notice in the
    // editor, at once when one is open, else when the next one opens. Any thread; the notice is
    // shown on the message thread.
    void reportRefusedState (const juce::String& reason);
    static constexpr const char* refusedStateText = "The saved state could not be read whole, so none of it was applied: "
                                                    "everything stays as it was.";

    // Reads the host's play head into the clock (or the plug-in model's engine). Audio thread, at
    // the start of every block.
    void updateCurrentTimeInfoFromHost();

    PluginModel pluginModel;
    // Mirrors the plug-in model's internal change number to the host; only in the products that
    // run the plug-in model live.
    juce::AudioParameterInt* internalChangeParameter = nullptr;
    std::unique_ptr<ClockTickManager> clockTickManager;
    bool usePluginModelProcessing = true;

    const juce::String productVariantCode;

private:
    void runBlockPath (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool keepOutgoingMidi);
    // Puts a block's outgoing MIDI into the host's buffer, whose room only its wrapper knows: the
    // first time in storage of our own (swapped in, so the host's buffer keeps it), afterwards into
    // that storage while the host's buffer still holds it.
    void handOutgoingMidiToHost (const juce::MidiBuffer& outgoing, juce::MidiBuffer& midi);
    void restorePluginState (const juce::XmlElement& xml);
    // Message thread: shows the waiting notice of a refused state in the open editor, once.
    void showRefusedStateNotice();
    // Whether anything that the editor's views follow can have moved in the block just run.
    bool viewsHaveSomethingToFollow (bool hadMidiIn, bool hasMidiOut) const;

    // Length of the last processed block and whether the host ever gave a position, for the
    // plug-in model's engine when a wrapper delivers no position for a block.
    int lastBlockNumSamples = 0;
    bool engineHadHostPosition = false;

    // In a plug-in host, lets the message loop the instances share sleep while it has no work.
    std::unique_ptr<juce::SharedResourcePointer<PluginMessageLoopIdler>> messageLoopIdler;

    // Wakes the views' watch while something plays, and leaves it asleep otherwise.
    juce::SharedResourcePointer<PlaybackBell> playbackBell;
    PlaybackBell::Ringer playbackRinger;
    double preparedSampleRate = 0.0;

    // Storage for the host's buffer, with the room of a block's output (set by prepareToPlay), and
    // the storage that the host's buffer took from it: null while it is still ours.
    juce::MidiBuffer storageForHost;
    int roomForHost = 0;
    const juce::uint8* storageLentToHost = nullptr;

    juce::CriticalSection refusedStateLock;
    juce::String refusedStateNotice;   // waits for an editor; guarded by refusedStateLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PentaloomAudioProcessor)
};
