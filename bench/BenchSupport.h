#pragma once

#include "JuceIncludes.h"

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <unistd.h>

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

    // A new plug-in model reads its starting sound on a thread of its own. A benchmark that times
    // the model's work waits for that read first, so that the read is not counted in: pinned to
    // one core, it showed as renders stalled for a whole scheduler slice.
    template <typename Model>
    void waitForStartingSound (Model& model)
    {
        model.synthAudioSource.waitForBackgroundSwitch (60000);
    }

    inline bool hasFlag (int argc, char** argv, const char* flag)
    {
        for (int i = 1; i < argc; ++i)
            if (std::strcmp (argv[i], flag) == 0)
                return true;
        return false;
    }

    // The word after flag ("--rounds 5"), or null when flag is not given with one.
    inline const char* argumentAfter (int argc, char** argv, const char* flag)
    {
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp (argv[i], flag) == 0)
                return argv[i + 1];
        return nullptr;
    }

    // "--smoke" asks for one short pass that only proves the benchmark still runs (CI); the
    // figures of such a run mean nothing and no target is checked.
    inline bool isSmokeRun (int argc, char** argv)
    {
        return hasFlag (argc, argv, "--smoke");
    }

    // The plug-in model keeps its data in the documents folder: a benchmark runs in a temporary home
    // of its own, so the user's folders stay untouched. The folder is returned for removal.
    inline juce::File useTemporaryHome()
    {
        auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("halvorsine-bench-home-" + juce::String ((int) getpid()), "", false);
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_DOCUMENTS_DIR");
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("XDG_DATA_HOME");
        return home;
    }

    // The whole of a benchmark's main(): the body runs with JUCE set up, in a temporary home that is
    // removed afterwards, and returns the exit status. Singletons go before the initialiser does, so
    // their destructors still find the framework they use.
    template <typename Body>
    int runInTemporaryHome (Body&& body)
    {
        const auto home = useTemporaryHome();
        int status = 0;
        {
            juce::ScopedJuceInitialiser_GUI juce;
            status = body (home);
            juce::DeletedAtShutdown::deleteAll();
        }
        home.deleteRecursively();
        return status;
    }
}
