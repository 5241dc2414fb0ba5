#include "foundation/PlaybackBell.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

// What the loop's callback reaches. The event loop keeps a copy of its callback and may call that
// copy once more after the callback is unregistered, so the state lives until the last copy goes.
struct PlaybackBell::State
{
    ~State()
    {
       #if JUCE_LINUX || JUCE_BSD
        if (fd >= 0)
            ::close (fd);
       #endif
    }

    // The message loop's side: the descriptor goes quiet first, so that a ring during the call
    // is a new one.
    void answer()
    {
       #if JUCE_LINUX || JUCE_BSD
        eventfd_t count = 0;
        [[maybe_unused]] const auto bytesRead = ::read (fd, &count, sizeof (count));
       #endif
        pending = false;
        if (listener)
            listener();
    }

    int fd = -1;
    bool registered = false;
    std::atomic<bool> listening { false };
    std::atomic<bool> pending { false };
    std::atomic<juce::int64> rings { 0 };
    // Message thread only.
    std::function<void()> listener;
};

PlaybackBell::PlaybackBell() : state (std::make_shared<State>())
{
   #if JUCE_LINUX || JUCE_BSD
    state->fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state->fd < 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (state->fd, [s = state] (int) { s->answer(); });
    // Without a message loop there is nothing to register with, and nothing would ever answer.
    const auto fds = juce::LinuxEventLoopInternal::getRegisteredFds();
    state->registered = std::find (fds.begin(), fds.end(), state->fd) != fds.end();
   #endif
}

PlaybackBell::~PlaybackBell()
{
    state->listening = false;
    state->listener = nullptr;
   #if JUCE_LINUX || JUCE_BSD
    if (state->registered)
        juce::LinuxEventLoop::unregisterFdCallback (state->fd);
   #endif
}

void PlaybackBell::ring() noexcept
{
    if (! state->registered || ! state->listening.load (std::memory_order_acquire))
        return;
    if (state->pending.exchange (true))
        return;

    ++state->rings;
   #if JUCE_LINUX || JUCE_BSD
    const eventfd_t one = 1;
    [[maybe_unused]] const auto written = ::write (state->fd, &one, sizeof (one));
   #endif
}

void PlaybackBell::setListener (std::function<void()> listener)
{
    state->listening = static_cast<bool> (listener);
    state->listener = std::move (listener);
}

bool PlaybackBell::hasListener() const noexcept
{
    return state->listening.load();
}

bool PlaybackBell::canWake() const noexcept
{
    return state->registered;
}

juce::int64 PlaybackBell::getNumRings() const noexcept
{
    return state->rings.load();
}

//==================================================================================================
void PlaybackBell::Ringer::blockEnded (PlaybackBell& bell, bool moving, int numSamples, double sampleRate) noexcept
{
    const bool first = moving && ! wasMoving;
    const bool last = wasMoving && ! moving;
    wasMoving = moving;

    samplesSinceRing += (double) juce::jmax (0, numSamples);
    // A rate not known yet counts as the usual one, never as a ring every block.
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const bool due = moving && samplesSinceRing >= rate * intervalMs / 1000.0;

    if (first || last || due)
    {
        samplesSinceRing = 0.0;
        bell.ring();
    }
}
