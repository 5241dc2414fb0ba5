#pragma once

#include "JuceIncludes.h"

#include <cstdint>
#include <vector>

// Removes, on a thread of its own, what writes killed half-way left in the folders the product
// owns: the writers' hidden files (see WholeFileWriter: only files of its own naming, old enough,
// that no writer holds), and the temporary files the framework's own settings writer leaves beside
// a settings file. It looks at a bounded number of entries in each place, so a folder of tens of
// thousands of files costs a bounded time and leaves the other places their turn.
//
// Nothing ever waits for the thread: a folder that stops answering (a network or FUSE mount) holds
// that thread alone, never an instance's destruction, the plug-in's unloading or the process's
// exit. So that its code stays there meanwhile, the first sweep keeps the library it lives in
// loaded for the life of the process.
class LeftOverFileSweep
{
public:
    struct Place
    {
        juce::File folder;
        int levelsBelow = 0;   // how deep into subfolders
    };

    // Starts a sweep of places on a thread of its own and returns at once; once per process for the
    // same places and settings file, so that instances starting after the first start none.
    // settingsFile: a file written by the framework's properties writer (empty: none), whose
    // temporary files ("<name>_temp<hex><extension>") go once they are older than any write of it
    // takes (that writer takes no lock), and whose folder is looked at for this writer's hidden
    // files of that file alone.
    static void start (std::vector<Place> places, const juce::File& settingsFile);

    // The sweep itself, on the calling thread: each place (and then the settings file's folder)
    // looks at up to entriesPerPlace entries. Returns how many files it removed.
    static int sweep (const std::vector<Place>& places, const juce::File& settingsFile, int entriesPerPlace = maximumEntries);

    // For tests: waits until every sweep started so far has ended, and forgets them (the next start
    // of the same places sweeps again, as in a new process); how many sweeps this process has
    // started; a call made at the start of each place's walk, on the sweep's thread (null: none).
    static void waitForAll();
    static int sweepsStarted();
    using WalkCall = void (*) (const juce::File& folder);
    static void setWalkCallForTests (WalkCall call);

    static constexpr int maximumEntries = 20000;
    // A temporary file of the framework's writer younger than this may still be in use.
    static constexpr int frameworkTemporaryFileMinutes = 10;

    // Whether fileName is a temporary file of the framework's writer for settingsFile.
    static bool isFrameworkTemporaryFileOf (const juce::File& settingsFile, const juce::String& fileName);
};
