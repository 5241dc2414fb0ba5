#pragma once

#include "JuceIncludes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Removes, on a thread of its own, what writes killed half-way left in the folders the product
// writes to: the writers' hidden files (see WholeFileWriter), and the temporary files the
// framework's own settings writer leaves beside a settings file. A file that a writer still holds
// is never touched, so an instance starting while another one saves breaks nothing. It looks at a
// bounded number of entries, so a folder of tens of thousands of files costs a bounded time.
class LeftOverFileSweep
{
public:
    struct Place
    {
        juce::File folder;
        int levelsBelow = 0;   // how deep into subfolders
    };

    // Starts a sweep of places on a thread of its own and returns at once. settingsFile: a file
    // written by the framework's properties writer (empty: none), whose temporary files
    // ("<name>_temp<hex><extension>") go once they are older than any write of it takes; that
    // writer takes no lock. The process keeps the sweeps; one still running when the program (or
    // the plug-in's library) is unloaded stops where it is.
    static void start (std::vector<Place> places, const juce::File& settingsFile);
    // Waits until every sweep started so far has ended.
    static void waitForAll();

    LeftOverFileSweep (std::vector<Place> places, const juce::File& settingsFile);
    // Stops the sweep where it is and waits for it.
    ~LeftOverFileSweep();

    void waitUntilDone();
    bool isDone() const { return done.load(); }
    int removedFiles() const { return removed.load(); }

    static constexpr int maximumEntries = 20000;
    // A temporary file of the framework's writer younger than this may still be in use.
    static constexpr int frameworkTemporaryFileMinutes = 10;

    // Whether fileName is a temporary file of the framework's writer for settingsFile.
    static bool isFrameworkTemporaryFileOf (const juce::File& settingsFile, const juce::String& fileName);

private:
    void run (std::vector<Place> places, juce::File settingsFile);

    std::atomic<bool> stopping { false };
    std::atomic<bool> done { false };
    std::atomic<int> removed { 0 };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (LeftOverFileSweep)
};
