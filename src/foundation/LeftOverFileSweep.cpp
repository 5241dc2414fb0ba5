#include "foundation/LeftOverFileSweep.h"
#include "foundation/KeepLoaded.h"
#include "foundation/WholeFileWriter.h"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace
{
    // What the sweeps' threads share with the rest of the process. Never destroyed: a thread held
    // by a folder that stopped answering may still use it after the process's static objects are
    // gone, until the process ends.
    struct Sweeps
    {
        std::mutex lock;
        std::condition_variable ended;
        std::set<std::string> started;   // the places of each sweep started
        int running = 0;
        int startedCount = 0;
        std::atomic<bool> stopping { false };
        std::atomic<LeftOverFileSweep::WalkCall> walkCall { nullptr };
    };

    Sweeps& sweeps()
    {
        static auto* all = new Sweeps();
        return *all;
    }

    // At the process's exit or the library's unloading, a sweep still running stops at its next
    // entry instead of going on (a thread held in the file system stays held, and is ended with the
    // process).
    struct StopAtExit
    {
        ~StopAtExit() { sweeps().stopping = true; }
    } stopAtExit;

    // The thread's code must outlive a host's unloading of the plug-in while the thread runs.
    void keepThisLibraryLoaded()
    {
        static const bool pinned = keeploaded::keepLibraryOf (reinterpret_cast<void*> (&keepThisLibraryLoaded));
        juce::ignoreUnused (pinned);
    }

    std::string keyOf (const std::vector<LeftOverFileSweep::Place>& places, const juce::File& settingsFile)
    {
        juce::String key;
        for (const auto& place : places)
            key << place.folder.getFullPathName() << "\n" << place.levelsBelow << "\n";
        key << settingsFile.getFullPathName();
        return key.toStdString();
    }
}

void LeftOverFileSweep::start (std::vector<Place> places, const juce::File& settingsFile)
{
    auto& all = sweeps();
    {
        const std::lock_guard<std::mutex> hold (all.lock);
        if (! all.started.insert (keyOf (places, settingsFile)).second)
            return;
        ++all.running;
        ++all.startedCount;
    }

    keepThisLibraryLoaded();
    std::thread ([places = std::move (places), settingsFile]
    {
        sweep (places, settingsFile);
        auto& shared = sweeps();
        const std::lock_guard<std::mutex> hold (shared.lock);
        --shared.running;
        shared.ended.notify_all();
    }).detach();
}

void LeftOverFileSweep::waitForAll()
{
    auto& all = sweeps();
    std::unique_lock<std::mutex> hold (all.lock);
    all.ended.wait (hold, [&all] { return all.running == 0; });
    all.started.clear();
}

int LeftOverFileSweep::sweepsStarted()
{
    auto& all = sweeps();
    const std::lock_guard<std::mutex> hold (all.lock);
    return all.startedCount;
}

void LeftOverFileSweep::setWalkCallForTests (WalkCall call)
{
    sweeps().walkCall = call;
}

bool LeftOverFileSweep::isFrameworkTemporaryFileOf (const juce::File& settingsFile, const juce::String& fileName)
{
    // The framework names it "<name>_temp" + hex digits of a random number, and adds a number
    // when that name is taken.
    const auto start = settingsFile.getFileNameWithoutExtension() + "_temp";
    const auto end = settingsFile.getFileExtension();
    if (! fileName.startsWith (start) || ! fileName.endsWith (end) || fileName.length() <= start.length() + end.length())
        return false;
    return fileName.substring (start.length(), fileName.length() - end.length()).containsOnly ("0123456789abcdef_ ()");
}

int LeftOverFileSweep::sweep (const std::vector<Place>& places, const juce::File& settingsFile, int entriesPerPlace)
{
    auto& all = sweeps();
    const auto shouldStop = [&all] { return all.stopping.load(); };
    const auto walkStarts = [&all] (const juce::File& folder)
    {
        if (auto* call = all.walkCall.load())
            call (folder);
    };

    int removed = 0;
    for (const auto& place : places)
    {
        if (place.folder == juce::File() || shouldStop())
            continue;
        walkStarts (place.folder);
        int budget = entriesPerPlace;
        removed += WholeFileWriter::removeLeftOverParts (place.folder, place.levelsBelow, budget, shouldStop);
    }

    if (settingsFile == juce::File() || shouldStop())
        return removed;

    // The settings file's folder (~/.config for the standalone application's session file) is
    // shared with other programs: only what was written for that file is looked at.
    const auto folder = settingsFile.getParentDirectory();
    walkStarts (folder);
    const auto partsChangedBefore = WholeFileWriter::now() - WholeFileWriter::leftOverPartSeconds;
    const auto temporaryFilesChangedBefore = WholeFileWriter::now() - frameworkTemporaryFileMinutes * 60;
    const auto ownParts = "." + settingsFile.getFileName() + ".";
    int budget = entriesPerPlace;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        if (--budget < 0 || shouldStop())
            break;
        const auto file = entry.getFile();
        const auto name = file.getFileName();
        // The framework's writer keeps its file's modification time; a part's status change time
        // is the one no one can set back.
        const bool leftOver = isFrameworkTemporaryFileOf (settingsFile, name)
                                  ? entry.getModificationTime().toMilliseconds() / 1000 < temporaryFilesChangedBefore
                                  : name.startsWith (ownParts) && WholeFileWriter::isLeftOverPart (name);
        if (leftOver && WholeFileWriter::removeIfNobodyHolds (file, isFrameworkTemporaryFileOf (settingsFile, name)
                                                                        ? std::numeric_limits<std::int64_t>::max()
                                                                        : partsChangedBefore))
            ++removed;
    }
    return removed;
}
