#include "foundation/VersionManager.h"
#include "foundation/BuildIdentity.h"
#include "foundation/KeepLoaded.h"
#include "foundation/OutsideFile.h"
#include "foundation/WholeFileWriter.h"

#include <BinaryData.h>

#include <chrono>
#include <system_error>
#include <thread>

namespace
{
    // An installation whose manager has gone may still be running while the process exits and its
    // static objects are destroyed: what it shares with other installations is never destroyed.
    // Installations run one at a time, so that two instances at a first start do not write the
    // same files; the later finds the marker and has nothing to do.
    std::mutex& installationLock()
    {
        static auto* lock = new std::mutex();
        return *lock;
    }

    std::atomic<int>& threadsUnderWay()
    {
        static auto* count = new std::atomic<int> (0);
        return *count;
    }

    std::atomic<bool> installsInBackground { true };
}

class VersionManager::Installation
{
public:
    Installation (const VersionManager& manager)
        : baseFolder (manager.baseFolder),
          settingsFolder (manager.settingsFolder),
          versionMarkerFile (manager.versionMarkerFile),
          archiveName (getArchiveResourceName (manager.productVariantCode)),
          extractionCheckpoint (manager.extractionCheckpoint)
    {
    }

    // Takes its turn, then extracts; false once shouldStop answers true.
    bool run (const std::function<bool()>& shouldStop)
    {
        const std::lock_guard<std::mutex> turn (installationLock());
        const auto installed = extractAll (shouldStop);

        {
            const std::lock_guard<std::mutex> guard (mutex);
            ended = true;
            wasInstalled = installed;
        }
        endedChanged.notify_all();
        return installed;
    }

    // Waits at most milliseconds for the end; true once ended.
    bool awaitEnd (int milliseconds)
    {
        std::unique_lock<std::mutex> guard (mutex);
        return endedChanged.wait_for (guard, std::chrono::milliseconds (milliseconds), [this] { return ended; });
    }

    bool installed()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return wasInstalled;
    }

    juce::String failure()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return lastFailure;
    }

    const juce::File baseFolder, settingsFolder, versionMarkerFile;
    const juce::String archiveName;
    const std::function<bool (const juce::String&, juce::int64)> extractionCheckpoint;

    // Set by whoever began it when it is no longer wanted.
    std::atomic<bool> stopWanted { false };
    std::atomic<double> progress { 0.0 };

