// Every clip of the built-in library against the fixed progressions, kept as hashes: a faster
// render must record the same music, byte for byte.
//
// Events of one tick used to leave the engine in the slot order of its per-tick hash tables. That
// order is now defined: a tick's note-offs come before its note-ons, each in order of channel and
// then pitch. The golden hashes were taken with that order and are compared from then on.
#include "GeneratorTestSupport.h"
#include "GoldenHashes.h"
#include "../../tools/patchlibrary/LibraryRenderSupport.h"

TEST (LibraryRenderGolden, EveryPatchRendersItsGoldenClipAgainstEachProgression)
{
    PluginModel plugin;
    auto& generator = *plugin.generatorModel;
    ASSERT_GT (generator.patchModels.size(), 400);

    std::vector<std::pair<juce::String, juce::String>> hashes;
    for (const auto& progression : patchlibraryrender::libraryProgressions())
        for (auto* patch : generator.patchModels)
            hashes.push_back ({ progression.name + "/" + patch->name,
                                testsupport::md5Of (patchlibraryrender::renderToMidiBytes (generator, *patch, progression)) });

    testsupport::expectGoldenHashes ("tests/generator/golden/library_clips.txt", hashes);
}
