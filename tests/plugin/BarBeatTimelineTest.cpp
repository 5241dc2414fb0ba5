#include "plugin/BarBeatTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;

    // A tempo map as a JACK timebase master keeps it: beats and tempo at any frame.
    struct TempoMap
    {
        std::function<double (double)> beatsAt;
        std::function<double (double)> tempoAt;
    };

    TempoMap constantTempo (double bpm)
    {
        return { [bpm] (double frame) { return frame / rate * bpm / 60.0; }, [bpm] (double) { return bpm; } };
    }

    // From `from` to `to` beats per minute over `beats` beats, linear in time, starting at frame 0.
    TempoMap linearRamp (double from, double to, double beats)
    {
        const double seconds = beats * 120.0 / (from + to);
        return { [=] (double frame)
                 {
                     const double t = std::min (frame / rate, seconds);
                     const double rampBeats = (from * t + (to - from) * t * t / (2.0 * seconds)) / 60.0;
                     return rampBeats + std::max (0.0, frame / rate - seconds) * to / 60.0;
                 },
                 [=] (double frame) { return from + (to - from) * std::min (frame / rate, seconds) / seconds; } };
    }

    // Beats as the master publishes them: bar, beat and tick of 1/1,920 beat, truncated.
    double published (double beats) { return std::floor (beats * 1920.0) / 1920.0; }

    enum class Jump { skipWithBeatOfExpectedFrame, skipWithBeatOfFrameReached, relocation };

    struct Case
    {
        std::string name;
        TempoMap map;
        std::uint32_t block;
        int blocksBefore;          // blocks rolled before the jump
        std::int64_t jumpTo;       // frames added to the expected frame (a skip) or the frame located to
        Jump jump;
    };

    // Rolls a transport in blocks as a host on a JACK transport does: a reading is sent only when
    // the frame is not where the last block ended or the tempo changed. Returns the position the
    // timeline gives for the reading right after the jump, with what the master published then.
    struct Outcome
    {
        double position;
        double publishedBeats;
        double beatsOfFrameReached;
        int laterReadingsMoved;
    };

    Outcome roll (const Case& c)
    {
        BarBeatTimeline timeline;
        std::int64_t frame = 0;
        std::int64_t hostExpects = -1;
        double hostTempo = 0.0;
        Outcome outcome {};
        int laterReadingsMoved = 0;

        const auto send = [&] (std::int64_t atFrame, double beats, bool rolling)
        {
            BarBeatTimeline::Reading reading;
            reading.frame = atFrame;
            reading.beats = beats;
            reading.beatsPerMinute = c.map.tempoAt ((double) atFrame);
            reading.rolling = rolling;
            return timeline.positionAt (reading, rate);
        };

        for (int blockIndex = 0; blockIndex < c.blocksBefore + 8; ++blockIndex)
        {
            timeline.blockStarts (c.block);
            double beatsToPublish = published (c.map.beatsAt ((double) frame));
            const bool afterJump = blockIndex == c.blocksBefore;

            if (afterJump)
            {
                const auto expectedFrame = frame;
                frame = c.jump == Jump::relocation ? c.jumpTo : frame + c.jumpTo;
                beatsToPublish = published (c.map.beatsAt ((double) (c.jump == Jump::skipWithBeatOfExpectedFrame ? expectedFrame : frame)));
            }

            const double tempo = c.map.tempoAt ((double) frame);
            if (frame != hostExpects || tempo != hostTempo)
            {
                const double position = send (frame, beatsToPublish, true);
                if (afterJump)
                    outcome = { position, beatsToPublish, c.map.beatsAt ((double) frame), 0 };
                else if (blockIndex > c.blocksBefore && position != beatsToPublish)
                    ++laterReadingsMoved;
            }

            hostTempo = tempo;
            hostExpects = frame + c.block;
            frame += c.block;
        }

        outcome.laterReadingsMoved = laterReadingsMoved;
        return outcome;
    }
}

