#include "persistence/TagBrowserDataModel.h"
#include "foundation/BuildIdentity.h"
#include "foundation/OutsideXml.h"
#include "foundation/OutsideFile.h"
#include "foundation/WholeFileWriter.h"

#include <set>

namespace
{
    // "fileData.xml" is outside input: a user may edit or damage it. Every read of it goes through
    // this one function, so that a shared hardened reader can take its place.
    constexpr juce::int64 maximumDatabaseFileSize = 64 * 1024 * 1024;

    std::unique_ptr<juce::XmlElement> parseDatabaseDocument (const juce::File& file)
    {
        if (! file.existsAsFile() || file.getSize() > maximumDatabaseFileSize)
            return nullptr;

        return OutsideXml::parseFile (file).element;
    }

    //==============================================================================================
    // Civil dates from days since 1970-01-01 and back (proleptic Gregorian calendar).
    struct CivilDate { juce::int64 year; int month, day; };

    CivilDate civilFromDays (juce::int64 days)
    {
        days += 719468;
        const juce::int64 era = (days >= 0 ? days : days - 146096) / 146097;
        const auto dayOfEra = days - era * 146097;
        const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const auto monthIndex = (5 * dayOfYear + 2) / 153;
        const int day = (int) (dayOfYear - (153 * monthIndex + 2) / 5 + 1);
        const int month = (int) (monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
        return { yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day };
    }

    juce::int64 daysFromCivil (juce::int64 year, int month, int day)
    {
        year -= month <= 2 ? 1 : 0;
        const juce::int64 era = (year >= 0 ? year : year - 399) / 400;
        const auto yearOfEra = year - era * 400;
        const auto dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
        const auto dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097 + dayOfEra - 719468;
    }

    juce::int64 floorDivide (juce::int64 value, juce::int64 divisor)
    {
        const auto quotient = value / divisor;
        return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
    }

    juce::String twoDigits (juce::int64 value) { return juce::String (value).paddedLeft ('0', 2); }

    // The texts are plain "YYYY-MM-DD hh:mm:ss"; years outside this range are no file's time.
    constexpr juce::int64 earliestYear = 1900;
    constexpr juce::int64 latestYear = 9999;

    //==============================================================================================
    // A key of the database must name a file below the database folder.
    bool isPlausibleKey (const juce::String& key)
    {
        // A colon, a backslash and a "~" in front are ordinary characters of a file name here
        // ("Intro: Soft.pge", "C:Soft.pge", "A\B.pge", "~Drone.pge"): only what leaves the folder
        // is refused.
        if (key.isEmpty() || key.startsWithChar ('/'))
            return false;

        juce::StringArray parts;
        parts.addTokens (key, "/", {});
        return ! parts.contains ("..") && ! parts.contains ("");
    }

    juce::String tagsAttribute (const FileInfo& info)
    {
        juce::StringArray texts;

        for (const auto& tag : info.tags)
            texts.add (tag.category.trim() + ":" + tag.value.trim());

        return texts.joinIntoString (",");
    }

    // The changes a scan notes; any of them rewrites the stored file.
    struct ScanChanges
    {
        bool entries = false, removals = false, tagStructure = false;
        bool any() const { return entries || removals || tagStructure; }
    };

    void rebuildTagStructure (TagDatabaseContent& content, ScanChanges& changes)
    {
        std::set<juce::String> categorySet;
        std::map<juce::String, std::set<juce::String>> valueSets;

        for (const auto& [key, info] : content.files)
        {
            juce::ignoreUnused (key);

            for (const auto& tag : info.tags)
            {
                if (tag.category.isEmpty())
                    continue;

                categorySet.insert (tag.category);
                valueSets[tag.category].insert (tag.value);
            }
        }

        // std::set of juce::String orders by code point, as a case-sensitive StringArray::sort.
        juce::StringArray categories;
        for (const auto& category : categorySet)
            categories.add (category);

        if (categories != content.tagCategories)
        {
            content.tagCategories = categories;
            changes.tagStructure = true;
        }

        std::map<juce::String, juce::StringArray> values;

        for (const auto& [category, valueSet] : valueSets)
        {
            auto& list = values[category];
            for (const auto& value : valueSet)
                list.add (value);

            const auto stored = content.tagValues.find (category);
            if (stored != content.tagValues.end() && stored->second != list)
                changes.tagStructure = true;
        }

        if (changes.tagStructure)
            content.tagValues = std::move (values);
    }
}

//==================================================================================================
TagInfo TagInfo::fromString (juce::String text)
{
    juce::StringArray parts;
    parts.addTokens (text, ":", "\"");

    if (parts.size() != 2)
        return {};

    return { parts[0].trim(), parts[1].trim() };
}

//==================================================================================================
TagBrowserDataModel::TagBrowserDataModel (juce::File folder, juce::String wildcard, juce::String text,
                                          TagGenerator* generator)
    : databaseFolder (folder),
      fileWildcard (wildcard),
      generatorText (text),
      tagGenerator (generator),
      content (std::make_shared<TagDatabaseContent>())
{
    initFilesFromDatabase();
}

TagBrowserDataModel::~TagBrowserDataModel() = default;

std::shared_ptr<const TagDatabaseContent> TagBrowserDataModel::getContent() const
{
    const std::lock_guard<std::mutex> lock (contentLock);
    return content;
}

void TagBrowserDataModel::publish (std::shared_ptr<const TagDatabaseContent> next)
{
    const std::lock_guard<std::mutex> lock (contentLock);
    content = std::move (next);
}

//==================================================================================================
juce::String TagBrowserDataModel::getModificationTimeText (juce::Time time)
{
    const auto seconds = floorDivide (time.toMilliseconds(), 1000);
    const auto days = floorDivide (seconds, 86400);
    const auto secondOfDay = seconds - days * 86400;
    const auto date = civilFromDays (days);

    return juce::String (date.year).paddedLeft ('0', 4) + "-" + twoDigits (date.month) + "-" + twoDigits (date.day)
         + " " + twoDigits (secondOfDay / 3600) + ":" + twoDigits ((secondOfDay / 60) % 60) + ":" + twoDigits (secondOfDay % 60);
}

juce::String TagBrowserDataModel::getModificationTimeText (const juce::File& file)
{
    // A file that does not exist reports time 0.
    return getModificationTimeText (file.getLastModificationTime());
}

bool TagBrowserDataModel::isModificationTimeText (const juce::String& text)
{
    if (text.length() != 19 || ! text.containsOnly ("0123456789-: "))
        return false;

    const auto number = [&text] (int start, int length) { return text.substring (start, start + length).getLargeIntValue(); };
    const auto year = number (0, 4);
    const auto month = number (5, 2);
    const auto day = number (8, 2);
    const auto hour = number (11, 2);
    const auto minute = number (14, 2);
    const auto second = number (17, 2);

    if (year < earliestYear || year > latestYear || month < 1 || month > 12 || day < 1 || day > 31
        || hour > 23 || minute > 59 || second > 59)
        return false;

    // Round trip: catches 31 February and every misplaced separator.
    const auto seconds = daysFromCivil (year, (int) month, (int) day) * 86400 + hour * 3600 + minute * 60 + second;
    return getModificationTimeText (juce::Time (seconds * 1000)) == text;
}

//==================================================================================================
void TagBrowserDataModel::initFilesFromDatabase()
{
    const std::lock_guard<std::mutex> lock (writerLock);
    const auto root = parseDatabaseDocument (getDatabaseFile());

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("files"))
    {
        // Something unreadable in place of the database is replaced by the next scan.
        storedFileNeedsRewrite = getDatabaseFile().exists();
        return;
    }

