#include "foundation/LeftOverFileSweep.h"
#include "foundation/WholeFileWriter.h"

#include <algorithm>

namespace
{
    struct Sweeps
    {
        ~Sweeps()
        {
            const std::lock_guard<std::mutex> hold (lock);
            running.clear();
        }

        std::mutex lock;
        std::vector<std::unique_ptr<LeftOverFileSweep>> running;
    };

    Sweeps& sweeps()
    {
        static Sweeps all;
        return all;
    }
}

void LeftOverFileSweep::start (std::vector<Place> places, const juce::File& settingsFile)
{
    auto& all = sweeps();
    const std::lock_guard<std::mutex> hold (all.lock);
    // The ended ones go (their threads have returned, so this waits for nothing).
    all.running.erase (std::remove_if (all.running.begin(), all.running.end(), [] (const auto& sweep) { return sweep->isDone(); }),
                       all.running.end());
    all.running.push_back (std::make_unique<LeftOverFileSweep> (std::move (places), settingsFile));
}

void LeftOverFileSweep::waitForAll()
{
    auto& all = sweeps();
    const std::lock_guard<std::mutex> hold (all.lock);
    for (auto& sweep : all.running)
        sweep->waitUntilDone();
    all.running.clear();
}

LeftOverFileSweep::LeftOverFileSweep (std::vector<Place> places, const juce::File& settingsFile)
{
    thread = std::thread ([this, places = std::move (places), settingsFile]() mutable
    {
        run (std::move (places), settingsFile);
        done = true;
    });
}

LeftOverFileSweep::~LeftOverFileSweep()
{
    stopping = true;
    waitUntilDone();
}

void LeftOverFileSweep::waitUntilDone()
{
    if (thread.joinable())
        thread.join();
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

void LeftOverFileSweep::run (std::vector<Place> places, juce::File settingsFile)
{
    const auto shouldStop = [this] { return stopping.load(); };
    int budget = maximumEntries;

    for (const auto& place : places)
        if (place.folder != juce::File() && ! shouldStop())
            removed += WholeFileWriter::removeLeftOverParts (place.folder, place.levelsBelow, budget, shouldStop);

    if (settingsFile == juce::File() || shouldStop())
        return;

    const auto oldest = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (frameworkTemporaryFileMinutes);
    const auto folder = settingsFile.getParentDirectory();
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        if (--budget < 0 || shouldStop())
            break;
        const auto file = entry.getFile();
        const auto name = file.getFileName();
        const bool leftOver = (WholeFileWriter::isLeftOverPart (name) && name.startsWith ("." + settingsFile.getFileName() + "."))
                           || (isFrameworkTemporaryFileOf (settingsFile, name) && entry.getModificationTime() < oldest);
        if (leftOver && WholeFileWriter::removeIfNobodyHolds (file))
            ++removed;
    }
}