// After a skipped cycle the bar and beat a host on a JACK transport passes on are those of the
// frame the tempo master expected: the position must be that of the frame reached, else the clip
// stays behind for the rest of the take. Bar and beat of the frame reached are taken as they are.
TEST (BarBeatTimeline, PositionBelongsToTheFrameReached)
{
    const std::vector<Case> cases {
        { "one period skipped at 120", constantTempo (120.0), 256, 40, 256, Jump::skipWithBeatOfExpectedFrame },
        { "two seconds skipped at 120", constantTempo (120.0), 256, 40, 96000, Jump::skipWithBeatOfExpectedFrame },
        { "a 108,800-frame skip at 90, blocks of 1,024", constantTempo (90.0), 1024, 10, 108800, Jump::skipWithBeatOfExpectedFrame },
        { "three periods skipped in a ramp 120 to 90", linearRamp (120.0, 90.0, 8.0), 256, 200, 768, Jump::skipWithBeatOfExpectedFrame },
        { "three periods skipped in a ramp 90 to 140", linearRamp (90.0, 140.0, 8.0), 256, 200, 768, Jump::skipWithBeatOfExpectedFrame },
        { "a master that followed the skip", constantTempo (120.0), 256, 40, 96000, Jump::skipWithBeatOfFrameReached },
        { "a ramp master that followed the skip", linearRamp (120.0, 90.0, 8.0), 256, 200, 768, Jump::skipWithBeatOfFrameReached },
        { "a relocation forward", linearRamp (120.0, 90.0, 8.0), 256, 40, 400000, Jump::relocation },
        { "a loop back to the start", constantTempo (120.0), 256, 40, 0, Jump::relocation },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto outcome = roll (c);
        EXPECT_NEAR (outcome.position, outcome.beatsOfFrameReached, BarBeatTimeline::roundingInBeats);
        if (c.jump != Jump::skipWithBeatOfExpectedFrame)
        {
            EXPECT_EQ (outcome.position, outcome.publishedBeats) << "bar and beat of the frame reached are taken as they are";
        }
        EXPECT_EQ (outcome.laterReadingsMoved, 0) << "the readings after the jump are taken as they are";
    }
}

// Readings that come with every block (a tempo that changes all the time), their ticks truncated,
// their frames straying by less than a block, and a transport that stops and starts again
// elsewhere: nothing is moved.
TEST (BarBeatTimeline, ContinuousReadingsAndRestartsAreTakenAsTheyAre)
{
    BarBeatTimeline timeline;
    const auto ramp = linearRamp (120.0, 90.0, 8.0);
    std::int64_t frame = 0;
    int moved = 0;

    const auto read = [&] (std::int64_t atFrame, double beats, bool rolling)
    {
        BarBeatTimeline::Reading reading;
        reading.frame = atFrame;
        reading.beats = beats;
        reading.beatsPerMinute = ramp.tempoAt ((double) atFrame);
        reading.rolling = rolling;
        moved += timeline.positionAt (reading, rate) != beats ? 1 : 0;
    };

    for (int block = 0; block < 1000; ++block, frame += 256)
    {
        timeline.blockStarts (256);
        const std::int64_t stray = block % 3 == 1 ? 100 : 0;
        read (frame + stray, published (ramp.beatsAt ((double) frame)), true);
    }

    // Stopped, then started from further on (a locate while stopped).
    timeline.blockStarts (256);
    read (frame, published (ramp.beatsAt ((double) frame)), false);
    for (int block = 0; block < 10; ++block)
        timeline.blockStarts (256);
    frame += 48000;
    read (frame, published (ramp.beatsAt ((double) frame)), true);

    EXPECT_EQ (moved, 0);
}

// A host whose frames stray from the truth by up to most of a block either way, so that two
// readings' frames may differ from the blocks run by more than a block: a count-in (the same bar and
// beat, frames standing within their stray), then a transport rolling at an even tempo. The frames'
// stray is no skipped cycle and no transport running on: nothing is moved.
TEST (BarBeatTimeline, FramesThatStrayMoveNothing)
{
    constexpr std::uint32_t block = 1024;
    const auto tempo = constantTempo (120.0);
    BarBeatTimeline timeline;
    std::vector<std::string> moved;

    const auto read = [&] (const char* what, int index, std::int64_t atFrame, double beats)
    {
        timeline.blockStarts (block);
        BarBeatTimeline::Reading reading;
        reading.frame = atFrame;
        reading.beats = beats;
        reading.beatsPerMinute = 120.0;
        reading.rolling = true;
        const double position = timeline.positionAt (reading, rate);
        if (position != beats)
            moved.push_back (std::string (what) + " " + std::to_string (index) + ": " + std::to_string (position) + " for " + std::to_string (beats));
    };

    // Standing at frame 48,000, the frames straying by less than a quarter of a block, then by most
    // of one: two readings' frames then differ by more than a block, while from where the bar and
    // beat were first given they moved less than half of what the blocks ran.
    const std::int64_t countInStrays[] { 0, 240, -200, 250, -250, 100, 0, -240, -600, 600, -700, 700, 0, 650 };
    int index = 0;
    for (const auto stray : countInStrays)
        read ("count-in", index++, 48000 + stray, 0.0);

    // Rolling from there, the frames straying by up to 800 (a stray that grows, as a host's jitter
    // shows itself over the first blocks).
    const std::int64_t rollingStrays[] { 0, 300, -500, 700, -800, 800, -780, 790, 0, -800, 800 };
    std::int64_t frame = 48000;
    index = 0;
    for (int round = 0; round < 4; ++round)
        for (const auto stray : rollingStrays)
        {
            read ("rolling", index++, frame + stray, published (tempo.beatsAt ((double) (frame - 48000))));
            frame += block;
        }

    EXPECT_TRUE (moved.empty()) << moved.size() << " moved, first: " << (moved.empty() ? std::string() : moved.front());
}
