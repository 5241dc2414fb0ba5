/*
 * Gives the tests their shared tools: running the JUCE message loop until something has happened,
 * starting other programs or one test of this program in a process of its own, pairing notes,
 * recording action messages and making scratch folders. Waiting rests on one function, pumpUntil:
 * flushMessages posts a marker and pumps until it has run, pumpMessages does that three times, and
 * ActionRecorder::collect pumps before it reads. The message functions belong on the message
 * thread. Child processes are waited for by blocking calls, so no messages are delivered
 * meanwhile.
 */
#include <unistd.h>
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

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
            // The condition is asked once more at the deadline, because it may have become true
            // since the loop's own check.
            if (juce::Time::getMillisecondCounter() >= end)
                return condition();
            // Short slices of 5 ms let the condition be checked between them; one long run of the
            // loop would return late even when the condition holds at once.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    bool flushMessages()
    {
        // The marker is shared with the posted callback, so a callback that runs after a timeout
        // still writes to living memory.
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
            // The pipe is drained before the wait for the end: a child that fills it would block
            // in its write and never finish.
            const auto n = process.readProcessOutput (buffer, (int) sizeof (buffer));
            if (n <= 0)
                break;
            output.write (buffer, (size_t) n);
        }
        // A process that has to be killed keeps the default exit code of 1, so callers see it as
        // failed although started is true.
        if (process.waitForProcessToFinish (timeoutMilliseconds))
            result.exitCode = process.getExitCode();
        else
            process.kill();
        // Decoding waits until all bytes are there, since a UTF-8 character may be split between
        // two reads of 4096 bytes.
        result.output = juce::String::fromUTF8 (static_cast<const char*> (output.getData()), (int) output.getDataSize());
        return result;
    }

    ChildTestRun runTestInChild (const std::string& testName, const std::vector<std::string>& environment,
                                 const std::string& replacedPrefix, const juce::File& log)
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
        const auto logPath = log.getFullPathName().toStdString();

        // Everything the child needs is made before the fork: between fork and exec only calls
        // that allocate nothing are safe in a program with threads.
        std::vector<std::string> arguments { self, "--gtest_filter=" + testName, "--gtest_also_run_disabled_tests" };
        // The given entries come first, then the inherited ones. A prefix such as "HOME=" drops
        // the inherited HOME but keeps a variable like HOMEPAGE; an empty prefix drops nothing.
        std::vector<std::string> entries (environment);
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (replacedPrefix.empty() || std::string (*entry).rfind (replacedPrefix, 0) != 0)
                entries.emplace_back (*entry);

        // Both tables point into the strings above, which must not change or move until execve has
        // run. execve finds the end of each table by its null pointer.
        std::vector<char*> argv, envp;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);
        for (auto& entry : entries)
            envp.push_back (entry.data());
        envp.push_back (nullptr);

        // When fork fails, pid is -1: the child's branch and the wait are both skipped, and the
        // result keeps its defaults, exited false and exit code -1.
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            const int output = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (output >= 0)
            {
                ::dup2 (output, STDOUT_FILENO);
                ::dup2 (output, STDERR_FILENO);
            }
            // A child that hangs is ended by the kernel once the hang guard has passed.
            ::alarm ((unsigned) hangGuardMilliseconds / 1000);
            ::execve (argv[0], argv.data(), envp.data());
            ::_exit (127);
        }

        ChildTestRun run;
        int status = 0;
        rusage usage {};
        // wait4 is used because it also reports this child's resource use; Linux gives ru_maxrss
        // in kilobytes. An exit code of 127 can mean that execve itself failed.
        if (pid > 0 && ::wait4 (pid, &status, 0, &usage) == pid)
        {
            run.exited = WIFEXITED (status);
            run.exitCode = run.exited ? WEXITSTATUS (status) : -1;
            run.peakKilobytes = usage.ru_maxrss;
        }
        run.output = log.loadFileAsString();
        return run;
    }

    juce::String findPythonWithMido()
    {
        for (const auto* candidate : { "/usr/bin/python3", "python3" })
        {
            // The exit code is 0 only if the import worked, so an interpreter without the module
            // is passed over like one that could not be started.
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
                // JUCE's isNoteOff also accepts a note-on of velocity 0. Two note-ons of one pitch
                // at 0 and 10 followed by a single note-off at 20 both get 20, as each scan starts
                // afresh behind its own note-on.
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
        // The broadcaster is held by reference, so it has to outlive the recorder.
        broadcaster.removeActionListener (this);
    }

    void ActionRecorder::actionListenerCallback (const juce::String& message)
    {
        messages.add (message);
    }

    juce::StringArray ActionRecorder::collect()
    {
        pumpMessages();
        // The list is returned as a copy and not emptied; a test that wants only the later
        // messages calls clear first.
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
