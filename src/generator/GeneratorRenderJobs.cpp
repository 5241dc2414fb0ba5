#include "generator/GeneratorRenderJobs.h"
#include "foundation/BuildIdentity.h"
#include "generator/GeneratorModel.h"
#include "plugin/PluginModel.h"

GeneratorTaskInvisible::GeneratorTaskInvisible (GeneratorModel* owner)
    : juce::Thread ("GeneratorTaskInvisible"), generatorModel (owner)
{
}

GeneratorTaskInvisible::~GeneratorTaskInvisible() = default;

void GeneratorTaskInvisible::run()
{
    const auto folder = exportDirectory;
    generatorModel->generatePatchesOutputTask (allPatches, nullptr, folder, cancelToken);
}

void GeneratorTaskInvisible::cancelJob()
{
    if (cancelToken != nullptr)
        cancelToken->cancel();
}

void GeneratorTaskTimer::timerCallback()
{
    if (countdown >= 0)
    {
        --countdown;
        return;
    }

    // Another job, an export, a restore or the chord-progression model's render still holds the
    // engine: try again on the next tick rather than queue up behind it.
    auto* generator = thread->generatorModel;
    if (generator->isGenerating.load()
        || (generator->pluginModel != nullptr && generator->pluginModel->renderLock.isBusy()))
        return;

    thread->stopThread (-1);
    countdown = idle;
    stopTimer();
    // Below the normal priority, as the user's own work comes first.
    thread->startThread (juce::Thread::Priority::low);
}

GeneratorTask::GeneratorTask (GeneratorModel* owner, juce::Component* parent, bool all, juce::String folder)
    : juce::ThreadWithProgressWindow (juce::String (BuildIdentity::projectName()) + ": Generating new content...", true, all, 1000, {},
                                      parent),
      generatorModel (owner), parentComponent (parent), allPatches (all), exportDirectory (std::move (folder))
{
}

void GeneratorTask::run()
{
    setProgress (2.0);
    generatorModel->generatePatchesOutputTask (allPatches, this, exportDirectory);
}

void GeneratorTask::threadComplete (bool)
{
    generatorModel->exportTaskEnded (this);
}
