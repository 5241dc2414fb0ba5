// Makes a small SoundFont from presets of a larger one, at build time: the factory data carries one
// such file per sound that the automatic sound rules name, cut from the GM SoundFont the build
// already installs as its default sound.
//
//   soundfont_preset_tool SOURCE.sf2 --list
//       prints "bank program name" for every preset of SOURCE
//   soundfont_preset_tool SOURCE.sf2 OUTPUT.sf2 NAME BANK:PROGRAM[=NEWPROGRAM] ...
//       writes OUTPUT with the given presets (and only the instruments and samples they use), each
//       moved to bank 0 and NEWPROGRAM (its own program when none is given); NAME is the
//       SoundFont's name.
//
// The reading, the copying of a preset with what it depends on and the writing are libinstpatch's.
#include <libinstpatch/libinstpatch.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
    int fail (const char* what, GError* error)
    {
        std::fprintf (stderr, "soundfont_preset_tool: %s%s%s\n", what, error != nullptr ? ": " : "",
                      error != nullptr ? error->message : "");
        if (error != nullptr)
            g_error_free (error);
        return 1;
    }

    struct PresetChoice
    {
        int bank = 0;
        int program = 0;
        int newProgram = 0;
    };

    bool parseChoice (const std::string& text, PresetChoice& choice)
    {
        const auto colon = text.find (':');
        if (colon == std::string::npos)
            return false;
        const auto equals = text.find ('=', colon);
        choice.bank = std::atoi (text.substr (0, colon).c_str());
        choice.program = std::atoi (text.substr (colon + 1, equals - colon - 1).c_str());
        choice.newProgram = equals == std::string::npos ? choice.program : std::atoi (text.substr (equals + 1).c_str());
        return choice.bank >= 0 && choice.bank <= 128 && choice.program >= 0 && choice.program <= 127
               && choice.newProgram >= 0 && choice.newProgram <= 127;
    }

    IpatchSF2* load (const char* path, GError** error)
    {
        auto* file = ipatch_sf2_file_new();
        auto* handle = ipatch_file_open (IPATCH_FILE (file), path, "r", error);
        g_object_unref (file);
        if (handle == nullptr)
            return nullptr;

        auto* reader = ipatch_sf2_reader_new (handle);
        auto* sf2 = ipatch_sf2_reader_load (reader, error);
        g_object_unref (reader);
        return sf2;
    }

    void list (IpatchSF2* sf2)
    {
        auto* presets = ipatch_container_get_children (IPATCH_CONTAINER (sf2), IPATCH_TYPE_SF2_PRESET);
        for (auto* item = presets->items; item != nullptr; item = item->next)
        {
            char* name = nullptr;
            int bank = 0, program = 0;
            g_object_get (item->data, "name", &name, "bank", &bank, "program", &program, nullptr);
            std::printf ("%d %d %s\n", bank, program, name != nullptr ? name : "");
            g_free (name);
        }
        g_object_unref (presets);
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
        return fail ("usage: SOURCE.sf2 --list | SOURCE.sf2 OUTPUT.sf2 NAME BANK:PROGRAM[=NEWPROGRAM] ...", nullptr);

    ipatch_init();

    GError* error = nullptr;
    auto* source = load (argv[1], &error);
    if (source == nullptr)
        return fail ("cannot read the source SoundFont", error);

    if (std::string (argv[2]) == "--list")
    {
        list (source);
        return 0;
    }

    if (argc < 5)
        return fail ("no preset given", nullptr);

    auto* target = ipatch_sf2_new();
    ipatch_sf2_set_info (target, IPATCH_SF2_NAME, argv[3]);

    // One paste for every preset, so that instruments and samples that presets share go in once.
    auto* paste = ipatch_paste_new();
    for (int i = 4; i < argc; ++i)
    {
        PresetChoice choice;
        if (! parseChoice (argv[i], choice))
            return fail ((std::string ("not a BANK:PROGRAM[=NEWPROGRAM]: ") + argv[i]).c_str(), nullptr);

        auto* preset = ipatch_sf2_find_preset (source, nullptr, choice.bank, choice.program, nullptr);
        if (preset == nullptr)
            return fail ((std::string ("the source has no preset ") + argv[i]).c_str(), nullptr);

        if (! ipatch_paste_objects (paste, IPATCH_ITEM (target), IPATCH_ITEM (preset), &error))
            return fail ("cannot copy a preset", error);
        g_object_unref (preset);
    }

    // The target starts empty, so there is no conflict to resolve.
    if (! ipatch_paste_finish (paste, &error))
        return fail ("cannot copy the presets", error);
    g_object_unref (paste);

    // The presets keep their source places until now. All are found before any moves, so that a
    // preset moved onto the place of one not yet moved is never taken for it.
    std::vector<std::pair<IpatchSF2Preset*, int>> moves;
    for (int i = 4; i < argc; ++i)
    {
        PresetChoice choice;
        parseChoice (argv[i], choice);
        auto* preset = ipatch_sf2_find_preset (target, nullptr, choice.bank, choice.program, nullptr);
        if (preset == nullptr)
            return fail ("a copied preset is missing", nullptr);
        moves.emplace_back (preset, choice.newProgram);
    }
    for (auto& [preset, program] : moves)
    {
        g_object_set (preset, "bank", 0, "program", program, nullptr);
        g_object_unref (preset);
    }

    auto* outputFile = ipatch_sf2_file_new();
    auto* handle = ipatch_file_open (IPATCH_FILE (outputFile), argv[2], "w", &error);
    if (handle == nullptr)
        return fail ("cannot create the output SoundFont", error);

    auto* writer = ipatch_sf2_writer_new (handle, target);
    const bool saved = ipatch_sf2_writer_save (writer, &error);
    // The writer closes the handle it was given.
    g_object_unref (writer);
    g_object_unref (outputFile);
    if (! saved)
        return fail ("cannot write the output SoundFont", error);

    g_object_unref (target);
    g_object_unref (source);
    return 0;
}
