// Build step, not part of the product: runs every page script of the built-in patch library the
// ordinary way and writes the pages that do not depend on the render as a C++ source. That source
// holds the table of src/patches/PreparedPages.h and installs it when the program starts.
//
//     prepared_pages_tool <output.cpp>
//
// The plug-in model it creates makes its data folders in the user's documents folder; the build
// runs it with HOME pointing at a folder of the build tree.

#include "generator/GeneratorModel.h"
#include "patches/PatchModel.h"
#include "patches/PreparedPages.h"
#include "plugin/PluginModel.h"

#include <iostream>

namespace
{
    // The bytes as string literals: a compiler reads a long literal far faster than a list of
    // numbers. Printable characters stay as they are, the rest become three-digit octal escapes
    // (an octal escape ends after three digits, so no following character can extend it).
    juce::String asLiterals (const std::vector<std::uint8_t>& bytes)
    {
        juce::String out;
        out.preallocateBytes (bytes.size() * 3);
        std::string line;
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            const auto c = bytes[i];
            if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"' && c != '?')
                line += (char) c;
            else
            {
                const char escaped[] = { '\\', (char) ('0' + (c >> 6)), (char) ('0' + ((c >> 3) & 7)), (char) ('0' + (c & 7)), 0 };
                line += escaped;
            }

            if (line.size() >= 100 || i + 1 == bytes.size())
            {
                out << "    \"" << juce::String (line) << "\"\n";
                line.clear();
            }
        }
        return out;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: prepared_pages_tool <output.cpp>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    std::vector<std::uint8_t> table;
    int patches = 0;
    size_t pages = 0, prepared = 0;
    {
        PluginModel plugin;
        juce::Array<PatchModel*> library;
        for (auto* patch : plugin.generatorModel->patchModels)
            if (patch->fromBuiltInLibrary)
                library.add (patch);

        patches = library.size();
        for (auto* patch : library)
            pages += (size_t) patch->pages.size();

        auto entries = PreparedPages::prepareAll (library);
        prepared = entries.size();
        table = PreparedPages::encode (std::move (entries));
    }

    juce::String source;
    source << "// Made by prepared_pages_tool from the built-in patch library while building; do not edit.\n"
           << "// " << (int) prepared << " of the " << (int) pages << " pages of " << patches << " patches, "
           << (int) table.size() << " bytes.\n"
           << "#include \"patches/PreparedPages.h\"\n\n"
           << "namespace\n{\n"
           << "    alignas (8) const char table[] =\n"
           << asLiterals (table) << "    \"\";\n\n"
           << "    struct Installer\n    {\n"
           << "        Installer() { PreparedPages::install (table, sizeof (table) - 1); }\n"
           << "    } installer;\n"
           << "}\n";

    const auto temporary = output.getSiblingFile (output.getFileName() + ".tmp");
    if (! temporary.replaceWithText (source, false, false, "\n") || ! temporary.moveFileTo (output))
    {
        std::cerr << "cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << prepared << " of " << pages << " pages prepared, " << table.size() << " bytes\n";
    return prepared > 0 ? 0 : 1;
}
