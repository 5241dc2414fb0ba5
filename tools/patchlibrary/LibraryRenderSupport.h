#pragma once

// Rendering the built-in patch library against a few fixed chord progressions: shared by the
// developer tool render_patch_library (the contact sheet) and the generator's library tests, so
// that what a person looks at is what the tests check.

#include "foundation/MidiTools.h"
#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "plugin/PluginModel.h"

#include <vector>

namespace patchlibraryrender
{
    struct Chord
    {
        std::vector<int> notes;
        int bars = 1;
    };

    // A chord progression as the generator hands it to a render (96 ticks per quarter note, 4/4),
    // with the key the generator's scale is set to for it.
    struct Progression
    {
        juce::String name;
        int root = 0;
        juce::String scale;
        juce::MidiFile file;
        juce::MidiMessageSequence sequence;
    };

    inline Progression makeProgression (const juce::String& name, int root, const juce::String& scale,
                                        const std::vector<Chord>& chords)
    {
        constexpr int barTicks = 4 * 96;
        Progression p { name, root, scale, {}, {} };
        int start = 0;
        for (const auto& chord : chords)
        {
            const int end = start + chord.bars * barTicks;
            for (auto note : chord.notes)
            {
                p.sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100).withTimeStamp (start));
                p.sequence.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0).withTimeStamp (end));
            }
            start = end;
        }
        p.sequence.sort();
        p.sequence.updateMatchedPairs();
        p.file.setTicksPerQuarterNote (96);
        p.file.addTrack (p.sequence);
        return p;
    }

    // "test": the chords of the built-in test progression in their normal form (C, Am, F, G, one
    // bar each, bass notes 36 to 45); "minor8": eight bars in A minor ending on the dominant's
    // resolution; "two": two bars in E minor.
    inline std::vector<Progression> libraryProgressions()
    {
        return {
            makeProgression ("test", 0, "Major", { { { 36, 48, 52, 55 } }, { { 45, 57, 60, 64 } },
                                                   { { 41, 53, 57, 60 } }, { { 43, 55, 59, 62 } } }),
            makeProgression ("minor8", 9, "Minor", { { { 45, 57, 60, 64 } }, { { 41, 57, 60, 65 } },
                                                     { { 36, 55, 60, 64 } }, { { 43, 55, 59, 62 } },
                                                     { { 45, 57, 60, 64 } }, { { 38, 57, 62, 65 } },
                                                     { { 40, 56, 59, 64 } }, { { 45, 57, 60, 64 } } }),
            makeProgression ("two", 4, "Minor", { { { 40, 55, 59, 64 } }, { { 36, 55, 60, 64 } } }),
        };
    }

    // Renders one patch and returns its clip as the bytes of a standard MIDI file.
    inline juce::MemoryBlock renderToMidiBytes (GeneratorModel& generator, PatchModel& patch, const Progression& p)
    {
        generator.changeScale ([&p] (ScaleModel& scale)
                               {
                                   scale.setRootNote (p.root);
                                   scale.setScaleNameFromString (p.scale);
                               });
        patch.hasGeneratedData = false;
        generator.generateMidiDataForPatch (&patch, p.file, p.sequence);

        return MidiTools::toMidiFileBytes (patch.getClip()->midiFile);
    }

    // The file name of a patch's clip: its unique name, safe as a file name.
    inline juce::String clipFileName (const PatchModel& patch)
    {
        return juce::File::createLegalFileName (patch.name) + ".mid";
    }

    // Renders every patch of the library into folder/<patch name>.mid. Returns false when a file
    // cannot be written.
    inline bool renderLibraryToFolder (GeneratorModel& generator, const Progression& p, const juce::File& folder)
    {
        if (! folder.createDirectory())
            return false;
        for (auto* patch : generator.patchModels)
        {
            const auto bytes = renderToMidiBytes (generator, *patch, p);
            if (! folder.getChildFile (clipFileName (*patch)).replaceWithData (bytes.getData(), bytes.getSize()))
                return false;
        }
        return true;
    }
}
