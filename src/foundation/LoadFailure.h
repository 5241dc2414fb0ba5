#pragma once

#include "foundation/OutsideFile.h"

// Every refused load is told in one form: what was to be loaded, the file's name when it came from
// a file, and then the reason as a sentence of its own, in the words of the user who chose the file
// ("The MIDI file "a.mid" couldn't be loaded. The file is not a MIDI file.").
namespace LoadFailure
{
    inline constexpr const char* chordProgression = "The chord progression";
    inline constexpr const char* midiFile = "The MIDI file";

    inline juce::String describe (const juce::String& what, const juce::String& fileName, const juce::String& reason)
    {
        return what + (fileName.isEmpty() ? juce::String() : " \"" + fileName + "\"") + " couldn't be loaded. " + reason;
    }

    // Why a file gave no bytes to look at; empty when it was read. largerThan ends the sentence about
    // a file over the limit ("far more than any chord progression").
    inline juce::String readReason (OutsideFile::Read read, juce::int64 maximumBytes, const juce::String& largerThan)
    {
        switch (read)
        {
            case OutsideFile::Read::missing:    return "The file doesn't exist.";
            case OutsideFile::Read::notRegular: return "It is not a regular file.";
            case OutsideFile::Read::tooLarge:   return "The file is larger than " + juce::String (maximumBytes / (1024 * 1024))
                                                       + " MB, " + largerThan + ".";
            case OutsideFile::Read::failed:     return "The file couldn't be read.";
            case OutsideFile::Read::read:       break;
        }
        return {};
    }
}
