// The preset database's "fileData.xml" as it may be found in a presets folder: whatever it holds,
// the entries read never name a file outside the folder or carry a time that is no time, and a
// scan ends with exactly the folder's preset files, written so that they read back the same.
#include "FuzzSupport.h"
#include "persistence/TagBrowserDataModel.h"

namespace
{
    juce::File databaseFolder()
    {
        static const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                       .getChildFile ("PresetDatabaseFuzz");
        return folder;
    }

    // The one preset file of the folder, in a subfolder, so that keys carry a separator.
    juce::File presetFile() { return databaseFolder().getChildFile ("Bass").getChildFile ("Walking.pge"); }

    void checkEntriesStayInTheFolder (const TagDatabaseContent& content)
    {
        for (const auto& [key, info] : content.files)
        {
            // "Keys..pge" is a fine name; only a ".." of its own climbs out.
            const auto parts = juce::StringArray::fromTokens (key, "/", {});
            fuzzsupport::check (databaseFolder().getChildFile (key).isAChildOf (databaseFolder()) && ! parts.contains (".."),
                                "a database entry names a file inside its folder", key);
            fuzzsupport::check (TagBrowserDataModel::isModificationTimeText (info.hashData),
                                "a database entry carries a modification time", info.hashData);
        }
    }

    bool sameFiles (const TagDatabaseContent& a, const TagDatabaseContent& b)
    {
        if (a.files.size() != b.files.size())
            return false;

        for (const auto& [key, info] : a.files)
        {
            const auto other = b.files.find (key);
            if (other == b.files.end() || other->second.hashData != info.hashData || other->second.tags != info.tags)
                return false;
        }
        return true;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    presetFile().getParentDirectory().createDirectory();
    presetFile().replaceWithText ("<page/>");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto databaseFile = databaseFolder().getChildFile (TagBrowserDataModel::databaseFileName);
    databaseFile.replaceWithData (data, size);

    {
        TagBrowserDataModel database (databaseFolder(), "*.pge", "newPresetSelected", nullptr);
        checkEntriesStayInTheFolder (*database.getContent());

        database.scanBaseDirectoryNonThreaded (nullptr);
        const auto scanned = database.getContent();
        fuzzsupport::check (scanned->files.size() == 1 && scanned->files.count ("Bass/Walking.pge") == 1,
                            "a scan ends with exactly the folder's preset files");
        fuzzsupport::check (scanned->files.at ("Bass/Walking.pge").hashData == TagBrowserDataModel::getModificationTimeText (presetFile()),
                            "a scan stores the file's own modification time");

        TagBrowserDataModel reread (databaseFolder(), "*.pge", "newPresetSelected", nullptr);
        const auto read = reread.getContent();
        fuzzsupport::check (sameFiles (*scanned, *read), "what a scan writes reads back the same",
                            databaseFile.loadFileAsString());
    }

    return 0;
}
