#pragma once

#include "JuceIncludes.h"

class GeneratorModel;

// The three ways a render job runs (GeneratorModel::generatePatchesOutput):
// - GeneratorTaskInvisible: the background thread of the debounced jobs, started only by the
//   timer, one job per start, reused for every job;
// - GeneratorTaskTimer: the 20 ms debounce on the message thread; the job starts on the twelfth
//   tick after the last request, and not while another job, an export, a restore or a render of
//   the chord-progression model holds the render lock;
// - GeneratorTask: the modal job of an export, with a progress window and Cancel.
// A job stops within a tick of the engine when its thread is asked to exit (Cancel, stopThread).
class GeneratorTaskInvisible : public juce::Thread
{
public:
    explicit GeneratorTaskInvisible (GeneratorModel* owner);
    ~GeneratorTaskInvisible() override;
    void run() override;

    GeneratorModel* generatorModel = nullptr;
    // Set on the message thread while the thread is stopped.
    juce::String exportDirectory;
    bool allPatches = false;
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

    GeneratorModel* generatorModel = nullptr;
    juce::Component* parentComponent = nullptr;
    bool allPatches = false;
    juce::String exportDirectory;
};
