#pragma once

#include "ProcessorTestSupport.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

// Judges what the active clip played against where a host's own grid puts every note: the host's
// true position at every frame of a take, the blocks the plug-in ran, and the note-ons it sent.

namespace clipjudge
{
    // Two bars of sixteenths, each on its own note, so that every note-on tells which clip tick it is.
    constexpr int clipLength = 768;
    inline int noteOfClipTick (int tick) { return 36 + tick / 24; }

    inline juce::MidiFile sixteenthsClip()
    {
        juce::MidiMessageSequence track;
        for (int tick = 0; tick < clipLength; tick += 24)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, noteOfClipTick (tick), (juce::uint8) 100).withTimeStamp (tick));
            track.addEvent (juce::MidiMessage::noteOff (1, noteOfClipTick (tick)).withTimeStamp (tick + 12));
        }
        track.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        file.addTrack (track);
        return file;
    }

    struct Take
    {
        std::vector<double> truth;           // the host's true position at every frame of the take
        std::vector<char> heard;             // whether the plug-in ran at that frame
        std::vector<juce::int64> blockStart; // per processed block: first frame of the take
        std::vector<double> blockRate;       // and the host's tempo there, in quarter notes per frame
        std::vector<juce::int64> segmentStart { 0 };   // frames of the take where a host loop began
        std::vector<double> segmentOrigin { 0.0 };
        std::vector<std::pair<juce::int64, int>> played;   // frame of the take, note
        int restarts = 0;
        // The first block cannot know that the host will stand still after it (a count-in).
        bool firstBlockUnknowable = false;
        // Stretches of the host's position [from, until) that what the host told cannot place: the
        // take's start in some meters, the first steps after a skip. One take may have several.
        std::vector<std::pair<double, double>> ambiguousSpans;
        bool ambiguous (double position) const
        {
            return std::any_of (ambiguousSpans.begin(), ambiguousSpans.end(),
                                [position] (const auto& s) { return position >= s.first && position < s.second; });
        }
        // Frames [first, end) of the take that the host's position, as told, cannot place: the rest
        // of a block in which the host looped back without saying where.
        std::vector<std::pair<juce::int64, juce::int64>> untold;
        bool isUntold (juce::int64 frame) const
        {
            return std::any_of (untold.begin(), untold.end(), [frame] (const auto& r) { return frame >= r.first && frame < r.second; });
        }
        juce::int64 tail = 0;   // notes due this close to the end may come in a block never run
        // A host that gives its position only in whole steps (beats, quarter notes) tells it only to
        // within the block in which its number changes: notes may sit off by that many frames.
        juce::int64 stepUncertainty = 0;
    };

    struct Due
    {
        juce::int64 frame;
        int note;
        double tolerance;   // in frames
        bool mustPlay;      // false when the note's start lay in a skipped stretch
        size_t segment = 0;
        double ticksPerFrame = 0.0;
        bool matched = false;
        double offset = 0.0;   // played minus due, in ticks
        double grid = 0.0;     // the host's position of the note
    };

    // Where the host's grid puts each note: clip tick k of the n-th pass after the start (or a host
    // loop) at origin + (768 n + k + 1) / 96, at the first frame whose true position reaches it.
    // Within a block the plug-in knows only the tempo at its start, so a note may sit off by as much
    // as the host's position there strays from that tempo's line, besides one tick.
    inline std::vector<Due> dueNotes (const Take& take)
    {
        std::vector<Due> due;
        const auto frames = (juce::int64) take.truth.size();

        for (size_t s = 0; s < take.segmentStart.size(); ++s)
        {
            const auto first = take.segmentStart[s];
            const auto end = s + 1 < take.segmentStart.size() ? take.segmentStart[s + 1] : frames;
            for (long long clipTick = 0;; clipTick += 24)
            {
                const double grid = take.segmentOrigin[s] + (double) (clipTick + 1) / 96.0;
                // A pass whose origin lies before where the host went back to starts with what lies
                // past that.
                if (first < frames && grid < take.truth[(size_t) first] - 1.0e-9)
                    continue;
                const auto at = std::lower_bound (take.truth.begin() + first, take.truth.begin() + end, grid - 1.0e-9);
                if (at == take.truth.begin() + end)
                    break;

                const auto frame = (juce::int64) (at - take.truth.begin());
                const int note = noteOfClipTick ((int) (clipTick % clipLength));
                if (! take.heard[(size_t) frame])
                {
                    due.push_back ({ frame, note, 1.0 / 96.0 / take.blockRate.back(), false, s, 96.0 * take.blockRate.back() });
                    due.back().grid = grid;
                    continue;
                }

                const auto block = (size_t) (std::upper_bound (take.blockStart.begin(), take.blockStart.end(), frame) - take.blockStart.begin()) - 1;
                // A loop that wrapped inside the block starts the host's line again.
                const auto start = juce::jmax (take.blockStart[block], first);
                const double line = take.truth[(size_t) start] + (double) (frame - start) * take.blockRate[block];
                const double stray = std::abs (take.truth[(size_t) frame] - line);
                const double trueRate = frame + 1 < frames ? take.truth[(size_t) frame + 1] - take.truth[(size_t) frame] : take.blockRate[block];
                const double slowest = juce::jmin (take.blockRate[block], trueRate > 0.0 ? trueRate : take.blockRate[block]);
                due.push_back ({ frame, note, (1.0 / 96.0 + stray) / slowest + 1.0 + (double) take.stepUncertainty,
                                 frame < frames - take.tail, s, 96.0 * take.blockRate[block] });
                due.back().grid = grid;
            }
        }
        return due;
    }

    // Pairs each played note-on with the nearest due one of its note within tolerance; describes
    // what played off the grid (early, late, doubled, from a restart) and what never played.
    inline std::string faults (const Take& take)
    {
        auto due = dueNotes (take);
        int stray = 0, lost = 0;
        std::ostringstream out;

        for (const auto& [frame, note] : take.played)
        {
            // Where the block the note played in put it, by the host's position and tempo at the
            // block's start: all the plug-in can know within a block.
            const auto block = (size_t) (std::upper_bound (take.blockStart.begin(), take.blockStart.end(), frame) - take.blockStart.begin()) - 1;
            const auto start = take.blockStart[block];
            const double line = take.truth[(size_t) start] + (double) (frame - start) * take.blockRate[block];
            const bool firstBlock = take.firstBlockUnknowable && block == 0;
            // Where the host's position cannot place a note, it may still be a due note's, played
            // within that note's tolerance: only one that belongs to none goes unjudged.
            const bool unjudged = take.ambiguous (take.truth[(size_t) frame]) || take.isUntold (frame);

            Due* best = nullptr;
            for (auto& d : due)
            {
                const bool near = std::abs ((double) (frame - d.frame)) <= d.tolerance || std::abs (line - d.grid) <= 1.0 / 96.0
                                  || (firstBlock && d.segment == 0);
                if (! d.matched && d.note == note && near
                    && (best == nullptr || std::abs (frame - d.frame) < std::abs (frame - best->frame)))
                    best = &d;
            }

            if (best != nullptr)
            {
                best->matched = true;
                best->offset = (double) (frame - best->frame) * best->ticksPerFrame;
            }
            else if (! unjudged && stray++ < 3)
            {
                out << "note " << note << " at frame " << frame << " (host at " << take.truth[(size_t) frame] << ") is off the grid; ";
            }
        }

        for (const auto& d : due)
            if (d.mustPlay && ! d.matched && ! take.ambiguous (d.grid) && ! take.isUntold (d.frame) && lost++ < 3)
                out << "note " << d.note << " due at frame " << d.frame << " (host at " << take.truth[(size_t) d.frame] << ") never played; ";

        // Every pass after a host loop sits on the same ticks as the first.
        std::vector<double> offsetSum (take.segmentStart.size(), 0.0);
        std::vector<int> offsetCount (take.segmentStart.size(), 0);
        for (const auto& d : due)
            if (d.matched)
            {
                offsetSum[d.segment] += d.offset;
                ++offsetCount[d.segment];
            }
        int shiftedPasses = 0;
        for (size_t segment = 1; segment < offsetSum.size(); ++segment)
        {
            if (offsetCount[0] == 0 || offsetCount[segment] == 0)
                continue;
            const double shift = offsetSum[segment] / offsetCount[segment] - offsetSum[0] / offsetCount[0];
            if (std::abs (shift) > 0.5 && shiftedPasses++ == 0)
                out << "loop pass " << segment << " sits " << shift << " ticks from the first; ";
        }

        if (stray + lost + shiftedPasses == 0)
            return {};
        out << stray << " off the grid, " << lost << " lost of " << due.size();
        return out.str();
    }
}
