#pragma once

#include "JuceIncludes.h"

#include <memory>

// Lets the message loop of JUCE's plug-in wrappers on Linux sleep while it has nothing to do.
//
// Inside a plug-in host JUCE runs its messages on a thread of its own that looks for work and,
// when there is none, sleeps one millisecond: about a thousand wakeups a second for an instance
// that does nothing. This object registers a descriptor that is always ready with JUCE's event
// loop, so every pass of that loop calls it; on that thread it then waits, without holding any of
// JUCE's locks, until one of the loop's own descriptors has work (a posted message, which is also
// how every timer arrives, or the X display), until the thread is asked to stop, or until
// `longestWaitMs` have passed. The next pass dispatches whatever woke it.
//
// When a host drives the message loop itself (an LV2 UI's idle calls, a VST3 host's run loop),
// JUCE stops its thread and the host's thread dispatches; there the descriptor is unset at once so
// that the host's pass ends, and it is set again once JUCE's thread dispatches again.
//
// On other systems it does nothing.
class PluginMessageLoopIdler
{
public:
    // The name JUCE gives the thread its plug-in wrappers run their messages on.
    static constexpr const char* pluginMessageThreadName = "JUCE Plugin Message Thread";
    static constexpr int defaultLongestWaitMs = 250;
    static constexpr int defaultRearmCheckMs = 500;

    // The default form is the one the plug-in shares between its instances; tests name a thread of
    // their own and longer waits.
    PluginMessageLoopIdler();
    PluginMessageLoopIdler (juce::String threadNameToIdle, int longestWaitMs, int rearmCheckMs);
    ~PluginMessageLoopIdler();

    // How many waits the loop began, and how many of them a descriptor of the loop ended (rather
    // than the longest wait or a stop request).
    juce::int64 getNumWaits() const noexcept;
    juce::int64 getNumWakesByWork() const noexcept;
    // False while a host's thread dispatches the messages.
    bool isArmed() const noexcept;

    // A host that drives the loop for an editor keeps JUCE's thread stopped until that editor's
    // window has gone, so the check that hands the loop back to JUCE's thread waits while any
    // editor of the process is open, rather than polling all that time. Message thread.
    void editorOpened();
    void editorClosed();
    // Whether the check for JUCE's thread is running.
    bool isWaitingForJuceThread() const;

    // Whether instances made by this wrapper run on the loop this object idles.
    static bool isUsefulFor (juce::AudioProcessor::WrapperType);

private:
    struct State;
    class RearmTimer;
    std::shared_ptr<State> state;
    std::unique_ptr<RearmTimer> rearmTimer;

    JUCE_DECLARE_NON_COPYABLE (PluginMessageLoopIdler)
};
