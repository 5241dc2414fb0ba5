/*
 * Pairs a table of expected results with the search that finds the matching patches. A test walks
 * scriptTable, passes a row's name to patchesOfScript with a generator whose patch list is already
 * filled, and compares what comes back with the rest of that row. The name is thus both label and
 * search key, so changing it changes which patches are found.
 */
#pragma once

#include "GeneratorTestSupport.h"
#include "patches/PatchModel.h"

// What the built-in patch library promises, shared by its reader and render tests.
namespace builtinlibrarytest
{
    // The library's scripts: the tags their text gives, beats, the page's input mode after the
    // page defaults and how many patches each one makes.
    struct ScriptRow
    {
        // No name may equal another one plus a blank and three or more digits, or one patch would
        // count for both rows.
        const char* name;
        // Separated by commas, and the order counts: the reader test compares by position. The
        // render test looks for "bass" and "chords" anywhere in this text to choose its limits on
        // pitch and chord size.
        const char* tags;
        int beats;
        const char* input;
        // Counts the patch with the plain name too: 27 for "acid" is "acid" and "acid 002" to
        // "acid 027". From 2 upwards the export test expects a subfolder for the script.
        int variants;
    };

    // The variants add up to 467, a total the tests also state as a plain number, so a changed
    // count here has to be carried over there.
    inline const ScriptRow scriptTable[] = {
        { "mid bass", "bass", 4, "chords", 37 },
        { "mid bass on scale root", "bass, onRoot", 4, "flatScalePentatonic", 37 },
        { "psy bass", "bass", 4, "chords", 5 },
        { "psy bass triplets", "bass", 4, "chords", 7 },
        { "psy bass on scale root", "bass, onRoot", 4, "flatScalePentatonic", 5 },
        { "psy bass triplets on scale root", "bass, onRoot", 4, "flatScalePentatonic", 7 },
        { "legato bass and sub pad", "bass, pad, basic", 1, "chords", 1 },
        { "basic bass offbeat", "basic, bass", 4, "chords", 1 },
        { "basic bass gallop", "basic, bass", 4, "chords", 1 },
        { "basic bass octave jumps 1", "basic, bass", 4, "chords", 1 },
        { "basic bass octave jumps 2", "basic, bass", 4, "chords", 1 },
        { "basic bass octave jumps 3", "basic, bass", 4, "chords", 1 },
        { "basic bass octave jumps 4", "basic, bass", 4, "chords", 1 },
        { "basic bass octave jumps 5", "basic, bass", 4, "chords", 1 },
        { "basic bass offbeat on scale root", "basic, bass, onRoot", 4, "flatScalePentatonic", 1 },
        { "basic bass gallop on scale root", "basic, bass, onRoot", 4, "flatScalePentatonic", 1 },
        { "basic bass octave jumps on scale root 1", "basic, bass, onRoot", 4, "flatScalePentatonic", 1 },
        { "basic bass octave jumps on scale root 2", "basic, bass, onRoot", 4, "flatScalePentatonic", 1 },
        { "basic bass octave jumps on scale root 3", "basic, bass, onRoot", 4, "flatScalePentatonic", 1 },
        { "basic bass octave jumps on scale root 4", "basic, bass, onRoot", 4, "flatScalePentatonic", 1 },
        { "basic bass octave jumps on scale root 5", "basic, bass, onRoot", 4, "flatScalePentatonic", 1 },
        { "simple chords", "chords, basic, pad", 1, "chords", 1 },
        { "simple thin chords", "chords, basic, pad", 1, "chords", 1 },
        { "simple full chords", "chords, basic, pad", 1, "chords", 1 },
        { "simple large chords 1", "chords, basic, pad", 1, "chords", 1 },
        { "simple large chords 2", "chords, basic, pad", 1, "chords", 1 },
        { "rhythmic chords", "chords", 4, "chords", 19 },
        { "rhythmic chords with bass", "chords", 4, "chords", 19 },
        { "arpeggio on two octaves", "arpeggio", 4, "chords", 13 },
        { "arpeggio on more octaves", "arpeggio, multiOctave", 4, "chords", 27 },
        { "acid", "acid", 4, "flatScaleTonicHarmonic4", 27 },
        { "multi octave melody", "melody, multiOctave", 32, "chords", 38 },
        { "scale melody on top", "melody, lead, multiOctave", 32, "chords", 25 },
        { "scale melody", "melody, lead", 32, "chords", 25 },
        { "ostinato", "melody, ostinato", 8, "flatScaleTonicHarmonic4", 20 },
        { "piano melody", "melody, piano", 32, "flatScaleTonicHarmonic5", 15 },
        { "plucks melody 2oct", "melody, plucks", 16, "chords", 21 },
        { "plucks bass and chords", "melody, plucks, multiOctave", 16, "chords", 21 },
        { "psy sequence on scale root", "onRoot", 4, "flatScaleHarmonic4", 15 },
        { "psy blocks on scale root", "onRoot", 8, "flatScaleHarmonic4", 15 },
        { "arpeggio on scale root", "arpeggio, onRoot", 4, "flatScaleHarmonic4", 15 },
        { "psy multi octave melody", "multiOctave, melody", 8, "flatScaleHarmonic5", 17 },
        { "psy minimal melody", "multiOctave, melody", 8, "flatScaleHarmonic5", 17 },
    };

    // The patches a script made: its name alone, or followed by a blank and a number of at least
    // three digits.
    inline juce::Array<PatchModel*> patchesOfScript (GeneratorModel& generator, const juce::String& script)
    {
        // Holds pointers to the generator's own patches in list order, so they are of use only
        // while that generator lives. It stays empty when no name fits.
        juce::Array<PatchModel*> result;
        for (auto* patch : generator.patchModels)
        {
            // This is also empty when the script's name does not occur at all, so the startsWith
            // test below is needed to keep unrelated patches out. For "mid bass", the patch "mid
            // bass 010" leaves " 010", four characters with digits after the blank, and is taken;
            // "mid bass on scale root" leaves " on scale root" and is not.
            const auto suffix = patch->name.fromFirstOccurrenceOf (script, false, false);
            if (patch->name.startsWith (script)
                && (suffix.isEmpty() || (suffix.startsWithChar (' ') && suffix.length() >= 4
                                         && suffix.substring (1).containsOnly ("0123456789"))))
                result.add (patch);
        }
        return result;
    }
}
