#pragma once

#include "foundation/KeepLoaded.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

// Work on a user's folder for a thread that must never be held up by it: a folder may stop
// answering for good (a network or FUSE mount gone away), and a look at it then never returns. The
// work runs on a thread of its own that nothing joins and that holds only what it was given; the
// caller waits for the result until it gives up (its own question says so, or its owner abandons
// every wait). A wait given up on leaves the work to end on its own, whenever the folder answers,
// and its result is dropped there.
//
// What the work may ask its owner while it runs (whether it is still wanted) goes through ask():
// the question is asked under the helper's lock and only while the owner has not abandoned it, so
// an abandoned work never reaches into an owner that is gone.
class FolderWork
{
public:
    FolderWork() = default;
    ~FolderWork() { abandon(); }

    // Runs work on a thread of its own and waits for its result; nothing once giveUp answers true
    // (asked when the wait begins and at every wakeUp) or abandon has been called.
    template <typename Result>
    std::optional<Result> run (std::function<Result()> work, const std::function<bool()>& giveUp = {})
    {
        struct Job
        {
            std::optional<Result> result;
            bool done = false;
        };
        auto job = std::make_shared<Job>();
        auto held = state;
        const auto task = std::make_shared<std::function<Result()>> (std::move (work));
        keepThisLibraryLoaded();

        try
        {
            std::thread ([held, job, task]
            {
                auto result = (*task)();
                {
                    const std::lock_guard<std::mutex> guard (held->mutex);
                    job->result = std::move (result);
                    job->done = true;
                }
                held->changed.notify_all();
            }).detach();
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the work runs here, as it did before any folder could hang.
            return (*task)();
        }

        std::unique_lock<std::mutex> guard (held->mutex);
        held->changed.wait (guard, [&] { return job->done || held->abandoned || (giveUp != nullptr && giveUp()); });
        if (! job->done)
            return std::nullopt;
        return std::move (job->result);
    }

    // Has every wait ask its giveUp again (the caller's question changed its answer).
    void wakeUp()
    {
        // Taken once, so that a wait that has just found giveUp false is waiting by now.
        {
            const std::lock_guard<std::mutex> guard (state->mutex);
        }
        state->changed.notify_all();
    }

    // Every wait, under way or to come, returns nothing at once, and ask() asks nothing any more.
    void abandon()
    {
        {
            const std::lock_guard<std::mutex> guard (state->mutex);
            state->abandoned = true;
        }
        state->changed.notify_all();
    }

    // For the work: what question answers while the owner is there; stop (true) once it has
    // abandoned its waits. Keep the question short: every wait holds the same lock.
    using Asker = std::function<bool (const std::function<bool()>& question)>;
    Asker asker() const
    {
        return [held = state] (const std::function<bool()>& question)
        {
            const std::lock_guard<std::mutex> guard (held->mutex);
            return held->abandoned || question();
        };
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool abandoned = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    // A work that outlives its waiter may outlive the plug-in's unloading too: the library stays
    // loaded for the life of the process once a work has begun, so that its code is still there.
    static void keepThisLibraryLoaded()
    {
        static const bool pinned = keeploaded::keepLibraryOf (reinterpret_cast<void*> (&keepThisLibraryLoaded));
        (void) pinned;
    }

    FolderWork (const FolderWork&) = delete;
    FolderWork& operator= (const FolderWork&) = delete;
};
