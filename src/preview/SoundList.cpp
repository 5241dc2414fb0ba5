#include "preview/SoundList.h"
#include "foundation/KeepLoaded.h"
#include "foundation/OutsideFileWalk.h"
#include "preview/SynthAudioSource.h"

#include <sys/stat.h>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

#include <algorithm>
#include <tuple>
#include <vector>

namespace
{
    // Where a found file stands in the lookup order.
    struct Place
    {
        int depth = 0;
        int folderIndex = 0;
        juce::String subfolder;
        int ending = 0;

        bool operator< (const Place& other) const
        {
            if (depth != other.depth)
                return depth < other.depth;
            if (folderIndex != other.folderIndex)
                return folderIndex < other.folderIndex;
            if (subfolder != other.subfolder)
                return subfolder.compare (other.subfolder) < 0;
            return ending < other.ending;
        }
    };
}

SoundList::FolderStamp SoundList::stampOf (const juce::File& folder)
{
    struct stat status {};
    const auto path = folder.getFullPathName();
    OutsideFile::beforeAccess (path.toRawUTF8());
    if (::stat (path.toRawUTF8(), &status) != 0)
        return {};
    return { (juce::uint64) status.st_dev, (juce::uint64) status.st_ino,
             (juce::int64) status.st_mtim.tv_sec * 1000000000 + (juce::int64) status.st_mtim.tv_nsec };
}

juce::StringArray SoundList::soundFontEndings()
{
    return { ".sf2", "_.sf2", ".sf3", "_.sf3" };
}

juce::File SoundList::Listing::fileOf (const juce::String& name) const
{
    const auto found = files.find (name);
    return found != files.end() ? found->second : juce::File();
}

std::shared_ptr<SoundList::Listing> SoundList::makeListing (const juce::Array<juce::File>& folders,
                                                            const std::function<bool()>& shouldStop)
{
    auto listing = std::make_shared<Listing>();
    listing->folders = folders;
    for (const auto& folder : folders)
        listing->stamps.push_back (stampOf (folder));

    const auto endings = soundFontEndings();
    std::vector<juce::String> names;
    std::map<juce::String, Place> places;

    for (int index = 0; index < folders.size(); ++index)
    {
        // A link to a folder inside a sounds folder is not entered: it may lead to a whole disk or a
        // network folder. A linked sounds folder and linked files count.
        const auto& folder = folders.getReference (index);
        const auto found = OutsideFile::findChildFiles (folder, juce::File::findFiles, true, "*.sf2;*.sf3",
                                                        OutsideFile::LinkedFolders::skip, listing->entriesVisited,
                                                        maximumDepth, shouldStop);

        for (const auto& file : found.found)
        {
            const auto fileName = file.getFileName();
            auto name = file.getFileNameWithoutExtension();
            if (name.endsWithChar ('_'))
                name = name.dropLastCharacters (1);

            Place place;
            place.folderIndex = index;
            const auto relative = file.getParentDirectory().getRelativePathFrom (folder);
            place.subfolder = relative == "." ? juce::String() : relative;
            place.depth = place.subfolder.isEmpty() ? 0 : place.subfolder.retainCharacters ("/").length() + 1;
            for (int e = endings.size(); --e >= 0;)
                if (fileName == name + endings[e])
                {
                    place.ending = e;
                    break;
                }

            const auto known = places.find (name);
            if (known == places.end())
            {
                places.emplace (name, place);
                listing->files[name] = file;
                names.push_back (name);
            }
            else if (place < known->second)
            {
                known->second = place;
                listing->files[name] = file;
            }
        }
    }

    for (const auto& folder : folders)
    {
        if (shouldStop != nullptr && shouldStop())
            break;
        const auto namesFile = folder.getChildFile ("names.txt");
        if (! OutsideFile::isRegularFile (namesFile))
            continue;
        listing->namesFile = namesFile;
        listing->namesFileRead = OutsideFile::readBytes (namesFile, maximumNamesFileBytes, listing->namesFileContent);
        break;
    }

    // Sorted ignoring case, names that differ only in case in a fixed order.
    juce::uint64 comparisons = 0;
    std::sort (names.begin(), names.end(), [&comparisons] (const juce::String& a, const juce::String& b)
    {
        ++comparisons;
        const auto ignoringCase = a.compareIgnoreCase (b);
        return ignoringCase != 0 ? ignoringCase < 0 : a.compare (b) < 0;
    });
    listing->comparisons = comparisons;

    listing->names.ensureStorageAllocated ((int) names.size());
    for (auto& name : names)
        listing->names.add (std::move (name));
    return listing;
}

