#pragma once

#include "JuceIncludes.h"

#include <atomic>
#include <functional>
#include <memory>

// How the audio thread tells the views that follow it (a player's position, a recorder's take, a
// step's light) that there is something to look at, so that nothing on the message thread polls
// while nothing plays.
//
// The audio thread may not post messages: posting locks and may allocate. What it may do is ring
// this bell: one non-blocking write to an event descriptor that the message loop watches, with no
// lock and no allocation, and none at all while an earlier ring is still pending or nobody listens.
// The loop then runs the listener on the message thread, whichever thread dispatches the messages
// (JUCE's own, or a host's that drives the loop).
//
// One bell per process: hold it through juce::SharedResourcePointer<PlaybackBell>, made on the
// message thread. Where the message loop cannot watch a descriptor, canWake() is false and a
// listener must look for itself.
class PlaybackBell
{
public:
    PlaybackBell();
    ~PlaybackBell();

    // Any thread, the audio thread included.
    void ring() noexcept;

    // Message thread. One listener at a time; an empty function stops listening.
    void setListener (std::function<void()> listener);
    bool hasListener() const noexcept;
    bool canWake() const noexcept;

    // Rings that reached the descriptor (a ring merged into a pending one does not count).
    juce::int64 getNumRings() const noexcept;

    // What one block processor rings: while something that views follow moves, the bell rings at
    // the first such block and then once every intervalMs of audio; the block after the last one
    // rings once more, so that the views see the end. Nothing while everything stands still.
    // Audio thread; one per processor.
    class Ringer
    {
    public:
        static constexpr int intervalMs = 200;

        void blockEnded (PlaybackBell& bell, bool moving, int numSamples, double sampleRate) noexcept;

    private:
        bool wasMoving = false;
        double samplesSinceRing = 0.0;
    };

private:
    struct State;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (PlaybackBell)
};
