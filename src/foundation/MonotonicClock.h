#pragma once

#include "JuceIncludes.h"

// Where timers and debounces read the time. The product reads the system's monotonic clock; a test
// hands in a clock of its own and moves it on by hand, so that it checks what happens after
// exactly a given delay whatever the speed and load of the machine. Reading it never blocks nor
// allocates, so the audio thread may read it too.
class MonotonicClock
{
public:
    virtual ~MonotonicClock() = default;
    virtual double nowMs() const noexcept = 0;

    // The system's clock (juce::Time::getMillisecondCounterHiRes), one for every user.
    static MonotonicClock& system() noexcept
    {
        struct SystemClock final : MonotonicClock
        {
            double nowMs() const noexcept override { return juce::Time::getMillisecondCounterHiRes(); }
        };
        static SystemClock clock;
        return clock;
    }
};