juce::File SoundList::findDirectly (const juce::Array<juce::File>& folders, const juce::String& name)
{
    if (! SynthAudioSource::isSoundName (name))
        return {};

    for (const auto& folder : folders)
        for (const auto& ending : soundFontEndings())
        {
            // Only a regular file is a SoundFont: a named pipe under a SoundFont's name would
            // block its reader until a writer came.
            const auto file = folder.getChildFile (name + ending);
            if (OutsideFile::isRegularFile (file))
                return file;
        }

    return {};
}

//==================================================================================================
namespace
{
    // The walk gives way to the host's and the user's threads: on a machine of one or two cores a
    // start would otherwise share them with a walk through a big folder tree. Linux gives each
    // thread a nice value and an I/O priority of its own.
    void lowerThisThreadsPriority()
    {
       #if JUCE_LINUX
        const auto thread = (id_t) ::syscall (SYS_gettid);
        ::setpriority (PRIO_PROCESS, thread, std::min (19, ::getpriority (PRIO_PROCESS, thread) + SoundList::walkNiceness));
        // best effort, the lowest level within it
        constexpr int ioClassShift = 13, bestEffort = 2, lowest = 7;
        ::syscall (SYS_ioprio_set, 1 /* one thread */, (int) thread, (bestEffort << ioClassShift) | lowest);
       #endif
    }

    // A walk held up by a folder that stops answering keeps running after the plug-in's library
    // could have been unloaded: the library stays loaded for the life of the process once a walk
    // has begun, so that the walk's code is still there when it returns.
    void keepThisLibraryLoaded()
    {
        static const bool pinned = keeploaded::keepLibraryOf (reinterpret_cast<void*> (&keepThisLibraryLoaded));
        juce::ignoreUnused (pinned);
    }
}

SoundList::SoundList (FolderSource source)
    : folderSource (std::move (source))
{
}

SoundList::~SoundList()
{
    bool walking = false;
    {
        const std::lock_guard<std::mutex> guard (state->mutex);
        state->stopping = true;
        walking = state->walking;
    }
    state->wakeUp.notify_all();
    {
        // No listener is called from here on.
        const std::lock_guard<std::mutex> guard (state->listenerMutex);
        state->listeners.clear();
    }
    if (! thread.joinable())
        return;
    // A walk under way may wait on a folder that does not answer: the thread ends on its own, with
    // the state it holds, once the walk returns.
    if (walking)
        thread.detach();
    else
        thread.join();
}

SoundList& SoundList::shared()
{
    // Never destroyed: the end of the process or the unloading of the library must not wait for a
    // walk, nor free what it uses.
    static SoundList& list = *new SoundList ([]
    {
        return juce::Array<juce::File> { SynthAudioSource::getSharedSoundsFolder(), SynthAudioSource::getUserSoundsFolder() };
    });
    return list;
}

SoundList::Current SoundList::current()
{
    // Asked for here, on the caller's thread: the folders follow the environment of the process,
    // which the list's thread leaves alone.
    const auto folders = folderSource();
    std::vector<FolderStamp> stamps;
    for (const auto& folder : folders)
        stamps.push_back (stampOf (folder));

    auto& s = *state;
    const std::lock_guard<std::mutex> guard (s.mutex);
    const bool ours = s.latest != nullptr && s.latest->folders == folders;
    const bool asked = (s.requested && s.requestedFolders == folders) || (s.walking && s.walkingFolders == folders && s.walkingStamps == stamps);

    if (! asked && (! ours || s.latest->stamps != stamps))
        requestLocked (folders);

    Current result;
    if (ours)
    {
        result.listing = s.latest;
        result.upToDate = ! s.requested && ! s.walking && s.latest->stamps == stamps;
    }
    return result;
}

void SoundList::ask()
{
    const auto folders = folderSource();
    const std::lock_guard<std::mutex> guard (state->mutex);
    auto& s = *state;
    const bool made = s.latest != nullptr && s.latest->folders == folders;
    const bool asked = (s.requested && s.requestedFolders == folders) || (s.walking && s.walkingFolders == folders);
    if (! made && ! asked)
        requestLocked (folders);
}

std::shared_ptr<const SoundList::Listing> SoundList::latest()
{
    const auto folders = folderSource();
    const std::lock_guard<std::mutex> guard (state->mutex);
    if (state->latest != nullptr && state->latest->folders == folders)
        return state->latest;
    return {};
}

