// Render jobs, the active patch and its hand-over to the players, the generator's settings and
// the export of all patches.
#include "generator/GeneratorModel.h"
#include "chords/ChordProgressionModel.h"
#include "generator/ClipTimes.h"
#include "foundation/PlatformServices.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

#include <cmath>

namespace
{
    constexpr double highPassCutoff = 71.0;
    constexpr double highPassCutoffForQorSounds = 2.0;
    constexpr double highPassQ = 0.42;

    juce::String withoutSlashes (const juce::String& text)
    {
        return text.replaceCharacter ('\\', ' ').replaceCharacter ('/', ' ');
    }

    // The high-pass goes with the sound: "qor_" sounds are left unfiltered, all others lose what
    // lies below 71 Hz.
    void setHighPassFor (SynthAudioSource& synth, const juce::String& sound)
    {
        synth.setHighPass (sound.toLowerCase().contains ("qor_") ? highPassCutoffForQorSounds : highPassCutoff, highPassQ);
    }

    // Ends a job however it ends: the flag is cleared and the waiting patches stay waiting.
    class JobFlag
    {
    public:
        explicit JobFlag (std::atomic<bool>& flag) : generating (flag) { generating = true; }
        ~JobFlag() { generating = false; }

    private:
        std::atomic<bool>& generating;
    };
}

//==================================================================================================
int GeneratorModel::getProgressionEndInTicks() const
{
    return (int) juce::jmin (ClipTimes::lastEventTime (chordProgressionModel->getProgressions()->currentFile), 1.0e9);
}

void GeneratorModel::copyKey (const ScaleModel& from, ScaleModel& to)
{
    to = from;
    to.setScaleNoteJumpArray (from.scaleNoteJumpArray);
}

void GeneratorModel::copyScaleInto (ScaleModel& target) const
{
    const juce::ScopedLock lock (settingsLock);
    copyKey (scaleModel, target);
}

juce::String GeneratorModel::getSoundName() const
{
    const juce::ScopedLock lock (settingsLock);
    return soundName;
}

juce::String GeneratorModel::resolvePreviewSound() const
{
    auto* active = activePatchModel.load();
    const auto chosen = getSoundName();
    if (chosen == automaticSoundName && active != nullptr)
        return active->automaticSoundName;
    if (soundFontForSoundName.contains (chosen))
        return soundFontForSoundName[chosen];
    return active != nullptr ? active->automaticSoundName : juce::String();
}

juce::MidiFile GeneratorModel::getClipOf (const PatchModel* patch) const
{
    if (patch == nullptr)
        return {};
    const juce::ScopedLock lock (clipLock);
    return patch->midiFile;
}

void GeneratorModel::storeClip (PatchModel* patch, const juce::MidiFile& clip)
{
    const juce::ScopedLock lock (clipLock);
    patch->midiFile = clip;
}

void GeneratorModel::setActivePatchModel (PatchModel* patch)
{
    if (patch == activePatchModel.load())
        return;

    activePatchModel = patch;
    if (patch != nullptr)
        setMidiFileForDawPlay (getClipOf (patch), getProgressionEndInTicks(), resolvePreviewSound(), patch->velocityBoost);
    sendGatedMessage ("gmActivePatchModelChanged");
}

void GeneratorModel::setMidiFileForDawPlay (juce::MidiFile file, int lengthHint, juce::String sound, float gain)
{
    if (pluginModel != nullptr)
    {
        auto& synth = pluginModel->synthAudioSource;
        synth.changeSound (sound);
        dawSyncedMidiFilePlayer.setMidiFileForDawPlay (file, lengthHint);
        setHighPassFor (synth, sound);
        synth.setPatchGain (gain);
    }
    else
    {
        dawSyncedMidiFilePlayer.setMidiFileForDawPlay (file, lengthHint);
    }

    sendGatedMessage ("gmSetMidiFileForDawPlay");
}

//==================================================================================================
namespace
{
    // Exact comparison; NaN is never equal.
    template <typename Value>
    bool isUnchanged (const std::atomic<Value>& current, Value value)
    {
        return current.load() == value;
    }
}

void GeneratorModel::setSpeedModificator (double value)
{
    if (isUnchanged (speedModificator, value))
        return;
    speedModificator = value;
    cleanUpPlayback();
    invalidateRenderedPatches();
    sendGatedMessage ("gmSpeedModificatorChange");
}

void GeneratorModel::setSwing (double value)
{
    if (isUnchanged (swing, value))
        return;
    swing = value;
    cleanUpPlayback();
    invalidateRenderedPatches();
    sendGatedMessage ("gmSwingChange");
}

