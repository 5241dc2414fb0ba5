#pragma once

#include "JuceIncludes.h"

// Stand-in for the preview synthesizer until the sound preview is built: it keeps the fields and
// calls that the plug-in model's start-up and the host bridge use, finds the installed SoundFonts
// and chooses between the SoundFont and the sine sound, but renders silence.
class SynthAudioSource : public juce::AudioSource,
                         public juce::ActionBroadcaster
{
public:
    // Sound types
    static constexpr int noSound = 0;
    static constexpr int sineSound = 2;
    static constexpr int soundFontSound = 3;

    SynthAudioSource();
    ~SynthAudioSource() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // Switches to the SoundFont of soundName (falling back to "Grand Piano", then to the sine
    // sound), unmutes and sends "synthChange".
    void setUsingSoundFontSound();
    // Switches to the sine sound, unmutes and sends "synthChange".
    void setUsingSineWaveSound();

    // Names of the SoundFonts in the user's and the shared sounds folders (sorted, no duplicates).
    juce::StringArray getAvailableSoundFontNames();

    static juce::File getUserSoundsFolder();
    static juce::File getSharedSoundsFolder();

    juce::MidiMessageCollector midiCollector;
    int soundType = noSound;
    bool isMuted = false;
    juce::String soundName;
    float gain = 1.0f;
    juce::StringArray availableSoundFontNames;
    // The SoundFont that the last switch found.
    juce::File soundFontFile;

private:
    juce::MidiBuffer incomingMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthAudioSource)
};
