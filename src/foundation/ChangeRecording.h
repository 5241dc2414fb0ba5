#pragma once

#include "JuceIncludes.h"

#include <vector>

// A change that the live engine must see whole (a pattern string, a page load) is made on a copy
// aside and lands in one hold of the engine gate. While the copy is changed, a ChangeRecording on
// that thread keeps what the copy's models would announce (their messages and the engine commands
// of pages and patterns) instead of sending it; once the content has landed, the originals announce
// it in the same order. Recordings nest: an inner one keeps its own entries.
class ChangeRecording
{
public:
    enum class Command
    {
        none,
        stopRunningSequencers,
        removeAllInputNotes,
        timingRestart
    };

    struct Entry
    {
        // The model that would have announced it; for a step, its pattern, with the step's index.
        const void* source = nullptr;
        int index = -1;
        juce::String message;
        Command command = Command::none;
        int value = 0;
    };

    ChangeRecording();
    ~ChangeRecording();

    // True when a recording on this thread kept it.
    static bool keep (const void* source, int index, const juce::String& message);
    static bool keep (const void* source, Command command, int value = 0);
    static bool isRecording() noexcept;

    std::vector<Entry> entries;

private:
    ChangeRecording* enclosing;

    JUCE_DECLARE_NON_COPYABLE (ChangeRecording)
};
