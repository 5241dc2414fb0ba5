// Cost of rendering one generator patch as the render jobs do it (the patch script builds its
// pages, the chord progression becomes the patch input, one offline run of the engine records the
// clip), against the floor of that work: writing the clip's events into a MIDI file directly.
#include "chords/ChordProgressionModel.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
    // A page preset is set up on a borrowed page, turned into a datastring and embedded in a patch
    // script, while the chords become a one-track MIDI file. The generator renders the patch once
    // untimed, then repeatedly under the clock, and the direct write is timed last because it
    // reads the clip that rendering leaves in the patch. The ratio is only printed; the exit
    // status depends on the tick and event counts. A bar here is four quarter notes of 96 ticks.
    constexpr int ticksPerBar = 384;

    // Eight bars, one chord per bar.
    const std::vector<std::vector<int>> chords {
        { 48, 60, 64, 67 }, { 45, 57, 60, 64 }, { 41, 53, 57, 60 }, { 43, 55, 59, 62 },
        { 48, 60, 64, 67 }, { 40, 52, 55, 59 }, { 38, 50, 53, 57 }, { 43, 55, 59, 62 },
    };

    // A page preset as the library's patches carry it: an arpeggio, a bass line, a chord rhythm and
    // a bent lead.
    juce::String presetDatastring (PluginModel& model)
    {
        // The page at index 11 serves as a workspace and must exist. It is initialised before use
        // and again once the datastring has been taken.
        auto& source = *model.pages[11];
        source.init (true, true);
        const juce::StringArray patterns { "0|1|2|3|2|1|0|2|1|3|2|1|0|1|2|3", "0|-|-|0|-|-|0|-|1|-|-|1|-|-|2|-",
                                           "0|-|#|0|-|#|0|#", "3{p(100,40,2,0,6)}|-|-|-|2|-|1{p(100,60,4,3,3)}|-" };
        for (int i = 0; i < patterns.size(); ++i)
        {
            auto& pattern = *model.getPatternModelForId (source.patternIds[i]);
            pattern.setActive (1, true);
            pattern.setFromPatternString (patterns[i]);
            // Channels run 1, 2, 3, 1, so the bent lead shares channel 1 with the arpeggio.
            pattern.setChannel (1 + i % 3);
        }
        std::unique_ptr<juce::XmlElement> element (model.loadSave->getXmlForPageModel (&source, 0, true));
        const auto datastring = LoadSave::convertStringToDatastring (element->toString(), "wdp1");
        source.init (true, true);
        return datastring;
    }

    // Copies the messages with their time stamps into new sequences, so the cost of building the
    // tracks is part of the floor, not just the final write.
    void writeDirectly (const juce::MidiFile& clip, juce::MemoryBlock& bytes)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        for (int t = 0; t < clip.getNumTracks(); ++t)
        {
            juce::MidiMessageSequence sequence;
            for (auto* event : *clip.getTrack (t))
                sequence.addEvent (event->message);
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
            // The inner scope destroys the patch and then the model before the callback returns
            // its status.
            PluginModel model;
            bench::waitForStartingSound (model);
            auto& generator = *model.generatorModel;

            PatchModel patch (&model, &generator);
            patch.setModelFromScript ("Name: Bench arpeggio group\nTags: Arp, Bass\nNumberOfBeats: 8\nPage 1:\nPreset data: "
                                      + presetDatastring (model) + "\nInput: chords\nVelocity: fixed 100\n");

            juce::MidiMessageSequence sequence;
            for (size_t bar = 0; bar < chords.size(); ++bar)
                for (auto note : chords[bar])
                {
                    sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp ((double) bar * ticksPerBar));
                    // A chord ends on the tick where the next begins. Note 60 of the first bar
                    // stops at 384 and starts again at 384; its note-off is added first and
                    // addEvent keeps that order for equal times, so the new note is not cut off.
                    sequence.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp ((double) (bar + 1) * ticksPerBar));
                }
            sequence.updateMatchedPairs();
            juce::MidiFile file;
            file.setTicksPerQuarterNote (96);
            file.addTrack (sequence);

            const bool smoke = bench::isSmokeRun (argc, argv);
            const int renders = smoke ? 1 : 300;
            // Both timings are per call, so the counts need not match; the direct write simply
            // gets ten times as many calls.
            const int writes = smoke ? 1 : 3000;

            // This untimed render gives the patch a clip, which the event count below needs.
            generator.generateMidiDataForPatch (&patch, file, sequence);
            int events = 0;
            for (int t = 0; t < patch.getClip()->midiFile.getNumTracks(); ++t)
                events += patch.getClip()->midiFile.getTrack (t)->getNumEvents();

            juce::MemoryBlock direct;
            const double renderNs = bench::nanosecondsPerCall (renders, [&] (int) { generator.generateMidiDataForPatch (&patch, file, sequence); });
            const double writeNs = bench::nanosecondsPerCall (writes, [&] (int) { writeDirectly (patch.getClip()->midiFile, direct); });

            std::printf ("render of one patch, 8 bars (%d ticks, %d tracks, %d events): %10.1f us per render\n",
                         patch.totalTicks, patch.getClip()->midiFile.getNumTracks(), events, renderNs / 1000.0);
            std::printf ("the same events written into a MIDI file directly:            %10.1f us per file\n", writeNs / 1000.0);
            std::printf ("ratio render / direct write: %.1f\n", renderNs / writeNs);

            // Eight bars of 384 ticks make 3072. A render of another length, or with fewer than
            // 100 events, fails the run, since its time would say nothing about the intended work.
            if (patch.totalTicks != (int) chords.size() * ticksPerBar || events < 100)
            {
                std::printf ("the render made %d events over %d ticks\n", events, patch.totalTicks);
                status = 1;
            }
        }
        return status;
    });
}
