#pragma once

#include "foundation/BuildIdentity.h"
#include "JuceIncludes.h"
#include "foundation/ProgressTask.h"

#include <map>

class WholeFileBatch;

// Installs the factory data (folder skeleton, default SoundFont, factory chord progressions,
// onboarding image) from the embedded archive into the project folder, once per program version.
// A marker file named after the version in the settings folder remembers a finished installation.
class VersionManager : public juce::ActionBroadcaster
{
public:
    // listener (the plug-in model) is registered for this broadcaster's messages until destruction.
    VersionManager (juce::File projectFolder, juce::ActionListener* listener);
    ~VersionManager() override;

    // Whether the installation is due: never at construction under product variant "0", never once
    // the marker exists, and only when the archive is embedded.
    bool shouldWork (bool atConstruction);

    // Extracts every archive entry into baseFolder, overwriting, with progress on window when one is
    // given. Each file is written aside and renamed into place, so that no reader ever finds a part
    // of one. The marker is written only when every entry was extracted, so a failed installation
    // is tried again at the next check. Returns whether the factory data is installed afterwards.
    bool copyFiles (juce::ThreadWithProgressWindow* window);
    // What made the last copyFiles fail, with the file it concerns; empty after one that succeeded.
    juce::String lastFailure;

    // The installation on a WorkerTask behind its progress window, without waiting for it: no modal
    // loop runs inside the caller (the editor's construction, inside the host's call). then runs
    // on the message thread once the window has closed, unless this manager has gone meanwhile.
    void installInWindow (std::function<void()> then);
    bool isInstallingInWindow() const { return windowTasks.isBusy(); }

    // "factorydata", the project name unless the variant is "0", and "_zip".
    static juce::String getArchiveResourceName (const juce::String& variantCode);

    juce::File baseFolder;
    juce::File settingsFolder;
    juce::File versionMarkerFile;
    juce::ActionListener* listener = nullptr;

    // The build's product variant; tests set another one to see the other variants' behaviour.
    juce::String productVariantCode { BuildIdentity::productVariantCode() };

    // Called on the extracting thread after each piece of a file has been written, with the entry's
    // name and the bytes written so far; false stops the installation as a failed write would.
    // Tests hold the extraction here, in the middle of a file.
    std::function<bool (const juce::String& entryName, juce::int64 bytesWritten)> extractionCheckpoint;

    // The installation behind its progress window when the editor asks for it. The destructor ends
    // its running task before any member goes: the task uses the manager until it returns.
    ProgressTaskQueue windowTasks;

private:
    // Writes the entry into batch; its file is in place once the batch is committed.
    // The times the archive gives the files waiting in a batch, by path.
    using EntryTimes = std::map<juce::String, juce::Time>;
    juce::Result extractEntry (juce::ZipFile& archive, int index, juce::ThreadWithProgressWindow* window,
                               WholeFileBatch& batch, EntryTimes& entryTimes);
    // Puts the waiting files of batch in place (and, for the last batch, makes every new name
    // lasting) and gives them the times their entries carry; false on a failure.
    bool putInPlace (WholeFileBatch& batch, bool lastBatch, EntryTimes& entryTimes);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionManager)
};

// Runs the installation on its own thread behind a progress window.
class WorkerTask : public ProgressTask
{
public:
    WorkerTask (VersionManager* manager, const juce::String& windowTitle, bool hasProgressBar,
                bool hasCancelButton, int cancellingTimeOutMs, const juce::String& cancelButtonText,
                juce::Component* componentToCentreAround);
    ~WorkerTask() override;

    void run() override;

    VersionManager* versionManager = nullptr;
    // How long the finished window stays visible.
    int finishedDisplayMs = 400;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkerTask)
};
