#pragma once

#include "JuceIncludes.h"
#include "foundation/PlaybackBell.h"

// The views that follow what the audio thread sets (a player's position, a recorder's take, a
// step's light) poll it, as the audio thread may not post messages. A fast poll per view is only
// worth its wake-ups while something moves; while the host stands still they all rest, and this
// watch, shared by every view of the process, has each resting view look for news; a view that
// finds some starts its own fast poll and stops it once its polls find nothing left to follow.
//
// The watch looks when the audio thread rings the process's PlaybackBell, which it does only while
// something moves; so while everything stands still nothing on the message thread wakes for the
// views. Where the bell cannot wake the message loop, a slow timer looks instead.
//
// Message thread only. Views hold it through juce::SharedResourcePointer<PlaybackWatch>; it
// listens (or its timer runs) while at least one view is registered.
class PlaybackWatch : private juce::Timer
{
public:
    class Follower
    {
    public:
        virtual ~Follower() = default;
        // A quick look at what the audio thread set, which starts the view's own poll when there
        // is something to follow; nothing while that poll runs.
        virtual void lookForNews() = 0;
    };

    PlaybackWatch() = default;
    ~PlaybackWatch() override;

    void add (Follower&);
    void remove (Follower&);

    // One look at every follower, as a ring of the bell or the timer makes it.
    void poll();
    bool isPolling() const noexcept { return isTimerRunning(); }
    bool isListening() const noexcept;

    static constexpr int intervalMs = PlaybackBell::Ringer::intervalMs;

private:
    void timerCallback() override { poll(); }

    juce::Array<Follower*> followers;
    juce::SharedResourcePointer<PlaybackBell> bell;

    JUCE_DECLARE_NON_COPYABLE (PlaybackWatch)
};
