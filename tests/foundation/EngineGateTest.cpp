#include "TestSupport.h"
#include "foundation/EngineGate.h"

#include <utility>
#include <vector>

namespace
{
    // Notes each message with whether its thread still held the gate when it went out.
    struct NotingSender : GateSender
    {
        explicit NotingSender (EngineGate& gateToWatch) : gate (gateToWatch) {}

        void sendNow (const juce::String& message) override
        {
            sent.emplace_back (message, gate.isHeldByCurrentThread());
        }

        EngineGate& gate;
        std::vector<std::pair<juce::String, bool>> sent;
    };
}

// A setter called inside a bigger change (nested holds) sends nothing while the gate is held: its
// messages go out in their order once the outermost hold ends, with the gate already left.
TEST (EngineGate, MessagesSentInsideAHoldGoOutInOrderAfterTheOutermostHoldEnds)
{
    EngineGate gate;
    NotingSender sender (gate);

    EngineGate::send (&gate, sender, "alone");
    ASSERT_EQ (sender.sent.size(), 1u);
    EXPECT_FALSE (sender.sent[0].second);

    {
        const EngineGate::Scope outer (&gate);
        EngineGate::send (&gate, sender, "first");
        {
            const EngineGate::Scope inner (&gate);
            EngineGate::send (&gate, sender, "second");
        }
        EXPECT_EQ (sender.sent.size(), 1u) << "sent when the inner hold ended, with the outer one still on";
        EngineGate::send (&gate, sender, "third");
    }

    ASSERT_EQ (sender.sent.size(), 4u);
    const char* expected[] { "alone", "first", "second", "third" };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (sender.sent[i].first, expected[i]);
        EXPECT_FALSE (sender.sent[i].second) << expected[i] << " went out with the gate held";
    }

    // Without a gate (a step of no plug-in model) a message goes out at once.
    EngineGate::send (nullptr, sender, "ungated");
    EXPECT_EQ (sender.sent.back().first, "ungated");
}

// Only the holding thread's messages wait: another thread that sends while the gate is held
// elsewhere sends at once (it changes nothing that a block reads).
TEST (EngineGate, AnotherThreadsMessageDoesNotWaitForTheHolder)
{
    EngineGate gate;
    NotingSender sender (gate);
    const EngineGate::Scope held (&gate);

    std::thread other ([&] { EngineGate::send (&gate, sender, "elsewhere"); });
    other.join();

    ASSERT_EQ (sender.sent.size(), 1u);
    EXPECT_EQ (sender.sent[0].first, "elsewhere");
}
