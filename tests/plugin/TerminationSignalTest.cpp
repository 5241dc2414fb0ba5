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
        ASSERT_EQ (std::raise (ending), 0);
        EXPECT_EQ (runs, before) << "the handler itself runs nothing";
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return runs > before; }));
        EXPECT_TRUE (onMessageThread);

        const int after = runs;
        ASSERT_EQ (std::raise (ending), 0);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return runs > after; }));
    }

    // With the wake-up pipe full, the handler's write fails: errno is what it would change.
    for (int i = 0; i < (1 << 17); ++i)
        std::raise (SIGTERM);
    errno = EDOM;
    ASSERT_EQ (std::raise (SIGTERM), 0);
    EXPECT_EQ (errno, EDOM) << "the handler changed errno under the code it interrupted";
    const int beforeDraining = runs;
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return runs > beforeDraining; }));

    // The test program goes back to ending on these signals.
    TerminationSignal::install ({});
    for (const int ending : TerminationSignal::endingSignals)
        std::signal (ending, SIG_DFL);
}
