#include "ui/PlaybackWatch.h"

PlaybackWatch::~PlaybackWatch()
{
    stopTimer();
    if (isListening())
        bell->setListener (nullptr);
}

void PlaybackWatch::add (Follower& follower)
{
    followers.addIfNotAlreadyThere (&follower);
    if (bell->canWake())
    {
        if (! isListening())
            bell->setListener ([this] { poll(); });
    }
    else if (! isTimerRunning())
    {
        startTimer (intervalMs);
    }
}

void PlaybackWatch::remove (Follower& follower)
{
    followers.removeFirstMatchingValue (&follower);
    if (! followers.isEmpty())
        return;

    stopTimer();
    if (isListening())
        bell->setListener (nullptr);
}

bool PlaybackWatch::isListening() const noexcept
{
    return bell->hasListener();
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
