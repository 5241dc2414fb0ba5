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

        if (archive.uncompressEntry (j, baseFolder, true).failed())
        {
            everyEntryExtracted = false;
            continue;
        }

        // The extraction does not notice a write that ran out of space; a short file would leave a
        // broken SoundFont behind for good.
        const auto* entry = archive.getEntry (j);
        if (! entry->filename.endsWithChar ('/')
            && baseFolder.getChildFile (entry->filename).getSize() != entry->uncompressedSize)
            everyEntryExtracted = false;
    }

    if (! everyEntryExtracted)
        return false;

    settingsFolder.createDirectory();
    return versionMarkerFile.replaceWithText ("true", false, false, nullptr);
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
