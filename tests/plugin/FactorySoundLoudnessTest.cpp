#include "PluginInstanceTestSupport.h"
#include "plugin/PluginModel.h"
#include "preview/SoundList.h"
#include "preview/SynthAudioSource.h"

#include <cmath>

using instancetest::FreshDataFolder;

namespace
{
    // The same phrase for every sound: a note in each register a patch plays in, bass to lead, at
    // the velocity most patches use.
    juce::MidiBuffer phrase (double rate)
    {
        juce::MidiBuffer events;
        const int noteLength = (int) (0.5 * rate);
        int at = 0;
        for (const int note : { 36, 48, 60, 72 })
        {
            events.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), at);
            events.addEvent (juce::MidiMessage::noteOff (1, note), at + noteLength - 1);
            at += noteLength;
        }
        return events;
    }

    double levelInDecibels (SynthAudioSource& synth, const juce::String& soundName, double rate)
    {
        synth.soundName = soundName;
        synth.setUsingSoundFontSound();
        const int blockSize = 512;
        const int total = (int) (3.0 * rate);
        const auto events = phrase (rate);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer blockMidi;
        double sumOfSquares = 0.0;
        for (int start = 0; start < total; start += blockSize)
        {
            blockMidi.clear();
            for (const auto event : events)
                if (event.samplePosition >= start && event.samplePosition < start + blockSize)
                    blockMidi.addEvent (event.data, event.numBytes, event.samplePosition - start);
            block.clear();
            synth.renderBlock (block, blockMidi);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    sumOfSquares += (double) block.getSample (channel, i) * block.getSample (channel, i);
        }
        return 10.0 * std::log10 (sumOfSquares / (2.0 * total) + 1.0e-30);
    }
}

// Stepping from tile to tile changes the preview sound; a factory sound much louder or quieter
// than the others jumps at the listener. Each factory sound's gain file brings the same phrase
// within 3 dB of Grand Piano.
TEST_F (FreshDataFolder, EveryFactorySoundPlaysThePhraseWithinThreeDecibelsOfGrandPiano)
{
    {
        PluginModel installing;
    }

    const double rate = 48000.0;
    SynthAudioSource synth;
    synth.prepareToPlay (512, rate);
    ASSERT_TRUE (SoundList::shared().refreshAndWait (testsupport::hangGuardMilliseconds));
    const auto names = synth.getAvailableSoundFontNames();
    ASSERT_TRUE (names.contains ("Grand Piano")) << names.joinIntoString (", ");
    ASSERT_GE (names.size(), 10) << names.joinIntoString (", ");

    const double piano = levelInDecibels (synth, "Grand Piano", rate);
    ASSERT_GT (piano, -60.0);
    juce::StringArray soundNames (names);
    // the program of the two-program sound that some patches ask for
    soundNames.add ("qor_psylead02_instrument1");
    for (const auto& name : soundNames)
    {
        const double level = levelInDecibels (synth, name, rate);
        EXPECT_NEAR (level, piano, 3.0) << name << ": " << level << " dB against Grand Piano's " << piano
                                        << " dB (gain file " << synth.soundFontGain.load() << ")";
    }
    synth.releaseResources();
}
