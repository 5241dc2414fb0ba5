#include "TestSupport.h"
#include "plugin/TerminationSignal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace
{
    void setDisposition (int signalNumber, void (*disposition) (int))
    {
        struct sigaction wanted {};
        wanted.sa_handler = disposition;
        sigemptyset (&wanted.sa_mask);
        sigaction (signalNumber, &wanted, nullptr);
    }

    // Neither ignored nor left to its default: the handler took it.
    bool isTaken (int signalNumber)
    {
        struct sigaction current {};
        sigaction (signalNumber, nullptr, &current);
        return current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL;
    }

    // The test program goes back to ending on these signals.
    void uninstall()
    {
        TerminationSignal::install ({});
        for (const int ending : TerminationSignal::endingSignals)
            setDisposition (ending, SIG_DFL);
    }
}

// Each ending signal reaches the action on the message thread, not inside the handler, and each
// one after the message thread took the one before is answered again. The code the signal
// interrupted finds errno as it left it. (A signal this test program was started ignoring, as
// under nohup, stays ignored and is left out here.)
TEST (TerminationSignal, EachEndingSignalRunsTheActionOnTheMessageThread)
{
    int runs = 0;
    bool onMessageThread = false;
    TerminationSignal::install ([&]
    {
        ++runs;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    for (const int ending : TerminationSignal::endingSignals)
    {
        if (! isTaken (ending))
            continue;
        SCOPED_TRACE (ending);
        const int before = runs;
        ASSERT_EQ (std::raise (ending), 0);
        EXPECT_EQ (runs, before) << "the handler itself runs nothing";
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return runs > before; }));
        EXPECT_TRUE (onMessageThread);

        const int after = runs;
        ASSERT_EQ (std::raise (ending), 0);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return runs > after; }));
    }

    // With the wake-up pipe full, the handler's write fails: errno is what it would change. A
    // repeated SIGHUP (the terminal closing) fills it; a repeated SIGTERM would end the program.
    if (isTaken (SIGHUP))
    {
        for (int i = 0; i < (1 << 17); ++i)
            std::raise (SIGHUP);
        errno = EDOM;
        ASSERT_EQ (std::raise (SIGHUP), 0);
        EXPECT_EQ (errno, EDOM) << "the handler changed errno under the code it interrupted";
        const int beforeDraining = runs;
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return runs > beforeDraining; }));
    }

    uninstall();
}

// Started under nohup, the app must outlive the terminal it was started from.
TEST (TerminationSignal, ASignalIgnoredBeforehandStaysIgnored)
{
    setDisposition (SIGHUP, SIG_IGN);
    setDisposition (SIGTERM, SIG_DFL);

    int runs = 0;
    TerminationSignal::install ([&] { ++runs; });

    struct sigaction current {};
    ASSERT_EQ (sigaction (SIGHUP, nullptr, &current), 0);
    EXPECT_TRUE (current.sa_handler == SIG_IGN) << "the handler took over an ignored SIGHUP";
    ASSERT_EQ (std::raise (SIGHUP), 0);   // still here
    // the others are taken all the same
    ASSERT_TRUE (isTaken (SIGTERM));
    ASSERT_EQ (std::raise (SIGTERM), 0);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return runs > 0; }));

    uninstall();
}

// A message thread that never takes the first signal (hung, or busy saving) must not keep the
// program alive: a SIGINT or SIGTERM after it ends the program as the signal's default does. A
// second SIGHUP is no such request. Each case runs in a child process; its signals also reach
// this process's wake-up pipe, which the end of the test drains.
TEST (TerminationSignal, ASecondInterruptOrTerminateBeforeTheFirstIsTakenEndsTheProgram)
{
    int runs = 0;
    TerminationSignal::install ([&] { ++runs; });

    struct Case
    {
        int first, second;
        bool ends;
    };
    const Case cases[] = {
        { SIGTERM, SIGTERM, true },
        { SIGINT, SIGINT, true },
        { SIGINT, SIGTERM, true },
        { SIGHUP, SIGTERM, true },
        { SIGTERM, SIGHUP, false },
    };

    for (const auto& c : cases)
    {
        if (! isTaken (c.first) || ! isTaken (c.second))
            continue;
        SCOPED_TRACE (juce::String (c.first) + " then " + juce::String (c.second));

        const int before = runs;
        if (c.ends)
            EXPECT_EXIT ({ std::raise (c.first); std::raise (c.second); std::_Exit (0); },
                         testing::KilledBySignal (c.second), "");
        else
            EXPECT_EXIT ({ std::raise (c.first); std::raise (c.second); std::_Exit (0); },
                         testing::ExitedWithCode (0), "");

        // The child's wake-up arrived here: this process's first signal of the pair is taken as
        // ever, and the next case starts with nothing pending.
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return runs > before; }));
    }

    uninstall();
}
