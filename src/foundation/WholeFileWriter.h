#pragma once

#include "JuceIncludes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The one way the product writes a file: the bytes go into a file of its own beside the target
// (without a name where the file system allows, else a hidden one), every write and the sync are
// checked, and only a whole file is given the target's name.
// Whatever fails (a full disk, a folder that cannot be written, a kill half-way), the target keeps
// its previous bytes, and the result says what failed and where. A reader, here or in another
// process, finds the previous whole file or the new whole file, never a part of one.
//
// Use it as an output stream, then commit: until commit() succeeds nothing is visible under the
// target's name, and a writer that goes away without commit leaves nothing behind.
//
// A target that is a symbolic link keeps its link: the file it leads to is written (beside itself)
// and replaced. The new file gets the old file's permissions (and, for root, its owner). A target
// with further hard links is replaced under this name only; the other names keep the old bytes.
//
// While a writer lives, its hidden file is locked (flock, and a list of this process's writers), so
// that removeLeftOverParts... never takes a file that is still being written, by this process or
// another; a file without a name is out of any clean-up's reach, and takes a hidden name (locked
// first) only for the moment before it is renamed over a file it replaces.
class WholeFileWriter : public juce::OutputStream
{
public:
    explicit WholeFileWriter (const juce::File& target);
    ~WholeFileWriter() override;

    // Whether every write so far succeeded; the first failure stays.
    const juce::Result& getStatus() const { return status; }

    // Syncs the written file and puts it under the target's name (replacing a file of that name).
    juce::Result commit();

    // As commit, but never replaces: a target that exists already (written meanwhile by another
    // writer, in this process or another) is left alone and the result is alreadyExists. Taking the
    // name and filling it are one step, so two writers never share a file.
    enum class NewFile { written, alreadyExists, failed };
    NewFile commitAsNew (juce::Result& failure);

    // The whole text (UTF-8 without a byte-order mark, each line break written as lineEnd when one
    // is given, as juce::File::replaceWithText writes it) or the given bytes, written and committed.
    static juce::Result replaceWithText (const juce::File& file, const juce::String& text, const char* lineEnd);
    static juce::Result replaceWithData (const juce::File& file, const void* data, size_t numBytes);

    // Whether a file name is one of this writer's hidden files: what a kill during a write leaves.
    static bool isLeftOverPart (const juce::String& fileName);
    // Deletes the hidden files a killed writer left for files of the given name in folder; a file
    // that a writer (of any process) still holds stays.
    static void removeLeftOverPartsOf (const juce::File& folder, const juce::String& targetFileName);
    // As above for every target in folder and, levelsBelow deep, in its subfolders (links to
    // folders are not followed). Looks at no more than entryBudget entries (counted down), so that a
    // huge folder costs a bounded time; stops early once shouldStop returns true. Returns how many
    // files it removed.
    static int removeLeftOverParts (const juce::File& folder, int levelsBelow, int& entryBudget,
                                    const std::function<bool()>& shouldStop = {});
    // Removes one file of any name, a writer's hidden file or another program's temporary file, if
    // no writer holds it: true when it was removed.
    static bool removeIfNobodyHolds (const juce::File& file);

    // Stand-ins for link(2) and renameat2 (RENAME_NOREPLACE), for tests of disks that refuse them:
    // each returns 0 or -1 with errno set. Null restores the system's calls.
    using NewNameCall = int (*) (const char* from, const char* to);
    static void setNewNameCallsForTests (NewNameCall link, NewNameCall renameWithoutReplacing);

    // juce::OutputStream
    void flush() override;
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

    const juce::File target;

private:
    friend class WholeFileBatch;

    struct Naming
    {
        enum Outcome { named, nameTaken, needsNamedPart, renameFailed } outcome;
        int error;
    };

    bool openUnnamed();
    void openNamedPart();
    Naming nameUnnamed (bool replace);
    bool moveIntoNamedPart();
    // After the sync: the file under the destination's name, replacing what stands there.
    juce::Result replaceDestination();
    bool flushBuffer();
    juce::Result syncAndClose();
    juce::Result closeWithoutSync();
    void release();
    void fail (const juce::String& what);

    // The target, or the file its symbolic link leads to (for a file without a name, known once
    // it is named).
    juce::File destination;
    juce::File part;          // none while the file has no name (see openUnnamed)
    bool unnamed = false;
    int descriptor = -1;
    int lockDescriptor = -1;  // holds the part's lock until it is renamed or removed
    std::optional<juce::uint64> device;   // the part's file system
    juce::Result status = juce::Result::ok();
    std::vector<char> buffer;
    juce::int64 position = 0;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (WholeFileWriter)
};

// Many files written whole with two syncs for all of them, in place of two per file: each file is
// written beside its target and kept aside (unnamed, or locked); putInPlace syncs the waiting files
// at once and puts each in place; commit does the same and then syncs what was renamed, the
// folders' new names, once for all the renames since the last commit. No target ever holds a part
// of a file: a file's bytes are on the disk before its name is. A kill or a power loss before the
// renames leaves every target as it was, after them the new files whole.
// Each waiting file holds a descriptor: capacity() files may wait at a time, a share of the
// process's descriptor limit, so that most exports and installs take one sync pass; isFull says
// when to put them in place.
class WholeFileBatch
{
public:
    WholeFileBatch();
    // Removes the files that were not put in place, and syncs the folders of those that were.
    ~WholeFileBatch();

    // Adds no more than these however high the descriptor limit, nor fewer however low.
    static constexpr int mostFilesWaiting = 4096;
    static constexpr int fewestFilesWaiting = 16;

    // Takes a writer that holds the whole file (written, not committed). A failed writer is
    // refused with its result, and its file removed.
    juce::Result add (std::unique_ptr<WholeFileWriter> writer);
    int waiting() const { return (int) writers.size(); }
    int capacity() const { return maximumFiles; }
    bool isFull() const { return waiting() >= maximumFiles; }

    // Syncs the waiting files and puts them in place in the order they were added.
    // Stops at the first failure, which names the file; the files renamed before it stay, the
    // others are removed and their targets keep their bytes. committedFiles counts the files
    // renamed. The new names become lasting at the next commit (or when the batch goes).
    juce::Result putInPlace();
    // putInPlace, then one sync of the folders that took new names since the last commit (one per
    // file system where it can, else one per folder), also after a failure.
    juce::Result commit();
    // The targets of the files that were renamed, in order, since the batch was made.
    const juce::Array<juce::File>& committedFiles() const { return committed; }

private:
    void closeFileSystems();
    void syncRenamedFolders();

    int maximumFiles = fewestFilesWaiting;
    std::vector<std::unique_ptr<WholeFileWriter>> writers;
    juce::Array<juce::File> committed;
    juce::Array<juce::File> renamedFolders;   // not synced since their renames
    // A folder on each file system the waiting files are on, opened before the first of them was
    // written there: its sync reports every write-back error since then.
    std::vector<std::pair<juce::uint64, int>> fileSystems;

    JUCE_DECLARE_NON_COPYABLE (WholeFileBatch)
};
