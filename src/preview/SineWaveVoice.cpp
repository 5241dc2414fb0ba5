/*
 * Produces one sine note by advancing a phase angle per sample. startNote sets the phase step and
 * level, renderNextBlock adds samples while the step is not zero, and stopNote either starts a
 * fading factor that rendering carries on or silences the voice at once.
 */
#include "preview/SineWaveVoice.h"

#include <cmath>

bool SineWaveVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<SineWaveSound*> (sound) != nullptr;
}

void SineWaveVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    currentAngle = 0.0;
    tailOff = 0.0;
    level = velocity * levelPerVelocity;

    // Twelve notes double the frequency: note 81 gives 440 × 2^(12/12) = 880 Hz.
    const double frequency = 440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0);
    angleDelta = juce::MathConstants<double>::twoPi * frequency / getSampleRate();
}

void SineWaveVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // A release that already runs goes on as it was.
        if (tailOff == 0.0)
            tailOff = 1.0;
        // The note stays current until renderNextBlock has faded it out, so the synthesiser does
        // not count the voice as free yet.
        return;
    }

    clearCurrentNote();
    angleDelta = 0.0;
}

void SineWaveVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (angleDelta == 0.0)
        return;

    const int numChannels = outputBuffer.getNumChannels();

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const double envelope = tailOff > 0.0 ? tailOff : 1.0;
        const auto value = (float) (std::sin (currentAngle) * level * envelope);

        for (int channel = 0; channel < numChannels; ++channel)
            outputBuffer.addSample (channel, i, value);

        currentAngle += angleDelta;

        if (tailOff > 0.0)
        {
            tailOff *= releaseFactor;
            if (tailOff <= releaseEnd)
            {
                clearCurrentNote();
                // A zero step makes later blocks return at once.
                angleDelta = 0.0;
                return;
            }
        }
    }
}
