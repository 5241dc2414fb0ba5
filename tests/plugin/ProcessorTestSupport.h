#pragma once

#include "ClockTestSupport.h"
#include "PluginInstanceTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "generator/GeneratorModel.h"

#include <utility>
#include <vector>

namespace processortest
{
    // A one-bar clip: each pair is a note and the tick of its note-on; every note lasts 48 ticks.
    inline juce::MidiFile clip (std::vector<std::pair<int, int>> notesAndTicks, int channel = 1)
    {
        juce::MidiMessageSequence track;
        for (auto [note, tick] : notesAndTicks)
        {
            track.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100).withTimeStamp (tick));
            track.addEvent (juce::MidiMessage::noteOff (channel, note).withTimeStamp (tick + 48));
        }
        track.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        file.addTrack (track);
        return file;
    }

    // Stands in for the preview synthesizer behind the processor's clock: drains its collector into
    // reserved storage, counts the note-ons it receives and writes a constant level, so that a test
    // sees what it was given and that it rendered.
    class ProbeSynth : public juce::AudioSource
    {
    public:
        static constexpr float level = 0.25f;

        ProbeSynth() { drained.ensureSize (16 * 1024); }

        void prepareToPlay (int, double rate) override { collector.reset (rate); }
        void releaseResources() override {}

        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            drained.clear();
            collector.removeNextBlockOfMessages (drained, juce::jmax (1, info.numSamples));
            for (const auto metadata : drained)
                if (metadata.getMessage().isNoteOn())
                    ++noteOnsReceived;

            for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (info.buffer->getWritePointer (channel, info.startSample), level, info.numSamples);
        }

        juce::MidiMessageCollector collector;
        juce::MidiBuffer drained;
        int noteOnsReceived = 0;
    };

    inline void attach (PentaloomAudioProcessor& processor, ProbeSynth& synth)
    {
        processor.clockTickManager->synthesizer = &synth;
        processor.clockTickManager->synthesizerMidi = &synth.collector;
    }

    // Note-ons (channel, note, sample) of a block's outgoing MIDI.
    struct NoteOn
    {
        int channel, note, sample;
        bool operator== (const NoteOn& other) const
        {
            return channel == other.channel && note == other.note && sample == other.sample;
        }
    };

    inline std::vector<NoteOn> noteOns (const juce::MidiBuffer& midi, int sampleOffset = 0)
    {
        std::vector<NoteOn> result;
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            if (message.isNoteOn())
                result.push_back ({ message.getChannel(), message.getNoteNumber(), sampleOffset + metadata.samplePosition });
        }
        return result;
    }
}
