#include "plugin/PluginMessageLoopIdler.h"

#if JUCE_LINUX || JUCE_BSD

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
void signalEvent (int fd)
{
    const eventfd_t one = 1;
    [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
}

void clearEvent (int fd)
{
    eventfd_t count = 0;
    [[maybe_unused]] const auto bytesRead = ::read (fd, &count, sizeof (count));
}
} // namespace

// Everything the loop's callback touches. The event loop keeps a copy of its callback, which holds
// this, and may call that copy once more after the callback is unregistered; so the state lives
// until the last copy is gone, and a closed state does nothing.
struct PluginMessageLoopIdler::State : private juce::Thread::Listener
{
    State (juce::String name, int longestWait, int rearmCheck)
        : threadName (std::move (name)), longestWaitMs (longestWait), rearmCheckMs (rearmCheck)
    {
    }

    ~State() override
    {
        for (auto fd : { readyFd, wakeFd })
            if (fd >= 0)
                ::close (fd);
    }

    bool open()
    {
        readyFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
        wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
        return readyFd >= 0 && wakeFd >= 0;
    }

    bool isIdledThread (juce::Thread* thread) const
    {
        return thread != nullptr && thread->getThreadName() == threadName;
    }

    void arm()
    {
        const std::lock_guard<std::mutex> lock (armLock);
        if (! armed.exchange (true))
            signalEvent (readyFd);
    }

    void disarm()
    {
        const std::lock_guard<std::mutex> lock (armLock);
        if (! armed.exchange (false))
            return;
        clearEvent (readyFd);
        if (rearmTimer != nullptr && openEditors == 0)
            rearmTimer->startTimer (rearmCheckMs);
    }

    void editorsChanged (int change)
    {
        const std::lock_guard<std::mutex> lock (armLock);
        openEditors = juce::jmax (0, openEditors + change);
        if (rearmTimer == nullptr)
            return;

        if (openEditors > 0)
            rearmTimer->stopTimer();
        else if (! armed.load())
            rearmTimer->startTimer (rearmCheckMs);
    }

    void setRearmTimer (juce::Timer* timer)
    {
        const std::lock_guard<std::mutex> lock (armLock);
        rearmTimer = timer;
    }

    // The event loop's callback for the ready descriptor.
    void loopPass()
    {
        if (closed.load())
            return;

        auto* thread = juce::Thread::getCurrentThread();
        if (! isIdledThread (thread))
        {
            // A host's thread dispatches: its pass must end, so the descriptor goes quiet until
            // JUCE's own thread is back.
            disarm();
            return;
        }

        const std::lock_guard<std::mutex> lock (waitLock);
        if (closed.load())
            return;

        // Registered only while it waits, when the thread is certainly alive.
        thread->addListener (this);
        if (! thread->threadShouldExit())
            waitForWork();
        thread->removeListener (this);
    }

