#include "PreviewTestSupport.h"

using namespace previewtest;

namespace
{
    double now() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

    void queue (SynthAudioSource& synth, const juce::MidiMessage& message)
    {
        synth.midiCollector.addMessageToQueue (juce::MidiMessage (message).withTimeStamp (now()));
    }

    juce::AudioBuffer<float> pullBlock (SynthAudioSource& synth, int numSamples = 512)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        audio.clear();
        synth.getNextAudioBlock (juce::AudioSourceChannelInfo (&audio, 0, numSamples));
        return audio;
    }

    juce::MidiBuffer heldNote (int note, int until)
    {
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        events.addEvent (juce::MidiMessage::noteOff (1, note), until);
        return events;
    }

    class SynthAudioSourceTest : public ::testing::Test
    {
    protected:
        void SetUp() override { clearSoundsFolders(); }
        void TearDown() override { clearSoundsFolders(); }
    };
}

TEST_F (SynthAudioSourceTest, MutedSynthIsSilentAndStillEmptiesItsQueue)
{
    SynthAudioSource synth;
    synth.prepareToPlay (512, 44100.0);
    EXPECT_EQ (synth.soundType.load(), SynthAudioSource::noSound);
    EXPECT_TRUE (synth.isMuted.load());

    queue (synth, juce::MidiMessage::noteOn (1, 60, 1.0f));
    EXPECT_EQ (pullBlock (synth).getMagnitude (0, 512), 0.0f);

    // unmuted, the note queued while muted does not come back
    synth.setUsingSineWaveSound();
    EXPECT_FALSE (synth.isMuted.load());
    EXPECT_EQ (pullBlock (synth).getMagnitude (0, 512), 0.0f);

    // while a note that arrives now does sound
    queue (synth, juce::MidiMessage::noteOn (1, 60, 1.0f));
    float loudest = 0.0f;
    for (int i = 0; i < 4; ++i)
        loudest = juce::jmax (loudest, pullBlock (synth).getMagnitude (0, 512));
    EXPECT_GT (loudest, 0.05f);
}

TEST_F (SynthAudioSourceTest, HighPassFiltersOnlyAboveTwentyHertz)
{
    // Note 24 (32.7 Hz) lies well below the 71 Hz filter.
    const auto render = [] (double cutoff)
    {
        SynthAudioSource synth;
        synth.prepareToPlay (512, 44100.0);
        synth.setHighPass (cutoff, 0.42);
        synth.setUsingSineWaveSound();
        return renderEvents (synth, heldNote (24, 40000), 40000);
    };

    const auto unfiltered = render (2.0);
    const auto atTwenty = render (20.0);
    const auto filtered = render (71.0);

    EXPECT_NEAR (peak (unfiltered, 0, 0, 40000), 0.15f, 0.0002f);
    for (int i = 0; i < 40000; i += 7)
        ASSERT_EQ (atTwenty.getSample (0, i), unfiltered.getSample (0, i)) << "sample " << i;

    EXPECT_LT (rms (filtered, 0, 20000, 20000), 0.4 * rms (unfiltered, 0, 20000, 20000));
    EXPECT_LT (rms (filtered, 1, 20000, 20000), 0.4 * rms (unfiltered, 1, 20000, 20000));
}

TEST_F (SynthAudioSourceTest, FilterSetBeforeTheFirstPrepareUsesAUsableRate)
{
    // Before any prepareToPlay the host's rate is unknown; coefficients made from a rate of 0
    // would turn every sample into NaN.
    SynthAudioSource synth;
    synth.setHighPass (71.0, 0.42);
    synth.setUsingSineWaveSound();
    synth.setPatchGain (1.0f);

    const auto out = renderEvents (synth, heldNote (69, 20000), 20000);
    for (int i = 0; i < 20000; ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i))) << "sample " << i;

    // 440 Hz passes a 71 Hz high-pass nearly unchanged
    EXPECT_GT (peak (out, 0, 10000, 10000), 0.13f);
    EXPECT_LT (peak (out, 0, 10000, 10000), 0.1501f);
}