void GeneratorModel::setSwingType (int value)
{
    if (isUnchanged (swingType, value))
        return;
    cleanUpPlayback();
    swingType = value;
    invalidateRenderedPatches();
    sendGatedMessage ("gmSwingTypeChange");
}

void GeneratorModel::setOctaveShift (int value)
{
    if (isUnchanged (octaveShift, value))
        return;
    cleanUpPlayback();
    octaveShift = value;
    invalidateRenderedPatches();
    sendGatedMessage ("gmOctShiftChange");
}

void GeneratorModel::setHashCodeForChordsAndScale (int value)
{
    if (isUnchanged (hashCodeForChordsAndScale, value))
        return;
    hashCodeForChordsAndScale = value;
    invalidateRenderedPatches();
    sendGatedMessage ("gmHashCodeForChordsAndScaleChange");
}

void GeneratorModel::setSoundName (juce::String name)
{
    {
        const juce::ScopedLock lock (settingsLock);
        if (name == soundName)
            return;
        soundName = name;
    }

    // Without an active patch "Automatic" has nothing to follow: the synthesizer keeps its sound.
    const auto resolved = resolvePreviewSound();
    if (pluginModel != nullptr && (resolved.isNotEmpty() || activePatchModel.load() != nullptr))
    {
        pluginModel->synthAudioSource.changeSound (resolved);
        // Else a "qor_" sound chosen here would play through the 71 Hz high-pass of the sound before
        // it (and the other way round) until the next clip is handed over.
        setHighPassFor (pluginModel->synthAudioSource, resolved);
    }

    sendGatedMessage ("gmSoundNameChange");
}

//==================================================================================================
void GeneratorModel::stopBackgroundJob()
{
    if (generatorTaskTimer != nullptr)
    {
        generatorTaskTimer->stopTimer();
        generatorTaskTimer->countdown = GeneratorTaskTimer::idle;
    }

    if (generatorTaskInvisible != nullptr && pluginModel != nullptr)
    {
        generatorTaskInvisible->signalThreadShouldExit();
        // The abort flag ends a render that had not started its engine run when the exit request
        // came; it is raised until the thread has ended.
        while (generatorTaskInvisible->isThreadRunning())
        {
            pluginModel->renderAbort = true;
            generatorTaskInvisible->waitForThreadToExit (5);
        }
        generatorTaskInvisible->stopThread (-1);
    }
}

void GeneratorModel::generatePatchesOutput (bool useThread, bool invisible, bool allPatches, juce::String exportDirectory)
{
    const bool exportJob = useThread && ! invisible && exportDirectory.isNotEmpty();

    if (! allPatches)
    {
        bool waiting = false;
        for (auto* patch : patchModels)
            waiting = waiting || isWaitingForRender (*patch, false);
        if (! waiting)
            return;
    }

    // An export is never dropped: a background job gives way to it.
    if (exportJob)
        stopBackgroundJob();
    else if (isGenerating.load())
        return;

    if (pluginModel != nullptr)
        pluginModel->calculateTickAdder (false);

    if (! useThread)
    {
        generatePatchesOutputTask (allPatches, nullptr, exportDirectory);
        return;
    }

    if (! exportJob)
    {
        if (pluginModel != nullptr)
            pluginModel->renderAbort = true;
        generatorTaskInvisible->stopThread (-1);
        generatorTaskInvisible->allPatches = allPatches;
        generatorTaskInvisible->exportDirectory = exportDirectory;

        if (generatorTaskTimer->countdown > 200)
            generatorTaskTimer->startTimer (GeneratorTaskTimer::intervalMs);
        generatorTaskTimer->countdown = GeneratorTaskTimer::ticksBeforeStart;
        return;
    }

    // The progress window needs the editor as its parent; without one the export runs here.
    auto* parent = pluginModel != nullptr ? pluginModel->editor : nullptr;
    if (parent == nullptr)
    {
        generatePatchesOutputTask (allPatches, nullptr, exportDirectory);
        return;
    }

    GeneratorTask task (this, parent, allPatches, exportDirectory);
    task.runThread (juce::Thread::Priority::normal);
}

bool GeneratorModel::isWaitingForRender (const PatchModel& patch, bool allPatches) const
{
    if (patch.hasGeneratedData)
        return false;
    // The active patch's clip is what the host plays, so it is kept current even while the filter
    // hides its tile; an export takes only the patches that pass the filter.
    if (! allPatches && &patch == activePatchModel.load())
        return true;
    return patch.isAvailable && (allPatches || patch.isShowing);
}

