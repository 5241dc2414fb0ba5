#pragma once

#include "JuceIncludes.h"
#include "foundation/ProgressTask.h"
#include "persistence/PackageImport.h"
#include "persistence/TagBrowserMessages.h"
#include "persistence/TagGenerator.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

// One file tag: category and value; its text form is "category:value".
struct TagInfo
{
    juce::String category;
    juce::String value;

    // Exactly one ":" outside double quotes gives both parts, trimmed; any other text gives an
    // empty tag (which is written back as a lone ":").
    static TagInfo fromString (juce::String text);
    juce::String toString() const { return category + ":" + value; }

    bool operator== (const TagInfo& other) const { return category == other.category && value == other.value; }
    bool operator!= (const TagInfo& other) const { return ! operator== (other); }
};

// What the database knows of one preset file: its modification-time text and its tags.
struct FileInfo
{
    juce::String hashData;
    juce::Array<TagInfo> tags;
};

// Everything a scan produces, published whole: readers hold a snapshot that no scan changes.
struct TagDatabaseContent
{
    // Keyed by the path relative to the database folder, with "/" as separator.
    std::map<juce::String, FileInfo> files;
    // The distinct non-empty categories of all tags, sorted; built by the first scan.
    juce::StringArray tagCategories;
    // For every category its distinct values, sorted.
    std::map<juce::String, juce::StringArray> tagValues;
    // Files the last scan found but left out, as their names are not UTF-8 (shown readably, with
    // their folders); each is also written to the log once.
    juce::StringArray refusedNames;
};

// The preset database: the modification time and the file tags of every preset file below a
// folder, stored in "fileData.xml" in that folder so that a scan re-tags only new or changed
// files. A scan runs on the message thread or on the thread of a ScanTask; it works on a copy and
// publishes the finished content at its end, so the browser on the message thread always reads a
// complete snapshot. Search tags and the browser's fields belong to the message thread.
class TagBrowserDataModel : public juce::ActionBroadcaster
{
public:
    static constexpr const char* databaseFileName = "fileData.xml";
    static constexpr const char* tagDataChangeMessage = TagBrowserMessages::tagDataChange;
    static constexpr const char* searchTagChangeMessage = TagBrowserMessages::searchTagChange;

    // Reads "fileData.xml" of the folder. generator may be null: files then get no tags.
    TagBrowserDataModel (juce::File folder, juce::String wildcard, juce::String generatorText, TagGenerator* generator);
    ~TagBrowserDataModel() override;

    // Replaces the known files with those of "fileData.xml". A missing, unreadable or foreign
    // file changes nothing. Entries that are incomplete or implausible (a name leaving the folder,
    // a time text that is no time) are dropped, and the next scan rewrites the file.
    void initFilesFromDatabase();

    // Re-tags new and changed files, drops the entries of deleted ones, rebuilds the tag lists,
    // and when anything changed writes "fileData.xml" and sends "tagDataChange". window may be
    // null. A scan requested while one runs returns at once.
    void scanBaseDirectoryNonThreaded (juce::ThreadWithProgressWindow* window);

    // Rescans behind the progress window of a ScanTask without waiting for it: no modal loop runs
    // inside the caller, which may be a view the host deletes meanwhile. Once the window has
    // closed, the database counts as rescanned and then runs on the message thread. Scans
    // requested meanwhile run one after the other.
    void rescanInWindow (std::function<void()> then = {});
    bool isRescanInWindowPending() const { return windowTasks.isBusy(); }

    // Unpacks a package into the database folder on the thread of a task behind a progress
    // window, once the tasks queued before it have ended (so no scan runs while files land).
    // askToReplace is called on that thread; then gets the result on the message thread. Rescans
    // nothing: the caller decides what follows.
    void importPackageInWindow (const juce::File& archive, PackageImport::OverwriteQuestion askToReplace,
                                std::function<void (const PackageImport::Result&)> then);

    // How the last write of "fileData.xml" went: a failed one keeps the previous file, and the
    // next scan writes again.
    juce::Result getLastWriteResult() const;

    // The content of the last finished scan (or of the last read of "fileData.xml").
    std::shared_ptr<const TagDatabaseContent> getContent() const;

    // Toggles a search tag (all equal entries go, or it is appended) and sends "searchTagChange".
    void addOrRemoveSearchTag (TagInfo tag);
    juce::Array<TagInfo> getActiveSearchTagsForCategory (juce::String category) const;

    // A path below the database folder relative to it ("Bass/Deep.pge"); other paths unchanged.
    juce::String getStringWithoutBaseDirectory (juce::String path) const;

    // The preset file a key names. Every user of a key goes through it: getChildFile would read a
    // key that starts with "~" ("~Drone.pge") as a home folder.
    juce::File getFileForKey (const juce::String& key) const;

    // The modification-time text stored for a file: its time in whole seconds, UTC, so that it
    // is the same in every time zone and never repeats when clocks are put back.
    static juce::String getModificationTimeText (juce::Time time);
    static juce::String getModificationTimeText (const juce::File& file);
    static bool isModificationTimeText (const juce::String& text);

    const juce::File databaseFolder;
    const juce::String fileWildcard;
    const juce::String generatorText;
    TagGenerator* const tagGenerator;

    // True exactly while a scan runs; the browser polls it to show that it is busy.
    std::atomic<bool> isScanning { false };

    // Message thread only: the browser's search text and switched-on search tags.
    juce::String searchString;
    juce::Array<TagInfo> activeSearchTags;

    // Message thread only: the preset last selected in the browser (full path), and whether a
    // rescan was made since this database was created (set by the callers of a rescan).
    juce::String lastSelectedFile;
    bool rescannedSinceCreation = false;

private:
    juce::File getDatabaseFile() const { return databaseFolder.getChildFile (databaseFileName); }
    void publish (std::shared_ptr<const TagDatabaseContent> next);
    juce::Result writeDatabaseFile (const TagDatabaseContent& content) const;
    // The key of a stored "fileName".
    juce::String keyForStoredName (const juce::String& storedName) const;

    // Serialises the writers (scan and file read); readers never take it.
    mutable std::mutex writerLock;
    // Set when the stored file was found damaged, so that the next scan replaces it.
    bool storedFileNeedsRewrite = false;
    juce::Result lastWriteResult = juce::Result::ok();

    mutable std::mutex contentLock;
    std::shared_ptr<const TagDatabaseContent> content;

    // Declared last: a running scan uses everything above until it ends.
    ProgressTaskQueue windowTasks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagBrowserDataModel)
};

// Rescans the preset database on its own thread behind a progress window.
class ScanTask : public ProgressTask
{
public:
    explicit ScanTask (TagBrowserDataModel* database);
    void run() override;

    TagBrowserDataModel* database = nullptr;
};