    auto next = std::make_shared<TagDatabaseContent> (*getContent());
    next->files.clear();
    bool damaged = false;

    for (auto* element : root->getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase ("file"))
            continue;

        const auto key = keyForStoredName (element->getStringAttribute ("fileName"));
        const auto hashData = element->getStringAttribute ("hashData");

        if (! element->hasAttribute ("fileName") || ! element->hasAttribute ("hashData") || ! element->hasAttribute ("tags")
            || ! isPlausibleKey (key) || ! isModificationTimeText (hashData))
        {
            damaged = true;   // the file is tagged again by the next scan
            continue;
        }

        FileInfo info;
        info.hashData = hashData;

        juce::StringArray texts;
        texts.addTokens (element->getStringAttribute ("tags"), ",", "\"");

        for (const auto& text : texts)
            info.tags.add (TagInfo::fromString (text));

        damaged = damaged || next->files.count (key) != 0;
        next->files[key] = std::move (info);
    }

    storedFileNeedsRewrite = damaged;
    publish (std::move (next));
}

//==================================================================================================
void TagBrowserDataModel::scanBaseDirectoryNonThreaded (juce::ThreadWithProgressWindow* window)
{
    if (isScanning.exchange (true))
        return;

    {
        const std::lock_guard<std::mutex> lock (writerLock);
        auto next = std::make_shared<TagDatabaseContent> (*getContent());
        ScanChanges changes;

        auto listing = OutsideFile::findChildFiles (databaseFolder, juce::File::findFiles, true, fileWildcard);
        const auto& found = listing.found;
        next->refusedNames = std::move (listing.refusedNames);
        const int count = found.size();

        for (int i = 0; i < count; ++i)
        {
            if (window != nullptr)
                window->setProgress ((double) i / count);

            const auto& file = found.getReference (i);
            const auto key = getStringWithoutBaseDirectory (file.getFullPathName());
            const auto time = file.getLastModificationTime();
            const auto stamp = getModificationTimeText (time);

            // A stamp one second off still counts as unchanged: some file systems keep times in
            // whole seconds, others round them.
            const auto known = next->files.find (key);
            if (known != next->files.end()
                && (known->second.hashData == stamp
                    || known->second.hashData == getModificationTimeText (time + juce::RelativeTime::milliseconds (1000))
                    || known->second.hashData == getModificationTimeText (time - juce::RelativeTime::milliseconds (1000))))
                continue;

            FileInfo info;
            info.hashData = stamp;

            if (tagGenerator != nullptr)
                for (const auto& text : tagGenerator->generateTags (file, generatorText))
                    info.tags.add (TagInfo::fromString (text));

            next->files[key] = std::move (info);
            changes.entries = true;
        }

        // Entries of files that still exist but no longer match the pattern stay.
        for (auto entry = next->files.begin(); entry != next->files.end();)
        {
            if (getFileForKey (entry->first).exists())
            {
                ++entry;
                continue;
            }

            entry = next->files.erase (entry);
            changes.removals = true;
        }

        rebuildTagStructure (*next, changes);

        const bool write = changes.any() || storedFileNeedsRewrite;

        if (write)
        {
            lastWriteResult = writeDatabaseFile (*next);
            storedFileNeedsRewrite = lastWriteResult.failed();
        }

        publish (std::move (next));

        if (write)
            sendActionMessage (tagDataChangeMessage);
    }

    isScanning = false;
}

