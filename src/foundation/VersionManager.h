#pragma once

#include "foundation/BuildIdentity.h"
#include "JuceIncludes.h"
#include "foundation/ProgressTask.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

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
    // Installations in one process run one at a time: this waits for one under way elsewhere.
    bool copyFiles (juce::ThreadWithProgressWindow* window);
    // What made the last installation fail, with the file it concerns; empty after one that
    // succeeded.
    juce::String lastFailure;

    // The installation on a thread of its own that nothing waits for, for a caller that a host waits
    // on: the project's sounds folder may be a link to a disk that stopped answering. then runs on
    // the message thread with whether the data is installed, unless this manager has gone meanwhile;
    // a manager that goes stops its installation at the next file (the next start repeats it).
    // Nothing is begun while one is under way.
    void installInBackground (std::function<void (bool installed)> then);
    // From the start until then has run (or would have).
    bool isInstallingInBackground() const { return background != nullptr; }

    // The installation on a WorkerTask behind its progress window, without waiting for it: no modal
    // loop runs inside the caller (the editor's construction, inside the host's call). then runs
    // on the message thread once the window has closed, unless this manager has gone meanwhile.
    // The window waits for the installation's own thread only until it is told to stop.
    void installInWindow (std::function<void()> then);
    bool isInstallingInWindow() const { return windowTasks.isBusy(); }

    // Test hook: false has installInBackground install on the calling thread and call then before
    // it returns, as starts did before the installation had a thread of its own; tests of other
    // things than the start begin from installed factory data that way. True (the default) is what
    // the plug-in does.
    static void setInstallInBackgroundForTests (bool inBackground);

    // Installations of this process whose threads have not ended, whoever began them and whether
    // or not their manager is still there. Tests wait for none before they remove the folders.
    static int installationsUnderWay();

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

    // One installation, with copies of all it needs from the manager that began it, so that its
    // thread may outlive that manager.
    class Installation;

    // Begins an installation on a thread of its own and returns it (null when no thread can be had);
    // afterwards runs on that thread once it has ended.
    std::shared_ptr<Installation> startInstallation (std::function<void()> afterwards = {});
    // Waits at most milliseconds for the installation's end; true once it has ended, with
    // lastFailure taken from it. progress (0 to 1) is set as it goes.
    bool awaitInstallation (Installation& installation, int milliseconds, double& progress);

private:
    std::shared_ptr<Installation> makeInstallation() const;

    // Who is there to hear how a background installation went; emptied by the destructor.
    struct Owner
    {
        std::mutex mutex;
        VersionManager* manager = nullptr;
    };
    std::shared_ptr<Owner> owner;
    std::shared_ptr<Installation> background;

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
    // How often the window looks at the installation's progress and at whether it is to stop.
    int lookEveryMs = 50;
    // How long the finished window stays visible.
    int finishedDisplayMs = 400;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkerTask)
};