private:
    // The times the archive gives the files waiting in a batch, by path.
    using EntryTimes = std::map<juce::String, juce::Time>;

    void fail (const juce::String& why)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        if (lastFailure.isEmpty())
            lastFailure = why;
    }

    bool extractAll (const std::function<bool()>& shouldStop)
    {
        if (versionMarkerFile.exists())
            return true;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (archiveName.toRawUTF8(), size);
        if (data == nullptr)
            return false;

        juce::MemoryInputStream stream (data, (size_t) size, false);
        juce::ZipFile archive (&stream, false);

        const int numEntries = archive.getNumEntries();
        bool everyEntryExtracted = numEntries > 0;

        // The entries are written aside and put in place a batch at a time, with one sync for each
        // batch in place of two per entry. A stop drops the entries not yet in place.
        WholeFileBatch batch;
        EntryTimes entryTimes;

        for (int j = 0; j < numEntries; ++j)
        {
            // a model that goes away meanwhile stops its installation; the next check repeats it
            if (shouldStop())
                return false;

            progress = (double) j / (double) numEntries;

            if (const auto extracted = extractEntry (archive, j, shouldStop, batch, entryTimes); extracted.failed())
            {
                everyEntryExtracted = false;
                fail (extracted.getErrorMessage());
            }
            if (shouldStop())
                return false;
            if (batch.isFull() && ! putInPlace (batch, false, entryTimes))
                everyEntryExtracted = false;
        }

        if (! putInPlace (batch, true, entryTimes) || ! everyEntryExtracted)
            return false;

        settingsFolder.createDirectory();
        const auto marked = WholeFileWriter::replaceWithText (versionMarkerFile, "true", nullptr);
        if (marked.failed())
            fail (marked.getErrorMessage());
        return marked.wasOk();
    }

    // Puts the waiting files of batch in place (and, for the last batch, makes every new name
    // lasting) and gives them the times their entries carry; false on a failure.
    bool putInPlace (WholeFileBatch& batch, bool lastBatch, EntryTimes& entryTimes)
    {
        const auto before = batch.committedFiles().size();
        const auto placed = lastBatch ? batch.commit() : batch.putInPlace();
        for (int i = before; i < batch.committedFiles().size(); ++i)
        {
            const auto& file = batch.committedFiles().getReference (i);
            const auto time = entryTimes.find (file.getFullPathName());
            if (time != entryTimes.end())
            {
                file.setLastModificationTime (time->second);
                file.setLastAccessTime (time->second);
            }
        }
        entryTimes.clear();

        if (placed.failed())
            fail (placed.getErrorMessage());
        return placed.wasOk();
    }

    // Writes the entry into batch; its file is in place once the batch is committed.
    juce::Result extractEntry (juce::ZipFile& archive, int index, const std::function<bool()>& shouldStop,
                               WholeFileBatch& batch, EntryTimes& entryTimes)
    {
        const auto* entry = archive.getEntry (index);
        const auto path = entry->filename.replaceCharacter ('\\', '/');
        if (path.isEmpty())
            return juce::Result::ok();

        const auto target = baseFolder.getChildFile (path);
        if (! target.isAChildOf (baseFolder))
            return juce::Result::fail ("outside the project folder: " + path);

        // A folder on the way may be a link the user made (a data or sounds folder on another disk):
        // the file goes where the link leads, as every other file of that folder does.
        OutsideFile::beforeAccess (target.getFullPathName().toRawUTF8());

        if (path.endsWithChar ('/'))
            return target.createDirectory();

        const auto folder = target.getParentDirectory();
        if (! folder.createDirectory())
            return juce::Result::fail ("cannot create " + folder.getFullPathName());

        std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (index));
        if (in == nullptr)
            return juce::Result::fail ("unreadable entry: " + path);

        // Written beside the file and renamed over it only once whole and synced: whoever reads the
        // file, here or in another instance or process, finds the previous whole file or the new
        // whole file, never a part of one. Any return before the commit removes what was written.
        auto writer = std::make_unique<WholeFileWriter> (target);
        auto& out = *writer;
        std::vector<char> piece (16384);
        for (;;)
        {
            const int got = in->read (piece.data(), (int) piece.size());
            if (got <= 0)
                break;
            if (! out.write (piece.data(), (size_t) got))
                return out.getStatus();

            // a model that goes away meanwhile lets its installation stop here
            if (shouldStop())
                return juce::Result::fail ("stopped");
            if (extractionCheckpoint)
            {
                out.flush();
                if (! extractionCheckpoint (path, out.getPosition()))
                    return juce::Result::fail ("stopped");
            }
        }

        // A short file would leave a broken SoundFont behind for good.
        if (out.getStatus().wasOk() && out.getPosition() != entry->uncompressedSize)
            return juce::Result::fail ("short file " + target.getFullPathName());

        if (const auto added = batch.add (std::move (writer)); added.failed())
            return added;

        entryTimes[target.getFullPathName()] = entry->fileTime;
        return juce::Result::ok();
    }

    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;
    bool wasInstalled = false;
    juce::String lastFailure;
};

//==================================================================================================
VersionManager::VersionManager (juce::File projectFolder, juce::ActionListener* listenerToAdd)
    : baseFolder (projectFolder),
      settingsFolder (projectFolder.getChildFile ("settings")),
      versionMarkerFile (settingsFolder.getChildFile (HALVORSINE_VERSION_STRING)),
      listener (listenerToAdd),
      owner (std::make_shared<Owner>())
{
    owner->manager = this;
    addActionListener (listener);
}

VersionManager::~VersionManager()
{
    // Nothing here waits for an installation's thread: it may be held by a folder that stopped
    // answering. It stops at its next file, and its outcome is dropped.
    {
        const std::lock_guard<std::mutex> guard (owner->mutex);
        owner->manager = nullptr;
    }
    if (background != nullptr)
        background->stopWanted = true;
    windowTasks.stopAndDrop();
    removeActionListener (listener);
}

juce::String VersionManager::getArchiveResourceName (const juce::String& variantCode)
{
    return juce::String ("factorydata") + (variantCode == "0" ? juce::String() : juce::String (BuildIdentity::projectName()))
         + "_zip";
}

bool VersionManager::shouldWork (bool atConstruction)
{
    if (productVariantCode == "0" && atConstruction)
        return false;

    if (versionMarkerFile.exists())
        return false;

    int size = 0;
    return BinaryData::getNamedResource (getArchiveResourceName (productVariantCode).toRawUTF8(), size) != nullptr;
}

std::shared_ptr<VersionManager::Installation> VersionManager::makeInstallation() const
{
    return std::make_shared<Installation> (*this);
}