    void waitForWork()
    {
        const auto registered = juce::LinuxEventLoopInternal::getRegisteredFds();
        descriptors.clear();
        descriptors.push_back ({ wakeFd, POLLIN, 0 });
        for (auto fd : registered)
            if (fd != readyFd)
                descriptors.push_back ({ fd, POLLIN, 0 });

        ++numWaits;
        const auto result = ::poll (descriptors.data(), (nfds_t) descriptors.size(), longestWaitMs);

        if (result <= 0)
            return;

        if (descriptors.front().revents != 0)
            clearEvent (wakeFd);

        bool work = false, failing = false;
        for (size_t i = 1; i < descriptors.size(); ++i)
        {
            work = work || (descriptors[i].revents & POLLIN) != 0;
            failing = failing || (descriptors[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        }

        if (work)
            ++numWakesByWork;
        // A descriptor that only reports an error would wake every pass at once: keep the pace
        // the loop has without this object.
        else if (failing)
            juce::Thread::sleep (1);
    }

    void wake() { signalEvent (wakeFd); }

    void close()
    {
        closed = true;
        wake();
        // The callback is not inside its wait once this lock is taken, and sees the closed flag.
        const std::lock_guard<std::mutex> lock (waitLock);
    }

    const juce::String threadName;
    const int longestWaitMs;
    const int rearmCheckMs;

    int readyFd = -1;
    int wakeFd = -1;
    std::atomic<bool> armed { false };
    std::atomic<bool> closed { false };
    std::atomic<juce::int64> numWaits { 0 };
    std::atomic<juce::int64> numWakesByWork { 0 };

    std::mutex armLock;
    // Guarded by armLock.
    juce::Timer* rearmTimer = nullptr;
    int openEditors = 0;
    std::mutex waitLock;
    // Only the callback uses it, under waitLock.
    std::vector<pollfd> descriptors;

private:
    void exitSignalSent() override { wake(); }
};

// Runs on whichever thread dispatches the messages: once that is JUCE's own thread again, the
// loop may wait again.
class PluginMessageLoopIdler::RearmTimer : public juce::Timer
{
public:
    explicit RearmTimer (State& s) : state (s) {}
    ~RearmTimer() override { stopTimer(); }

    void timerCallback() override
    {
        if (state.isIdledThread (juce::Thread::getCurrentThread()))
        {
            stopTimer();
            state.arm();
        }
    }

private:
    State& state;
};

PluginMessageLoopIdler::PluginMessageLoopIdler()
    : PluginMessageLoopIdler (pluginMessageThreadName, defaultLongestWaitMs, defaultRearmCheckMs)
{
}

PluginMessageLoopIdler::PluginMessageLoopIdler (juce::String threadNameToIdle, int longestWaitMs, int rearmCheckMs)
{
    auto newState = std::make_shared<State> (std::move (threadNameToIdle), longestWaitMs, rearmCheckMs);
    // Without its descriptors the loop keeps its own pace.
    if (! newState->open())
        return;

    state = std::move (newState);
    rearmTimer = std::make_unique<RearmTimer> (*state);
    state->setRearmTimer (rearmTimer.get());
    state->arm();

    juce::LinuxEventLoop::registerFdCallback (state->readyFd, [s = state] (int) { s->loopPass(); });
}

PluginMessageLoopIdler::~PluginMessageLoopIdler()
{
    if (state == nullptr)
        return;

    state->close();
    juce::LinuxEventLoop::unregisterFdCallback (state->readyFd);
    state->setRearmTimer (nullptr);
    rearmTimer.reset();
}

juce::int64 PluginMessageLoopIdler::getNumWaits() const noexcept
{
    return state != nullptr ? state->numWaits.load() : 0;
}

juce::int64 PluginMessageLoopIdler::getNumWakesByWork() const noexcept
{
    return state != nullptr ? state->numWakesByWork.load() : 0;
}

bool PluginMessageLoopIdler::isArmed() const noexcept
{
    return state != nullptr && state->armed.load();
}

void PluginMessageLoopIdler::editorOpened()
{
    if (state != nullptr)
        state->editorsChanged (1);
}

void PluginMessageLoopIdler::editorClosed()
{
    if (state != nullptr)
        state->editorsChanged (-1);
}

bool PluginMessageLoopIdler::isWaitingForJuceThread() const
{
    return rearmTimer != nullptr && rearmTimer->isTimerRunning();
}

bool PluginMessageLoopIdler::isUsefulFor (juce::AudioProcessor::WrapperType type)
{
    return type == juce::AudioProcessor::wrapperType_VST || type == juce::AudioProcessor::wrapperType_VST3
           || type == juce::AudioProcessor::wrapperType_LV2;
}

#else

class PluginMessageLoopIdler::RearmTimer
{
};

struct PluginMessageLoopIdler::State
{
};

PluginMessageLoopIdler::PluginMessageLoopIdler() = default;
PluginMessageLoopIdler::PluginMessageLoopIdler (juce::String, int, int) {}
PluginMessageLoopIdler::~PluginMessageLoopIdler() = default;
juce::int64 PluginMessageLoopIdler::getNumWaits() const noexcept { return 0; }
juce::int64 PluginMessageLoopIdler::getNumWakesByWork() const noexcept { return 0; }
bool PluginMessageLoopIdler::isArmed() const noexcept { return false; }
void PluginMessageLoopIdler::editorOpened() {}
void PluginMessageLoopIdler::editorClosed() {}
bool PluginMessageLoopIdler::isWaitingForJuceThread() const { return false; }
bool PluginMessageLoopIdler::isUsefulFor (juce::AudioProcessor::WrapperType) { return false; }

#endif
