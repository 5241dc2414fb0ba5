#pragma once

#include "JuceIncludes.h"

// The Standalone app's session: its audio and MIDI set-up and the state of the plug-in, kept in
// one file (~/.config/<app>.settings) between runs. The file keeps the XML form of JUCE's
// properties file, so that a file written before reads the same, but it is written as every file of
// the product is (WholeFileWriter), and a write that fails is said instead of dropped.
//
// The window asks for the values as a juce::PropertySet. A change is written a few seconds later,
// as JUCE's properties file does, and the app writes what is left when it quits. Message thread.
class StandaloneSessionFile : public juce::PropertySet,
                              private juce::Timer
{
public:
    // Reads the file as JUCE's properties file reads it (its XML and binary forms); a missing or
    // unreadable file gives an empty session.
    explicit StandaloneSessionFile (const juce::File& sessionFile);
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

    static constexpr const char* notSavedTitle = "Attention";
    static constexpr const char* notSavedText = "The session (audio set-up and the app's state) could not be saved.";
    // How long after a change the session is written.
    static constexpr int writeDelayMilliseconds = 3000;

    const juce::File file;

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;
    void say (const juce::String& reason, Audience audience);

    bool needsWriting = false;
    bool failureSaid = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSessionFile)
};
