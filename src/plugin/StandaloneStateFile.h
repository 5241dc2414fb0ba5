#pragma once

#include "JuceIncludes.h"

// The Standalone app's Options menu: "Save current state..." and "Load a saved state...". The
// state is written as every file of the product is (WholeFileWriter) and read as outside input;
// a file that cannot be written or read is said with its path and the system's reason. A file that
// reads but holds no whole state is refused by the processor, which says so itself.
namespace StandaloneStateFile
{
    // Writes the processor's state into file; false, after a box that says why, when it failed.
    bool write (juce::AudioProcessor& processor, const juce::File& file);

    // Hands the file's bytes to the processor; false, after a box that says why, when the file
    // could not be read or is empty.
    bool read (juce::AudioProcessor& processor, const juce::File& file);

    // The largest state file that is read: far more than any state this product writes.
    constexpr size_t maximumBytes = 64 * 1024 * 1024;

    constexpr const char* notSavedTitle = "Error whilst saving";
    constexpr const char* notSavedText = "The state could not be saved.";
    constexpr const char* notReadTitle = "Error whilst loading";
    constexpr const char* notReadText = "The state could not be read.";
}
