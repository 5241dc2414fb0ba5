#pragma once

#include <csignal>
#include <functional>

// A desktop session that ends (a logout, a shutdown, `kill`) sends SIGTERM, whose default action
// ends the process at once: the Standalone app would lose everything since its last close. Once
// installed, the signal only wakes the message thread, which then runs the given action; the
// Standalone app asks itself to quit there, as its window's close does, and so saves its state.
namespace TerminationSignal
{
    // The signals that end the app with its state saved: a logout or shutdown, Ctrl+C in the
    // terminal, the terminal closing.
    constexpr int endingSignals[] = { SIGTERM, SIGINT, SIGHUP };

    // Message thread. The first call installs the handler for the process; later calls replace
    // the action. The signal handler itself only writes a byte into a pipe.
    void install (std::function<void()> onTermination);

    // The Standalone app's action: the application's own quit request.
    void quitTheApplication();
}
