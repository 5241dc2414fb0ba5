#pragma once

#include "JuceIncludes.h"
#include "foundation/OutsideFile.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

// The SoundFonts installed in the sounds folders: their names for the sound menus, and the file each
// name plays. A sounds folder may be a link to a whole disk, so the folders are walked on a thread
// of the list's own, never on a thread that a host or a user waits for; the walk goes a few levels
// of real subfolders deep (links to folders inside are not entered). One list serves every plug-in
// instance of the process; it is made again when asked (a sound menu opens), when a sounds
// folder's modification time is found changed, and when a sound is asked for that the list lacks.
// One walk runs at a time, at a lower priority than the threads of the host and the user. A walk
// held up by a folder that stops answering costs only its own thread: nothing that ends (an
// instance, the plug-in's library, the process) waits for it.
class SoundList
{
public:
    // A folder as last seen: a folder replaced or changed directly inside gives another stamp.
    struct FolderStamp
    {
        juce::uint64 device = 0, inode = 0;
        juce::int64 modifiedNanoseconds = 0;
        bool operator== (const FolderStamp& other) const noexcept
        {
            return device == other.device && inode == other.inode && modifiedNanoseconds == other.modifiedNanoseconds;
        }
        bool operator!= (const FolderStamp& other) const noexcept { return ! operator== (other); }
    };
    static FolderStamp stampOf (const juce::File& folder);

    // One list, never changed once made.
    struct Listing
    {
        // The folders it was made of, in lookup order, and their stamps when the walk began.
        juce::Array<juce::File> folders;
        std::vector<FolderStamp> stamps;
        // Sorted ignoring case (names equal but for case in a fixed order), each text once.
        juce::StringArray names;
        // Each name's file: the first in lookupOrder.
        std::map<juce::String, juce::File> files;
        // Names that were not in the list before and were asked for before this walk began: what
        // this list lacks of them is not installed.
        std::set<juce::String> soughtAgain;
        // The first regular "names.txt" directly in the folders, in order, as the walk read it
        // (up to maximumNamesFileBytes): no other thread looks for it.
        juce::File namesFile;
        OutsideFile::Read namesFileRead = OutsideFile::Read::missing;
        juce::MemoryBlock namesFileContent;
        // What the walk took: folder entries read and names compared.
        juce::uint64 entriesVisited = 0;
        juce::uint64 comparisons = 0;

        // The file that plays the name; none when the list does not hold it.
        juce::File fileOf (const juce::String& name) const;
    };

    // A longer "names.txt" is not read at all; a list of every General MIDI sound takes a few
    // kilobytes.
    static constexpr size_t maximumNamesFileBytes = 256 * 1024;

    // Levels of real subfolders below a sounds folder that are searched.
    static constexpr int maximumDepth = 3;

    // A name found in more than one place plays from the first of them in this order: fewer
    // subfolders between the sounds folder and the file first; at equal depth the folders in the
    // order given (the shared sounds folder before the user's); within one sounds folder the
    // subfolder paths in alphabetical order (by character code); within one folder the endings
    // ".sf2", "_.sf2", ".sf3", "_.sf3".
    static juce::StringArray soundFontEndings();

    // The walk itself, on the calling thread: every SoundFont ("*.sf2", "*.sf3", less one trailing
    // "_") of the folders and their real subfolders down to maximumDepth, and "names.txt". Gives up,
    // with what it found, once shouldStop answers true.
    static std::shared_ptr<Listing> makeListing (const juce::Array<juce::File>& folders,
                                                 const std::function<bool()>& shouldStop = {});

    // The SoundFont of a sound's name lying directly in one of the folders (the folders in order,
    // each with the endings in order), without reading any folder: the few paths it could have are
    // asked for. Only a regular file counts.
    static juce::File findDirectly (const juce::Array<juce::File>& folders, const juce::String& name);

    using FolderSource = std::function<juce::Array<juce::File>()>;
    // A list of the folders that the source gives, asked for on the threads that use the list.
    explicit SoundList (FolderSource folderSource);
    ~SoundList();

    // The list of the two sounds folders (shared, then user), for the whole process.
    static SoundList& shared();

    struct Current
    {
        // The latest list of the folders the source gives now; null while none has been made.
        std::shared_ptr<const Listing> listing;
        // False when a newer list has been asked for since (also when a folder's stamp changed).
        bool upToDate = false;
    };
    // The list as it is; asks for a new one when there is none of these folders or a folder's
    // stamp differs from the list's.
    Current current();

    // Asks for a list of the folders the source gives when none has been made, asked for or begun,
    // looking at no folder: for the threads that a host waits for.
    void ask();

    // The latest list of the folders the source gives, as it is (null while none has been made),
    // looking at no folder.
    std::shared_ptr<const Listing> latest();

    // The file that plays a sound's name: directly in a folder (without reading any), else the one
    // the list gives. No value while that cannot be told yet: the name is not directly in a folder
    // and the list is not made or is being made again. An empty file: not installed.
    std::optional<juce::File> locate (const juce::String& name);

    // As locate, but a name that the list lacks is looked for again: the first time it is asked for
    // since the list was made, a new list is asked for and no value is given until it is there.
    // An empty file: not installed, found neither directly nor by a walk begun after it was asked for.
    std::optional<juce::File> locateLookingAgain (const juce::String& name);

    // Asks for a new list (several asks while none is being made give one walk). Returns the number
    // of the list that answers it, for waitForListing.
    juce::uint64 refresh();
    // Test and benchmark hook: waits until the list numbered `number` or a later one has been made;
    // false when the time ran out.
    bool waitForListing (juce::uint64 number, int timeoutMilliseconds);
    // refresh() and its wait in one.
    bool refreshAndWait (int timeoutMilliseconds);

    // Called on the list's thread after each new list; keep it short. A removed listener is not
    // called once removeListener has returned. A list that is being destroyed calls none.
    int addListener (std::function<void()> listener);
    void removeListener (int id);

    // Test hook: runs on the list's thread before each walk (a test holds the walk there).
    void setBeforeWalk (std::function<void()> hook);

    // How much lower than a normal thread's the walk's priority is (its nice value).
    static constexpr int walkNiceness = 10;

private:
    // Everything the list's thread uses: it keeps it alive for as long as it runs, so that a list
    // destroyed during a walk that hangs need not wait for it.
    struct State
    {
        std::mutex mutex;
        std::condition_variable wakeUp;
        std::shared_ptr<const Listing> latest;
        juce::Array<juce::File> requestedFolders;
        bool requested = false;
        // The walk under way, with the folders' stamps when it began.
        bool walking = false;
        juce::Array<juce::File> walkingFolders;
        std::vector<FolderStamp> walkingStamps;
        // Names asked for again since the last walk began.
        std::set<juce::String> sought;
        std::atomic<bool> stopping { false };
        juce::uint64 walksStarted = 0;
        juce::uint64 listingsMade = 0;
        std::function<void()> beforeWalk;
        bool threadStarted = false;

        std::mutex listenerMutex;
        std::map<int, std::function<void()>> listeners;
        int nextListenerId = 1;
    };

    // With the state's mutex held.
    void requestLocked (const juce::Array<juce::File>& folders);
    static void run (std::shared_ptr<State> state);

    FolderSource folderSource;
    std::shared_ptr<State> state = std::make_shared<State>();
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (SoundList)
};
