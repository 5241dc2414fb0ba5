/*
 * Keeps one process-wide broadcaster alive for as long as registrations are counted. Registering
 * and unregistering move the count, and an update goes out through the helper that exists at that
 * moment.
 */
#include "plugin/SettingsHelper.h"
#include "plugin/SettingsMessages.h"

SettingsHelper* SettingsHelper::settingsHelper = nullptr;
int SettingsHelper::listenerCounter = 0;

SettingsHelper::~SettingsHelper() = default;

juce::CriticalSection& SettingsHelper::getLock()
{
    static juce::CriticalSection lock;
    return lock;
}

void SettingsHelper::registerListener (juce::ActionListener* listener)
{
    const juce::ScopedLock sl (getLock());

    if (settingsHelper == nullptr)
        settingsHelper = new SettingsHelper();

    settingsHelper->addActionListener (listener);
    ++listenerCounter;
}

void SettingsHelper::unregisterListener (juce::ActionListener* listener)
{
    const juce::ScopedLock sl (getLock());

    if (settingsHelper == nullptr)
        return;

    settingsHelper->removeActionListener (listener);

    // Compares the count before the decrement: 2 becomes 1 and the helper stays, while 1 deletes
    // it.
    if (listenerCounter-- <= 1)
    {
        delete settingsHelper;
        settingsHelper = nullptr;
        listenerCounter = 0;
    }
}

void SettingsHelper::updateSettingsInAllInstances()
{
    const juce::ScopedLock sl (getLock());

    // JUCE delivers action messages asynchronously, so no listener's callback runs under this
    // lock.
    if (settingsHelper != nullptr)
        settingsHelper->sendActionMessage (SettingsMessages::updateSettingsInAllInstances);
}
