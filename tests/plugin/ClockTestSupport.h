#pragma once

#include "TestSupport.h"
#include "plugin/ClockTickManager.h"

#include <cmath>
#include <vector>

namespace clocktest
{
    // A host transport: reports its position at the start of every block and moves on by the block
    // length while it plays.
    class FakePlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! reportsPosition)
                return {};

            PositionInfo info;
            info.setIsPlaying (playing);
            const double bar = std::floor (ppqPosition / 4.0);

            switch (fields)
            {
                case Fields::everything:
                    info.setBpm (bpm);
                    info.setTimeSignature (TimeSignature { 4, 4 });
                    if (reportsBeats)
                        info.setPpqPosition (ppqPosition);
                    info.setTimeInSamples (timeInSamples);
                    break;

                case Fields::beatWithinBar:
                    info.setBpm (bpm);
                    info.setTimeSignature (TimeSignature { 4, 4 });
                    info.setBarCount ((juce::int64) bar);
                    info.setPpqPosition (std::floor (ppqPosition - bar * 4.0));
                    info.setTimeInSamples (timeInSamples);
                    break;

                case Fields::barAndBarBeat:
                    info.setBpm (bpm);
                    info.setTimeSignature (TimeSignature { 4, 4 });
                    info.setBarCount ((juce::int64) bar);
                    info.setPpqPositionOfLastBarStart (bar * 4.0);
                    info.setPpqPosition (ppqPosition);
                    info.setTimeInSamples (timeInSamples);
                    break;

                case Fields::frozenSongPosition:
                    info.setBpm (bpm);
                    info.setTimeSignature (TimeSignature { 4, 4 });
                    info.setPpqPosition (frozenPpq);
                    info.setTimeInSamples (timeInSamples);
                    break;

                case Fields::wholeBeats:
                    info.setBpm (bpm);
                    info.setTimeSignature (TimeSignature { 4, 4 });
                    info.setPpqPosition (std::floor (ppqPosition));
                    break;

                case Fields::barsOnly:
                    info.setBpm (bpm);
                    info.setBarCount ((juce::int64) bar);
                    break;

                case Fields::playingFlagOnly:
                    break;
            }

            return info;
        }

        void advance (int numSamples, double sampleRate)
        {
            if (! playing)
                return;

            const auto end = timeInSamples + numSamples;
            if (tempoChangeFrame > timeInSamples && tempoChangeFrame <= end)
            {
                const auto before = (double) (tempoChangeFrame - timeInSamples);
                ppqPosition += (before * bpm + (numSamples - before) * newBpm) / 60.0 / sampleRate;
                bpm = newBpm;
                tempoChangeFrame = -1;
            }
            else
            {
                ppqPosition += numSamples * bpm / 60.0 / sampleRate;
            }

            timeInSamples = end;
        }

        // What the host fills: everything, as most hosts do; the beat within the bar as a whole
        // number beside the bar number, with frames and tempo (so one LV2 host fills it); the song
        // position in whole beats; the bar number and tempo; only the playing flag.
        // The bar, the song position and the position of the bar's start, with frames and tempo, is
        // what the LV2 wrapper makes of a host that sends the bar and the beat within it but no beat.
        // A frozen song position stays at frozenPpq while frames move, as a wrapper that passes the
        // last position on when a tempo master gives none.
        enum class Fields { everything, beatWithinBar, barAndBarBeat, frozenSongPosition, wholeBeats, barsOnly, playingFlagOnly };

        bool reportsPosition = true;
        Fields fields = Fields::everything;
        bool reportsBeats = true;   // false: frames and tempo only
        double bpm = 120.0;
        double ppqPosition = 0.0;
        juce::int64 timeInSamples = 0;
        bool playing = false;
        // A change to newBpm at this frame (none while negative): a block that holds it reports the
        // tempo before it, the next block the new one.
        double frozenPpq = 0.0;
        juce::int64 tempoChangeFrame = -1;
        double newBpm = 120.0;
    };

    struct TickRecord
    {
        bool loopRestart = false;
        long long tick = 0;
        long long tickCounter = 0;
        bool isPlaying = false;
        juce::int64 absoluteSample = 0;   // counted by the rig over all blocks
        double ppqAtSample = 0.0;         // the fake host's position at that sample
    };

    // Records every call; optionally answers each tick with one controller message.
    class RecordingSubscriber : public ClockTickSubscriber
    {
    public:
        void newTickHasHappened (long long tick, long long tickCounter, bool isPlaying, juce::MidiBuffer*,
                                 double samplePosition, int lastArgument, juce::Array<juce::MidiMessage>& out) override
        {
            TickRecord record;
            record.tick = tick;
            record.tickCounter = tickCounter;
            record.isPlaying = isPlaying;
            record.absoluteSample = blockStart + (juce::int64) samplePosition;
            record.ppqAtSample = blockStartPpq + samplePosition * quartersPerSample;
            records.push_back (record);
            lastArguments.push_back (lastArgument);

            if (answerWithController)
                out.add (juce::MidiMessage::controllerEvent (1, 20, (int) (tick & 0x7f)));
        }

        void loopRestartHasHappened() override
        {
            TickRecord record;
            record.loopRestart = true;
            records.push_back (record);
        }

        std::vector<TickRecord> ticks() const
        {
            std::vector<TickRecord> result;
            for (const auto& r : records)
                if (! r.loopRestart)
                    result.push_back (r);
            return result;
        }

        std::vector<TickRecord> records;
        std::vector<int> lastArguments;
        bool answerWithController = false;

        juce::int64 blockStart = 0;
        double blockStartPpq = 0.0;
        double quartersPerSample = 0.0;
    };

    // Clock, transport and one recording subscriber, driven block by block as a processor would.
    struct Rig
    {
        explicit Rig (double rate = 44100.0, juce::AudioSource* synth = nullptr, juce::MidiMessageCollector* collector = nullptr)
            : sampleRate (rate), clock (synth, collector)
        {
            clock.hostType = juce::PluginHostType::UnknownHost;
            clock.addClockTickSubscriber (&subscriber);
            clock.sampleRate = sampleRate;
            clock.reset();
        }

        // One block; returns the MIDI the host receives.
        juce::MidiBuffer block (int numSamples, juce::MidiBuffer incoming = {})
        {
            clock.updatePosition (head.getPosition());
            subscriber.blockStart = samplesSoFar;
            subscriber.blockStartPpq = head.ppqPosition;
            subscriber.quartersPerSample = head.bpm / 60.0 / sampleRate;

            juce::AudioBuffer<float> audio (2, juce::jmax (1, numSamples));
            juce::MidiBuffer result = clock.processBlock (numSamples, incoming, audio);

            head.advance (numSamples, sampleRate);
            samplesSoFar += numSamples;
            return result;
        }

        void run (int totalSamples, int blockSize)
        {
            while (totalSamples > 0)
            {
                const int n = juce::jmin (blockSize, totalSamples);
                block (n);
                totalSamples -= n;
            }
        }

        double sampleRate;
        FakePlayHead head;
        ClockTickManager clock;
        RecordingSubscriber subscriber;
        juce::int64 samplesSoFar = 0;
    };
}
