#pragma once

#include <csignal>
#include <functional>

// A desktop session that ends (a logout, a shutdown, `kill`) sends SIGTERM, whose default action
// ends the process at once: the Standalone app would lose everything since its last close. Once
// installed, the signal only wakes the message thread, which then runs the given action; the
// Standalone app asks itself to quit there, as its window's close does, and so saves its state.
//
// A signal the process was started ignoring (under nohup, SIGHUP) stays ignored. A SIGINT or
// SIGTERM that arrives while an earlier ending signal still waits for the message thread ends the
// process at once, as it would without the handler: a stuck message thread must not make the app
// impossible to stop.
namespace TerminationSignal
{
    // The signals that end the app with its state saved: a logout or shutdown, Ctrl+C in the
    // terminal, the terminal closing.
    constexpr int endingSignals[] = { SIGTERM, SIGINT, SIGHUP };

    // Message thread. The first call installs the handler for the process; later calls replace
    // the action. The signal handler itself only writes a byte into a pipe. A signal ignored when
    // the process started, or when this is called, is left ignored.
    void install (std::function<void()> onTermination);

    // Whether the action has run for a signal: the app is ending because it was told to, and
    // nobody may be at the screen to read a message any more.
    bool hasArrived();

    // The Standalone app's action: the application's own quit request.
    void quitTheApplication();
}