std::optional<juce::File> SoundList::locate (const juce::String& name)
{
    if (! SynthAudioSource::isSoundName (name))
        return juce::File();

    const auto direct = findDirectly (folderSource(), name);
    if (direct != juce::File())
        return direct;

    const auto now = current();
    if (now.listing != nullptr)
    {
        const auto file = now.listing->fileOf (name);
        if (file != juce::File() && OutsideFile::isRegularFile (file))
            return file;
    }

    if (! now.upToDate)
        return std::nullopt;
    return juce::File();
}

std::optional<juce::File> SoundList::locateLookingAgain (const juce::String& name)
{
    const auto found = locate (name);
    if (! found.has_value() || *found != juce::File() || ! SynthAudioSource::isSoundName (name))
        return found;

    const auto folders = folderSource();
    auto& s = *state;
    const std::lock_guard<std::mutex> guard (s.mutex);
    if (s.latest != nullptr && s.latest->soughtAgain.count (name) > 0)
        return juce::File();

    // The list was made before this name was asked for: a SoundFont put into a subfolder since
    // then changes no stamp of the sounds folders.
    s.sought.insert (name);
    requestLocked (folders);
    return std::nullopt;
}

void SoundList::requestLocked (const juce::Array<juce::File>& folders)
{
    auto& s = *state;
    s.requestedFolders = folders;
    s.requested = true;
    if (! s.threadStarted && ! s.stopping)
    {
        keepThisLibraryLoaded();
        s.threadStarted = true;
        thread = std::thread ([held = state] { run (held); });
    }
    s.wakeUp.notify_all();
}

juce::uint64 SoundList::refresh()
{
    const auto folders = folderSource();
    const std::lock_guard<std::mutex> guard (state->mutex);
    requestLocked (folders);
    return state->walksStarted + 1;
}

bool SoundList::waitForListing (juce::uint64 number, int timeoutMilliseconds)
{
    auto& s = *state;
    std::unique_lock<std::mutex> guard (s.mutex);
    return s.wakeUp.wait_for (guard, std::chrono::milliseconds (timeoutMilliseconds), [&s, number]
    {
        return s.listingsMade >= number;
    });
}

bool SoundList::refreshAndWait (int timeoutMilliseconds)
{
    return waitForListing (refresh(), timeoutMilliseconds);
}

int SoundList::addListener (std::function<void()> listener)
{
    const std::lock_guard<std::mutex> guard (state->listenerMutex);
    const int id = state->nextListenerId++;
    state->listeners.emplace (id, std::move (listener));
    return id;
}

void SoundList::removeListener (int id)
{
    const std::lock_guard<std::mutex> guard (state->listenerMutex);
    state->listeners.erase (id);
}

void SoundList::setBeforeWalk (std::function<void()> hook)
{
    const std::lock_guard<std::mutex> guard (state->mutex);
    state->beforeWalk = std::move (hook);
}

void SoundList::run (std::shared_ptr<State> held)
{
    juce::Thread::setCurrentThreadName ("Sound list");
    lowerThisThreadsPriority();
    auto& s = *held;

    for (;;)
    {
        std::unique_lock<std::mutex> guard (s.mutex);
        s.wakeUp.wait (guard, [&s] { return s.stopping.load() || s.requested; });
        if (s.stopping)
            return;

        // Stamped without the lock, which the threads a host waits for take: a folder that stops
        // answering holds only this thread. The request stands meanwhile, so nobody asks again.
        const auto folders = s.requestedFolders;
        guard.unlock();
        std::vector<FolderStamp> stamps;
        for (const auto& folder : folders)
            stamps.push_back (stampOf (folder));
        guard.lock();
        if (s.stopping)
            return;
        if (s.requestedFolders != folders)
            continue;   // other folders were asked for meanwhile: those are stamped

        s.requested = false;
        s.walking = true;
        s.walkingFolders = folders;
        s.walkingStamps = std::move (stamps);
        const auto number = ++s.walksStarted;
        const auto hook = s.beforeWalk;
        auto sought = std::move (s.sought);
        s.sought.clear();
        guard.unlock();

        if (hook != nullptr)
            hook();
        auto listing = makeListing (folders, [&s] { return s.stopping.load(); });
        listing->soughtAgain = std::move (sought);

        guard.lock();
        s.walking = false;
        if (s.stopping)
            return;
        s.latest = std::move (listing);
        s.listingsMade = number;
        guard.unlock();
        s.wakeUp.notify_all();

        const std::lock_guard<std::mutex> listenerGuard (s.listenerMutex);
        for (auto& [id, listener] : s.listeners)
            listener();
    }
}
