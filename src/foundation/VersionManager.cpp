#include "foundation/VersionManager.h"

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
    removeActionListener (listener);
}

juce::String VersionManager::getArchiveResourceName (const juce::String& variantCode)
{
    return juce::String ("factorydata") + (variantCode == "0" ? juce::String() : juce::String (HALVORSINE_PROJECT_NAME))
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

    for (int j = 0; j < numEntries; ++j)
    {
        if (window != nullptr)
            window->setProgress ((double) j / (double) numEntries);

        if (extractEntry (archive, j, window).failed())
            everyEntryExtracted = false;
    }

    if (! everyEntryExtracted)
        return false;

    settingsFolder.createDirectory();
    return versionMarkerFile.replaceWithText ("true", false, false, nullptr);
}

juce::Result VersionManager::extractEntry (juce::ZipFile& archive, int index, juce::ThreadWithProgressWindow* window)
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

    std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (index));
    if (in == nullptr)
        return juce::Result::fail ("unreadable entry: " + path);

    if (target.exists() && ! target.deleteFile())
        return juce::Result::fail ("cannot replace " + target.getFullPathName());
    if (! target.getParentDirectory().createDirectory())
        return juce::Result::fail ("cannot create " + target.getParentDirectory().getFullPathName());

    juce::FileOutputStream out (target);
    if (out.failedToOpen())
        return juce::Result::fail ("cannot write " + target.getFullPathName());

    std::vector<char> piece (16384);
    juce::int64 written = 0;
    for (;;)
    {
        const int got = in->read (piece.data(), (int) piece.size());
        if (got <= 0)
            break;
        if (! out.write (piece.data(), (size_t) got))
            return juce::Result::fail ("cannot write " + target.getFullPathName());
        written += got;

        if (extractionCheckpoint)
        {
            out.flush();
            if (! extractionCheckpoint (path, written))
                return juce::Result::fail ("stopped");
        }
    }
    out.flush();
    juce::ignoreUnused (window);

    target.setLastModificationTime (entry->fileTime);
    target.setLastAccessTime (entry->fileTime);

    // The extraction does not notice a write that ran out of space; a short file would leave a
    // broken SoundFont behind for good.
    if (target.getSize() != entry->uncompressedSize)
        return juce::Result::fail ("short file " + target.getFullPathName());
    return juce::Result::ok();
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
    juce::Thread::sleep (finishedDisplayMs);
}
