#include "ui/PlaybackWatch.h"

PlaybackWatch::~PlaybackWatch()
{
    stopTimer();
}

void PlaybackWatch::add (Follower& follower)
{
    followers.addIfNotAlreadyThere (&follower);
    if (! isTimerRunning())
        startTimer (intervalMs);
}

void PlaybackWatch::remove (Follower& follower)
{
    followers.removeFirstMatchingValue (&follower);
    if (followers.isEmpty())
        stopTimer();
}

void PlaybackWatch::poll()
{
    // A woken view may add or remove views (a page built on a message), so the list is copied and
    // each one is checked to be still registered before it is asked.
    const auto snapshot = followers;
    for (auto* follower : snapshot)
        if (followers.contains (follower))
            follower->lookForNews();
}
