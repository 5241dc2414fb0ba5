#pragma once

#include "JuceIncludes.h"

// The views that follow what the audio thread sets (a player's position, a recorder's take, a
// step's light) poll it, as the audio thread may not post messages. A fast poll per view is only
// worth its wake-ups while something moves; while the host stands still they all rest, and this one
// slow poll, shared by every view of the process, has each resting view look for news; a view that
// finds some starts its own fast poll and stops it once its polls find nothing left to follow.
//
// Message thread only. Views hold it through juce::SharedResourcePointer<PlaybackWatch>; its
// timer runs while at least one view is registered.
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

    // One look at every follower, as the timer makes it.
    void poll();
    bool isPolling() const noexcept { return isTimerRunning(); }

    static constexpr int intervalMs = 200;

private:
    void timerCallback() override { poll(); }

    juce::Array<Follower*> followers;

    JUCE_DECLARE_NON_COPYABLE (PlaybackWatch)
};