juce::Result TagBrowserDataModel::getLastWriteResult() const
{
    const std::lock_guard<std::mutex> lock (writerLock);
    return lastWriteResult;
}

juce::Result TagBrowserDataModel::writeDatabaseFile (const TagDatabaseContent& data) const
{
    juce::XmlElement root ("files");

    // An element appends a child by walking its whole list of children, which made writing a
    // database of many files quadratic; put in front, last file first, each child costs the same.
    for (auto entry = data.files.rbegin(); entry != data.files.rend(); ++entry)
    {
        auto element = std::make_unique<juce::XmlElement> ("file");
        element->setAttribute ("fileName", entry->first);
        element->setAttribute ("hashData", entry->second.hashData);
        element->setAttribute ("tags", tagsAttribute (entry->second));
        root.prependChildElement (element.release());
    }

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";

    // A failed write leaves the previous file and is not shown: the content in memory stays valid,
    // and the next scan writes again.
    return WholeFileWriter::replaceWithText (getDatabaseFile(), root.toString (format), "\r\n");
}

//==================================================================================================
void TagBrowserDataModel::addOrRemoveSearchTag (TagInfo tag)
{
    if (activeSearchTags.contains (tag))
        activeSearchTags.removeAllInstancesOf (tag);
    else
        activeSearchTags.add (tag);

    sendActionMessage (searchTagChangeMessage);
}

