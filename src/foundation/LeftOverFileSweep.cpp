#include "foundation/LeftOverFileSweep.h"
#include "foundation/WholeFileWriter.h"

LeftOverFileSweep::LeftOverFileSweep (std::vector<Place> places, const juce::File& settingsFile)
{
    thread = std::thread ([this, places = std::move (places), settingsFile]() mutable { run (std::move (places), settingsFile); });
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
