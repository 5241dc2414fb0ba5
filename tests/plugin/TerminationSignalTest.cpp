#include "TestSupport.h"
#include "plugin/TerminationSignal.h"

#include <cerrno>
#include <csignal>

// Each ending signal reaches the action on the message thread, not inside the handler, every
// signal that arrives is answered, however many arrive before the message thread looks, and the
// code the signal interrupted finds errno as it left it.
TEST (TerminationSignal, EachEndingSignalRunsTheActionOnTheMessageThread)
{
    int runs = 0;
    bool onMessageThread = false;
    TerminationSignal::install ([&]
    {
        ++runs;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    for (const int ending : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (ending);
        const int before = runs;
        errno = EDOM;
        ASSERT_EQ (std::raise (ending), 0);
        EXPECT_EQ (errno, EDOM) << "the handler changed errno";
        EXPECT_EQ (runs, before) << "the handler itself runs nothing";
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return runs > before; }));
        EXPECT_TRUE (onMessageThread);

        const int after = runs;
        ASSERT_EQ (std::raise (ending), 0);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return runs > after; }));
    }

    // The test program goes back to ending on these signals.
    TerminationSignal::install ({});
    for (const int ending : TerminationSignal::endingSignals)
        std::signal (ending, SIG_DFL);
}
