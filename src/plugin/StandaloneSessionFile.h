#pragma once

#include "JuceIncludes.h"
#include "foundation/MonotonicClock.h"

#include <functional>

// The Standalone app's session: its audio and MIDI set-up and the state of the plug-in, kept in
// one file (~/.config/<app>.settings) between runs. The file keeps the XML form of JUCE's
// properties file, so that a file written before reads the same, but it is written as every file of
// the product is (WholeFileWriter), and a write that fails is said instead of dropped.
//
// The window asks for the values as a juce::PropertySet. A change is written a few seconds later,
// whole, and the app writes what is left when it quits: a crash loses seconds, not a session. The
// plug-in's state, which the window itself keeps only at a close, is looked at once a second and
// taken in when it changed. Message thread.
class StandaloneSessionFile : public juce::PropertySet,
                              private juce::Timer
{
public:
    // Reads the file as JUCE's properties file reads it (its XML and binary forms); a missing or
    // unreadable file gives an empty session.
    explicit StandaloneSessionFile (const juce::File& sessionFile, MonotonicClock& clock = MonotonicClock::system());
    ~StandaloneSessionFile() override;

    // Who hears of a failed write: the open window (a box that does not wait), the window about to
    // close on a quit (a box the call waits for, or it would close with the window), or, once no
    // window is left or the app ends on a signal, the terminal (a line on stderr). A failure is
    // said once, until a write succeeds again.
    enum class Audience { window, closingWindow, standardError };

    // Writes the session when it changed since the last successful write; false when that failed.
    bool saveIfNeeded (Audience audience);

    // The app's quit, with its window still up: the window's session, when settings is one, written
    // now; said on stderr instead of in a box when a signal ends the app.
    static void saveBeforeQuitting (juce::PropertySet* settings);

    // The whole session, written now.
    juce::Result write();

    // Where the plug-in's state comes from (whole, as the processor gives it); null stops looking.
    // What it gives now counts as kept already: only a later change is taken in and written.
    void followPluginState (std::function<juce::MemoryBlock()> readState);

    // What the timer does every tickMilliseconds: takes in the plug-in's state when it changed,
    // and writes the session once its oldest change not yet written is writeDelayMilliseconds old
    // (changes that keep coming do not put the write off). A failed write is tried again after
    // the same delay.
    void tick();

    // The window's name for the plug-in's state.
    static constexpr const char* pluginStateKey = "filterState";

    static constexpr const char* notSavedTitle = "Attention";
    static constexpr const char* notSavedText = "The session (audio set-up and the app's state) could not be saved.";
    // How long after a change the session is written.
    static constexpr int writeDelayMilliseconds = 3000;
    static constexpr int tickMilliseconds = 1000;

    const juce::File file;

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;
    void say (const juce::String& reason, Audience audience);

    MonotonicClock& clock;
    std::function<juce::MemoryBlock()> readPluginState;
    juce::MemoryBlock pluginStateSeen;
    bool needsWriting = false;
    double oldestChangeNotWrittenMs = 0.0;
    bool failureSaid = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSessionFile)
};
