#pragma once

// Only the module it needs: the patched LV2 wrapper includes this header after system headers whose
// macros clash with other JUCE modules.
#include <juce_audio_basics/juce_audio_basics.h>

#include "plugin/BarBeatTimeline.h"

#include <cstdint>

// Turns the fields of a host's time position object (the LV2 plug-in wrapper's time:Position) into
// the play head's position for the block, in quarter notes.
//
// Such hosts count the tempo and the beat within the bar in beats of the beat unit: in 6/8 a host
// on a JACK transport gives eighths for both. Some hosts give a tempo in their own note value
// (quarter notes or the beat unit) beside a beat unit of eighths, and a beat within the bar whose
// whole part counts eighths while its fraction runs on in quarter notes, so that it jumps to the
// next eighth from halfway. No single reading fits every host, and a single position tells nothing
// about which one the host means; how the host's positions move against its frames does. So the
// tempo is taken in the slower of the two readings (beats of the beat unit in x/8, quarter notes in
// x/2 unless the fraction has shown itself in beats) until the positions have moved far enough to
// show which it is; and the fraction within a beat shorter than a quarter note is taken in beats,
// until its own movement within a beat shows that it runs in quarter notes (longer beats: below).
//
// Missing fields stay missing; values that are not numbers or lie far out are left out, so that
// nothing the host sends leads to arithmetic out of range.
//
// Audio thread only; no allocation.
class TimePositionReader
{
public:
    // What the host sent; any field may be missing.
    struct Fields
    {
        juce::Optional<std::int64_t> frame;
        juce::Optional<float> speed;
        juce::Optional<std::int64_t> bar;
        juce::Optional<double> beat;          // the song position, in the host's beats
        juce::Optional<double> barBeat;       // the beat within the bar
        juce::Optional<std::int32_t> beatUnit;
        juce::Optional<float> beatsPerBar;
        juce::Optional<double> beatsPerMinute;
    };

    // At the start of every block, before a position sent with it is read.
    void blockStarts (std::uint32_t numFrames) noexcept;

    juce::AudioPlayHead::PositionInfo read (const Fields& fields, double sampleRate) noexcept;

    // Bars, beats and frames beyond these are taken as missing.
    static constexpr double beatLimit = 1.0e9;
    static constexpr std::int64_t frameLimit = std::int64_t (1) << 53;

private:
    // Decides how the tempo is counted from the beats the host's positions moved over since the
    // first one of the take, against the beats each reading of the tempo says it should have.
    void observe (std::int64_t frame, double beats, double beatsPerMinute, double beatUnitsPerQuarter, double sampleRate) noexcept;

    BarBeatTimeline barBeatTimeline;

    bool observing = false;
    std::int64_t lastFrame = 0;
    std::int64_t lastRun = 0;
    std::int64_t heldSinceRun = 0;   // where the position last moved, in samples run
    bool observedFromStand = false;
    double firstBeats = 0.0;
    double lastBeats = 0.0;
    double lastBeatsPerMinute = 0.0;
    double expectedInBeatUnits = 0.0;   // beats moved as the tempo counted in beat units says
    bool quarterTempo = false;
    // Whether the positions have moved far enough to show how the tempo is counted.
    bool tempoShown = false;

    // Decides how the fraction of the beat within the bar is counted from how far it moved within
    // whole beats, against how far the tempo says the beat moved.
    void observeFraction (std::int64_t frame, std::int64_t bar, double barBeat, double beatsPerMinute,
                          double beatLength, int beatsPerBar, double sampleRate) noexcept;

    bool observingFraction = false;
    std::int64_t fractionFrame = 0;
    std::int64_t fractionBar = 0;
    double fractionBarBeat = 0.0;
    double fractionBeatsPerMinute = 0.0;
    double fractionMoved = 0.0;   // how far the fraction moved within whole beats
    double tempoMoved = 0.0;      // how far the stated tempo, as a number, says it moved meanwhile
    bool quarterFraction = false;
    // The frames the blocks ran since the last reading of the fraction: frames that moved further
    // (a server that skipped cycles) are no pair within a beat.
    std::int64_t framesRunSinceFraction = 0;
    std::uint32_t framesOfLastBlock = 0;

    // A beat longer than a quarter note (x/2, x/1): some hosts give the beat within the bar with a
    // whole part in beats and a fraction that runs on in quarter notes past the next whole beat (up
    // to almost 2 in x/2), so that one value stands for two places. Each reading, in beats and in
    // quarter notes, is followed on its own track; the one whose positions move on smoothly while
    // the other's step is the host's, for good. Until they part, the fraction is taken in quarter
    // notes: the slower reading, so that where it was wrong the host lies ahead and the clock skips
    // on to it rather than finding the host behind it.
    // beatsOfFrame: the host's beats its frame makes at the stated tempo, not a number without.
    double longBeats (juce::Optional<std::int64_t> rollingFrame, std::int64_t bar, double barBeat, int beatsPerBar,
                      double beatLength, double beatsOfFrame) noexcept;

    // Each reading is placed by the host's frame and by the samples the blocks ran before it
    // (samplesRun): the time between two readings is what the blocks ran, as frames that stray
    // would bend it by up to a block either way, unless the frames moved on by more than twice
    // that and this host's stray, or two frames of rounding (cycles the host skipped). Frames
    // that moved on by less than half of it stood: such a reading shows no pace, and the pace
    // counts on from it.
    struct Track
    {
        int readings = 0;
        std::int64_t frame = 0;
        std::int64_t run = 0;
        std::int64_t stray = 0;   // the reader's frameStray
        double beats = 0.0;
        double beatsPerSample = 0.0;
        bool movedOn (std::int64_t atFrame, std::int64_t atRun) const noexcept;
        std::int64_t elapsed (std::int64_t atFrame, std::int64_t atRun) const noexcept;
        // Where the reading's own movement says it should be.
        double expected (std::int64_t atFrame, std::int64_t atRun) const noexcept;
        // How far the reading's position lies from that.
        double miss (std::int64_t atFrame, std::int64_t atRun, double at) const noexcept;
        // A reading that stepped away from the track (one value standing for two places) moves
        // the track to it and keeps its pace: the step is no movement of the host's.
        void take (std::int64_t atFrame, std::int64_t atRun, double at, bool stepped = false) noexcept;
    };
    std::int64_t samplesRun = 0;
    // How far, less than what the blocks ran, this host's frames strayed from moving on by that.
    std::int64_t frameStray = 0;
    bool strayKnown = false;
    std::int64_t strayFrame = 0, strayRun = 0;
    Track beatsTrack, quartersTrack;
    bool longFractionInBeats = false;
    bool longFractionShown = false;
};
