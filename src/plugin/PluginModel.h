#pragma once

#include "JuceIncludes.h"
#include "foundation/EngineGate.h"
#include "foundation/InputTransformerModel.h"
#include "foundation/MonotonicClock.h"
#include "foundation/TemporaryClipFolder.h"
#include "patterns/PageHost.h"
#include "persistence/LoadSaveHost.h"
#include "plugin/CcTickManager.h"
#include "plugin/EngineCommandQueue.h"
#include "plugin/EngineRecords.h"
#include "plugin/EnginePages.h"
#include "plugin/Sequencer.h"
#include "plugin/PatternIdMap.h"
#include "plugin/RenderLock.h"
#include "preview/SynthAudioSource.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class PageModel;
class PatternModel;
class PluginModel;
class LoadSave;
class TagBrowserDataModel;
class MidiFileRecorder;
class VersionManager;
class SubProject;
class PageXmlExtension;
class GeneratorModel;
class MidiConverterModel;
class PluginLookAndFeel;
class ThemeManager;
class FullScreenComponent;
class ChordChangeInfo;
class PatchModel;
class Sequencer;

// Owns the clipboard page, a page that never announces anything.
class ClipboardPageHolder
{
public:
    ClipboardPageHolder (PluginModel* owner, PageModel* page);
    ~ClipboardPageHolder();

    PluginModel* pluginModel = nullptr;
    std::unique_ptr<PageModel> pageModel;

private:
    JUCE_DECLARE_NON_COPYABLE (ClipboardPageHolder)
};

