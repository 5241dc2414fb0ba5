#include <unistd.h>
#include "TestSupport.h"

namespace testsupport
{
    bool pumpMessages()
    {
        // Rounds that each end when a marker posted behind the queue has run, not a loop run for a
        // time: that could stop before a loaded machine got to the messages already posted. Three
        // rounds also deliver what those messages post, two steps on; a timer or a thread that keeps
        // posting cannot keep it going.
        for (int round = 0; round < 3; ++round)
            if (! flushMessages())
                return false;
        return true;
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

    bool flushMessages()
    {
        auto marker = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([marker] { *marker = true; });
        return pumpUntil ([marker] { return marker->load(); });
    }

    juce::File testHome()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    }

    ProcessResult runProcess (const juce::StringArray& command, int timeoutMilliseconds)
    {
        ProcessResult result;
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return result;

        result.started = true;
        juce::MemoryOutputStream output;
        char buffer[4096];
        for (;;)
        {
            const auto n = process.readProcessOutput (buffer, (int) sizeof (buffer));
            if (n <= 0)
                break;
            output.write (buffer, (size_t) n);
        }
        if (process.waitForProcessToFinish (timeoutMilliseconds))
            result.exitCode = process.getExitCode();
        else
            process.kill();
        result.output = juce::String::fromUTF8 (static_cast<const char*> (output.getData()), (int) output.getDataSize());
        return result;
    }

    juce::String findPythonWithMido()
    {
        for (const auto* candidate : { "/usr/bin/python3", "python3" })
        {
            const auto result = runProcess ({ candidate, "-c", "import mido" }, 20000);
            if (result.started && result.exitCode == 0)
                return candidate;
        }
        return {};
    }

    void forEachNote (const juce::MidiMessageSequence& track,
                      const std::function<void (const juce::MidiMessage&, double)>& visit)
    {
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& on = track.getEventPointer (i)->message;
            if (! on.isNoteOn())
                continue;

            double off = -1.0;
            for (int j = i + 1; j < track.getNumEvents(); ++j)
            {
                const auto& m = track.getEventPointer (j)->message;
                if (m.isNoteOff() && m.getNoteNumber() == on.getNoteNumber() && m.getChannel() == on.getChannel())
                {
                    off = m.getTimeStamp();
                    break;
                }
            }
            visit (on, off);
        }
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

    juce::StringArray ActionRecorder::collect()
    {
        pumpMessages();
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
