#pragma once

#include "JuceIncludes.h"

#include <atomic>
#include <memory>

class GeneratorModel;

// Asks one render job to end early. Each job has a token of its own, which whoever wants that job
// gone cancels (a new background request, stopping the background thread); nothing ever clears it,
// so a cancel that comes before the job reaches its engine run is not lost. The engine reads only
// the plug-in model's abort flag: the job lends its token to that flag for each render, under the
// render lock, so a cancel reaches the engine run of that job's render and no other render (a
// restore's, an export's, the chord-progression model's) ever sees the flag raised.
class RenderCancelToken
{
public:
    RenderCancelToken() = default;

    // Any thread.
    void cancel()
    {
        const juce::SpinLock::ScopedLockType lock (lendLock);
        cancelled.store (true);
        if (lentTo != nullptr)
            lentTo->store (true);
    }

    bool isCancelled() const noexcept { return cancelled.load(); }

    // Lends the token to an engine's abort flag for one render, which then says whether the
    // token is cancelled; null takes it back and lowers the flag. Holder of the render lock only.
    void lendTo (std::atomic<bool>* abortFlag)
    {
        const juce::SpinLock::ScopedLockType lock (lendLock);
        if (lentTo != nullptr)
            lentTo->store (false);
        lentTo = abortFlag;
        if (lentTo != nullptr)
            lentTo->store (cancelled.load());
    }

private:
    std::atomic<bool> cancelled { false };
    std::atomic<bool>* lentTo = nullptr;
    juce::SpinLock lendLock;

    JUCE_DECLARE_NON_COPYABLE (RenderCancelToken)
};

// The three ways a render job runs (GeneratorModel::generatePatchesOutput):
// - GeneratorTaskInvisible: the background thread of the debounced jobs, started only by the
//   timer, one job per start, reused for every job;
// - GeneratorTaskTimer: the 20 ms debounce on the message thread; the job starts on the twelfth
//   tick after the last request, and not while another job, an export, a restore or a render of
//   the chord-progression model holds the render lock;
// - GeneratorTask: the job of an export, with a modal progress window and Cancel; the message
//   thread runs no loop of its own for it, so a host that closes the editor meanwhile leaves the
//   export to finish (or to be cancelled) on its own.
// A job stops within a tick of the engine when its thread is asked to exit (Cancel, stopThread).
class GeneratorTaskInvisible : public juce::Thread
{
public:
    explicit GeneratorTaskInvisible (GeneratorModel* owner);
    ~GeneratorTaskInvisible() override;
    void run() override;

    // Cancels the token of the job the thread runs or is about to run. Message thread.
    void cancelJob();

    GeneratorModel* generatorModel = nullptr;
    // Set on the message thread while the thread is stopped.
    juce::String exportDirectory;
    bool allPatches = false;
    // The next job's own token, new with every request.
    std::shared_ptr<RenderCancelToken> cancelToken { std::make_shared<RenderCancelToken>() };
};

class GeneratorTaskTimer : public juce::Timer
{
public:
    explicit GeneratorTaskTimer (GeneratorTaskInvisible* taskThread) : thread (taskThread) {}
    void timerCallback() override;

    static constexpr int idle = 10000;
    static constexpr int ticksBeforeStart = 10;
    static constexpr int intervalMs = 20;

    GeneratorTaskInvisible* thread = nullptr;
    // Message thread only.
    int countdown = idle;
};

class GeneratorTask : public juce::ThreadWithProgressWindow
{
public:
    GeneratorTask (GeneratorModel* owner, juce::Component* parent, bool allPatches, juce::String exportDirectory);
    void run() override;
    // The window has closed: the generator lets go of the task (which deletes it).
    void threadComplete (bool userPressedCancel) override;

    GeneratorModel* generatorModel = nullptr;
    // Only for placing the window when it opens; the editor may be gone long before the export is.
    juce::Component::SafePointer<juce::Component> parentComponent;
    bool allPatches = false;
    juce::String exportDirectory;
};
