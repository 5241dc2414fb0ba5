// Cost of one offline render of a page over a chord progression, as the pattern generator runs it
// for every patch it shows, against the floor of that work: writing the same MIDI events into a
// MIDI file directly. The ratio of the two is the figure to watch.
#include "foundation/MidiFileRecorder.h"
#include "generator/ChordChangeInfo.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
    constexpr int ticksPerBar = 384;
    constexpr double ratioTarget = 2.5;

    // Eight bars, one chord per bar.
    const std::vector<std::vector<int>> progression {
        { 48, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 53, 57, 60 }, { 43, 55, 59, 62 },
        { 48, 60, 64, 67 }, { 40, 52, 55, 59 }, { 38, 50, 53, 57 }, { 43, 55, 59, 62 },
    };

    // A page as a patch builds it: an arpeggio leading a group with a bass line, a chord rhythm
    // and a bent lead, on three channels.
    void buildPage (PluginModel& model)
    {
        auto& page = *model.pages[0];
        page.muteMessages = true;
        page.setPatternTriggerType (1);

        auto use = [&] (int position, const char* text, int mode, int channel, int inputSource)
        {
            auto* pattern = model.getPatternModelForId (page.patternIds[position]);
            pattern->setFromPatternString (text);
            pattern->setMode (mode);
            pattern->setChannel (channel);
            pattern->setInputSource (inputSource);
            pattern->setActive (1, true);
        };

        use (0, "0|1|2|3|2|1|0|2|1|3|2|1|0|1|2|3", PatternModel::modeInput, 1, 0);
        use (1, "0|-|-|0|-|-|0|-|1|-|-|1|-|-|2|-", PatternModel::modeInput, 2, -1);
        use (2, "0|-|#|0|-|#|0|#", PatternModel::modeFullChord, 3, -1);
        use (3, "3{p(100,40,2,0,6)}|-|-|-|2|-|1{p(100,60,4,3,3)}|-", PatternModel::modeInput, 1, -1);
    }

    juce::MidiBuffer inputFor (double samplesPerTick)
    {
        juce::MidiBuffer input;
        for (size_t bar = 0; bar < progression.size(); ++bar)
        {
            const int start = (int) bar * ticksPerBar;
            const int end = start + ticksPerBar;
            for (auto note : progression[bar])
            {
                input.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), (int) (start * samplesPerTick));
                input.addEvent (juce::MidiMessage::noteOff (1, note), (int) (end * samplesPerTick - samplesPerTick));
            }
        }
        return input;
    }

    // One render as the pattern generator drives it, written out as a file.
    void render (PluginModel& model, PatchModel& patch, juce::Array<ChordChangeInfo>& changes, juce::MemoryBlock& bytes)
    {
        const int lengthInTicks = (int) progression.size() * ticksPerBar;

        model.renderingPatch = 1;
        model.offlineRendering = true;
        model.calculateTickAdder (false);
        model.applyTimingRestart();
        auto input = inputFor (model.samplesPerTick);
        model.processBlock ((int) model.samplesPerTick * lengthInTicks, input, nullptr, &patch, &changes);
        model.hostStopsPlaying();
        model.offlineRendering = false;
        model.renderingPatch = 0;

        const auto& clip = model.midiFileRecorder->midiFile;
        bytes.reset();
        juce::MemoryOutputStream out (bytes, false);
        clip.writeTo (out);
    }

    // The floor: the same events straight into a file.
    void writeDirectly (const std::vector<std::vector<juce::MidiMessage>>& tracks, juce::MemoryBlock& bytes)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        for (const auto& events : tracks)
        {
            juce::MidiMessageSequence sequence;
            for (const auto& event : events)
                sequence.addEvent (event);
            file.addTrack (sequence);
        }

        bytes.reset();
        juce::MemoryOutputStream out (bytes, false);
        file.writeTo (out);
    }
}

int main (int argc, char** argv)
{

    return bench::runInTemporaryHome ([&] (const juce::File&) {
        int status = 0;
        {
            PluginModel model;
            bench::waitForStartingSound (model);
            buildPage (model);
            PatchModel patch (&model);
            model.midiFileRecorder->setTrackName ("Bench");

            juce::Array<ChordChangeInfo> changes;
            for (size_t bar = progression.size(); bar-- > 0;)
            {
                ChordChangeInfo change;
                change.position = (int) bar * ticksPerBar;
                for (auto note : progression[bar])
                    change.notes.add (note);
                changes.add (change);
            }

            const bool smoke = bench::isSmokeRun (argc, argv);
            // The machine is shared: render and write take turns in short rounds, and each side's
            // fastest round counts, so both are measured under the same load.
            const int rounds = smoke ? 1 : 40;
            const int rendersPerRound = smoke ? 1 : 10;
            const int writesPerRound = smoke ? 1 : 50;

            juce::MemoryBlock rendered, direct;
            render (model, patch, changes, rendered);

            std::vector<std::vector<juce::MidiMessage>> tracks;
            int events = 0;
            for (int t = 0; t < model.midiFileRecorder->midiFile.getNumTracks(); ++t)
            {
                tracks.emplace_back();
                for (auto* event : *model.midiFileRecorder->midiFile.getTrack (t))
                    tracks.back().push_back (event->message);
                events += (int) tracks.back().size();
            }

            double renderNs = 0.0, writeNs = 0.0;
            for (int round = 0; round < rounds; ++round)
            {
                const double r = bench::nanosecondsPerCall (rendersPerRound, [&] (int) { render (model, patch, changes, rendered); });
                const double w = bench::nanosecondsPerCall (writesPerRound, [&] (int) { writeDirectly (tracks, direct); });
                renderNs = round == 0 ? r : std::min (renderNs, r);
                writeNs = round == 0 ? w : std::min (writeNs, w);
            }

            const int ticks = (int) progression.size() * ticksPerBar;
            std::printf ("fastest of %d interleaved rounds (%d renders, %d direct writes each)\n", rounds, rendersPerRound,
                         writesPerRound);
            std::printf ("offline render, 8 bars (%d ticks, %d tracks, %d events): %10.1f us per render, %10.0f ticks per second\n",
                         ticks, (int) tracks.size(), events, renderNs / 1000.0, ticks / (renderNs * 1.0e-9));
            std::printf ("the same events written into a MIDI file directly:    %10.1f us per file\n", writeNs / 1000.0);

            // Both ways must give the same file, or the comparison means nothing.
            if (events < 100 || rendered != direct)
            {
                std::printf ("the render produced %d events and %s file than the direct write\n", events,
                             rendered == direct ? "the same" : "another");
                status = 1;
            }

            if (! smoke && renderNs / writeNs > ratioTarget)
            {
                std::printf ("the render takes more than %.1f times the direct write\n", ratioTarget);
                status = 1;
            }

            std::printf ("ratio render / direct write:                           %10.1f\n", renderNs / writeNs);
        }
        return status;
    });
}
