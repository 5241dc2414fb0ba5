#include "plugin/TerminationSignal.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    int wakePipe[2] = { -1, -1 };
    std::function<void()> action;

    void onSignal (int)
    {
        // Async-signal-safe: a full pipe already holds a wake-up. The interrupted code may be about
        // to read errno, which the write must not change under it.
        const int savedErrno = errno;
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
    for (const int ending : endingSignals)
        sigaction (ending, &handler, nullptr);
}

void TerminationSignal::quitTheApplication()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
