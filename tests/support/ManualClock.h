#pragma once

#include "foundation/MonotonicClock.h"

#include <atomic>

namespace testsupport
{
    // A clock that stands still until the test moves it on; any thread may read it.
    class ManualClock final : public MonotonicClock
    {
    public:
        // Far from zero, so that "long ago" (a time stamp of 0) is as long ago as on a real clock.
        explicit ManualClock (double startMs = 1.0e6) : now (startMs) {}

        double nowMs() const noexcept override { return now.load(); }
        void advance (double milliseconds) { now.store (now.load() + milliseconds); }

    private:
        std::atomic<double> now;
    };
}
