/*
 * Recordings form a stack on each thread, linked through enclosing: construction makes the new one
 * current, destruction restores the one before, and keep appends to the innermost alone.
 */
#include "foundation/ChangeRecording.h"

namespace
{
    thread_local ChangeRecording* current = nullptr;
}

ChangeRecording::ChangeRecording() : enclosing (current)
{
    current = this;
}

ChangeRecording::~ChangeRecording()
{
    // Recordings must end in reverse order of construction, on their own thread.
    jassert (current == this);
    current = enclosing;
}

bool ChangeRecording::keep (const void* source, int index, const juce::String& message)
{
    if (current == nullptr)
        return false;

    current->entries.push_back ({ source, index, message, Command::none, 0 });
    return true;
}

bool ChangeRecording::keep (const void* source, Command command, int value)
{
    if (current == nullptr)
        return false;

    current->entries.push_back ({ source, -1, {}, command, value });
    return true;
}

bool ChangeRecording::isRecording() noexcept
{
    return current != nullptr;
}
