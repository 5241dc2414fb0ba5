#include "foundation/ProgressTask.h"

void ProgressTask::threadComplete (bool)
{
    // Run modally (runThread) there is no queue, and the caller goes on after the loop.
    if (queue != nullptr)
        queue->taskEnded (this);
}

ProgressTaskQueue::~ProgressTaskQueue()
{
    stopAndDrop();
}

void ProgressTaskQueue::stopAndDrop()
{
    if (! entries.empty() && frontStarted)
        entries.front().task->stopThread (-1);
    entries.clear();
    frontStarted = false;
}

void ProgressTaskQueue::add (std::unique_ptr<ProgressTask> task, std::function<void()> then)
{
    JUCE_ASSERT_MESSAGE_THREAD
    task->queue = this;
    entries.push_back ({ std::move (task), std::move (then) });
    if (! frontStarted)
        startFront();
}

void ProgressTaskQueue::startFront()
{
    if (entries.empty())
        return;
    frontStarted = true;
    entries.front().task->launchThread (juce::Thread::Priority::normal);
}

void ProgressTaskQueue::taskEnded (ProgressTask* task)
{
    if (entries.empty() || entries.front().task.get() != task)
        return;

    // The task is inside its window's timer callback, which returns right after this; it is
    // deleted when this returns.
    auto ended = std::move (entries.front());
    entries.pop_front();
    frontStarted = false;

    if (ended.then)
        ended.then();

    if (! frontStarted)
        startFront();
}
