#include "TestSupport.h"
#include "plugin/TerminationSignal.h"

#include <csignal>

// The signal reaches the action on the message thread, not inside the handler, and every signal
// that arrives is answered, however many arrive before the message thread looks.
TEST (TerminationSignal, ASigtermRunsTheActionOnTheMessageThread)
{
    int runs = 0;
    bool onMessageThread = false;
    TerminationSignal::install ([&]
    {
        ++runs;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    ASSERT_EQ (std::raise (SIGTERM), 0);
    EXPECT_EQ (runs, 0) << "the handler itself runs nothing";
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return runs > 0; }));
    EXPECT_TRUE (onMessageThread);

    const int before = runs;
    ASSERT_EQ (std::raise (SIGTERM), 0);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return runs > before; }));

    // The test program goes back to ending on SIGTERM.
    TerminationSignal::install ({});
    std::signal (SIGTERM, SIG_DFL);
}