juce::Array<TagInfo> TagBrowserDataModel::getActiveSearchTagsForCategory (juce::String category) const
{
    juce::Array<TagInfo> result;

    for (const auto& tag : activeSearchTags)
        if (tag.category == category)
            result.add (tag);

    return result;
}

juce::String TagBrowserDataModel::getStringWithoutBaseDirectory (juce::String path) const
{
    // Only a leading folder path is taken away: the same text further on belongs to the name.
    const auto base = databaseFolder.getFullPathName();

    if (base.isNotEmpty() && path.startsWith (base))
        path = path.substring (base.length());

    if (path.startsWithChar ('/') || path.startsWithChar ('\\'))
        path = path.substring (1);

    return path;
}

juce::File TagBrowserDataModel::getFileForKey (const juce::String& key) const
{
    return juce::File (databaseFolder.getFullPathName() + juce::File::getSeparatorString() + key);
}

juce::String TagBrowserDataModel::keyForStoredName (const juce::String& storedName) const
{
    // Databases written where "\" separates folders name "Bass\Deep.pge"; here a backslash is a
    // character of a file name, and a scan stores "A\B.pge" as it stands. The file that exists
    // tells the two apart, so both kinds of stored entry keep their preset.
    if (! storedName.containsChar ('\\') || (isPlausibleKey (storedName) && getFileForKey (storedName).existsAsFile()))
        return storedName;

    return storedName.replace ("\\", "/");
}

void TagBrowserDataModel::rescanInWindow (std::function<void()> then)
{
    windowTasks.add (std::make_unique<ScanTask> (this), [this, then = std::move (then)]
    {
        rescannedSinceCreation = true;
        if (then)
            then();
    });
}

namespace
{
    // Unpacks one package behind a progress window; the result goes to the queue's follow-up.
    class PackageImportTask final : public ProgressTask
    {
    public:
        PackageImportTask (juce::File archiveToImport, juce::File folder, PackageImport::OverwriteQuestion question,
                           std::shared_ptr<PackageImport::Result> resultToFill)
            : ProgressTask (juce::String (BuildIdentity::projectName()) + ": Importing package...", true, false, 10000, {}, nullptr),
              archive (std::move (archiveToImport)),
              presetFolder (std::move (folder)),
              askToReplace (std::move (question)),
              result (std::move (resultToFill))
        {
        }

        void run() override
        {
            setProgress (0.0);
            *result = PackageImport::importArchive (archive, presetFolder, askToReplace, {},
                                                    [this] (double share) { setProgress (share); });
        }

    private:
        const juce::File archive, presetFolder;
        const PackageImport::OverwriteQuestion askToReplace;
        const std::shared_ptr<PackageImport::Result> result;
    };
}

void TagBrowserDataModel::importPackageInWindow (const juce::File& archive, PackageImport::OverwriteQuestion askToReplace,
                                                 std::function<void (const PackageImport::Result&)> then)
{
    auto result = std::make_shared<PackageImport::Result>();
    windowTasks.add (std::make_unique<PackageImportTask> (archive, databaseFolder, std::move (askToReplace), result),
                     [result, then = std::move (then)]
    {
        if (then)
            then (*result);
    });
}

//==================================================================================================
ScanTask::ScanTask (TagBrowserDataModel* databaseToScan)
    : ProgressTask (juce::String (BuildIdentity::projectName()) + ": Updating preset database...", true, false, 10000, {},
                    nullptr),
      database (databaseToScan)
{
}

void ScanTask::run()
{
    setProgress (2.0);   // an indeterminate bar until the scan reports its own progress

    if (database != nullptr)
        database->scanBaseDirectoryNonThreaded (this);

    // Leaves the finished window up long enough to be seen.
    wait (400);
}
