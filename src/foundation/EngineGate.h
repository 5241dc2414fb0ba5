#pragma once

#include "JuceIncludes.h"

#include <atomic>
#include <utility>
#include <vector>

// A model whose change messages pass the engine gate (see EngineGate::send).
class GateSender
{
public:
    virtual ~GateSender() = default;
    // Sends the message now; called by the gate once the sending thread has left it.
    virtual void sendNow (const juce::String& message) = 0;
};

// Told that a thread is about to leave its outermost hold of the gate, while it still holds it:
// whatever the hold changed can be handed on before another thread changes more.
class GateLeaveListener
{
public:
    virtual ~GateLeaveListener() = default;
    virtual void leavingGate() = 0;
};

// Keeps the data that one block of the engine reads (pages, patterns, steps, the engine's own
// state) from changing while the block runs. The thread that runs an offline block, or a block
// while no live processing is prepared, holds the gate for the whole block; a thread that changes
// such data holds it only for the stores themselves, so the change lands between two blocks.
// Live blocks never take it: they play copies that the leave listener makes and hands over when a
// writer leaves the gate. Re-entrant on one thread: a setter that calls other setters, or a block
// that switches the page it plays, enters again without waiting for itself.
//
// The gate is a spin lock: holders keep it for short stores (and, with live blocks, for making the
// copies), never across a message, a file or a wait for another thread. A message that a change sends while its thread
// holds the gate (a setter called inside a bigger change) waits, in order, until that thread leaves
// the gate: posting a message takes the message queue's lock and allocates.
class EngineGate
{
public:
    EngineGate() = default;

    void enter() noexcept
    {
        const auto self = juce::Thread::getCurrentThreadId();
        if (owner.load (std::memory_order_acquire) == self)
        {
            ++depth;
            return;
        }

        lock.enter();
        owner.store (self, std::memory_order_release);
        depth = 1;
    }

    bool tryEnter() noexcept
    {
        const auto self = juce::Thread::getCurrentThreadId();
        if (owner.load (std::memory_order_acquire) == self)
        {
            ++depth;
            return true;
        }

        if (! lock.tryEnter())
            return false;

        owner.store (self, std::memory_order_release);
        depth = 1;
        return true;
    }

    void exit()
    {
        jassert (isHeldByCurrentThread());
        // Holds that the listener takes meanwhile are nested in this one.
        if (depth == 1 && leaveListener != nullptr)
            leaveListener->leavingGate();

        if (--depth > 0)
            return;

        // Moving an empty list neither allocates nor frees: a block that sent nothing stays free of both.
        auto messages = std::move (waitingMessages);
        waitingMessages.clear();
        owner.store (nullptr, std::memory_order_release);
        lock.exit();

        for (auto& waiting : messages)
            waiting.first->sendNow (waiting.second);
    }

    // Sends now, or once this thread leaves the gate when it holds it; a null gate sends now.
    static void send (EngineGate* gate, GateSender& sender, const juce::String& message)
    {
        if (gate != nullptr && gate->isHeldByCurrentThread())
            gate->waitingMessages.emplace_back (&sender, message);
        else
            sender.sendNow (message);
    }

    // Set and cleared by a thread that holds the gate; null for none.
    void setLeaveListener (GateLeaveListener* listener) noexcept
    {
        jassert (isHeldByCurrentThread());
        leaveListener = listener;
    }

    bool isHeldByCurrentThread() const noexcept
    {
        return owner.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId();
    }

    // Holds the gate for its lifetime; a null gate (a step or pattern that belongs to no plug-in
    // model) holds nothing.
    class Scope
    {
    public:
        explicit Scope (EngineGate* gateToHold) noexcept : gate (gateToHold)
        {
            if (gate != nullptr)
                gate->enter();
        }

        ~Scope()
        {
            if (gate != nullptr)
                gate->exit();
        }

    private:
        EngineGate* gate;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    // Tries to hold the gate for its lifetime; a null gate counts as held.
    class TryScope
    {
    public:
        explicit TryScope (EngineGate* gateToTry) noexcept
            : gate (gateToTry), entered (gate != nullptr && gate->tryEnter()) {}

        ~TryScope()
        {
            if (entered)
                gate->exit();
        }

        bool isLocked() const noexcept { return gate == nullptr || entered; }

    private:
        EngineGate* gate;
        const bool entered;
        JUCE_DECLARE_NON_COPYABLE (TryScope)
    };

private:
    juce::SpinLock lock;
    std::atomic<juce::Thread::ThreadID> owner { nullptr };
    // Touched only by the owning thread.
    int depth = 0;
    // Written and read only by the thread that holds the gate.
    GateLeaveListener* leaveListener = nullptr;
    std::vector<std::pair<GateSender*, juce::String>> waitingMessages;

    JUCE_DECLARE_NON_COPYABLE (EngineGate)
};
