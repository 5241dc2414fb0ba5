// Render jobs, the active patch and its hand-over to the players, the generator's settings and
// the export of all patches.
#include "generator/GeneratorModel.h"
#include "generator/ClipExport.h"
#include "chords/ChordProgressionModel.h"
#include "generator/ClipTimes.h"
#include "foundation/MidiFileRecorder.h"
#include "foundation/MidiTools.h"
#include "foundation/PlatformServices.h"
#include "foundation/WholeFileWriter.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"
#include "generator/GeneratorMessages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace
{
    const char* const exportBoxTitle = "Export";
    const char* const exportFinishedText = "The export wrote";
    // The export takes only the patches the filter lets through; with some hidden, the box says so.
    const char* const exportFilteredText = "The export wrote the %clips% the filter shows, not the %hidden% it hides:";
    const char* const exportFolderGoneText = "Nothing was exported: this folder isn't there any more:";
    const char* const exportFailedText = "The export stopped after writing";
    const char* const exportFailureText = "This clip couldn't be written (earlier files of its name are unchanged):";

    constexpr double highPassCutoff = 71.0;
    constexpr double highPassCutoffForQorSounds = 2.0;
    constexpr double highPassQ = 0.42;

    juce::String withoutSlashes (const juce::String& text)
    {
        return text.replaceCharacter ('\\', ' ').replaceCharacter ('/', ' ');
    }

    // Lends a job's token to the engine for one render; the caller holds the render lock.
    class LentCancelToken
    {
    public:
        LentCancelToken (PluginModel& renderingModel, RenderCancelToken& jobToken) : token (jobToken)
        {
            token.lendTo (&renderingModel.renderAbort);
        }
        ~LentCancelToken() { token.lendTo (nullptr); }

    private:
        RenderCancelToken& token;
    };

    // The high-pass goes with the sound: "qor_" sounds are left unfiltered, all others lose what
    // lies below 71 Hz.
    void setHighPassFor (SynthAudioSource& synth, const juce::String& sound)
    {
        synth.setHighPass (sound.toLowerCase().contains ("qor_") ? highPassCutoffForQorSounds : highPassCutoff, highPassQ);
    }

    // The patches whose rendered flag an export cleared and that it has not rendered again yet; when
    // the job ends, however it ends, they get their flag back and their tiles hear of it.
    class UnreachedClips
    {
    public:
        explicit UnreachedClips (GeneratorModel& owner) : generator (owner) {}

        ~UnreachedClips()
        {
            for (auto* patch : patches)
            {
                if (patch == nullptr)
                    continue;
                patch->hasGeneratedData = true;
                if (generator.areMessagesEnabled())
                    patch->sendActionMessage (PatchMessages::generatedDataChanged);
            }
        }

        void add (PatchModel* patch) { patches.push_back (patch); }

        void reached (PatchModel* patch)
        {
            const auto found = std::find (patches.begin(), patches.end(), patch);
            if (found != patches.end())
                *found = nullptr;
        }

    private:
        GeneratorModel& generator;
        std::vector<PatchModel*> patches;
    };

    // After an export, however it ended. The export stopped the background job it found, and a patch
    // it was rendering when it was cancelled has no clip: the tiles in view that still wait are
    // rendered now, not at the next scroll or click.
    void renderWhatTheExportLeftWaiting (GeneratorModel& generator)
    {
        generator.generatePatchesOutput (true, true, false, {});
    }

    // An export that ended before it began: its folder was not there.
    GeneratorModel::ExportOutcome withFolderGone (const juce::String& folder)
    {
        GeneratorModel::ExportOutcome outcome;
        outcome.missingFolder = folder;
        outcome.ended = true;
        return outcome;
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
    {
        const juce::ScopedLock lock (settingsLock);
        if (soundFontForSoundName.contains (chosen))
            return soundFontForSoundName[chosen];
    }
    return active != nullptr ? active->automaticSoundName : juce::String();
}

juce::MidiFile GeneratorModel::getClipOf (const PatchModel* patch) const
{
    if (patch == nullptr)
        return {};
    return patch->getClip()->midiFile;
}

// Where the last holder of a record that storeClip made leaves it, for the next store to fill
// instead of allocating every event of a new record (and the replaced one freeing them).
struct RenderedClipSpare
{
    std::atomic<RenderedClip*> record { nullptr };

    ~RenderedClipSpare() { delete record.load (std::memory_order_acquire); }
};

namespace
{
    struct LeaveAsSpare
    {
        std::shared_ptr<RenderedClipSpare> spare;

        // Runs once the last holder has let go (after every other holder's release), so nobody
        // reads the record any more. storeClip made it with new, not as a const object.
        void operator() (const RenderedClip* record) const
        {
            auto* left = const_cast<RenderedClip*> (record);
            RenderedClip* none = nullptr;
            if (! spare->record.compare_exchange_strong (none, left, std::memory_order_acq_rel))
                delete left;
        }
    };
}

std::shared_ptr<RenderedClip> GeneratorModel::takeSpareClip()
{
    if (clipSpare == nullptr)
        clipSpare = std::make_shared<RenderedClipSpare>();

    auto* spare = clipSpare->record.exchange (nullptr, std::memory_order_acq_rel);
    return std::shared_ptr<RenderedClip> (spare != nullptr ? spare : new RenderedClip(), LeaveAsSpare { clipSpare });
}

void GeneratorModel::publishFilledClip (PatchModel* patch, std::shared_ptr<RenderedClip> record)
{
    record->velocityBoost = patch->velocityBoost;
    record->lengthInTicks = patch->totalTicks;
    record->ticksPerQuarter = patch->ticksPerQuarter;
    patch->publishClip (std::move (record));
}

void GeneratorModel::storeClip (PatchModel* patch, MidiFileRecorder& recorder)
{
    // The recording's events become the clip's; the recorder goes on showing them from the record
    // and records its next take into the storage that the record held.
    auto record = takeSpareClip();
    recorder.handFileOver (std::shared_ptr<juce::MidiFile> (record, &record->midiFile));
    publishFilledClip (patch, std::move (record));
}

void GeneratorModel::storeClip (PatchModel* patch, juce::MidiFile&& clip)
{
    auto record = takeSpareClip();
    record->midiFile = std::move (clip);
    publishFilledClip (patch, std::move (record));
}

void GeneratorModel::handOverClipOf (const PatchModel& patch)
{
    // clip and gain from one record, never from two renders
    const auto taken = patch.getClip();
    handOverForDawPlay (taken->midiFile, getProgressionEndInTicks(), choosePreviewSound(), taken->velocityBoost);
}

void GeneratorModel::setActivePatchModel (PatchModel* patch)
{
    if (patch == activePatchModel.load())
        return;

    activePatchModel = patch;
    if (patch != nullptr)
        handOverClipOf (*patch);
    sendGatedMessage (GeneratorMessages::activePatchModelChanged);
}

void GeneratorModel::setMidiFileForDawPlay (juce::MidiFile file, int lengthHint, juce::String sound, float gain)
{
    handOverForDawPlay (std::move (file), lengthHint, numberPreviewSound (sound), gain);
}

void GeneratorModel::handOverForDawPlay (juce::MidiFile file, int lengthHint, const PreviewSoundChoice& sound, float gain)
{
    if (pluginModel != nullptr)
        handOverPreviewSound (sound, gain);
    dawSyncedMidiFilePlayer.setMidiFileForDawPlay (file, lengthHint);

    sendGatedMessage (GeneratorMessages::setMidiFileForDawPlay);
}

GeneratorModel::PreviewSoundChoice GeneratorModel::numberPreviewSound (const juce::String& sound)
{
    return { ++previewSoundChoices, sound };
}

GeneratorModel::PreviewSoundChoice GeneratorModel::choosePreviewSound()
{
    const auto number = ++previewSoundChoices;
    return { number, resolvePreviewSound() };
}

void GeneratorModel::handOverPreviewSound (const PreviewSoundChoice& choice, std::optional<float> gain)
{
    auto& synth = pluginModel->synthAudioSource;
    const std::lock_guard<std::mutex> guard (previewSoundLock);
    if (choice.number < handedOverChoice)
        return;
    handedOverChoice = choice.number;

    synth.changeSound (choice.sound);
    setHighPassFor (synth, choice.sound);
    if (gain.has_value())
        synth.setPatchGain (*gain);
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
    sendGatedMessage (GeneratorMessages::speedModificatorChange);
}

void GeneratorModel::setSwing (double value)
{
    if (isUnchanged (swing, value))
        return;
    swing = value;
    cleanUpPlayback();
    invalidateRenderedPatches();
    sendGatedMessage (GeneratorMessages::swingChange);
}

void GeneratorModel::setSwingType (int value)
{
    if (isUnchanged (swingType, value))
        return;
    cleanUpPlayback();
    swingType = value;
    invalidateRenderedPatches();
    sendGatedMessage (GeneratorMessages::swingTypeChange);
}

void GeneratorModel::setOctaveShift (int value)
{
    if (isUnchanged (octaveShift, value))
        return;
    cleanUpPlayback();
    octaveShift = value;
    invalidateRenderedPatches();
    sendGatedMessage (GeneratorMessages::octShiftChange);
}

void GeneratorModel::setHashCodeForChordsAndScale (int value)
{
    if (isUnchanged (hashCodeForChordsAndScale, value))
        return;
    hashCodeForChordsAndScale = value;
    invalidateRenderedPatches();
    sendGatedMessage (GeneratorMessages::hashCodeForChordsAndScaleChange);
}

juce::StringArray GeneratorModel::getSoundNames() const
{
    const juce::ScopedLock lock (settingsLock);
    return soundNames;
}

juce::String GeneratorModel::getSoundNamesNotice() const
{
    const juce::ScopedLock lock (settingsLock);
    return soundChoices.fileNotice;
}

void GeneratorModel::soundListArrived()
{
    const auto before = resolvePreviewSound();
    refreshSoundChoices();
    const auto after = choosePreviewSound();
    if (listSoundResolved != nullptr)
        listSoundResolved();

    // The main page plays the active patch's clip with its sound; the other pages play the
    // progression, whose sound no list changes.
    if (after.sound != before && currentPageIndex.load() == 2 && activePatchModel.load() != nullptr && pluginModel != nullptr)
        handOverPreviewSound (after, std::nullopt);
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
    // The high-pass goes with it, else a "qor_" sound chosen here would play through the 71 Hz
    // high-pass of the sound before it (and the other way round) until the next clip is handed over.
    const auto chosen = choosePreviewSound();
    if (pluginModel != nullptr && (chosen.sound.isNotEmpty() || activePatchModel.load() != nullptr))
        handOverPreviewSound (chosen, std::nullopt);

    sendGatedMessage (GeneratorMessages::soundNameChange);
}

//==================================================================================================
void GeneratorModel::stopBackgroundJob()
{
    if (generatorTaskTimer != nullptr)
    {
        generatorTaskTimer->stopTimer();
        generatorTaskTimer->countdown = GeneratorTaskTimer::idle;
    }

    if (generatorTaskInvisible != nullptr)
    {
        // The job's own token ends its render wherever it is, its engine run not yet started
        // included; no other render hears of it.
        generatorTaskInvisible->cancelJob();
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
        generatorTaskInvisible->cancelJob();
        generatorTaskInvisible->stopThread (-1);
        generatorTaskInvisible->allPatches = allPatches;
        generatorTaskInvisible->exportDirectory = exportDirectory;
        generatorTaskInvisible->cancelToken = std::make_shared<RenderCancelToken>();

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
        tellUserHowTheExportWent();
        renderWhatTheExportLeftWaiting (*this);
        return;
    }

    // One export at a time (its modal window keeps the user from a second one).
    if (exportTask != nullptr)
        return;

    // No modal loop of our own: the window's timer notices the end of the job (or Cancel) and hands
    // the task back through exportTaskEnded, whether the editor is still open or not.
    exportTask = std::make_unique<GeneratorTask> (this, parent, allPatches, exportDirectory);
    exportTask->launchThread (juce::Thread::Priority::normal);
}

void GeneratorModel::exportTaskEnded (GeneratorTask* task)
{
    // The task is inside its own timer callback, which returns right after this.
    if (task == exportTask.get())
    {
        exportTask.reset();
        tellUserHowTheExportWent();
        renderWhatTheExportLeftWaiting (*this);
    }
}

namespace
{
    juce::String textOfExportBox (const GeneratorModel::ExportOutcome& outcome)
    {
        const auto clips = [] (int count) { return juce::String (count) + (count == 1 ? " clip" : " clips"); };
        juce::String text;
        if (outcome.missingFolder.isNotEmpty())
            text << exportFolderGoneText << "\n" << outcome.missingFolder;
        else if (outcome.failure.isEmpty() && outcome.hidden > 0)
            text << juce::String (exportFilteredText).replace ("%clips%", clips (outcome.written))
                                                     .replace ("%hidden%", juce::String (outcome.hidden))
                 << "\n" << outcome.folder.getFullPathName();
        else if (outcome.failure.isEmpty())
            text << exportFinishedText << " " << clips (outcome.written) << ":\n" << outcome.folder.getFullPathName();
        else
            text << exportFailedText << " " << clips (outcome.written) << ".\n\n" << exportFailureText << "\n"
                 << outcome.failure;
        return text;
    }

    void showExportBox (PluginModel& plugin, const GeneratorModel::ExportOutcome& outcome)
    {
        PlatformServices::get().showMessageBox (juce::MessageBoxIconType::NoIcon, exportBoxTitle, textOfExportBox (outcome),
                                                "OK", plugin.editor);
    }
}

void GeneratorModel::tellUserHowTheExportWent()
{
    // A cancelled export was stopped by the user, who needs no word about it.
    if (! lastExport.ended || pluginModel == nullptr)
        return;

    lastExport.ended = false;
    showExportBox (*pluginModel, lastExport);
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
                                                juce::String exportDirectory, std::shared_ptr<RenderCancelToken> cancel)
{
    // A job nobody can cancel (an export, a restore) still gets a token of its own.
    if (cancel == nullptr)
        cancel = std::make_shared<RenderCancelToken>();

    const juce::File exportFolder = exportDirectory.isNotEmpty() && juce::File::isAbsolutePath (exportDirectory)
                                        ? juce::File (exportDirectory) : juce::File();
    const bool exportFolderExists = exportFolder != juce::File() && exportFolder.exists();
    if (exportFolderExists)
        lastExport = { exportFolder, 0, {}, false, 0, {} };

    // A folder gone before the job begins (a drive pulled, the folder removed while the subfolder
    // question was up) gets nothing, not even a rendering; the tiles keep their clips.
    if (exportDirectory.isNotEmpty() && ! exportFolderExists)
    {
        lastExport = withFolderGone (exportDirectory);
        return;
    }

    const JobFlag generating (isGenerating);

    // An export renders every available patch afresh, also when it runs without a window. The
    // tiles are told, so that none offers a clip the export is about to replace as a rendered one.
    // One that fails or is cancelled gives back the clips of the patches it never reached: they
    // still hold what they held, since only this job renders meanwhile. Declared after the job's
    // flag, so that they are back before the flag is cleared.
    UnreachedClips unreached (*this);
    int count = 0;
    for (auto* patch : patchModels)
    {
        if (allPatches && patch->hasGeneratedData.exchange (false))
        {
            unreached.add (patch);
            if (areMessagesEnabled())
                patch->sendActionMessage (PatchMessages::generatedDataChanged);
        }
        if (isWaitingForRender (*patch, allPatches))
            ++count;
        if (exportFolderExists && ! patch->isAvailable)
            ++lastExport.hidden;
    }

    if (pluginModel == nullptr)
        return;

    auto* thread = juce::Thread::getCurrentThread();
    auto exitRequested = [thread] { return thread != nullptr && thread->threadShouldExit(); };

    PatchModel* firstRendered = nullptr;
    bool activeRendered = false;
    int rendered = 0;

    // The clips are written aside and put in place a batch at a time, with one sync for the batch,
    // and their new names synced once at the end: a sync per clip made the writing cost several
    // times the rendering. A clip written aside is put in place however the job ends (finished,
    // cancelled, stopped at a failure), so that every clip counted as written stands under its name.
    WholeFileBatch exported;
    auto putExportedInPlace = [&] (bool lastBatch)
    {
        if (! exportFolderExists)
            return true;
        const auto placed = lastBatch ? exported.commit() : exported.putInPlace();
        lastExport.written = exported.committedFiles().size();
        if (placed.failed() && lastExport.failure.isEmpty())
            lastExport.failure = placed.getErrorMessage();
        if (placed.failed() && ! lastBatch)
            exported.commit();
        return placed.wasOk();
    };

    for (int i = 0; i < patchModels.size(); ++i)
    {
        auto* patch = patchModels[i];
        if (! isWaitingForRender (*patch, allPatches))
            continue;

        if (window != nullptr)
            window->setProgress ((double) ++rendered / juce::jmax (1, count));
        if (exitRequested())
            break;
        if (cancel->isCancelled())
        {
            putExportedInPlace (true);
            return;
        }

        if (firstRendered == nullptr)
            firstRendered = patch;
        activeRendered = activeRendered || patch == activePatchModel.load();
        unreached.reached (patch);

        {
            const RenderLock::Scope render (pluginModel->renderLock);
            const LentCancelToken lent (*pluginModel, *cancel);
            renderPatch (patch);

            if (exportFolderExists && patch->hasGeneratedData && patch->isAvailable)
            {
                // The disk that refused one clip refuses the next: stop at the first and say so.
                // The clips before it are whole, and go in place; the failure is the first one.
                const auto written = ClipExport::add (*this, *patch, exportFolder, exported);
                if (written.failed() || (exported.isFull() && ! putExportedInPlace (false)))
                {
                    if (written.failed() && putExportedInPlace (true))
                        lastExport.failure = written.getErrorMessage();
                    lastExport.ended = true;
                    return;
                }
            }
        }

        // A cancel ends the job here; a cancelled token (a new background request) ends it
        // without the hand-over.
        if (exitRequested())
            break;
        if (cancel->isCancelled())
        {
            putExportedInPlace (true);
            return;
        }
    }

    if (exportFolderExists)
    {
        const bool placed = putExportedInPlace (true);
        if (! exitRequested() || ! placed)
            lastExport.ended = true;
    }

    if (activePatchModel.load() == nullptr)
    {
        if (firstRendered != nullptr && firstRendered->hasGeneratedData)
            setActivePatchModel (firstRendered);
    }
    else if (activeRendered)
    {
        handOverClipOf (*activePatchModel.load());
    }
}

//==================================================================================================
namespace
{
    // The subfolder the patch's clip belongs in, whether or not it is there yet; none when the clip
    // goes straight into the export folder.
    juce::File subfolderFor (GeneratorModel& generator, const PatchModel& patch, const juce::File& exportFolder)
    {
        if (! generator.exportIntoSubfolders || ! generator.patchCountForName.contains (patch.displayName)
            || generator.patchCountForName[patch.displayName] < 2)
            return {};
        return exportFolder.getChildFile (withoutSlashes (patch.displayName));
    }
}

juce::File ClipExport::fileFor (GeneratorModel& generator, const PatchModel& patch, const juce::File& exportFolder)
{
    auto folder = exportFolder;
    const auto subfolder = subfolderFor (generator, patch, exportFolder);
    if (subfolder != juce::File() && (subfolder.isDirectory() || subfolder.createDirectory().wasOk()))
        folder = subfolder;
    return folder.getChildFile (withoutSlashes (patch.name) + ".mid");
}

juce::Result ClipExport::add (GeneratorModel& generator, PatchModel& patch, const juce::File& exportFolder, WholeFileBatch& batch)
{
    // The subfolder is taken to be there (an earlier clip of the export made it): only a writer
    // that cannot start there looks, and makes it or falls back to the export folder as fileFor
    // does. A look per clip was a share of the writing worth saving.
    const auto subfolder = subfolderFor (generator, patch, exportFolder);
    auto file = (subfolder != juce::File() ? subfolder : exportFolder).getChildFile (withoutSlashes (patch.name) + ".mid");
    auto writer = std::make_unique<WholeFileWriter> (file);
    if (subfolder != juce::File() && writer->getStatus().failed() && ! subfolder.isDirectory())
    {
        file = fileFor (generator, patch, exportFolder);
        writer = std::make_unique<WholeFileWriter> (file);
    }

    // The bytes in one block, as juce::MidiFile writes them but at a fraction of its cost: its
    // event by event writing was the larger share of the work per clip in user space.
    const auto bytes = MidiTools::toMidiFileBytes (patch.getClip()->midiFile);
    writer->write (bytes.getData(), bytes.getSize());
    return batch.add (std::move (writer));
}

juce::Result GeneratorModel::writePatchForExport (PatchModel* patch, const juce::File& exportFolder)
{
    return MidiTools::writeMidiFile (patch->getClip()->midiFile, ClipExport::fileFor (*this, *patch, exportFolder));
}

void GeneratorModel::exportAllPatchesToDirectory (juce::String exportDirectory)
{
    if (exportDirectory.isEmpty())
    {
        auto start = PlatformServices::firstFolder();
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
        if (chosen.isEmpty() || chosen[0].getFullPathName().isEmpty())
            return;
        // A folder gone by the time the chooser returns (a drive pulled meanwhile) is said as the
        // export says a folder gone when it starts. An export the closed editor left running still
        // owns lastExport: this says it without it.
        if (! chosen[0].exists())
        {
            if (pluginModel != nullptr)
                showExportBox (*pluginModel, withFolderGone (chosen[0].getFullPathName()));
            return;
        }

        exportDirectory = chosen[0].getFullPathName();
        if (pluginModel != nullptr)
        {
            pluginModel->stringVariables.set ("lastMidiExportFolder", exportDirectory);
            if (pluginModel->loadSave != nullptr)
                pluginModel->loadSave->saveSettings();
        }

        exportIntoSubfolders = true;
        // Answered later, on the message thread: the editor (or this model) may be gone by then.
        juce::WeakReference<GeneratorModel> self (this);
        PlatformServices::get().showOkCancelBox (
            juce::MessageBoxIconType::NoIcon, "Export option", "Write the files to different subfolders?", "Yes", "No",
            pluginModel != nullptr ? pluginModel->editor : nullptr,
            juce::ModalCallbackFunction::create ([self, exportDirectory] (int result)
            {
                if (auto* generator = self.get())
                {
                    generator->exportIntoSubfolders = result != 0;
                    generator->generatePatchesOutput (true, false, true, exportDirectory);
                }
            }));
        return;
    }

    generatePatchesOutput (true, false, true, exportDirectory);
}