// The central model of one plug-in instance. Every model, view and engine object of the instance
// reaches the rest of the system through it, so its members are public and read directly.
class PluginModel final : public juce::ActionBroadcaster,
                          public juce::ActionListener,
                          public juce::Timer,
                          public PageHost,
                          public LoadSaveHost,
                          private GateLeaveListener
{
public:
    static constexpr int numPages = 12;
    static constexpr double changeReportingDelayMs = 10500.0;
    // Events a live take records in its reserved storage (a minute or more of dense playing), and in
    // each further chunk the message thread makes ahead of need.
    static constexpr int liveRecordingReservedEvents = 16384;

    PluginModel();
    ~PluginModel() override;

    void timerCallback() override;
    void actionListenerCallback (const juce::String& message) override;

    //==============================================================================================
    // Pattern registry. Creation may run on several threads at once and lookups on any thread while
    // it grows; a lookup takes no lock and allocates nothing.
    PatternModel* createNewPatternModelAndAddItToTheMap (juce::String patternString) override;
    PatternModel* getPatternModelForId (int id) const noexcept override;

    // The rest of what pages and patterns ask of their host.
    bool isRenderingPatch() const noexcept override { return renderingPatch.load() != 0; }
    InputTransformer& getHostInputTransformer() noexcept override { return inputTransformer; }
    EngineGate& getEngineGate() noexcept override { return engineGate; }
    // While live blocks run, notes that the calling thread changes the page: leaving the gate, it
    // hands the engine new copies of the pages it changed.
    EngineGate& getEngineGateToChange (const PageModel* page) noexcept override;
    bool copyPatternThroughXml (PatternModel& source, PatternModel& target) override;
    PluginModel* getPluginModel() noexcept override { return this; }
    // Takes the pattern out of the registry and deletes it. Only for a pattern that no other thread
    // can reach: one of a page that a single thread built for itself and no longer needs.
    void deletePatternModel (int id);

    //==============================================================================================
    // Counts a change of the plug-in state for the host: nothing while the current page's gate is
    // closed or before 10.5 s have passed since construction; then the counter runs 0..997.
    void informHostAboutChanges() override;

    // Stores the number without waiting time or modulo; sends "internalChangeNumberChange" when it
    // changed. The audio processor calls it for the host's parameter and state restore.
    void setInternalChangeNumber (int number);

    //==============================================================================================
    // Pages and the main screen
    void setCurrentPageNumber (int page, bool force);
    void setMainScreenPage (int screenPage);

    // The sub-project's part of the page XML; null while there is no sub-project.
    PageXmlExtension* getPageXmlExtension() override;
    // Makes the sub-project follow the current page: its slot, its page header bar, its button.
    void bringSubProjectToCurrentPage();

    // The editor's main screen calls this once it has become visible.
    void theUiOpensAndIsVisibleNow();
    // Shows the onboarding panel that the first opening asked for, in the open editor, unless a
    // factory-data installation is still writing the image it shows: the installation's end calls
    // this again.
    void showOnboardingWhenDue();
    // Hands the pattern to the converter and shows the converter window of the open editor.
    void showMidiConverterComponent (PatternModel* pattern);

    // The example chord progression that the onboarding window offers: the factory progression that
    // the variable "demoFileName" names ("fileNotFound" when the variable is empty).
    juce::File getExampleChordProgressionFile();
    // Loads it into the generator's chord-progression model; false when there is nothing to load.
    bool loadExampleChordProgression();

    // An asynchronous "Attention" box with one "OK" button, associated with the open editor.
    void showAttentionMessage (const juce::String& text) override;

    // What the file service asks of its owner.
    LoadSave* getLoadSave() noexcept override { return loadSave.get(); }
    juce::Component* getEditorComponent() noexcept override { return editor; }
    void presetFilesWereAdded() override;
    InputTransformer& getSettingsInputTransformer() noexcept override { return inputTransformer; }
    juce::HashMap<juce::String, juce::String>& getStringVariables() noexcept override { return stringVariables; }
    juce::HashMap<juce::String, double>& getDoubleVariables() noexcept override { return doubleVariables; }
    void settingsFileWasWritten() override;

    // The whole-plugin state: the general settings and all twelve pages; a copy of cachedXml while
    // that is set.
    juce::XmlElement getXml();
    // While set, the host is given this state instead of the live one (an edit that is not
    // confirmed yet).
    std::unique_ptr<juce::XmlElement> cachedXml;

    // Loads a page preset file into the page (not its page settings); tells the user when it fails.
    void loadPageFromFilename (PageModel* page, juce::String path);

    //==============================================================================================
    // The open editor's size. Unscaled: "uiWidth" x "uiHeight" when both are above 10, else
    // 1100 x 660. setUiScaling scales the open editor: inside a VST3 or LV2 host by a transform of
    // the root and a new editor size (plugin/HostWindowScale.h), elsewhere by the desktop scale
    // alone; unless onlyResize it also saves "uiScaleFactor". Only while an editor is open.
    // The factor shown is the chosen one, or the largest that keeps the editor's window (with the
    // app's own title bar and border) inside the user area of its display, but not below
    // smallestFittedUiScale; the stored factor stays the chosen one. The app's own window is moved
    // back inside that area.
    int getUnscaledPluginWidth();
    int getUnscaledPluginHeight();
    void setUiScaling (double scaleFactor, bool onlyResize);
    double getUiScaleThatFits (double chosen);
    static constexpr double smallestFittedUiScale = 0.5;

    //==============================================================================================
    // Pages and patterns: copies held as XML text in the model, files through the platform's file
    // chooser. An index of -1 stands for the current page.
    void copyPage (PageModel* page, int index, bool internal);
    void pasteToPage (PageModel* page, bool internal);
    void copyPattern (PatternModel* pattern);
    void pasteToPattern (PatternModel* pattern);
    void loadPage (PageModel* page, int unused);
    void savePage (PageModel* page, int index);
    void loadPattern (PatternModel* pattern);
    void savePattern (PatternModel* pattern);
    // The second half of savePage: writes the text to the chosen path (".pge" added when missing).
    void writePageFile (PageModel* page, const juce::String& chosenPath, const juce::String& documentText);

    //==============================================================================================
    // Variables text and settings values
    void loadVariables();
    int getIntVariable (juce::String key, int defaultValue);
    double getDoubleVariable (juce::String key, double defaultValue);
    // Opaque black when the key has no colour.
    juce::Colour getColourVariable (juce::String key);

    //==============================================================================================
    // Engine operations that pages, patterns, the editor and render callers ask for. Each is a
    // command that the engine carries out between two blocks: at once when the calling thread
    // holds engineGate (inside a block, or inside a change scope) or when no live block processing
    // is running; otherwise it is queued and the next block runs it before anything else.
    void stopRunningSequencers() override;
    void removeAllInputNotesFromRunningSequencers (bool clearHeldNotes) override;
    void hardStopAllSequencersAndReuseInputNotesToStartNewSequencers();
    void requestStopOfFreeRunningSequencers();
    // Puts the playback clock back to its start state.
    void applyTimingRestart() override;
    void postEngineCommand (EngineCommand command);

    // Live blocks come in on the audio thread from now on (the processor's prepareToPlay), or no
    // longer (releaseResources; the commands still queued then run at once).
    void setLiveBlockProcessing (bool live);

    // Held by any thread for the stores with which it changes the pages, patterns and steps (see
    // EngineGate), and for a whole block by the thread that runs one, unless live blocks run: those
    // play the engine's copies of the pages, which a writer that leaves the gate hands over.
    EngineGate engineGate;
    // The engine's own state (sequencers, held notes, clock): held by the thread that runs a block
    // and by any thread that runs an engine command. Taken after engineGate, never before it.
    EngineGate engineStateGate;
    // The page of that number as the engine plays it: live, its copy. For a thread that holds
    // engineStateGate.
    PageModel* enginePage (int number) const noexcept;

    //==============================================================================================
    // Block processing engine. processBlock runs live once per audio block, or offline once for a
    // whole render (offlineRendering set, the input chords placed on the sample positions of their
    // ticks). Returns the produced MIDI at sample positions of the block; midi is cleared.
    // The returned buffer is the model's own and stays valid until the next call.
    const juce::MidiBuffer& processBlock (int numSamples, juce::MidiBuffer& midi, juce::AudioBuffer<float>* audio,
                                          PatchModel* patch, juce::Array<ChordChangeInfo>* changes);
    // Reserves, before live blocks come, everything the block processing would otherwise allocate
    // on the audio thread: buffers for blocks of up to maximumBlockSize samples, kept sequencers,
    // the recorder's storage. The audio processor calls it from prepareToPlay.
    void prepareLiveEngine (int maximumBlockSize);
    // The bytes that a live block's output may take (each buffer it goes through has that room),
    // and the short events that the preview synthesizer takes per block: one tick however full,
    // and a dense rate per sample beyond it. What does not fit leaves first in the next block.
    static int liveOutputRoomFor (int maximumBlockSize) noexcept;
    // Set by prepareLiveEngine; 0 before, and nothing bounds the output then (nor offline). It may
    // be lowered afterwards, never raised.
    int liveOutputRoom = 0;
    // The output-only path: plays the generator's preview player tick by tick. The returned buffer
    // is the model's own (reserved by prepareLiveEngine) and stays valid until the next call.
    const juce::MidiBuffer& processBlockOutput (int numSamples, juce::MidiBuffer& midi, juce::AudioBuffer<float>& audio);

    void addInputNoteIfNeeded (int note, juce::uint8 velocity);
    // Ownership of the sequencer passes to the model.
    void addSequencer (Sequencer* sequencer);
    void removeNoteFromPlayingNotes (int channel, int note);

    //==============================================================================================
    // Transport sync and stop detection
    // Derives the tick arithmetic from tempo and sample rate; with hostUpdate (audio thread, after
    // each copy of the host position) also places tick 0 on the host's timeline and follows jumps.
    void calculateTickAdder (bool hostUpdate);
    void hostStopsPlaying();
    void nonHostStopsPlaying();
    void cleanUpPreviousNotesInTransformers();

    //==============================================================================================
    bool boardingInstructionsPending = false;
    juce::Component* editor = nullptr;
    InputTransformer inputTransformer;
    // The parts the model owns. The destructor resets them in an order of its own (see there), not
    // in reverse declaration order: some parts use others and the pages while they go.
    std::unique_ptr<ClipboardPageHolder> clipboardPage;
    std::unique_ptr<LoadSave> loadSave;
    std::unique_ptr<TagBrowserDataModel> tagBrowserDataModel;
    std::unique_ptr<MidiFileRecorder> midiFileRecorder;
    std::unique_ptr<VersionManager> versionManager;
    std::unique_ptr<SubProject> subProject;
    std::unique_ptr<GeneratorModel> generatorModel;
    std::unique_ptr<MidiConverterModel> midiConverterModel;
    PluginLookAndFeel* lookAndFeel = nullptr;
    SynthAudioSource synthAudioSource;
    // Pitch-bend ramps that the sequencers start.
    CcTickManager ccTickManager;
    // Written by another thread to end an offline render early; the render that it ends lowers it
    // again, so it never cuts the next render short.
    std::atomic<bool> renderAbort { false };
    // An offline render passes by the ticks in which nothing but time passes. Off, it runs every
    // tick in full, as the live engine does; the clips are the same (tests compare the two).
    bool passQuietTicks = true;
    // Whether an offline block hands back the events that it sends. A patch render keeps only the
    // recording and turns it off for its block; the recording is the same either way.
    bool offlineOutputKept = true;
    // Test hook: when set, an offline render calls it at every tick at which it asks whether to end
    // early (every tick that runs, and every 32nd tick that only passes), just before it asks; a
    // test holds a render there to cancel it in its middle. The render passes its quiet ticks as
    // it does without the hook. Set only while no render runs.
    std::function<void (juce::int64 tick)> offlineRenderCheckpoint;
    // Where the stop detection and the engine's activity read the time; a test hands in its own
    // before any block runs.
    MonotonicClock* clock = &MonotonicClock::system();
    // Every offline render of this model runs under it; see RenderLock.h.
    RenderLock renderLock;
    // The clips dragged out of this instance; removed after everything that writes them is gone.
    TemporaryClipFolder clipFolder;
    bool developerMode = false;
    bool pageSwitchingAllowed = true;
    bool shuttingDown = false;
    bool factoryDataCheckedByEditor = false;
    // An editor opened while the start's installation was still under way: how it went is shown
    // when it ends.
    bool factoryDataReportWanted = false;
    bool uiShownOnce = false;
    // Non-zero while the pattern generator builds or renders a patch (on its own thread); pages,
    // patterns and steps stay silent meanwhile.
    std::atomic<int> renderingPatch { 0 };
    bool settingsFolderNotWritable = false;
    juce::String settingsFolderErrorText;
    // Why the last installation of the factory data failed, with where; empty after one that
    // succeeded. The editor shows it once it is open.
    juce::String factoryDataErrorText;
    int internalChangeNumber = 0;
    // Lowest id that may still be free; only grows. Guarded by patternRegistryLock.
    int nextPatternId = 0;
    // The page that the editor shows and that setCurrentPageNumber chose; the engine follows it
    // between blocks (enginePageNumber).
    std::atomic<int> currentPageNumber { 0 };
    int mainScreenPage = 0;
    bool offlineRendering = false;
    ChordChangeInfo* currentChordChangeInfo = nullptr;
    FullScreenComponent* fullScreenComponent = nullptr;
    // The same root view as a plain component, its theme and its converter window, registered by
    // the editor beside fullScreenComponent and lookAndFeel: the model's own code reaches the open
    // editor only through these (parent of dialogs, scaling, repaints, theme changes).
    juce::Component* rootView = nullptr;
    ThemeManager* editorThemeManager = nullptr;
    juce::Component* midiConverterView = nullptr;
    juce::String pageCopyBuffer;
    juce::String internalPageCopyBuffer;
    juce::String patternCopyBuffer;
    std::unique_ptr<juce::FileChooser> fileChooser;
    // Notes sounding at the output, with the sequencer and pattern that started them.
    ChannelNoteTable<NoteStarter> playingNotes;
    int soundingNoteCount = 0;
    // Note-ons held back by one tick (velocity), because the same note ended in the tick before.
    ChannelNoteTable<int> deferredNoteOns;
    // Every pattern of the instance under its id; owns the patterns.
    PatternIdMap patternModelsById;
    // Makes finding a free id and inserting the new pattern one step.
    juce::CriticalSection patternRegistryLock;
    // In order of creation.
    SequencerList runningSequencers;
    juce::OwnedArray<PageModel> pages;
    // The page that patch scripts run on, one run at a time under the render lock; made by the
    // first run and set back to new by every later one (see PatchPageModel).
    std::unique_ptr<PageModel> patchScriptPage;
    // Notes held at the input, by note number.
    IntKeyTable<InputNote> heldInputNotes;
    // Some held note has no sequencer yet.
    bool unassignedInputNotes = false;
    juce::AudioPlayHead::CurrentPositionInfo hostPosition;
    int ticksPerQuarter = 96;
    double lastInputEventMs = 0.0;
    double startTimeMs = 0.0;
    bool changeReportingArmed = false;
    double startPpq = -1.0;
    juce::uint64 sampleCounter = 0;
    double nextTickSample = 0.0;
    juce::uint64 outputSampleCounter = 0;
    double outputNextTickSample = 0.0;
    // Any thread may restart the timing; the output clock belongs to the audio thread, which takes
    // the request at the start of its next output block.
    std::atomic<bool> outputClockRestartRequested { false };
    double samplesPerTick = 0.0;
    // written when the tempo changes on the message thread, read by the audio thread
    std::atomic<double> generatorSamplesPerTick { 0.0 };
    double quartersPerSample = 0.0;
    juce::int64 currentTick = -1;
    juce::int64 ticksSinceInputNote = -1;
    int restartCount = 0;
    double sampleRate = 44100.0;
    double bpmInUse = 120.0;
    bool playbackStarted = false;
    bool hostedAsAudioUnit = false;
    bool hostedAsVst3 = false;
    bool startOffBeat = false;
    juce::HashMap<juce::String, juce::String> stringVariables { 101 };
    juce::HashMap<juce::String, int> intVariables { 101 };
    juce::HashMap<juce::String, double> doubleVariables { 101 };
    juce::HashMap<juce::String, juce::Colour> colourVariables { 101 };

    // Lowest and highest tempo that the tick arithmetic accepts; 0 or an unusable value means 120.
    static constexpr double lowestUsableBpm = 1.0;
    static constexpr double highestUsableBpm = 999.0;

private:
    // The engine's state is changed by the thread that runs the block processing. The stop
    // detection's timer runs on the message thread, so it hands its stop over: while blocks come
    // in, it asks the engine to check at the start of the next block; only while no block has come
    // for a while does it stop playback itself, holding engineGate, which the block processing
    // also holds.
    void checkStopDetection();
    void armStopDetection();
    void noteEngineActivity();

    // The tick steps of one new tick at sample position p; false when an abort was seen.
    bool runTickSteps (int p, bool lastTickOfRender, PatchModel* patch, juce::Array<ChordChangeInfo>* changes);
    // Whether the render goes on at the current tick: the test hook, the abort, and at every 32nd
    // tick the thread's exit request (false: it ends here).
    bool renderGoesOn();
    void countTick (juce::Array<ChordChangeInfo>* changes) noexcept;
    void followChordChanges (juce::Array<ChordChangeInfo>& changes) noexcept;
    // Offline, the ticks before offlineTicksQuietUntil from sample i of the block on: no sequencer,
    // ramp, held note or waiting note has anything to do in them, so only what every tick does
    // runs (the chord look-up, the input counter, the recorder's clock, and at every 32nd tick the
    // question whether to end). The run ends before the next input's position, before the block's
    // last tick and before a position that starts no tick; i, and index (i / step), are left at
    // the first position it did not pass. False when the render ends. Both loops of the block
    // pass their quiet ticks here.
    struct QuietRunClock
    {
        // The block's clock sums are exact: its tick is a whole number of 2^-20 samples and the
        // block short enough that every sum and position of it is exact in a double.
        bool exact = false;
        // The next input's position, and (exact only) the index of the first tick at or after it.
        int inputPosition = 0;
        juce::int64 firstIndexAtInput = 0;
        // The block's last tick number.
        int lastIndex = 0;
    };
    bool runQuietTicks (int& i, int& index, int step, int numSamples, const QuietRunClock& blockClock,
                        juce::Array<ChordChangeInfo>* changes);
    // Offline, where the next tick starts after tick: every position is a tick, and tick k lies at k
    // tick lengths. A running sum of tick lengths drifts from that product at most tempos; where it
    // passed a whole sample that the product falls short of, a position started no tick and the
    // render ended a tick short, which drops its clip.
    double offlineClockAfter (juce::int64 tick) const noexcept { return (double) (tick + 1) * samplesPerTick; }
    // After an offline tick that ran the sequencers: the first later tick in which they, or
    // anything else but a ramp, have something to do.
    juce::int64 nextOfflineSequencerTick() const;
    // Held notes with a pitch-bend ramp or a recentring to send: the tick sends ramp events, and
    // offline the next tick acts.
    bool rampsAct() const noexcept;
    bool keepsBlockOutput() const noexcept { return ! offlineRendering || offlineOutputKept; }
    void emitTickOutput (int p);
    void startSequencersForHeldNotes (PageModel* page);
    void recomputeUnassignedInputNotes();
    void removeInputNoteFromRunningSequencers (int note);
    double collectorTimeStamp (int p) const noexcept;
    static double usableBpm (double bpm) noexcept;

    // The engine side of the commands; each runs under engineStateGate.
    void runEngineCommand (const EngineCommand& command);
    void drainEngineCommands();
    void stopRunningSequencersNow();
    void removeAllInputNotesNow (bool clearHeldNotes);
    void hardStopAndReuseHeldNotesNow();
    void requestStopOfFreeRunningNow();
    void timingRestartNow();
    void hostStopsPlayingNow();

    EngineCommandQueue engineCommands;
    std::atomic<bool> liveBlockProcessing { false };
    // The page the engine plays; written only under engineStateGate, by the page-switch command.
    int enginePageNumber = 0;

    // The gate a block holds for the pages it reads: none for a live block, which plays copies.
    EngineGate* pagesGateOfBlocks() noexcept;
    // While live blocks run, a writer leaving engineGate hands the engine copies of the pages.
    void leavingGate() override;
    void handOverPages (juce::uint32 changedPages);
    // The engine side: plays set from now on (null: the pages themselves).
    void playPages (EnginePageSet* set);
    EnginePageSets enginePageSets;
    // The copies the engine plays; engine state.
    EnginePageSet* playedPages = nullptr;
    std::atomic<bool> stopDetectionArmed { false };
    // Set once live blocks are prepared: the stop detection's timer then runs on, because starting
    // a timer allocates and the audio thread only arms it.
    std::atomic<bool> stopDetectionTimerKept { false };
    std::atomic<bool> stopDetectionRequested { false };
    std::atomic<double> lastEngineActivityMs { 0.0 };

    // What processBlock hands back.
    juce::MidiBuffer blockOutput;
    // The held notes' keys while their entries change.
    juce::Array<int> heldNoteKeys;
    // The block's output as it is made, in time order: the events the engine sends and the input
    // events that are not notes; and the events of this tick.
    juce::MidiBuffer engineEvents;
    juce::MidiBuffer tickEvents;
    // The input events that are not notes go out ahead of the engine's events at their position:
    // the next input event to look at.
    juce::MidiBufferIterator nextPassThrough, endOfPassThrough;
    // Live, what did not fit into a block's room waits here (every event at position 0, in order)
    // and leaves first in the next block: the output, and the preview synthesizer's share; a block
    // takes them over through the scratch. Each has the room of a block's output; what does not
    // fit here either is dropped.
    juce::MidiBuffer carriedOutput, carriedPreview, carriedScratch;
    // The room of this block's output: liveOutputRoom live, 0 (no bound) offline.
    int outputRoom = 0;
    // Once an event of the block did not fit, the ones after it wait too, so that order holds.
    bool carryingOutput = false;
    // Events queued to the preview synthesizer since it last took its queue.
    int previewQueued = 0;
    void sendOutput (const juce::uint8* data, int size, int position);
    void sendPassThroughUpTo (int position);
    void sendTickEvents();
    void queueForPreview (const juce::MidiMessage& message, double timeStamp);
    bool previewHasRoomFor (int events) const noexcept;
    void sendCarriedEvents();
    // Scratch of one tick, kept so that a tick builds no new tables.
    juce::Array<MidiMessageOwner> tickOutput;
    // The tick's note-ons and note-offs as indices into tickOutput, and the pairs that both end
    // and start in the tick.
    ChannelNoteTable<int> tickNoteOns;
    ChannelNoteTable<int> tickNoteOffs;
    ChannelNoteTable<bool> tickColliding;
    // The input events of one position, read in place from the block's input (valid while the
    // block runs), and whether each is left out.
    struct InputEvent
    {
        const juce::uint8* data = nullptr;
        int size = 0;
        bool ignored = false;

        // Byte i of the message, 0 past its end (as juce::MidiMessage reads a short message).
        int byte (int i) const noexcept { return i < size ? data[i] : 0; }
        bool isNoteOn() const noexcept { return (data[0] & 0xf0) == 0x90 && byte (2) != 0; }
        bool isNoteOff() const noexcept { return (data[0] & 0xf0) == 0x80 || ((data[0] & 0xf0) == 0x90 && byte (2) == 0); }
        bool isAllNotesOff() const noexcept { return (data[0] & 0xf0) == 0xb0 && byte (1) == 123; }
        int note() const noexcept { return byte (1); }
        int velocity() const noexcept { return byte (2); }
    };
    juce::Array<InputEvent> eventsAtPosition;
    // The block's chord changes as (position, index into its array), by position, and the next
    // one to look at: ticks come in order, so each tick looks at one entry.
    std::vector<std::pair<int, int>> chordChangesByPosition;
    size_t nextChordChange = 0;
    // Offline: the ticks before this one have nothing to do but pass (see runQuietTick).
    juce::int64 offlineTicksQuietUntil = 0;
    // Offline: the ticks before this one leave the sequencers alone (see runTickSteps).
    juce::int64 offlineSequencersQuietUntil = 0;
    // The thread that runs this block offline (null for one that is no juce::Thread).
    juce::Thread* offlineRenderThread = nullptr;
    juce::Array<InputNote> heldNotesAside;
    // The preview player's events of one tick, reserved so that the output path never grows it.
    juce::Array<juce::MidiMessage> previewTickMessages;
    // What processBlockOutput hands back.
    juce::MidiBuffer outputOnlyBlock;

    // Start-up and teardown steps, in the order the constructor and destructor run them.
    void chooseStartingPreviewSound();
    void registerWithSettingsHelper();
    void createBaseDirectories();
    void readDeveloperMode();
    void installFactoryDataWhenDue();
    void testThatTheSettingsFolderIsWritable();
    void noteHowTheFactoryDataInstallationWent (bool installed);
    // On the message thread, once the start's installation has ended.
    void factoryDataInstallationEnded (bool installed);

public:
    // After an installation in the editor's window: keeps why it failed (factoryDataErrorText)
    // and shows it.
    void reportFactoryDataInstallation();

private:
    void unregisterFromSettingsHelper();
    void showOnboardingWindow();

public:
    // The first opening's onboarding panel, shown inside the editor; closed with its editor.
    std::unique_ptr<juce::Component> onboardingWindow;
    void closeOnboardingWindow();

private:
    JUCE_DECLARE_NON_COPYABLE (PluginModel)
    JUCE_LEAK_DETECTOR (PluginModel)
};
