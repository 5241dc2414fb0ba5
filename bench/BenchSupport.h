#pragma once

#include "JuceIncludes.h"

#include <chrono>
#include <cstring>

namespace bench
{
    // Average wall time of one call of the body, which receives the call index.
    template <typename Body>
    double nanosecondsPerCall (int calls, Body&& body)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            body (i);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (elapsed).count() / calls;
    }

    // "--smoke" asks for one short pass that only proves the benchmark still runs (CI); the
    // figures of such a run mean nothing and no target is checked.
    inline bool isSmokeRun (int argc, char** argv)
    {
        for (int i = 1; i < argc; ++i)
            if (std::strcmp (argv[i], "--smoke") == 0)
                return true;
        return false;
    }
}
