#pragma once

#include "JuceIncludes.h"

// The one broadcaster of a process that tells every plug-in model to reload its settings and theme.
// The first registered model creates it, the last one to leave deletes it. Hosts create and destroy
// instances on several threads, so the process-wide state is only touched under one lock.
class SettingsHelper : public juce::ActionBroadcaster
{
public:
    ~SettingsHelper() override;

    // Adds a model to the helper's listeners, creating the helper when there is none.
    static void registerListener (juce::ActionListener* listener);

    // Removes a model; the helper is deleted when the last one leaves.
    static void unregisterListener (juce::ActionListener* listener);

    // Sends "updateSettingsInAllInstances" to every registered model; does nothing without a helper.
    static void updateSettingsInAllInstances();

    // Read them only under getLock().
    static SettingsHelper* settingsHelper;
    static int listenerCounter;

    static juce::CriticalSection& getLock();

private:
    SettingsHelper() = default;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsHelper)
};
