// A preset package as the user may choose one: whatever the archive holds (entry names that are
// not UTF-8, names climbing out, links, sizes its headers lie about, damaged streams), the import
// ends, writes nothing outside the preset folder, leaves no partial file behind, and what it says
// it wrote is there.
#include "FuzzSupport.h"
#include "persistence/PackageImport.h"

namespace
{
    juce::File workFolder()
    {
        static const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("PackageImportFuzz");
        return folder;
    }

    juce::File archiveFile() { return workFolder().getChildFile ("package.zip"); }
    juce::File presetFolder() { return workFolder().getChildFile ("presets"); }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    workFolder().deleteRecursively();
    presetFolder().createDirectory();
    archiveFile().replaceWithData (data, size);

    // Small limits, so that a short input can reach every refusal.
    PackageImport::Limits limits;
    limits.maximumBytesPerEntry = 64 * 1024;
    limits.maximumBytesPerArchive = 256 * 1024;
    limits.maximumEntries = 64;

    const auto result = PackageImport::importArchive (archiveFile(), presetFolder(), [] (const juce::StringArray&) { return true; },
                                                      limits);

    for (const auto& name : result.written)
        fuzzsupport::check (presetFolder().getChildFile (name).existsAsFile(), "a file reported as written is there", name);

    // Only the archive and the preset folder beside each other; inside the folder, only the
    // files reported (the folders the archive names may stay empty).
    for (const auto& file : workFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        fuzzsupport::check (file == archiveFile() || file == presetFolder(), "nothing is written beside the preset folder",
                            file.getFullPathName());

    for (const auto& file : presetFolder().findChildFiles (juce::File::findFiles, true, "*"))
        fuzzsupport::check (result.written.contains (file.getRelativePathFrom (presetFolder())),
                            "every file in the preset folder is one the import reports", file.getFullPathName());

    fuzzsupport::check ((result.status == PackageImport::Status::imported) == result.message.isEmpty()
                            || result.status == PackageImport::Status::declined,
                        "a refusal says why", result.message);
    return 0;
}
