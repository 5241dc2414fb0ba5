#pragma once

#include "JuceIncludes.h"

#include <atomic>

// One offline render at a time per plug-in model.
//
// An offline render borrows the plug-in model's pages, clock, recorder, flags and input transformer
// for its whole length, so every code path that renders (the generator's render jobs, a state
// restore, the chord-progression model's dedicated-bass render, the editor) goes through the
// model's one RenderLock (PluginModel::renderLock). Hold it across the set-up that belongs to a
// render and the render itself:
//
//     const RenderLock::Scope render (pluginModel->renderLock);
//     pluginModel->inputTransformer.setValuesFromString ("0,0,20,0,0,0,0_");
//     generatorModel->generateMidiDataForPatch (patch, file, sequence);
//
// GeneratorModel::generateMidiDataForPatch takes the lock itself, so a caller without set-up of its
// own simply calls it. The lock is re-entrant on one thread (a restore holds it across a job that
// renders patch after patch); another thread waits until the holder lets go.
//
// Waiting can last a whole job. A thread that must not wait (the message thread's debounce timer)
// asks isBusy() first or uses TryScope. To end a render early, raise PluginModel::renderAbort: the
// engine checks it on every tick, and the render it ends lowers it again.
class RenderLock
{
public:
    RenderLock() = default;

    // Holds the lock for its lifetime; blocks until it is free.
    class Scope
    {
    public:
        explicit Scope (RenderLock& renderLock) : lock (renderLock) { lock.enter(); }
        ~Scope() { lock.exit(); }

    private:
        RenderLock& lock;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    // Takes the lock only when it is free now (or held by this thread); see isLocked().
    class TryScope
    {
    public:
        explicit TryScope (RenderLock& renderLock) : lock (renderLock), locked (lock.tryEnter()) {}
        ~TryScope()
        {
            if (locked)
                lock.exit();
        }
        bool isLocked() const noexcept { return locked; }

    private:
        RenderLock& lock;
        const bool locked;
        JUCE_DECLARE_NON_COPYABLE (TryScope)
    };

    // Some thread holds the lock (a render, a job, an export or a restore is under way). A hint: it
    // may change right after the call.
    bool isBusy() const noexcept { return depth.load (std::memory_order_acquire) > 0; }

private:
    void enter()
    {
        mutex.enter();
        depth.fetch_add (1, std::memory_order_acq_rel);
    }

    bool tryEnter()
    {
        if (! mutex.tryEnter())
            return false;
        depth.fetch_add (1, std::memory_order_acq_rel);
        return true;
    }

    void exit()
    {
        depth.fetch_sub (1, std::memory_order_acq_rel);
        mutex.exit();
    }

    juce::CriticalSection mutex;
    std::atomic<int> depth { 0 };

    JUCE_DECLARE_NON_COPYABLE (RenderLock)
};
