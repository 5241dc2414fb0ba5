#pragma once

#include "foundation/MonotonicClock.h"

#include <atomic>

namespace testsupport
{
    // A clock that stands still until the test moves it on; any thread may read it.
    class ManualClock final : public MonotonicClock
    {
    public:
        // Starts where the system's clock stands, so that times a model read from the system's clock
        // before the test handed it this one (at its construction) still lie in the past.
        ManualClock() : ManualClock (MonotonicClock::system().nowMs()) {}
        explicit ManualClock (double startMs) : now (startMs) {}

        double nowMs() const noexcept override { return now.load(); }
        void advance (double milliseconds) { now.store (now.load() + milliseconds); }

    private:
        std::atomic<double> now;
    };
}
