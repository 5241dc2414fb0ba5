#pragma once

#include "JuceIncludes.h"

// The folder of one plug-in instance for the MIDI clips it hands to the host by drag and drop:
// "halvorsine-clips-<process id>-<instance number>" in the temporary folder. Nothing is created
// until the first clip is asked for, since most instances never drag. When the instance goes, its
// clips and the folder go with it. The folders of processes that have ended (a crash leaves them
// behind) are cleared when the first folder of a process is made; a folder whose process still runs
// (another host) is left alone. Only files named like the clips are ever deleted.
//
// Message thread.
class TemporaryClipFolder
{
public:
    TemporaryClipFolder();
    // Both folders inside parent; for tests.
    explicit TemporaryClipFolder (const juce::File& parent);
    ~TemporaryClipFolder();

    // A new clip file that does not exist yet: "midi-<hex>.mid" (lower-case hexadecimal digits of a
    // random 32-bit value) in this instance's folder, which is made when missing. An invalid file
    // when the folder cannot be made.
    juce::File createClipFile();

    const juce::File& getFolder() const noexcept { return folder; }

    // Clears the clip folders under parent whose process has ended.
    static void removeStaleFolders (const juce::File& parent);

    // Whether a file name is one this program writes as a clip.
    static bool isClipFileName (const juce::String& fileName);

    static constexpr const char* folderPrefix = "halvorsine-clips-";

private:
    static void removeClipsAndFolder (const juce::File& clipFolder);

    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemporaryClipFolder)
};