bool VersionManager::copyFiles (juce::ThreadWithProgressWindow* window)
{
    lastFailure.clear();
    const auto installation = makeInstallation();
    const auto installed = installation->run ([window] { return window != nullptr && window->threadShouldExit(); });
    lastFailure = installation->failure();
    return installed;
}

void VersionManager::setInstallInBackgroundForTests (bool inBackground)
{
    installsInBackground = inBackground;
}

int VersionManager::installationsUnderWay()
{
    return threadsUnderWay().load();
}

std::shared_ptr<VersionManager::Installation> VersionManager::startInstallation (std::function<void()> afterwards)
{
    auto installation = makeInstallation();

    // The thread may outlive the plug-in's unloading: its code stays loaded for the process's life.
    static const bool pinned = keeploaded::keepLibraryOf (reinterpret_cast<void*> (&installationsUnderWay));
    juce::ignoreUnused (pinned);

    ++threadsUnderWay();
    try
    {
        std::thread ([installation, afterwards = std::move (afterwards)]
        {
            installation->run ([installation] { return installation->stopWanted.load(); });
            if (afterwards)
                afterwards();
            --threadsUnderWay();
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: nothing is installed this time, and the next check tries again.
        --threadsUnderWay();
        return nullptr;
    }
    return installation;
}

bool VersionManager::awaitInstallation (Installation& installation, int milliseconds, double& progress)
{
    progress = installation.progress.load();
    if (! installation.awaitEnd (milliseconds))
        return false;
    lastFailure = installation.failure();
    return true;
}

void VersionManager::installInBackground (std::function<void (bool installed)> then)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (background != nullptr)
        return;

    if (! installsInBackground.load())
    {
        const auto installed = copyFiles (nullptr);
        if (then)
            then (installed);
        return;
    }

    lastFailure.clear();

    // Told on the installation's thread once it has ended; the message is posted under the owner's
    // lock, so the manager (and with it the plug-in and the message loop) is there while it is.
    auto installationEnded = std::make_shared<std::shared_ptr<Installation>>();
    auto told = owner;
    auto tell = [told, installationEnded, then = std::move (then)]
    {
        const std::lock_guard<std::mutex> guard (told->mutex);
        if (told->manager == nullptr)
            return;
        const auto installation = *installationEnded;
        juce::MessageManager::callAsync ([told, installation, then]
        {
            // Only the manager's destructor empties it, on this thread.
            auto* manager = told->manager;
            if (manager == nullptr || manager->background != installation)
                return;
            manager->background.reset();
            manager->lastFailure = installation->failure();
            if (then)
                then (installation->installed());
        });
    };

    // The thread waits for this one's lock before it tells: the installation is known by then.
    const std::lock_guard<std::mutex> guard (owner->mutex);
    background = startInstallation (tell);
    *installationEnded = background;
    if (background == nullptr)
        lastFailure = "no thread could be started for the installation";
}

void VersionManager::installInWindow (std::function<void()> then)
{
    windowTasks.add (std::make_unique<WorkerTask> (this, juce::String (BuildIdentity::projectName()) + ": Extracting new content...",
                                                   true, false, 10000, juce::String(), nullptr),
                     std::move (then));
}

//==================================================================================================
WorkerTask::WorkerTask (VersionManager* manager, const juce::String& windowTitle, bool hasProgressBar,
                        bool hasCancelButton, int cancellingTimeOutMs, const juce::String& cancelButtonText,
                        juce::Component* componentToCentreAround)
    : ProgressTask (windowTitle, hasProgressBar, hasCancelButton, cancellingTimeOutMs, cancelButtonText,
                    componentToCentreAround),
      versionManager (manager)
{
}

WorkerTask::~WorkerTask() = default;

void WorkerTask::run()
{
    // Above 1 the bar is indeterminate until the first entry starts.
    setProgress (2.0);

    // The window waits for the installation only while nobody wants it to stop: a model that goes
    // away meanwhile leaves it to its own thread, which stops it at the next file, however long a
    // folder takes to answer.
    const auto installation = versionManager->startInstallation();
    if (installation == nullptr)
    {
        versionManager->lastFailure = "no thread could be started for the installation";
        return;
    }
    double extracted = 0.0;
    while (! versionManager->awaitInstallation (*installation, lookEveryMs, extracted))
    {
        if (threadShouldExit())
        {
            installation->stopWanted = true;
            return;
        }
        if (extracted > 0.0)
            setProgress (extracted);
    }

    // a model that goes away meanwhile does not wait for it
    wait (finishedDisplayMs);
}
