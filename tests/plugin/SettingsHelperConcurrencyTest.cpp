#include "TestSupport.h"
#include "plugin/SettingsHelper.h"

#include <thread>

namespace
{
    struct CountingListener : juce::ActionListener
    {
        std::atomic<int> received { 0 };
        void actionListenerCallback (const juce::String&) override { ++received; }
    };
}

// Hosts create and remove instances on several threads; the process-wide helper must come and go
// exactly once per generation without losing or doubling a registration.
TEST (SettingsHelperConcurrency, RegistrationsFromSeveralThreads)
{
    constexpr int numThreads = 4;
    constexpr int rounds = 300;

    std::vector<std::unique_ptr<CountingListener>> listeners;
    for (int i = 0; i < numThreads; ++i)
        listeners.push_back (std::make_unique<CountingListener>());

    std::vector<std::thread> threads;
    for (int i = 0; i < numThreads; ++i)
    {
        threads.emplace_back ([listener = listeners[(size_t) i].get()]
        {
            for (int round = 0; round < rounds; ++round)
            {
                SettingsHelper::registerListener (listener);
                SettingsHelper::updateSettingsInAllInstances();
                SettingsHelper::unregisterListener (listener);
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    {
        const juce::ScopedLock sl (SettingsHelper::getLock());
        EXPECT_EQ (SettingsHelper::settingsHelper, nullptr);
        EXPECT_EQ (SettingsHelper::listenerCounter, 0);
    }

    // Messages still queued for helpers that are gone are dropped, not delivered.
    testsupport::pumpMessages();
    for (auto& listener : listeners)
        EXPECT_EQ (listener->received.load(), 0);

    // The next registration starts a new helper that works.
    CountingListener late;
    SettingsHelper::registerListener (&late);
    SettingsHelper::updateSettingsInAllInstances();
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return late.received.load() == 1; }));
    SettingsHelper::unregisterListener (&late);
}
