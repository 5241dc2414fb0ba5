// The preset database's "fileData.xml" as it may be found in a presets folder, beside a preset
// whose file name is whatever bytes the input starts with: whatever they hold, the entries read
// never name a file outside the folder or carry a time that is no time, and a scan ends with
// exactly the folder's preset files whose names are UTF-8 (the other name refused and reported),
// written so that they read back the same.
//
// Input: one byte n, then n bytes of file name (a "/" or a zero byte, which no file name holds,
// becomes '_'), then the database text.
#include "FuzzSupport.h"
#include "foundation/OutsideFile.h"
#include "persistence/TagBrowserDataModel.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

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

    void checkEntriesStayInTheFolder (const TagBrowserDataModel& database)
    {
        for (const auto& [key, info] : database.getContent()->files)
        {
            // "Keys..pge" is a fine name; only a ".." of its own climbs out.
            const auto parts = juce::StringArray::fromTokens (key, "/", {});
            fuzzsupport::check (database.getFileForKey (key).isAChildOf (databaseFolder()) && ! parts.contains (".."),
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
    // A run stopped by a finding leaves its input's extra preset behind; the next run starts from
    // the one preset again.
    databaseFolder().deleteRecursively();
    presetFile().getParentDirectory().createDirectory();
    presetFile().replaceWithText ("<page/>");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto nameLength = juce::jmin ((size_t) fuzzsupport::takeSelector (data, size), size);
    std::string name (reinterpret_cast<const char*> (data), nameLength);
    data += nameLength;
    size -= nameLength;
    for (auto& c : name)
        if (c == '/' || c == 0)
            c = '_';
    name += ".pge";

    // Made through the system call: a juce::File would take the bytes as they are.
    const auto folderPath = databaseFolder().getFullPathName().toStdString();
    const auto namePath = folderPath + "/" + name;
    const bool extraMade = name != ".pge" && [&namePath]
    {
        const int fd = ::open (namePath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return false;
        ::close (fd);
        return true;
    }();
    const bool extraIsUtf8 = OutsideFile::isValidName (name.data(), name.size());

    const auto databaseFile = databaseFolder().getChildFile (TagBrowserDataModel::databaseFileName);
    databaseFile.replaceWithData (data, size);

    {
        TagBrowserDataModel database (databaseFolder(), "*.pge", "newPresetSelected", nullptr);
        checkEntriesStayInTheFolder (database);

        database.scanBaseDirectoryNonThreaded (nullptr);
        const auto scanned = database.getContent();
        const bool extraListed = extraMade && extraIsUtf8;
        fuzzsupport::check (scanned->files.size() == (extraListed ? 2u : 1u) && scanned->files.count ("Bass/Walking.pge") == 1
                                && (! extraListed || scanned->files.count (juce::String::fromUTF8 (name.data(), (int) name.size())) == 1),
                            "a scan ends with exactly the folder's preset files whose names are UTF-8");
        fuzzsupport::check (scanned->refusedNames.size() == (extraMade && ! extraIsUtf8 ? 1 : 0),
                            "a name that is not UTF-8 is refused and reported");
        fuzzsupport::check (scanned->files.at ("Bass/Walking.pge").hashData == TagBrowserDataModel::getModificationTimeText (presetFile()),
                            "a scan stores the file's own modification time");

        TagBrowserDataModel reread (databaseFolder(), "*.pge", "newPresetSelected", nullptr);
        const auto read = reread.getContent();
        fuzzsupport::check (sameFiles (*scanned, *read), "what a scan writes reads back the same",
                            databaseFile.loadFileAsString());
    }

    if (extraMade)
        ::unlink (namePath.c_str());
    return 0;
}
