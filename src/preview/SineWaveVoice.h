#pragma once

#include "JuceIncludes.h"

// The one sound of the sine instrument: it plays every note on every channel.
class SineWaveSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// A plain sine at the note's equal-tempered pitch (A4 = 440 Hz), 0.15 × velocity loud, with an
// exponential release that ends after 528 samples at any sample rate. Pitch bend and controllers
// are ignored. Rendering adds into every channel of the buffer; it neither allocates nor locks.
class SineWaveVoice : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    static constexpr double levelPerVelocity = 0.15;
    static constexpr double releaseFactor = 0.99;
    static constexpr double releaseEnd = 0.005;

private:
    double currentAngle = 0.0;
    double angleDelta = 0.0;   // 0: silent
    double level = 0.0;
    double tailOff = 0.0;      // 0: no release running
};
