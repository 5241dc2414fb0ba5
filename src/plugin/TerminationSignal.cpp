#include "plugin/TerminationSignal.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    int wakePipe[2] = { -1, -1 };
    std::function<void()> action;

    // Set by the handler, cleared once the message thread has taken the wake-up.
    std::atomic<int> signalPending { 0 };
    // Message thread.
    bool arrived = false;
    static_assert (std::atomic<int>::is_always_lock_free, "read and written inside a signal handler");

    // Read while the program's static data is set up, before anything (JUCE's own Ctrl+C handler)
    // replaces the dispositions the process was started with.
    struct StartDispositions
    {
        bool ignored[std::size (TerminationSignal::endingSignals)] {};

        StartDispositions()
        {
            for (size_t i = 0; i < std::size (TerminationSignal::endingSignals); ++i)
            {
                struct sigaction current {};
                ignored[i] = sigaction (TerminationSignal::endingSignals[i], nullptr, &current) == 0
                             && current.sa_handler == SIG_IGN;
            }
        }
    };
    const StartDispositions startDispositions;

    bool isIgnoredNow (int signalNumber)
    {
        struct sigaction current {};
        return sigaction (signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }

    void onSignal (int signalNumber)
    {
        // Async-signal-safe: a full pipe already holds a wake-up. The interrupted code may be about
        // to read errno, which the write must not change under it.
        const int savedErrno = errno;

        // The message thread has not taken the earlier one: it is stuck, or the user insists. The
        // signal's own default ends the process, once this handler returns and unblocks it.
        const bool insists = signalNumber == SIGINT || signalNumber == SIGTERM;
        if (signalPending.exchange (1) != 0 && insists)
        {
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            sigemptyset (&byDefault.sa_mask);
            sigaction (signalNumber, &byDefault, nullptr);
            ::raise (signalNumber);
            errno = savedErrno;
            return;
        }

        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
        errno = savedErrno;
    }

    void onWake (int fd)
    {
        char bytes[64];
        while (::read (fd, bytes, sizeof (bytes)) > 0)
        {
        }
        signalPending.store (0);
        arrived = true;
        if (action)
            action();
    }
}

void TerminationSignal::install (std::function<void()> onTermination)
{
    JUCE_ASSERT_MESSAGE_THREAD
    action = std::move (onTermination);
    if (wakePipe[0] < 0)
    {
        if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            wakePipe[0] = wakePipe[1] = -1;
            return;
        }
        juce::LinuxEventLoop::registerFdCallback (wakePipe[0], onWake);
    }

    struct sigaction handler {};
    handler.sa_handler = onSignal;
    sigemptyset (&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    // Ctrl+C in the terminal that started the app, and the terminal closing, end it as a logout
    // does; JUCE's own Ctrl+C handler (replaced here) would quit without saving.
    //
    // A signal whoever started the app ignored (nohup, a job in the background of a script) is not
    // meant to end it: it is ignored again, though JUCE's Ctrl+C handler may have taken SIGINT
    // since. One the program ignores by now is left so.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    for (size_t i = 0; i < std::size (endingSignals); ++i)
    {
        if (startDispositions.ignored[i])
            sigaction (endingSignals[i], &ignore, nullptr);
        else if (! isIgnoredNow (endingSignals[i]))
            sigaction (endingSignals[i], &handler, nullptr);
    }
}

bool TerminationSignal::hasArrived()
{
    return arrived;
}

void TerminationSignal::quitTheApplication()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
