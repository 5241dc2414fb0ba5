#pragma once

#include "JuceIncludes.h"

#include <deque>
#include <functional>

class ProgressTaskQueue;

// A job with a progress window. A ProgressTaskQueue launches it without a modal loop and takes it
// back once its window has closed, so no caller's stack and no editor has to outlive the job.
class ProgressTask : public juce::ThreadWithProgressWindow
{
public:
    using juce::ThreadWithProgressWindow::ThreadWithProgressWindow;

    void threadComplete (bool userPressedCancel) override;

private:
    friend class ProgressTaskQueue;
    ProgressTaskQueue* queue = nullptr;
};

// Runs progress tasks one after the other, each behind its own window, while the message thread
// goes on dispatching. The queue belongs to a model, never to a view: a host that closes the editor
// while a task runs cuts nothing short, and what follows the task runs all the same. Message thread
// only.
class ProgressTaskQueue
{
public:
    ProgressTaskQueue() = default;
    // Lets the running task's thread finish (its job uses the owner) and drops the queued ones.
    ~ProgressTaskQueue();
    // The same, for an owner whose destructor must end the running job before its other members go.
    void stopAndDrop();

    // Starts the task once the ones added before it have ended; then runs on the message thread
    // after its window has closed.
    void add (std::unique_ptr<ProgressTask> task, std::function<void()> then = {});

    bool isBusy() const { return ! entries.empty(); }

private:
    friend class ProgressTask;
    void taskEnded (ProgressTask* task);
    void startFront();

    struct Entry
    {
        std::unique_ptr<ProgressTask> task;
        std::function<void()> then;
    };
    std::deque<Entry> entries;
    bool frontStarted = false;

    JUCE_DECLARE_NON_COPYABLE (ProgressTaskQueue)
};
