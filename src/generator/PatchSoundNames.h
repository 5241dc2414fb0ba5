#pragma once

#include "JuceIncludes.h"
#include "foundation/OutsideFile.h"
#include "preview/SoundList.h"

#include <functional>
#include <optional>
#include <vector>

// The sounds a patch can be previewed with: the display names of "names.txt" for the sound menu,
// and the automatic sound of each patch from the rules of the variable "automaticSoundsFromNames".
// Independent of the generator model, which fills one of these when it is constructed and reads it
// afterwards from any thread (nothing is written again).
class PatchSoundNames
{
public:
    PatchSoundNames();

    // The places "names.txt" is looked for, in order: the shared sounds folder, then the user's.
    static juce::Array<juce::File> namesFileCandidates();

    // Whether a SoundFont name names an installed SoundFont.
    using InstalledTest = std::function<bool (const juce::String& soundFontName)>;

    // Reads the first candidate that is a regular file (a folder, a pipe or a device is passed over),
    // up to maximumNamesFileBytes, and keeps its lines "display name = SoundFont name"; empty lines,
    // lines without "=" and display names holding "//" are skipped. A line that is not UTF-8 text (or
    // holds a control character) and one whose display name is empty, "Automatic" or "----" is
    // refused on its own: it goes into refusedLines and, once per process, to the log; the other
    // lines still count. The choices are then made as chooseInstalled makes them.
    void readSoundChoices (const juce::Array<juce::File>& candidates, const InstalledTest& isInstalled);
    // The same from what reading the file gave (read) and its content: a file too large to be read
    // is said in fileNotice.
    void readSoundChoicesFrom (const juce::File& namesFile, OutsideFile::Read read, const juce::MemoryBlock& content,
                               const InstalledTest& isInstalled);

    // The sound choices from the lines read last, the file not read again: each line whose SoundFont
    // is installed (asked once per line) maps its display name to its SoundFont, a later line of the
    // same display name replacing the SoundFont of an earlier one. The sound names are "Automatic",
    // and when any line counted, "----" and the display names in the order of their first lines,
    // each once.
    void chooseInstalled (const InstalledTest& isInstalled);

    // Display name to SoundFont name.
    juce::HashMap<juce::String, juce::String> soundFontForSoundName { 101 };
    juce::StringArray soundNames;
    // Why lines of the file read last were refused, one text per line (NamesFileRefusals).
    juce::StringArray refusedLines;
    // Why the file read last gave no lines at all, for the sound menu; empty when it was read.
    juce::String fileNotice;

    // The lines of the file read last that name a sound, in file order.
    struct Line
    {
        juce::String displayName;
        juce::String soundFontName;
    };
    std::vector<Line> lines;

    // A longer file is not read at all; a list of every General MIDI sound takes a few kilobytes.
    static constexpr size_t maximumNamesFileBytes = SoundList::maximumNamesFileBytes;

    static constexpr const char* automaticSoundName = "Automatic";
    static constexpr const char* separator = "----";

    // One rule: a patch whose name holds every word (ignoring case, also inside longer words) gets
    // the sound. A rule without words matches every patch.
    struct AutomaticSoundRule
    {
        juce::String key;
        juce::StringArray words;
        juce::String sound;
        // The words in upper case, as the case-ignoring comparison sees each character.
        juce::StringArray upperCaseWords;
    };

    // Rules "words = sound" separated by ";", the words separated by "+". A key that comes again
    // gives its later sound to the earlier places too.
    static std::vector<AutomaticSoundRule> parseAutomaticSoundRules (const juce::String& variableText);

    // The sound of the first rule that matches the patch name; none when no rule matches.
    static std::optional<juce::String> automaticSoundFor (const juce::String& patchName,
                                                          const std::vector<AutomaticSoundRule>& rules);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchSoundNames)
};
