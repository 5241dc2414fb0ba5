// Developer tool, not part of the product: renders every patch of the built-in library against
// one of the fixed progressions of LibraryRenderSupport.h into a folder of MIDI files, one file
// per patch. scripts/patch_contact_sheet.py draws them as a contact sheet of piano rolls.
//
//     render_patch_library <output folder> [test | minor8 | two]      (minor8 when not given)
//
// The plug-in model it creates makes its data folders in the user's documents folder; the
// contact-sheet script runs it with HOME pointing at a temporary folder.

#include "LibraryRenderSupport.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: render_patch_library <output folder> [test | minor8 | two]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const juce::String wanted (argc == 3 ? argv[2] : "minor8");

    for (const auto& progression : patchlibraryrender::libraryProgressions())
    {
        if (progression.name != wanted)
            continue;

        PluginModel plugin;
        auto& generator = *plugin.generatorModel;
        if (! patchlibraryrender::renderLibraryToFolder (generator, progression, folder))
        {
            std::cerr << "cannot write into " << folder.getFullPathName() << "\n";
            return 1;
        }
        std::cout << generator.patchModels.size() << " clips in " << folder.getFullPathName() << "\n";
        return 0;
    }

    std::cerr << "no progression named " << wanted << "\n";
    return 2;
}
