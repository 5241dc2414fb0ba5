#pragma once

#include "JuceIncludes.h"

#include <atomic>
#include <cstdint>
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
// and replaced, as the kernel would follow it (fs.protected_symlinks): a link that lies in a folder
// every user may write and that has the sticky bit (as /tmp) is followed only when it belongs to
// this user or to the folder's owner. Another user's link there is refused: the write fails with a
// result that names the file and says why, and nothing is changed. The new file gets the old
// file's permissions (and, for root, its owner) before its bytes are synced. A target with further
// hard links is replaced under this name only; the other names keep the old bytes.
//
// A file that needs a name before it is in place (where the file system makes none without one)
// is named ".<target's name>.<16 hex digits>.part": eight digits of its own and eight that check
// them against the name, so that no file of another program or of the user passes for one. While
// a writer lives, that file is locked (flock, and a list of this process's writers); a clean-up
// (removeLeftOverParts) takes only such a file, only once it has not changed for
// leftOverPartSeconds and only when no writer holds it (flock or a POSIX lock, of any process).
// A file without a name is out of any clean-up's reach, and takes a hidden name (locked first)
// only for the moment before it is renamed over a file it replaces.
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
    // The hidden file's name that a writer of targetFileName takes with the given number (a name
    // too long for the folder is cut short before).
    static juce::String partNameFor (const juce::String& targetFileName, juce::uint32 number);

    // How long a hidden file must have stood unchanged (its status change time, which no one can
    // set back) before a clean-up takes it: longer than any live writer keeps one.
    static constexpr int leftOverPartSeconds = 3600;
    // Seconds since 1970 by the system's clock, or by the clock a test put in its place (null
    // restores the system's).
    using Clock = std::int64_t (*)();
    static std::int64_t now();
    static void setClockForTests (Clock clock);

    // Removes this writer's hidden files in folder and, levelsBelow deep, in its subfolders (links
    // to folders are not entered) that are older than leftOverPartSeconds and that no writer holds.
    // Looks at no more than entryBudget entries (counted down), so that a huge folder costs a
    // bounded time; stops early once shouldStop returns true. Returns how many files it removed.
    static int removeLeftOverParts (const juce::File& folder, int levelsBelow, int& entryBudget,
                                    const std::function<bool()>& shouldStop = {});
    // Removes one file of any name (a writer's hidden file or another program's temporary file) if
    // it is a plain file whose status has not changed since changedBefore (seconds since 1970) and
    // no writer holds it (flock or a POSIX lock): true when it was removed.
    static bool removeIfNobodyHolds (const juce::File& file, std::int64_t changedBefore);

    // Stand-ins for link(2) and renameat2 (RENAME_NOREPLACE), for tests of disks that refuse them:
    // each returns 0 or -1 with errno set. Null restores the system's calls.
    using NewNameCall = int (*) (const char* from, const char* to);
    static void setNewNameCallsForTests (NewNameCall link, NewNameCall renameWithoutReplacing);
    // For tests of disks that make no file without a name (false), and back (true).
    static void setUnnamedFilesForTests (bool made);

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
        enum Outcome { named, nameTaken, needsNamedPart, renameFailed, linkRefused } outcome;
        int error;
    };

    bool openUnnamed();
    // Looks at what stands under the target's name: the destination (a link followed where that is
    // allowed) and the permissions the new file takes, given to file when it is open.
    void lookAtTarget (int file);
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
    bool lookedAtTarget = false;
    bool targetWasFree = false;   // nothing stood under the name when it was looked at
    juce::String refusedLink;     // why the link under the name is not followed; empty: none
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
    // The entries of a folder looked at for left-over hidden files (see add).
    static constexpr int entriesCleanedPerFolder = 20000;

    // Takes a writer that holds the whole file (written, not committed). A failed writer is
    // refused with its result, and its file removed. The first file of the batch in a folder first
    // removes the hidden files that killed writers left there (removeLeftOverParts, that folder
    // alone).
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
    // The folders the batch wrote into, each cleaned of its killed writers' hidden files once.
    juce::Array<juce::File> cleanedFolders;
    // A folder on each file system the waiting files are on, opened before the first of them was
    // written there: its sync reports every write-back error since then.
    std::vector<std::pair<juce::uint64, int>> fileSystems;

    JUCE_DECLARE_NON_COPYABLE (WholeFileBatch)
};
