#include "preview/SoundList.h"
#include "foundation/OutsideFileWalk.h"
#include "preview/SynthAudioSource.h"

#include <sys/stat.h>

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
    if (::stat (folder.getFullPathName().toRawUTF8(), &status) != 0)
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
SoundList::SoundList (FolderSource source)
    : folderSource (std::move (source))
{
}

SoundList::~SoundList()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        stopping = true;
    }
    wakeUp.notify_all();
    if (thread.joinable())
        thread.join();
}

SoundList& SoundList::shared()
{
    static SoundList list ([]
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

    const std::lock_guard<std::mutex> guard (mutex);
    const bool ours = latest != nullptr && latest->folders == folders;
    const bool asked = (requested && requestedFolders == folders) || (walking && walkingFolders == folders && walkingStamps == stamps);

    if (! asked && (! ours || latest->stamps != stamps))
        requestLocked (folders);

    Current result;
    if (ours)
    {
        result.listing = latest;
        result.upToDate = ! requested && ! walking && latest->stamps == stamps;
    }
    return result;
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

void SoundList::requestLocked (const juce::Array<juce::File>& folders)
{
    requestedFolders = folders;
    requested = true;
    if (! thread.joinable() && ! stopping)
        thread = std::thread ([this] { run(); });
    wakeUp.notify_all();
}

juce::uint64 SoundList::refresh()
{
    const auto folders = folderSource();
    const std::lock_guard<std::mutex> guard (mutex);
    requestLocked (folders);
    return walksStarted + 1;
}

bool SoundList::waitForListing (juce::uint64 number, int timeoutMilliseconds)
{
    std::unique_lock<std::mutex> guard (mutex);
    return wakeUp.wait_for (guard, std::chrono::milliseconds (timeoutMilliseconds), [this, number]
    {
        return listingsMade >= number;
    });
}

bool SoundList::refreshAndWait (int timeoutMilliseconds)
{
    return waitForListing (refresh(), timeoutMilliseconds);
}

int SoundList::addListener (std::function<void()> listener)
{
    const std::lock_guard<std::mutex> guard (listenerMutex);
    const int id = nextListenerId++;
    listeners.emplace (id, std::move (listener));
    return id;
}

void SoundList::removeListener (int id)
{
    const std::lock_guard<std::mutex> guard (listenerMutex);
    listeners.erase (id);
}

void SoundList::setBeforeWalk (std::function<void()> hook)
{
    const std::lock_guard<std::mutex> guard (mutex);
    beforeWalk = std::move (hook);
}

void SoundList::run()
{
    juce::Thread::setCurrentThreadName ("Sound list");

    for (;;)
    {
        std::unique_lock<std::mutex> guard (mutex);
        wakeUp.wait (guard, [this] { return stopping.load() || requested; });
        if (stopping)
            return;

        requested = false;
        walking = true;
        walkingFolders = requestedFolders;
        walkingStamps.clear();
        for (const auto& folder : walkingFolders)
            walkingStamps.push_back (stampOf (folder));
        const auto number = ++walksStarted;
        const auto folders = walkingFolders;
        const auto hook = beforeWalk;
        guard.unlock();

        if (hook != nullptr)
            hook();
        std::shared_ptr<const Listing> listing = makeListing (folders, [this] { return stopping.load(); });

        guard.lock();
        walking = false;
        if (stopping)
            return;
        latest = std::move (listing);
        listingsMade = number;
        guard.unlock();
        wakeUp.notify_all();

        const std::lock_guard<std::mutex> listenerGuard (listenerMutex);
        for (auto& [id, listener] : listeners)
            listener();
    }
}
