#pragma once

#include "JuceIncludes.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport
{
    // Runs the JUCE message loop of the test thread until every message already posted (action
    // broadcasts, async updates, due timers) has been delivered, and what those post in turn, two
    // steps on. It never waits for what another thread or a timer has yet to post: that is
    // pumpUntil's work. False only on a hang.
    bool pumpMessages();

    // How long a test waits for something that must happen before it calls it a hang. It only
    // ends a test that would never finish: no test depends on anything happening within it.
    constexpr int hangGuardMilliseconds = 60000;

    // Runs the message loop until the condition holds or the hang guard passes; returns the
    // condition.
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = hangGuardMilliseconds);

    // Runs the message loop until every message posted before the call has been delivered (a
    // marker posted behind them has run); false only on a hang. What a "nothing arrived" check
    // waits for, on any machine.
    bool flushMessages();

    // Makes a fixed number of threads meet: each call blocks until all of them have arrived, and
    // the barrier can be used again for the next round.
    class ThreadBarrier
    {
    public:
        explicit ThreadBarrier (int numThreads) : parties (numThreads) {}

        void arriveAndWait()
        {
            std::unique_lock<std::mutex> lock (mutex);
            const auto round = generation;
            if (++arrived == parties)
            {
                arrived = 0;
                ++generation;
                allArrived.notify_all();
                return;
            }
            allArrived.wait (lock, [&] { return generation != round; });
        }

    private:
        const int parties;
        int arrived = 0;
        long long generation = 0;
        std::mutex mutex;
        std::condition_variable allArrived;
    };

    // The temporary HOME folder of this test process.
    juce::File testHome();

    // What a finished child process left: whether it could be started, its exit code and its
    // standard output (UTF-8).
    struct ProcessResult
    {
        bool started = false;
        unsigned int exitCode = 1;
        juce::String output;
    };

    // Runs a command to its end (at most the timeout) and collects its standard output.
    ProcessResult runProcess (const juce::StringArray& command, int timeoutMilliseconds = 60000);

    // How a test run in a process of its own ended (runTestInChild).
    struct ChildTestRun
    {
        bool exited = false;   // false: ended by a signal (the hang guard's among them)
        int exitCode = -1;
        long peakKilobytes = 0;
        juce::String output;   // its standard output and error
    };

    // Runs this test program again with the one test named (a DISABLED_ one, which only this runs),
    // with the given environment entries added to this process's (entries starting with
    // replacedPrefix are left out of this process's), its output going to log. The kernel ends it
    // once the hang guard has passed. Waits for its end.
    ChildTestRun runTestInChild (const std::string& testName, const std::vector<std::string>& environment,
                                 const std::string& replacedPrefix, const juce::File& log);

    // A Python interpreter that can import mido (Debian's python3-mido), or empty. Debian's own
    // interpreter is tried first: the python3 first on PATH may be another installation.
    juce::String findPythonWithMido();

    // Runs body (threadIndex) on that many threads, released together so that they really overlap,
    // and waits for all of them.
    template <typename Body>
    void runOnThreads (int numThreads, Body&& body)
    {
        std::atomic<bool> go { false };
        std::vector<std::thread> threads;
        for (int t = 0; t < numThreads; ++t)
            threads.emplace_back ([&go, &body, t]
            {
                while (! go.load())
                    std::this_thread::yield();
                body (t);
            });
        go = true;
        for (auto& thread : threads)
            thread.join();
    }

    // Calls visit (noteOn, offTime) for every note-on of a track, paired with the next note-off of
    // its note and channel; offTime is -1 when none comes.
    void forEachNote (const juce::MidiMessageSequence& track,
                      const std::function<void (const juce::MidiMessage&, double)>& visit);

    // Collects the action messages of a broadcaster in the order they are delivered.
    class ActionRecorder : public juce::ActionListener
    {
    public:
        explicit ActionRecorder (juce::ActionBroadcaster& source);
        ~ActionRecorder() override;

        void actionListenerCallback (const juce::String& message) override;

        // Delivers every message already posted (pumpMessages) and returns all messages received
        // so far.
        juce::StringArray collect();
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
