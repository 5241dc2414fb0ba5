#pragma once

#include "JuceIncludes.h"

#include <atomic>
#include <memory>

// The one way a player's clip reaches the audio thread. A setting thread builds the clip whole and
// publishes it through one atomic pointer; the audio thread takes it at its next tick and gives the
// clip it played before back through a lock-free list, which the setting threads free. The audio
// thread never waits, allocates or frees here. Each player keeps its own clip record (what it
// plays, its loop-length rule) and decides when it takes and retires.
//
// Clip needs a member `Clip* nextRetired`, used only while the clip waits to be freed.
template <typename Clip>
class ClipHandOver
{
public:
    ClipHandOver() = default;

    ~ClipHandOver()
    {
        delete pending.exchange (nullptr, std::memory_order_acq_rel);
        deleteRetiredClips();
    }

    // Any thread but the audio thread. A clip published before the audio thread took the previous
    // one replaces it untouched; what the audio thread gave back is freed here.
    void publish (std::unique_ptr<Clip> clip)
    {
        const juce::ScopedLock lock (setterLock);
        delete pending.exchange (clip.release(), std::memory_order_acq_rel);
        deleteRetiredClips();
    }

    // Audio thread: the clip published since the last call, or null.
    Clip* take() noexcept { return pending.exchange (nullptr, std::memory_order_acq_rel); }

    // Audio thread: a clip it no longer plays, to be freed by the next publish (or the destructor).
    void retire (Clip* clip) noexcept
    {
        if (clip == nullptr)
            return;

        clip->nextRetired = retired.load (std::memory_order_relaxed);
        while (! retired.compare_exchange_weak (clip->nextRetired, clip, std::memory_order_release, std::memory_order_relaxed))
        {
        }
    }

    // True until the audio thread has taken the last clip published.
    bool isPending() const noexcept { return pending.load (std::memory_order_acquire) != nullptr; }

    // Any thread but the audio thread.
    void deleteRetiredClips()
    {
        auto* clip = retired.exchange (nullptr, std::memory_order_acquire);
        while (clip != nullptr)
        {
            auto* next = clip->nextRetired;
            delete clip;
            clip = next;
        }
    }

private:
    std::atomic<Clip*> pending { nullptr };
    std::atomic<Clip*> retired { nullptr };
    juce::CriticalSection setterLock;

    JUCE_DECLARE_NON_COPYABLE (ClipHandOver)
};
