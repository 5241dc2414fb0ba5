#pragma once

#include "JuceIncludes.h"
#include "foundation/ScaleModel.h"
#include "patches/PatchScriptServices.h"
#include "generator/PatchFilter.h"
#include "generator/PatchInput.h"
#include "generator/GeneratorMidiPlayer.h"
#include "generator/GeneratorRenderJobs.h"
#include "generator/PatchModelLibrary.h"
#include "generator/PatchSoundNames.h"
#include "preview/SoundListListener.h"
#include "generator/PatchTags.h"
#include "plugin/ClockTickManager.h"
#include "plugin/DawSyncedMidiFilePlayer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class PluginModel;
class PatchModel;
class ChordProgressionModel;
class PatchScriptServices;
struct RenderedClip;
struct RenderedClipSpare;
class MidiFileRecorder;

// The model of the pattern generator: its settings (tempo, swing, speed, octave shift, key and
// scale, preview sound, random-seed hash), the chord-progression model, the patch library with its
// tags and filter state, and the host-synced player. Its element "Generator" is the plug-in state
// the host stores with a project.
//
// Message gate: every "gm" message, every "cpm" message of the chord-progression model and every
// patch message that falls into a restore is dropped, not sent later. The gate holds the restore's
// own thread and the render jobs' threads; a restore on the host's thread leaves the message
// thread's own messages (the user typing a search meanwhile) alone.
//
// Threads: the constructor runs on the thread that creates the plug-in instance, save and restore
// on the host's state threads (one at a time, through stateLock), everything else on the message
// thread. The audio thread reads only bpm and the host-synced player. A restore on another thread
// than the message thread reads, validates and renders there, and leaves what the views read (the
// search text, the selected tags and the filter, the page) to the message thread; a save that comes
// before the message thread has applied them writes them as restored.
class GeneratorModel : public juce::ActionBroadcaster,
                       public juce::ActionListener,
                       public SoundListListener,
                       public ClockTickSubscriber,
                       public PatchScriptServices
{
public:
    static constexpr double defaultBpm = 120.0;
    static constexpr double defaultSwing = 0.5;
    static constexpr int defaultSwingType = 16;
    static constexpr double defaultSpeedModificator = 1.0;
    static constexpr int defaultScaleNumber = 2;
    static constexpr const char* automaticSoundName = "Automatic";
    // Joins the selected tags in the host state.
    static constexpr const char* tagSeparator = "|";

    explicit GeneratorModel (PluginModel* owner);
    ~GeneratorModel() override;

    // "cpmChordProgressionAvailable" opens the edit page; "cpmTransformedChordProgressionIsOK"
    // filters, invalidates the rendered patches and opens the main page. Message thread.
    void actionListenerCallback (const juce::String& message) override;

    // Clock hooks: the generator itself plays nothing on the host's ticks.
    void newTickHasHappened (long long tick, long long tickCounter, bool isPlaying, juce::MidiBuffer* outputBuffer,
                             double samplePosition, int, juce::Array<juce::MidiMessage>& tickMessages) override;
    void loopRestartHasHappened() override;

    //==============================================================================================
    // Host state
    // The element "Generator" with "general" (every setting) and "chordProgression".
    std::unique_ptr<juce::XmlElement> getXmlFromModel();
    // Ignores an element not named "Generator" (any case). Everything is rebuilt from validated
    // values: an attribute that is missing, unreadable or out of range gives the default. No message
    // is sent until the restore is complete; "gmSetModelFromXml" is the last one. The element stays
    // the caller's. Called off the message thread, the search text, the selected tags, the filter
    // and the page are applied later on the message thread, in the same order.
    void setModelFromXml (const juce::XmlElement* xml);

    //==============================================================================================
    // What patches and their page scripts read of the generator.
    const juce::StringArray* findCollection (const juce::String& name) const override;
    bool findDeveloperInfo (const juce::String& patternString, juce::String& lineNumbers) const override;
    int countPatchWithBaseName (const juce::String& baseName) override;
    int getHashCodeForChordsAndScale() const override { return hashCodeForChordsAndScale; }
    bool arePatchMessagesEnabled() const override { return areMessagesEnabled(); }
    // False on the thread of a restore, and on threads other than the message thread while any
    // restore runs.
    bool areMessagesEnabled() const;

    //==============================================================================================
    // The active patch and the host-synced clip.
    // Makes the patch active and hands its clip (as it is, rendered or not) to the host-synced
    // player, looped at the progression's end; sends "gmActivePatchModelChanged". The same patch
    // again does nothing. Message thread or a render job's thread.
    void setActivePatchModel (PatchModel* patch);
    // Every hand-over: the sound (patch gain back to 1.0, the SoundFont reloaded when one plays),
    // a copy of the clip to the host-synced player, the high-pass (2 Hz for "qor_" sounds, else
    // 71 Hz, Q 0.42) and the gain × output gain to the preview synthesizer, each handed over whole;
    // sends "gmSetMidiFileForDawPlay". Any thread but the audio thread. A sound chosen before the one
    // another thread has handed over meanwhile is left out: only the clip goes.
    void setMidiFileForDawPlay (juce::MidiFile file, int lengthHint, juce::String soundName, float gain);
    // Stops the preview player and empties the host-synced clip.
    void cleanUpPlayback();
    // The sound that goes with the active patch's clip: its automatic sound under "Automatic", else
    // the SoundFont of soundName, else the active patch's automatic sound (empty without one).
    juce::String resolvePreviewSound() const;
    // Copies the key under settingsLock.
    void copyScaleInto (ScaleModel& target) const;
    // The whole key: root, scale number and the jump array, which may be one of no table entry.
    static void copyKey (const ScaleModel& from, ScaleModel& to);
    // Runs change on the key under settingsLock: the one way to write it.
    template <typename Change>
    void changeScale (Change&& change)
    {
        const juce::ScopedLock lock (settingsLock);
        change (scaleModel);
    }
    juce::String getSoundName() const;
    // The end of the current progression (largest last-event time of its tracks), in whole ticks.
    int getProgressionEndInTicks() const;
    // A copy of the patch's clip as last published. Any thread.
    juce::MidiFile getClipOf (const PatchModel* patch) const;

    //==============================================================================================
    // Settings (message thread). Each does nothing, and sends nothing, for the value it has. The
    // first four stop both players, invalidate every rendered patch (one "pmGeneratedDataChanged"
    // per rendered patch, non-active patches hidden) and send their message; the seed hash
    // invalidates without stopping playback; the sound name neither stops nor invalidates.
    void setSpeedModificator (double value);
    void setSwing (double value);
    void setSwingType (int value);
    void setOctaveShift (int value);
    void setHashCodeForChordsAndScale (int value);
    void setSoundName (juce::String name);
    // Stores the page (0 choose, 1 edit, 2 main) after stopping both players and sends "gmPageIndex";
    // page 1 plays the chord progression in the host-synced player, page 2 the active patch's clip
    // looped at the progression's end.
    void setCurrentPageIndex (int index);

    // Sends "gmScrollToCurrentPatchIfPossible".
    void signalThatUiOpens();

    // Sounds: built with the sound names.
    void loadSoundNames();
    // The sound choices again from the lines of the "names.txt" that the latest sound list read
    // (in a plug-in; without one, the file read at construction): a line counts when the list holds
    // its SoundFont. Run at construction, as the sound menu opens and whenever a new sound list
    // arrives, so that what is listed does not depend on whether the list was made first. No
    // folder is looked at, whatever the number of lines.
    void refreshSoundChoices();
    // The display name that "names.txt" gives a SoundFont's sound name (its first line naming it,
    // installed or not), else the name itself: what the user is told a sound is called.
    juce::String displayNameOfSound (const juce::String& soundFontName) const;
    // Whether the sound chosen in the sound menu is one whose SoundFont is installed nowhere (its
    // display name missing from the menu), so that each patch plays its own sound in its place.
    bool isChosenSoundMissing() const;
    // Why "names.txt" gave no sound names (a file too large to be read), for the sound menu; empty
    // when it was read or is not there.
    juce::String getSoundNamesNotice() const;
    void giveEveryPatchItsAutomaticSound();
    // The sound list's thread: the choices brought up to date, and the sound of the active patch's
    // clip handed over again when they change what it plays.
    void soundListArrived() override;
    // Test hook: runs on the sound list's thread once a new list's sound for the active patch's clip
    // is known and before it is handed over (a test holds the list there). Set while no list arrives.
    std::function<void()> listSoundResolved;

    //==============================================================================================
    // Render jobs. A job walks the patch list once (re-reading its length after every patch),
    // renders every available patch that is showing and not rendered, and the active patch when it
    // is not rendered (every available patch with allPatches, writing each into exportDirectory; an
    // exportDirectory that is not there as the job begins gets nothing rendered or written, and
    // the user is told) and at its end hands the
    // active patch's clip over (the first rendered patch becomes active when none is).
    // - useThread false: now, on the calling thread (the state restore);
    // - useThread and (invisible or no folder): the debounced background job, 220-240 ms after the
    //   last request; a request while a job runs is dropped;
    // - otherwise the export job on its own thread with a modal progress window, started here
    //   without waiting for it (no nested message loop; see exportTask); a background job that runs
    //   is stopped first, so the export is never dropped. Without an editor it runs here at once.
    // Message thread, except useThread false.
    void generatePatchesOutput (bool useThread, bool invisible, bool allPatches, juce::String exportDirectory);
    // The job itself; window is the modal task or null. Ends within a tick of the engine when its
    // thread is asked to exit or its token is cancelled (then without the hand-over); no flag stays
    // set. Without a token the job has one of its own, which nothing cancels.
    void generatePatchesOutputTask (bool allPatches, juce::ThreadWithProgressWindow* window, juce::String exportDirectory,
                                    std::shared_ptr<RenderCancelToken> cancel = nullptr);
    // Whether a job renders the patch: not rendered, and showing and available (every available
    // patch with allPatches), or, outside an export, the active patch whatever its flags.
    bool isWaitingForRender (const PatchModel& patch, bool allPatches) const;
    // Cancels a background job and waits for it; the debounce is cancelled too.
    void stopBackgroundJob();

    //==============================================================================================
    // Export: with an empty folder asks for one (and whether to use subfolders) and remembers it as
    // "lastMidiExportFolder"; then renders every available patch on the export job and writes it.
    // The subfolder question is an asynchronous box: the export starts when it is answered. Returns
    // once the export job has started (or, without an editor, ended). Message thread.
    void exportAllPatchesToDirectory (juce::String exportDirectory);
    // The running export with its progress window; null when none runs. Message thread.
    std::unique_ptr<GeneratorTask> exportTask;
    // Called by the task when its window closes (the job ended or was cancelled); deletes it.
    void exportTaskEnded (GeneratorTask* task);
    // Writes one rendered patch into the export folder: into a subfolder named after its display
    // name when subfolders are on and several patches share it. Says what failed and where.
    juce::Result writePatchForExport (PatchModel* patch, const juce::File& exportFolder);

    // How the last export went: written by the export job, read on the message thread once the job
    // has ended, when the user is told how many clips were written where (and how many the filter
    // left out), what failed, or that the folder was gone.
    struct ExportOutcome
    {
        juce::File folder;
        int written = 0;
        juce::String failure;   // the clip that could not be written and why; empty when none failed
        bool ended = false;     // the job went through every patch or stopped at a failure
        int hidden = 0;         // the patches the filter hid, which the export left out
        juce::String missingFolder;   // the folder asked for, when it was not there as the job began
    };
    ExportOutcome lastExport;
    void tellUserHowTheExportWent();

    //==============================================================================================
    // Rendering one patch. Renders the patch against the given copies of the chord progression:
    // builds its pages, turns the progression into the patch input, runs the plug-in model's engine
    // once over the whole clip and publishes the clip (PatchModel::getClip, one track per channel,
    // named after the patch, with its gain and length), stores its length (totalTicks),
    // ticksPerQuarter and the chord changes in the patch for the page scripts;
    // sends "pmNewMidiFile", and "pmGeneratedDataChanged" when the patch had no clip before.
    // Runs on the calling thread under the plug-in model's render lock (see plugin/RenderLock.h),
    // waiting while another thread renders. A frame-based (SMPTE) file changes nothing. The clip
    // covers the whole bars of the progression, at most getLongestRenderInTicks.
    void generateMidiDataForPatch (PatchModel* patch, const juce::MidiFile& chordFile, const juce::MidiMessageSequence& chordSequence);
    // The same against the current progression as last published, after setting the plug-in
    // model's pages to this model's octave shift, swing, speed and key and clearing its input
    // transformer, all under the render lock: the render every patch of the library gets.
    void renderPatch (PatchModel* patch);
    // The patch input for the one input mode of inputModes (see PatchInput.h), from this model's
    // key and scale.
    juce::MidiMessageSequence transformSeqInput (juce::MidiMessageSequence sequence, juce::Array<PositionStringPair> inputModes,
                                                 int clipLengthInTicks);
    // The longest clip a render makes: the longest progression, 128 bars of the metre (at least
    // 4/4 bars), repeats of a short progression included.
    static int getLongestRenderInTicks (int barLengthInTicks);

    //==============================================================================================
    // The patch library. Reads the built-in patch-script text (or the developer folder) into
    // patchModels, sorted by name; once, from the constructor.
    void loadFullListOfPatches();
    // Automatic tags, tag clusters, colours and allTags; once, after the library is loaded.
    void prepareTags();
    juce::String getTagClusterKeyForTag (const juce::String& tag) const;
    bool isTagPartOfCluster (const juce::String& tag, const juce::String& clusterName) const;
    juce::Colour getTagColour (const juce::String& tag) const;
    juce::Colour getTagTextColour (const juce::String& tag) const;

    // Filter and search (message thread): each setter does nothing, and sends nothing, when the
    // value is unchanged.
    void filterPatches();
    void setSearchString (const juce::String& text);
    void selectTag (const juce::String& tag, bool select);
    void clearSelectedTags();
    juce::Array<PatchModel*> getAvailablePatchModels() const;
    juce::StringArray getBasicPatchNames() const;

    // What patches and their page scripts use of this model.
    PatchScriptServices* getPatchScriptServices() { return this; }

    //==============================================================================================
    // Members, in the order they are built.
    juce::HashMap<juce::String, juce::StringArray> patternCollections { 101 };
    juce::HashMap<juce::String, juce::String> patternStringLineNumbers { 101 };
    std::unique_ptr<ChordProgressionModel> chordProgressionModel;
    juce::OwnedArray<PatchModel> patchModels;
    // The built-in "Chords" patch: the current chords as they stand, rendered by the edit page for
    // its drag box. It has no tile, yet pressing that box makes it the active patch, so it lives as
    // long as this model and a restored state finds it by its name like a library patch.
    std::unique_ptr<PatchModel> chordsPatch;
    // Its script: its one page, kept as readable page XML in the resources.
    static juce::String getChordsPatchScript();
    DawSyncedMidiFilePlayer dawSyncedMidiFilePlayer;
    std::unique_ptr<GeneratorMidiPlayer> generatorMidiPlayer;
    // The settings below are written on the message thread (and by a restore) and read by the
    // render jobs' threads, so each is handed over as one atomic value.
    std::atomic<PatchModel*> activePatchModel { nullptr };
    bool exportIntoSubfolders = true;
    // The threads that hold the message gate: a restore's, and the message thread while it applies
    // a restored filter. No thread while none does.
    std::atomic<std::thread::id> restoreThread {}, filterThread {};
    // Written on the message thread; a save on the host's state thread reads it.
    std::atomic<int> currentPageIndex { 0 };
    // Read by the audio thread's tick arithmetic; written only by the constructor and the restore.
    std::atomic<double> bpm { defaultBpm };
    std::atomic<double> swing { defaultSwing };
    // Written on the message thread and by a restore, read by a job when it hands the active clip
    // over: change it with setSoundName and read it with getSoundName (settingsLock).
    juce::String soundName { automaticSoundName };
    std::atomic<double> speedModificator { defaultSpeedModificator };
    std::atomic<int> swingType { defaultSwingType };
    std::atomic<int> octaveShift { 0 };
    // The key every render reads. A render copies it into renderScale when it starts, so writers go
    // through changeScale (settingsLock) and other threads read a copy (copyScaleInto); the message
    // thread, the only writer besides a restore, may read it in place.
    ScaleModel scaleModel;
    // generateMidiDataForPatch after the key is in renderScale (the caller holds the render lock).
    void renderWithTakenKey (PatchModel* patch, const juce::MidiFile& chordFile, const juce::MidiMessageSequence& chordSequence);
    // What renders made of the last few progressions before a patch plays them (see
    // GeneratorModelRender.cpp); only under the render lock.
    struct RenderInput;
    std::vector<std::shared_ptr<RenderInput>> renderInputs;
    // The key of the render that holds the render lock.
    ScaleModel renderScale;
    std::atomic<int> hashCodeForChordsAndScale { 0 };
    PluginModel* pluginModel = nullptr;
    // A job runs (from its start to its end, also after a cancel).
    std::atomic<bool> isGenerating { false };
    std::unique_ptr<GeneratorTaskInvisible> generatorTaskInvisible;
    std::unique_ptr<GeneratorTaskTimer> generatorTaskTimer;
    // The tags and the filter keep their state in these objects; the references below name it as
    // the rest of the model does.
    PatchTags patchTags;
    PatchModelFilterHost patchFilterHost;
    PatchFilter patchFilter { patchFilterHost, patchTags };
    juce::String& searchString = patchFilter.searchString;
    juce::StringArray& allTags = patchTags.allTags;
    juce::StringArray& availableTags = patchFilter.availableTags;
    juce::StringArray& selectedTags = patchFilter.selectedTags;
    juce::HashMap<juce::String, juce::StringArray>& selectedTagsByCluster = patchFilter.selectedTagsByCluster;
    juce::StringPairArray& tagClusters = patchTags.tagClusters;
    juce::HashMap<juce::String, juce::Colour>& tagColours = patchTags.tagColours;
    juce::HashMap<juce::String, juce::Colour>& tagTextColours = patchTags.tagTextColours;
    juce::HashMap<juce::String, int> patchCountForName { 101 };
    // Written by refreshSoundChoices (construction, the message thread, the sound list's thread)
    // under settingsLock, which every reader takes: resolvePreviewSound, getSoundNames.
    juce::HashMap<juce::String, juce::String> soundFontForSoundName { 101 };
    juce::StringArray soundNames;
    // The sound menu's entries as they are now.
    juce::StringArray getSoundNames() const;
    PatchSoundNames soundChoices;
    // The sound list whose "names.txt" soundChoices holds the lines of.
    std::shared_ptr<const SoundList::Listing> soundChoicesListing;
    juce::HashMap<juce::String, juce::StringArray> tagsForName { 101 };

    bool scrollToCurrentPatchPending = false;
    // The chord-progression data string when the edit page was opened from the main page; the edit
    // page's confirmation compares against it and empties it.
    juce::String chordProgressionDataStringBeforeEdit;

private:
    // What the views read of the host state: kept apart so that a restore on the host's state thread
    // can leave it to the message thread, and a save on that thread reads a copy.
    struct ViewState
    {
        juce::String searchString;
        juce::StringArray selectedTags;
        int currentPageIndex = 0;
    };

    // Runs a restore's view part on the message thread when the restore came on another thread.
    class RestoredViewApplier : public juce::AsyncUpdater
    {
    public:
        explicit RestoredViewApplier (GeneratorModel& owner) : generator (owner) {}
        ~RestoredViewApplier() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { generator.applyPendingRestoredView(); }

    private:
        GeneratorModel& generator;
    };

    void setDefaults();
    void readGeneralElement (const juce::XmlElement& general, ViewState& view);
    // The restored search text and tags replace the filter state (steps of the restore that the
    // views read); messages stay gated as during the rest of the restore.
    void applyRestoredFilter (const ViewState& view);
    // The restore's last steps: the page it asks for, then "gmSetModelFromXml".
    void openRestoredPage (int pageToOpen);
    void applyPendingRestoredView();
    // Message thread: copies the live search text, tags and page for a save on another thread.
    void publishViewState();
    ViewState getViewStateForSaving() const;
    mutable juce::CriticalSection viewStateLock;
    ViewState savedViewState;
    // A restore's view part that the message thread has not applied yet.
    std::unique_ptr<ViewState> pendingRestoredView;
    // Clears every patch's rendered clip and hides all but the active patch.
    void invalidateRenderedPatches();
    // Publishes a rendered clip with the gain and length of this render as one record. Under the
    // render lock: the record is the one that the last holder of an earlier one left, when there is one.
    void storeClip (PatchModel* patch, MidiFileRecorder& recorder);
    void storeClip (PatchModel* patch, juce::MidiFile&& clip);
    std::shared_ptr<RenderedClip> takeSpareClip();
    void publishFilledClip (PatchModel* patch, std::shared_ptr<RenderedClip> record);
    // Where a record that storeClip made is left when every holder has let go of it; shared with
    // the records, which may outlive the generator.
    std::shared_ptr<RenderedClipSpare> clipSpare;
    // setMidiFileForDawPlay with the patch's clip as last published, looped at the progression's end.
    void handOverClipOf (const PatchModel& patch);
    void selectRestoredTags (const juce::String& text, ViewState& view) const;

    // The preview synthesizer's output gain, which the host state carries (and the left column's
    // gain knob sets); kept here only for a model without a plug-in model.
    float getPreviewOutputGain() const;
    void setPreviewOutputGain (float gain);
    float previewOutputGain = 1.0f;
    // Guards the key and the sound name (see scaleModel and soundName).
    juce::CriticalSection settingsLock;

    // A sound for the preview and when it was chosen. Whatever may change the sound (a setting, the
    // active patch, the page, a new sound list) is changed first, then numbered, then resolved: a
    // choice numbered later has seen every change made before an earlier one was numbered.
    struct PreviewSoundChoice
    {
        juce::uint64 number = 0;
        juce::String sound;
    };
    // resolvePreviewSound under a new number.
    PreviewSoundChoice choosePreviewSound();
    PreviewSoundChoice numberPreviewSound (const juce::String& sound);
    // The sound, its high-pass and, when given, the clip's gain to the preview synthesizer, unless a
    // choice numbered later has been handed over already: the message thread, a render job's thread
    // and the sound list's thread hand over in any order, and the latest choice is the one that plays.
    void handOverPreviewSound (const PreviewSoundChoice& choice, std::optional<float> gain);
    // setMidiFileForDawPlay with a sound chosen before.
    void handOverForDawPlay (juce::MidiFile file, int lengthHint, const PreviewSoundChoice& sound, float gain);
    std::atomic<juce::uint64> previewSoundChoices { 0 };
    // Never taken with settingsLock held; held while the synthesizer is asked for the switch, which
    // takes only its loader lock and the sound list's, briefly.
    std::mutex previewSoundLock;
    juce::uint64 handedOverChoice = 0;

    void sendGatedMessage (const juce::String& message);

    // One save or restore at a time.
    juce::CriticalSection stateLock;
    RestoredViewApplier restoredViewApplier { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (GeneratorModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorModel)
};
