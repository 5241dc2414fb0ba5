#pragma once

#include "JuceIncludes.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>

namespace testsupport
{
    // Runs the JUCE message loop of the test thread for about the given time, so that
    // asynchronous messages (action broadcasts, async updates, timers) are delivered.
    void pumpMessages (int milliseconds = 50);

    // Runs the message loop until the condition holds or the timeout passes; returns the condition.
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 2000);

    // The temporary HOME folder of this test process.
    juce::File testHome();

    // Collects the action messages of a broadcaster in the order they are delivered.
    class ActionRecorder : public juce::ActionListener
    {
    public:
        explicit ActionRecorder (juce::ActionBroadcaster& source);
        ~ActionRecorder() override;

        void actionListenerCallback (const juce::String& message) override;

        // Pumps the message loop until nothing new arrives for a short while and returns all
        // messages received so far.
        juce::StringArray collect (int settleMilliseconds = 30);
        void clear() { messages.clear(); }

        juce::StringArray messages;

    private:
        juce::ActionBroadcaster& broadcaster;
    };

    // A fresh, empty folder below the system's temporary folder, removed when this goes out of scope.
    class TemporaryFolder
    {
    public:
        TemporaryFolder();
        ~TemporaryFolder();
        const juce::File& get() const { return folder; }

    private:
        juce::File folder;
    };
}
