#pragma once

#include "JuceIncludes.h"

// Developer tool: turns chord-progression MIDI files named after their key ("Am downwards 01.mid")
// into a family of normalised progressions: 4 and 8 bars, each plain and as a "groove" with some
// chords played early, each in all twelve keys, written as ".mid" below "MIDI" and as ".tvs" below
// "Ormelds" of the output folder. Stateless; the same input always gives the same bytes.
class MidiChordProgressionsConverter
{
public:
    // The seed of the velocity and groove draws, fresh for every input file.
    static constexpr juce::int64 randomSeed = 1059025964525LL;

    // What the file name says: the key token (before the first blank, or the first "."), the base
    // name (the name without extension, without the key token as a whole word), minor when the
    // token holds a lower-case "m", and the key index 0..11 (-1 when the token names no key).
    struct NameParts
    {
        juce::String keyToken;
        juce::String baseName;
        bool minor = false;
        int keyIndex = -1;
    };
    static NameParts parseFileName (const juce::String& fileName);
    // Sharps first, then flats; -1 for anything else. Compared in lower case.
    static int getKeyIndex (juce::String keyName);

    // "C Major or A Minor" and "C or Am" for key 0.
    static juce::String getKeyLabel (int key);
    static juce::String getShortKeyLabel (int key);

    // Converts one file into outputFolder. False (with the reason when asked) for an input that is
    // missing, unreadable, without notes or without a known key, for an unusable file name, or when
    // a MIDI file cannot be written; what was written before stays.
    static bool convertFile (juce::File input, juce::File outputFolder, juce::String* reason = nullptr);

    // "_output" beside the first input, or "_output 2", "_output 3", ... when that exists: a folder
    // that did not exist before, so nothing of an earlier run is deleted or overwritten. Created.
    static juce::File createFreshOutputFolder (const juce::File& besideFolder);

    struct Report
    {
        juce::File outputFolder;
        juce::StringArray converted;   // file names
        juce::StringArray skipped;     // "<file name>: <reason>"
        juce::String getText() const;
    };
    // Converts every file into one fresh output folder; a file that fails is reported and skipped.
    static Report convertFiles (const juce::Array<juce::File>& inputs, juce::File outputFolder = {});

    // "--convert-progressions <files...> [--out <folder>]": converts, prints the report; the exit
    // code is 0 when every file was converted, 1 when one was skipped, 2 for unusable arguments.
    static int runCommandLine (const juce::StringArray& arguments, juce::String& output);
};
