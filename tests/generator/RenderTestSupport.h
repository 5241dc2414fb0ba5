#pragma once

#include "GeneratorTestSupport.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"

#include <memory>
#include <vector>

namespace rendertest
{
    struct Chord
    {
        std::vector<int> notes;
        int start = 0;
        int end = 0;
    };

    // A chord progression as the generator hands it to a render: a sequence and a file whose only
    // track holds it, at 96 ticks per quarter note.
    struct Progression
    {
        juce::MidiFile file;
        juce::MidiMessageSequence sequence;
    };

    inline Progression progression (const std::vector<Chord>& chords)
    {
        Progression p;
        for (const auto& chord : chords)
        {
            for (auto note : chord.notes)
            {
                p.sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (chord.start));
                p.sequence.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0).withTimeStamp (chord.end));
            }
        }
        p.sequence.sort();
        p.sequence.updateMatchedPairs();
        p.file.setTicksPerQuarterNote (96);
        p.file.addTrack (p.sequence);
        return p;
    }

    // A plug-in model with its generator, and small fixture patches to render.
    class RenderFixture : public ::testing::Test
    {
    protected:
        // A page preset whose first patterns are active and hold the given pattern strings.
        juce::String presetDatastring (const juce::StringArray& patternStrings)
        {
            auto& source = *plugin.pages[11];
            source.init (true, true);
            for (int i = 0; i < patternStrings.size(); ++i)
            {
                auto& pattern = *plugin.getPatternModelForId (source.patternIds[i]);
                pattern.setActive (1, true);
                pattern.setFromPatternString (patternStrings[i]);
            }
            std::unique_ptr<juce::XmlElement> element (plugin.loadSave->getXmlForPageModel (&source, 0, true));
            const auto datastring = LoadSave::convertStringToDatastring (element->toString(), "wdp1");
            source.init (true, true);
            return datastring;
        }

        // A one-page patch: header lines, "Page 1:", the preset of the patterns and the page lines.
        std::unique_ptr<PatchModel> makePatch (const juce::String& headerLines, const juce::StringArray& patterns,
                                               const juce::String& pageLines = {})
        {
            auto patch = std::make_unique<PatchModel> (&plugin, &generator);
            juce::String script;
            script << headerLines << "\nPage 1:\nPreset data: " << presetDatastring (patterns) << "\n" << pageLines << "\n";
            patch->setModelFromScript (script);
            patch->hasGeneratedData = false;
            return patch;
        }

        void render (PatchModel& patch, const Progression& p)
        {
            generator.generateMidiDataForPatch (&patch, p.file, p.sequence);
        }

        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;
    };

    // The notes of a track as (tick on, note) pairs, sorted.
    inline std::vector<std::pair<int, int>> noteStarts (const juce::MidiMessageSequence& track)
    {
        std::vector<std::pair<int, int>> starts;
        for (auto* holder : track)
            if (holder->message.isNoteOn())
                starts.emplace_back ((int) holder->message.getTimeStamp(), holder->message.getNoteNumber());
        std::sort (starts.begin(), starts.end());
        return starts;
    }
}