void GeneratorModel::generatePatchesOutputTask (bool allPatches, juce::ThreadWithProgressWindow* window,
                                                juce::String exportDirectory)
{
    const juce::File exportFolder = exportDirectory.isNotEmpty() && juce::File::isAbsolutePath (exportDirectory)
                                        ? juce::File (exportDirectory) : juce::File();
    const bool exportFolderExists = exportFolder != juce::File() && exportFolder.exists();

    const JobFlag generating (isGenerating);

    // An export renders every available patch afresh, also when it runs without a window.
    int count = 0;
    for (auto* patch : patchModels)
    {
        if (allPatches)
            patch->hasGeneratedData = false;
        if (isWaitingForRender (*patch, allPatches))
            ++count;
    }

    if (pluginModel == nullptr)
        return;
    pluginModel->renderAbort = false;

    auto* thread = juce::Thread::getCurrentThread();
    auto exitRequested = [thread] { return thread != nullptr && thread->threadShouldExit(); };

    PatchModel* firstRendered = nullptr;
    bool activeRendered = false;
    int rendered = 0;

    for (int i = 0; i < patchModels.size(); ++i)
    {
        auto* patch = patchModels[i];
        if (! isWaitingForRender (*patch, allPatches))
            continue;

        if (window != nullptr)
            window->setProgress ((double) ++rendered / juce::jmax (1, count));
        if (exitRequested())
            break;

        if (firstRendered == nullptr)
            firstRendered = patch;
        activeRendered = activeRendered || patch == activePatchModel.load();

        {
            const RenderLock::Scope render (pluginModel->renderLock);
            renderPatch (patch);

            if (exportFolderExists && patch->hasGeneratedData && patch->isAvailable)
                writePatchForExport (patch, exportFolder);
        }

        // A cancel ends the job here; a request to abort (a new background request) ends it
        // without the hand-over.
        if (exitRequested())
            break;
        if (pluginModel->renderAbort.load())
            return;
    }

    if (activePatchModel.load() == nullptr)
    {
        if (firstRendered != nullptr && firstRendered->hasGeneratedData)
            setActivePatchModel (firstRendered);
    }
    else if (activeRendered)
    {
        auto* active = activePatchModel.load();
        setMidiFileForDawPlay (getClipOf (active), getProgressionEndInTicks(), resolvePreviewSound(), active->velocityBoost);
    }
}

//==================================================================================================
bool GeneratorModel::writePatchForExport (PatchModel* patch, const juce::File& exportFolder)
{
    auto folder = exportFolder;
    if (exportIntoSubfolders && patchCountForName.contains (patch->displayName) && patchCountForName[patch->displayName] >= 2)
    {
        const auto subfolder = exportFolder.getChildFile (withoutSlashes (patch->displayName));
        if (subfolder.isDirectory() || subfolder.createDirectory().wasOk())
            folder = subfolder;
    }
    return patch->writeMidiFileToFile (folder.getChildFile (withoutSlashes (patch->name) + ".mid"));
}

void GeneratorModel::exportAllPatchesToDirectory (juce::String exportDirectory)
{
    if (exportDirectory.isEmpty())
    {
        juce::File start;
        if (pluginModel != nullptr && pluginModel->stringVariables.contains ("lastMidiExportFolder"))
        {
            const auto last = pluginModel->stringVariables["lastMidiExportFolder"];
            if (last.isNotEmpty() && juce::File::isAbsolutePath (last) && juce::File (last).exists())
                start = juce::File (last);
        }

        PlatformServices::FileRequest request;
        request.title = "Select MIDI export directory...";
        request.startingPoint = start;
        request.folders = true;
        const auto chosen = PlatformServices::get().chooseFiles (request);
        if (chosen.isEmpty() || chosen[0].getFullPathName().isEmpty() || ! chosen[0].exists())
            return;

        exportDirectory = chosen[0].getFullPathName();
        if (pluginModel != nullptr)
        {
            pluginModel->stringVariables.set ("lastMidiExportFolder", exportDirectory);
            if (pluginModel->loadSave != nullptr)
                pluginModel->loadSave->saveSettings();
        }

        exportIntoSubfolders = true;
        exportIntoSubfolders = PlatformServices::get().showOkCancelBox (
            juce::MessageBoxIconType::NoIcon, "Export option", "Write the files to different subfolders?", "Yes", "No",
            pluginModel != nullptr ? pluginModel->editor : nullptr, nullptr);
    }

    if (exportDirectory.isNotEmpty())
        generatePatchesOutput (true, false, true, exportDirectory);
}
