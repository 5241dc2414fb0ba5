#pragma once

#include "TestSupport.h"
#include "foundation/MidiFileRecorder.h"
#include "generator/ChordChangeInfo.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"
#include "plugin/Sequencer.h"

#include <vector>

namespace enginetest
{
    // One chord of a rendered input: its notes from tick `start` up to tick `end`.
    struct Chord
    {
        std::vector<int> notes;
        int start;
        int end;
    };

    // A note of a finished clip.
    struct Note
    {
        double on;
        double off;
        int note;
        int channel;
        int velocity;

        bool operator== (const Note& o) const
        {
            return on == o.on && off == o.off && note == o.note && channel == o.channel && velocity == o.velocity;
        }
    };

    inline std::ostream& operator<< (std::ostream& out, const Note& n)
    {
        return out << "{" << n.on << ".." << n.off << " note " << n.note << " ch " << n.channel << " vel " << n.velocity << "}";
    }

    // The notes of a track, each note-on paired with the next note-off of its note and channel
    // (-1 when none comes).
    inline std::vector<Note> notesOf (const juce::MidiMessageSequence& track)
    {
        std::vector<Note> notes;
        testsupport::forEachNote (track, [&notes] (const juce::MidiMessage& on, double off)
        {
            notes.push_back ({ on.getTimeStamp(), off, on.getNoteNumber(), on.getChannel(), (int) on.getVelocity() });
        });
        return notes;
    }

    // Notes n0, n1, ... starting every `spacing` ticks from 0, each `spacing` long.
    inline std::vector<Note> evenNotes (const std::vector<int>& cycle, int count, int spacing, int velocity, int channel = 1)
    {
        std::vector<Note> notes;
        for (int k = 0; k < count; ++k)
            notes.push_back ({ (double) (k * spacing), (double) ((k + 1) * spacing), cycle[(size_t) k % cycle.size()],
                               channel, velocity });
        return notes;
    }

    // A plug-in model whose page 0 holds one active pattern; everything else is inactive.
    class EngineFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            model.synthAudioSource.prepareToPlay (512, 44100.0);
            for (auto* page : model.pages)
                page->muteMessages = true;
        }

        PageModel& page (int index = 0) { return *model.pages[index]; }

        PatternModel& patternAt (int position, int pageIndex = 0)
        {
            return *model.getPatternModelForId (page (pageIndex).patternIds[position]);
        }

        PatternModel& usePattern (int position, const juce::String& patternString, int pageIndex = 0)
        {
            auto& pattern = patternAt (position, pageIndex);
            pattern.setFromPatternString (patternString);
            pattern.setActive (1, true);
            return pattern;
        }

        // The input of a render as the pattern generator builds it: note-ons at int(t * S) and
        // note-offs one tick early, at int((t - 1) * S), S the samples per tick.
        juce::MidiBuffer renderInput (const std::vector<Chord>& chords, int velocity = 100) const
        {
            const double s = model.samplesPerTick;
            juce::MidiBuffer input;
            for (const auto& chord : chords)
            {
                for (auto note : chord.notes)
                {
                    input.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), (int) (chord.start * s));
                    input.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), (int) ((chord.end - 1) * s));
                }
            }
            return input;
        }

        // One offline render over lengthInTicks, driven as the pattern generator drives it.
        // Returns the finished clip; `returned` receives what processBlock gave back.
        juce::MidiFile renderOffline (const std::vector<Chord>& chords, int lengthInTicks, juce::MidiBuffer* returned = nullptr,
                                      int velocity = 100)
        {
            // The input's positions come from the tick length of the model's tempo and rate.
            model.calculateTickAdder (false);
            return renderOfflineFrom (chords, renderInput (chords, velocity), lengthInTicks, returned);
        }

        // The same with the input given as it stands.
        juce::MidiFile renderOfflineFrom (const std::vector<Chord>& chords, juce::MidiBuffer input, int lengthInTicks,
                                          juce::MidiBuffer* returned = nullptr)
        {
            PatchModel patch (&model);
            juce::Array<ChordChangeInfo> changes;
            for (const auto& chord : chords)
            {
                ChordChangeInfo change;
                change.position = chord.start;
                for (auto note : chord.notes)
                    change.notes.add (note);
                changes.insert (0, change);
            }

            model.renderingPatch = 1;
            model.midiFileRecorder->setTrackName ("Test patch");
            model.offlineRendering = true;
            model.calculateTickAdder (false);
            model.applyTimingRestart();

            const int numSamples = (int) model.samplesPerTick * lengthInTicks;
            auto output = model.processBlock (numSamples, input, nullptr, &patch, &changes);
            EXPECT_TRUE (input.isEmpty()) << "the input is used up";
            if (returned != nullptr)
                *returned = output;

            model.hostStopsPlaying();
            model.offlineRendering = false;
            model.renderingPatch = 0;
            return model.midiFileRecorder->midiFile;
        }

        // One live block of numSamples without a host transport.
        juce::MidiBuffer liveBlock (int numSamples, juce::MidiBuffer midi = {})
        {
            return model.processBlock (numSamples, midi, nullptr, nullptr, nullptr);
        }

        // One block of a playing host at ppq, as the audio processor runs it.
        juce::MidiBuffer hostBlock (double ppq, int numSamples, juce::MidiBuffer midi = {}, bool playing = true)
        {
            model.hostPosition.isPlaying = playing;
            model.hostPosition.ppqPosition = ppq;
            model.hostPosition.bpm = 120.0;
            model.calculateTickAdder (true);
            return model.processBlock (numSamples, midi, nullptr, nullptr, nullptr);
        }

        PluginModel model;
    };
}