TEST_F (SynthAudioSourceTest, GainIsOutputGainTimesPatchGain)
{
    SynthAudioSource synth;
    synth.prepareToPlay (512, 44100.0);
    synth.setHighPass (2.0, 0.42);
    synth.setUsingSineWaveSound();
    synth.setOutputGain (0.5f);
    synth.setPatchGain (0.4f);

    const auto out = renderEvents (synth, heldNote (69, 20000), 20000);
    EXPECT_NEAR (peak (out, 0, 0, 20000), 0.15f * 0.2f, 0.0001f);
    EXPECT_NEAR (peak (out, 1, 0, 20000), 0.15f * 0.2f, 0.0001f);
}

TEST_F (SynthAudioSourceTest, SoundFontBlocksHandleEventsAtAndBeyondTheEndAndNarrowBuffers)
{
    linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Grand Piano.sf2"));
    SynthAudioSource synth;
    synth.prepareToPlay (512, 44100.0);
    synth.setUsingSoundFontSound();
    ASSERT_EQ (synth.soundType.load(), SynthAudioSource::soundFontSound);
    auto* fluid = synth.soundfontSource.getCurrentSynth();
    ASSERT_NE (fluid, nullptr);

    // A note at the block's end starts only after the block was rendered: the block is silent.
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 256);
    synth.renderBlock (block, midi);
    EXPECT_LT (block.getMagnitude (0, 256), 1.0e-6f);   // FluidSynth's anti-denormal offset
    EXPECT_GT (fluid_synth_get_active_voice_count (fluid), 0);

    // the next block without events is rendered whole
    midi.clear();
    synth.renderBlock (block, midi);
    EXPECT_GT (block.getMagnitude (0, 0, 64), 0.0f);
    EXPECT_GT (block.getMagnitude (0, 192, 64), 0.0f);

    // A mono buffer gets the sound in its one channel; a buffer without channels renders nothing
    // but still plays its events into the synthesizer.
    juce::AudioBuffer<float> mono (1, 256);
    synth.renderBlock (mono, midi);
    EXPECT_GT (mono.getMagnitude (0, 0, 256), 0.0f);

    juce::AudioBuffer<float> none (0, 256);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
    synth.renderBlock (none, midi);
    midi.clear();
    for (int i = 0; i < 400; ++i)
        synth.renderBlock (block, midi);
    EXPECT_LT (block.getMagnitude (0, 256), 1.0e-3f);
}

