#include <unistd.h>
#include "TestSupport.h"

namespace testsupport
{
    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return condition();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    juce::File testHome()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    }

    ActionRecorder::ActionRecorder (juce::ActionBroadcaster& source) : broadcaster (source)
    {
        broadcaster.addActionListener (this);
    }

    ActionRecorder::~ActionRecorder()
    {
        broadcaster.removeActionListener (this);
    }

    void ActionRecorder::actionListenerCallback (const juce::String& message)
    {
        messages.add (message);
    }

    juce::StringArray ActionRecorder::collect (int settleMilliseconds)
    {
        int lastCount = -1;
        while (lastCount != messages.size())
        {
            lastCount = messages.size();
            pumpMessages (settleMilliseconds);
        }
        return messages;
    }

    TemporaryFolder::TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("halvorsine-test-" + juce::String ((int) getpid())
                                                    + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()),
                                                "", false))
    {
        folder.createDirectory();
    }

    TemporaryFolder::~TemporaryFolder()
    {
        folder.deleteRecursively();
    }
}
