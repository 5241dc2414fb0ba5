#pragma once

#include <cstdint>

// A host on a JACK transport sends the bar and the beat within it beside the frame they belong to,
// and sends them only when something changed: the tempo, the rolling state, or a frame that is not
// where the last cycle ended. In the first cycle after the server skipped cycles, the bar and beat
// it passes on are those of the frame the tempo master expected, while the frame is the one
// reached. Taken as they stand they leave the song position behind by the skipped stretch, and
// since the next cycles run on as expected, nothing corrects it for the rest of the take.
//
// The timeline compares each reading with where the last one has moved on to. When the frame lies
// ahead of where the transport would have been and the bar and beat are those of that expected
// frame rather than of the frame reached, it moves them on by the skipped frames at the given
// tempo; the frame is what the host really reached. Bar and beat that belong to the frame reached
// (a master that followed the skip, or a relocation) are taken as they are: under a tempo map they
// are more precise than any count of frames.
//
// Audio thread only; no allocation.
class BarBeatTimeline
{
public:
    struct Reading
    {
        std::int64_t frame = 0;       // the host's frame at the start of the block
        double beats = 0.0;           // bars x beats per bar + beat within the bar, in the host's beats
        double beatsPerMinute = 0.0;  // the host's beats
        bool rolling = false;
    };

    // Readings are truncated to whole ticks of 1/1,920 beat (what JACK tempo masters and the
    // hosts' tempo maps publish), the last one and this one each: within twice that, a reading
    // lies where it is expected.
    static constexpr double roundingInBeats = 2.0 / 1920.0;

    // At the start of every block, before a position sent with it is read.
    void blockStarts (std::uint32_t numFrames) noexcept;

    // The song position, in the host's beats, that belongs to the reading's frame.
    double positionAt (const Reading& reading, double sampleRate) noexcept;

private:
    bool hasLast = false;
    Reading last;   // with the position it was taken for
    double lastGivenBeats = 0.0;   // and the bar and beat it gave
    std::int64_t expectedFrame = 0;
    // The reading that gave the last bar and beat first, with the position it was taken for, and
    // the frames the blocks ran since.
    Reading firstGiven;
    std::int64_t ranSinceFirstGiven = 0;
    std::uint32_t framesOfBlock = 0;
    // How far, less than a block, the frames of readings that ran on strayed from where the blocks
    // run put them: the host's jitter, which a skip of whole cycles must go beyond.
    std::int64_t largestStray = 0;
};
