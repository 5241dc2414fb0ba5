// Host positions block after block, as a host's play head or an LV2 host's time position fields
// give them, through the tick clock and the clip player: whatever the host says, the ticks of a
// block lie in it in order, one a sample at most, and nothing overflows.
#include "FuzzSupport.h"
#include "HostPositionRecords.h"
#include "plugin/ClockTickManager.h"
#include "plugin/DawSyncedMidiFilePlayer.h"
#include "plugin/TimePositionReader.h"

#include <cmath>

namespace
{
    // Checks each block's ticks against the block.
    class TickChecker : public ClockTickSubscriber
    {
    public:
        // The clock calls this while main's loop is inside processBlock, so blockLength and
        // lastSample must be set before that call. A zero-length block has no position that
        // passes, so it may not tick at all.
        void newTickHasHappened (long long, long long, bool, juce::MidiBuffer*, double samplePosition, int,
                                 juce::Array<juce::MidiMessage>&) override
        {
            fuzzsupport::check (samplePosition >= 0.0 && samplePosition < (double) blockLength, "a tick outside its block");
            // Strictly greater, so two ticks at 12.0 fail just as 12.0 followed by 11.5 does.
            fuzzsupport::check (samplePosition > lastSample, "two ticks on one sample or out of order");
            lastSample = samplePosition;
        }

        void loopRestartHasHappened() override {}

        int blockLength = 0;
        // Starts below the first legal position, so a tick on sample 0 passes the order check.
        double lastSample = -1.0;
    };

    // The play head the clock reads; filled before each block.
    class ScriptedPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        // Left empty when the host gives no position for the block.
        juce::Optional<PositionInfo> position;
    };

    // Casting NaN or a float beyond int's range is undefined, so non-finite values become 0 and
    // the rest are clamped first: 3.9 gives 3, 1e20 gives 1000000.
    int wholeNumber (float value)
    {
        return std::isfinite (value) ? (int) juce::jlimit (-1.0e6f, 1.0e6f, value) : 0;
    }

    // One 4/4 bar for the player: 384 ticks at 96 per quarter note, a note every 24 ticks. That
    // makes 16 notes, 60 to 75, each ending 12 ticks after it starts.
    juce::MidiFile sixteenths()
    {
        juce::MidiMessageSequence track;
        for (int tick = 0; tick < 384; tick += 24)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, 60 + tick / 24, (juce::uint8) 100).withTimeStamp (tick));
            track.addEvent (juce::MidiMessage::noteOff (1, 60 + tick / 24).withTimeStamp (tick + 12));
        }
        // Links each note-on to its note-off, before the track is handed to the file.
        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        file.addTrack (track);
        return file;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Empty input gives selector 0 and so 48000. The call also moves data past that byte, so the
    // records start right behind it.
    const double sampleRate = (fuzzsupport::takeSelector (data, size) & 1) != 0 ? 44100.0 : 48000.0;

    ClockTickManager clock (nullptr, nullptr);
    DawSyncedMidiFilePlayer player;
    TickChecker checker;
    clock.addClockTickSubscriber (&player);
    clock.addClockTickSubscriber (&checker);
    player.setMidiFileForDawPlay (sixteenths(), -1);
    clock.sampleRate = sampleRate;
    clock.reset();

    TimePositionReader reader;
    ScriptedPlayHead playHead;
    // Allocated once at the largest length; each block below uses the front part of it.
    juce::AudioBuffer<float> audio (2, hostposition::maxBlockLength);
    juce::MidiBuffer midi;

    // Each record is 52 bytes and a shorter tail is ignored: after the selector, 109 bytes give
    // two blocks and leave 5 unread.
    for (; size >= hostposition::recordSize; data += hostposition::recordSize, size -= hostposition::recordSize)
    {
        const auto record = hostposition::read (data);
        // The remainder keeps the length within 0 to 8192, so 8192 stays, 8193 becomes 0, and
        // empty blocks are tried too.
        const int blockLength = record.blockLength % (hostposition::maxBlockLength + 1);

        // Told of every block, also those whose position does not come through the reader.
        reader.blockStarts ((std::uint32_t) blockLength);
        // Without this, a block with bit 7 set would repeat the position of the block before.
        playHead.position = juce::nullopt;

        if ((record.present & 0x80) == 0)
        {
            if ((record.mode & 1) != 0)
            {
                // The LV2 host's fields, read as the patched wrapper reads them.
                TimePositionReader::Fields fields;
                if ((record.present & 0x01) != 0) fields.frame = record.frame;
                // Unlike the other fields, speed is set in every case: a clear bit means stopped,
                // not unknown.
                fields.speed = (record.present & 0x02) != 0 ? 1.0f : 0.0f;
                if ((record.present & 0x04) != 0) fields.bar = record.bar;
                if ((record.present & 0x08) != 0) fields.beat = record.beat;
                if ((record.present & 0x10) != 0) fields.barBeat = record.barBeat;
                if ((record.present & 0x20) != 0) fields.beatsPerMinute = record.beatsPerMinute;
                if ((record.present & 0x40) != 0)
                {
                    fields.beatUnit = record.beatUnit;
                    fields.beatsPerBar = record.beatsPerBar;
                }
                playHead.position = reader.read (fields, sampleRate);
            }
            else
            {
                // A play head filled directly, loop points included.
                juce::AudioPlayHead::PositionInfo info;
                info.setIsPlaying ((record.present & 0x02) != 0);
                if ((record.present & 0x01) != 0) info.setTimeInSamples (record.frame);
                if ((record.present & 0x04) != 0) info.setBarCount (record.bar);
                if ((record.present & 0x08) != 0) info.setPpqPosition (record.beat);
                if ((record.present & 0x10) != 0) info.setPpqPositionOfLastBarStart (record.barBeat);
                // The doubles come from raw bytes, so NaN, infinities, zero and negative tempos
                // reach the clock as they are.
                if ((record.present & 0x20) != 0) info.setBpm (record.beatsPerMinute);
                if ((record.present & 0x40) != 0)
                    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { record.beatUnit, wholeNumber (record.beatsPerBar) });
                if ((record.mode & 2) != 0)
                {
                    // Nothing orders the two points, so a loop may end before it starts or have no
                    // length.
                    info.setIsLooping (true);
                    info.setLoopPoints (juce::AudioPlayHead::LoopPoints { record.barBeat, record.beat });
                }
                playHead.position = info;
            }
        }

        clock.updatePosition (playHead.getPosition());
        // Positions count from the start of each block, so the order check starts over: a tick at
        // 5 is right even if the last block ended with one at 200.
        checker.blockLength = blockLength;
        checker.lastSample = -1.0;
        // Refers to the channels of audio without copying, so a change of length allocates no
        // sample memory.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, blockLength);
        midi.clear();
        clock.processBlock (blockLength, midi, block);
    }

    return 0;
}
