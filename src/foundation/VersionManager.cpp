#include "foundation/VersionManager.h"
#include "foundation/BuildIdentity.h"
#include "foundation/WholeFileWriter.h"

#include <BinaryData.h>


VersionManager::VersionManager (juce::File projectFolder, juce::ActionListener* listenerToAdd)
    : baseFolder (projectFolder),
      settingsFolder (projectFolder.getChildFile ("settings")),
      versionMarkerFile (settingsFolder.getChildFile (HALVORSINE_VERSION_STRING)),
      listener (listenerToAdd)
{
    addActionListener (listener);
}

VersionManager::~VersionManager()
{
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

bool VersionManager::copyFiles (juce::ThreadWithProgressWindow* window)
{
    lastFailure.clear();
    if (versionMarkerFile.exists())
        return true;

    int size = 0;
    const auto* data = BinaryData::getNamedResource (getArchiveResourceName (productVariantCode).toRawUTF8(), size);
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
        if (window != nullptr && window->threadShouldExit())
            return false;

        if (window != nullptr)
            window->setProgress ((double) j / (double) numEntries);

        if (const auto extracted = extractEntry (archive, j, window, batch, entryTimes); extracted.failed())
        {
            everyEntryExtracted = false;
            if (lastFailure.isEmpty())
                lastFailure = extracted.getErrorMessage();
        }
        if (window != nullptr && window->threadShouldExit())
            return false;
        if (batch.isFull() && ! putInPlace (batch, false, entryTimes))
            everyEntryExtracted = false;
    }

    if (! putInPlace (batch, true, entryTimes) || ! everyEntryExtracted)
        return false;

    settingsFolder.createDirectory();
    const auto marked = WholeFileWriter::replaceWithText (versionMarkerFile, "true", nullptr);
    lastFailure = marked.getErrorMessage();
    return marked.wasOk();
}

bool VersionManager::putInPlace (WholeFileBatch& batch, bool lastBatch, EntryTimes& entryTimes)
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

    if (placed.failed() && lastFailure.isEmpty())
        lastFailure = placed.getErrorMessage();
    return placed.wasOk();
}

juce::Result VersionManager::extractEntry (juce::ZipFile& archive, int index, juce::ThreadWithProgressWindow* window,
                                           WholeFileBatch& batch, EntryTimes& entryTimes)
{
    const auto* entry = archive.getEntry (index);
    const auto path = entry->filename.replaceCharacter ('\\', '/');
    if (path.isEmpty())
        return juce::Result::ok();

    const auto target = baseFolder.getChildFile (path);
    if (! target.isAChildOf (baseFolder))
        return juce::Result::fail ("outside the project folder: " + path);

    if (path.endsWithChar ('/'))
        return target.createDirectory();

    // A folder on the way may be a link the user made (a data or sounds folder on another disk):
    // the file goes where the link leads, as every other file of that folder does.
    const auto folder = target.getParentDirectory();
    if (! folder.createDirectory())
        return juce::Result::fail ("cannot create " + folder.getFullPathName());

    std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (index));
    if (in == nullptr)
        return juce::Result::fail ("unreadable entry: " + path);

    // Written beside the file and renamed over it only once whole and synced: whoever reads the
    // file, here or in another instance or process, finds the previous whole file or the new whole
    // file, never a part of one. Any return before the commit removes what was written.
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
        if (window != nullptr && window->threadShouldExit())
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
    versionManager->copyFiles (this);
    // a model that goes away meanwhile does not wait for it
    wait (finishedDisplayMs);
}