TEST_F (SynthAudioSourceTest, IdleBlocksAreSkippedWithoutChangingWhatIsHeard)
{
    // A note, a silence long enough to go idle, a second note: the synthesizer that skips idle
    // blocks must sound as the one that renders every block, and do no work while idle.
    linkSoundFont (generalMidiSf2(), userSounds().getChildFile ("Grand Piano.sf2"));
    const double rate = 44100.0;
    const int blockSize = 512;
    const int total = (int) (8.0 * rate);
    const int secondNote = (int) (4.0 * rate);

    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);
    events.addEvent (juce::MidiMessage::noteOff (1, 60), (int) (0.3 * rate));
    events.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), secondNote);
    events.addEvent (juce::MidiMessage::noteOff (1, 64), secondNote + (int) (0.3 * rate));

    for (const bool soundFont : { true, false })
    {
        SynthAudioSource skipping, everyBlock;
        everyBlock.skipsIdleBlocks = false;
        for (auto* synth : { &skipping, &everyBlock })
        {
            synth->prepareToPlay (blockSize, rate);
            if (soundFont)
                synth->setUsingSoundFontSound();
            else
                synth->setUsingSineWaveSound();
        }
        ASSERT_EQ (skipping.soundType.load(), soundFont ? SynthAudioSource::soundFontSound : SynthAudioSource::sineSound);

        juce::AudioBuffer<float> heard (2, total), reference (2, total);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer blockMidi;
        int firstSkipped = -1;
        juce::uint64 renderedWhileIdle = 0;
        // The instrument is asked for its voices once as each idle stretch begins.
        int idleStretches = 0;
        bool wasSkipping = false;
        juce::uint64 voiceQueriesWhileIdle = 0;

        for (int start = 0; start < total; start += blockSize)
        {
            const int n = juce::jmin (blockSize, total - start);
            blockMidi.clear();
            blockMidi.addEvents (events, start, n, -start);
            block.setSize (2, n, false, false, true);

            for (auto* synth : { &skipping, &everyBlock })
            {
                const auto rendered = synth->renderedBlocks;
                const auto skipped = synth->skippedBlocks;
                const auto voiceQueries = synth->voiceQueries;
                synth->renderBlock (block, blockMidi);
                for (int channel = 0; channel < 2; ++channel)
                    (synth == &skipping ? heard : reference).copyFrom (channel, start, block, channel, 0, n);

                if (synth != &skipping)
                    continue;

                const bool skippedNow = synth->skippedBlocks > skipped;
                if (skippedNow)
                {
                    if (firstSkipped < 0)
                        firstSkipped = start;
                    renderedWhileIdle += synth->renderedBlocks - rendered;
                    voiceQueriesWhileIdle += synth->voiceQueries - voiceQueries;
                    idleStretches += wasSkipping ? 0 : 1;
                    EXPECT_EQ (block.getMagnitude (0, n), 0.0f) << "an idle block is silent";
                }
                wasSkipping = skippedNow;
            }
        }

        const auto label = soundFont ? "SoundFont" : "sine";
        EXPECT_EQ (everyBlock.skippedBlocks, 0u) << label;
        EXPECT_EQ (renderedWhileIdle, 0u) << label;
        // After each note: the second one has as long to go idle as the first.
        EXPECT_EQ (idleStretches, 2) << label;
        EXPECT_EQ (voiceQueriesWhileIdle, (juce::uint64) idleStretches) << label;
        // Idle from the first second of silence after the first note ended until the second note.
        ASSERT_GT (firstSkipped, (int) (0.3 * rate)) << label;
        EXPECT_LT (firstSkipped, secondNote - (int) rate) << label;
        EXPECT_GT (skipping.skippedBlocks, (juce::uint64) ((secondNote - firstSkipped) / blockSize - 1)) << label;

        // Identical up to the first skipped block, the second note as loud and nearly the same
        // (only the instrument's inaudible remains from before the idle time differ).
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < firstSkipped; ++i)
                ASSERT_EQ (heard.getSample (channel, i), reference.getSample (channel, i)) << label << " sample " << i;

        const float notePeak = reference.getMagnitude (secondNote, total - secondNote);
        EXPECT_GT (notePeak, 0.01f) << label;
        EXPECT_NEAR (heard.getMagnitude (secondNote, total - secondNote), notePeak, notePeak * 1.0e-3f) << label;
        // The sine voices start afresh with every note: the same samples. FluidSynth's chorus
        // sweeps on while the reference renders silence, so its phase differs after the idle time:
        // the difference stays far below the note.
        double differenceEnergy = 0.0, noteEnergy = 0.0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = secondNote; i < total; ++i)
            {
                const double difference = heard.getSample (channel, i) - reference.getSample (channel, i);
                differenceEnergy += difference * difference;
                noteEnergy += (double) reference.getSample (channel, i) * reference.getSample (channel, i);
            }
        const double relativeDifference = std::sqrt (differenceEnergy / noteEnergy);
        std::cout << label << ": the second note differs by " << relativeDifference << " of its level" << std::endl;
        EXPECT_LT (relativeDifference, soundFont ? 0.05 : 1.0e-4) << label;
    }
}
