#pragma once

#include "JuceIncludes.h"
#include "foundation/InputTransformerModel.h"
#include "foundation/KeptObjectList.h"
#include "foundation/NoteArray.h"
#include "plugin/EngineRecords.h"
#include "plugin/SwingPoints.h"

#include <array>
#include <limits>

class PluginModel;
class PageModel;
class PatternModel;
class StepData;
class Sequencer;

// One MIDI event that a sequencer made in a tick. The message's time stamp is the event's lag in
// ticks behind the engine's current tick.
struct MidiMessageOwner
{
    Sequencer* owner = nullptr;
    int patternId = 0;
    juce::MidiMessage message;
    // The pattern's channel as the event was made, unclamped: the engine keys its note tables by it
    // and would otherwise look the pattern up again for every event.
    int channel = 1;
};

// One running voice of the step-sequencer engine: plays the top-level patterns of one page for the
// notes held at the input (one sequencer per note, per chord, or free-running on the clock). The
// engine calls processNewTick once per tick; the sequencer appends the tick's MIDI to the list it
// is given. It runs on the thread that runs the engine and reads the page, its patterns and their
// steps without a lock: live, the engine's copy of them (see EnginePageSet).
class Sequencer
{
public:
    static constexpr int triggerPerNote = 0;
    static constexpr int triggerPerChord = 1;
    static constexpr int triggerFreeRunning = 2;

    Sequencer (PluginModel* pluginModel, PageModel* pageModel, int triggerType, juce::int64 startTick, juce::uint8 triggerVelocity);
    ~Sequencer();

    void addInputNote (int note, juce::uint8 velocity);

    void createNoteOnMessage (int patternId, int note, juce::uint8 velocity, juce::Array<MidiMessageOwner>* out, double lag);
    void stopAllNotesForPatternId (int patternId, juce::Array<MidiMessageOwner>* out, double lag, bool keepChordPitchClasses);
    void stopAllNotes (juce::Array<MidiMessageOwner>* out, double lag);

    // tick is the engine's current tick.
    void processNewTick (juce::int64 tick, juce::Array<MidiMessageOwner>* out);

    // Called after processNewTick (tick): the first later tick at which processNewTick may do
    // anything but pass, as far as this sequencer's own state tells (a step start, the tick before
    // one unless that tick would change nothing, the swing clock's next point, a wait that ends, a
    // strummed note that waits).
    // Ticks before it change nothing here, so an offline render may pass them by. noTickWithWork
    // when no tick ever will. In a patch render it also passes by step starts that only move a step
    // counter on; the next processNewTick moves those counters on before anything else.
    static constexpr juce::int64 noTickWithWork = std::numeric_limits<juce::int64>::max();
    juce::int64 nextTickWithWork (juce::int64 tick) const;

    // The note-ons of a note step; strummed chord notes wait in delayedNoteOns. tick is not read.
    void getNewNotesFromStepDataNote (PatternModel* pattern, int patternId, juce::int64 tick, StepData* step,
                                      juce::Array<MidiMessageOwner>* out, bool lateWindowOpened, double lag);

    // Leaves the table of the current chord and the pattern in noteArray.
    void calculateNoteArrayIfNeeded (PatternModel* pattern);

    // The held chord as the pattern plays it: rewritten by the first input transformer that has a
    // transformation (pattern, page, plug-in model), unless the pattern's page switches that off.
    // Valid until the next call.
    const juce::Array<int>& getChordForPattern (PatternModel* pattern);

    // Back to the state of a new sequencer, keeping every reserved storage: the plug-in model
    // takes its sequencers from a pool, so that starting one on the audio thread allocates nothing.
    void restart (PageModel* pageModel, int triggerType, juce::int64 startTick, juce::uint8 triggerVelocity);
    // What the destructor does to the steps: the activity lights that this sequencer turned on go
    // off (not while the plug-in model shuts down).
    void releaseActivityLights();
    // Goes on with another copy of the same page (the live engine's next copy, or the page itself):
    // the patterns and lit steps it keeps are looked up in page by pattern id and step index.
    void playPage (PageModel* page);

    // The MIDI channel of one of its page's patterns (1 for none).
    int channelForPattern (int patternId) const noexcept;

    //==============================================================================================
    PluginModel* pluginModel = nullptr;
    PageModel* pageModel = nullptr;
    int triggerType = triggerPerChord;
    EngineNoteList inputNotes;
    int chordChanged = 0;
    IntKeyTable<EngineNoteList> playingNotesByPattern;
    // Each entry: {pattern id, ticks to wait, note, velocity}.
    using DelayedNoteOn = std::array<int, 4>;
    juce::Array<DelayedNoteOn, juce::DummyCriticalSection, 256> delayedNoteOns;
    // The step whose activity light this sequencer turned on, per pattern.
    struct LitStep
    {
        PatternModel* pattern = nullptr;
        StepData* step = nullptr;
    };
    juce::Array<LitStep, juce::DummyCriticalSection, 64> litSteps;
    NoteArray noteArray;
    juce::uint8 triggerVelocity = 127;
    juce::Random random;
    // The dice of the steps' extra data.
    juce::Random rolls;
    juce::Array<int> activePatternIds;
    // The patterns of those ids, in the same order, found once when the group is chosen: a
    // pattern lives as long as the page that holds it, and the page outlives its sequencers.
    juce::Array<PatternModel*> activePatterns;
    IntKeyTable<int> stepCounters;
    IntKeyTable<juce::uint8> randomBytes;
    // Step starts that change nothing but the step counter, which an offline patch render passes
    // by: nextTickWithWork notes them, the next tick that runs applies those before it.
    struct PassedStepStart
    {
        int patternId = 0;
        // Where the pattern stands in the group.
        int slot = 0;
        int step = 0;
        juce::int64 tick = 0;
    };
    static constexpr int maxPassedStepStarts = 256;
    mutable juce::Array<PassedStepStart, juce::DummyCriticalSection, maxPassedStepStarts> passedStepStarts;
    bool firstPass = true;
    EngineNoteList lateNotes;
    int lateWindowTicks = 0;
    int startWaitTicks = -1;
    int latePatternId = 0;
    juce::uint8 lateVelocity = 0;
    int lateNoteOffset = 0;
    int topLevelPatternId = -42;
    bool stopAllPending = false;
    bool chooseTopLevel = true;
    bool restartStart = true;
    juce::int64 startTick = 0;
    bool stopRequested = false;
    int swingPeriod = 24;
    int swingBase = 0;
    int swingStep = -1;
    int swingLast = 0;
    int swingNext = 0;
    int sequencerRandom = 0;

private:
    enum class Dice { hold, stop };

    void chooseTopLevelPattern();
    // The ones marked forcedinline run in every tick that steps and are called from one or two places
    // (only this class's own file calls them): a call costs about as much as the little arithmetic
    // in them, so the tick's step work runs in one body.
    forcedinline void runStepTime (juce::int64 stepTime, double lag, juce::Array<MidiMessageOwner>* out);
    forcedinline void advanceSwingClock (int absoluteTick);
    void startDueDelayedNoteOns (juce::Array<MidiMessageOwner>* out, double lag);
    // Returns true when the pattern completes a cycle at this step time.
    forcedinline bool stepPattern (int patternId, PatternModel& pattern, juce::int64 stepTime, int absoluteTick,
                                   double lag, juce::Array<MidiMessageOwner>* out);
    // Passes by quiet step starts before limit, where a patch render allows it. slot: where the
    // pattern stands in the group.
    forcedinline juce::int64 nextStepTickOf (int slot, int patternId, const PatternModel& pattern, juce::int64 tick, juce::int64 limit) const;
    // The first tick after tick at which step k starts or, unless preStepIdle, the tick before it.
    forcedinline juce::int64 stepTickOf (const PatternModel& pattern, int k, juce::int64 tick, bool preStepIdle) const;
    // Whether starting step k of the pattern would move its step counter on and nothing else;
    // sounding: whether the pattern has notes sounding.
    bool stepStartChangesNothing (const PatternModel& pattern, int k, bool sounding) const noexcept;
    bool passesQuietStepStarts() const noexcept;
    // Moves the step counters on for the step starts that the ticks before tick passed by.
    forcedinline void catchUpPassedStepStarts (juce::int64 tick);
    // Whether the tick before step k of the pattern starts would leave every state as it is.
    bool preStepChangesNothing (const PatternModel& pattern, int k, bool sounding) const noexcept;
    void runPreStepTick (int patternId, PatternModel& pattern, int k, double lag, juce::Array<MidiMessageOwner>* out);
    // counter: the pattern's step counter, null while it has none.
    forcedinline void runStepStart (int patternId, PatternModel& pattern, int k, int* counter, double lag, juce::Array<MidiMessageOwner>* out);
    // What getNewNotesFromStepDataNote does, for the step start.
    forcedinline void playNoteStep (PatternModel* pattern, int patternId, StepData* step, juce::Array<MidiMessageOwner>* out,
                                    bool lateWindowOpened, double lag);
    void advanceGroup (const juce::Array<int>& completedIds);
    void setActivityLightOff (PatternModel* pattern);

    int effectiveStepLength (const PatternModel& pattern) const noexcept;
    // Steps shorter than the swing unit: the ticks between the points that split the swing
    // window, for steps of stepLength ticks.
    double swingPointSpacing (int stepLength) const noexcept;
    // Where such steps start in the swing window that the clock stands in.
    SwingPoints swingPointsFor (int stepLength) const noexcept;
    int effectiveChordChangeCode (const PatternModel& pattern) const noexcept;
    bool rollStepDice (StepData& step, Dice which, int stepCounter);
    bool rollChance (StepData& step, const juce::String& key);
    void rollPitchBend (StepData& step, const PatternModel& pattern);

    // Returns whether a transformer rewrote the chord.
    bool chordForPattern (PatternModel* pattern, juce::Array<int>& chord);
    // heldChord: the pattern's chord when it is known to be the held notes as they are; null to
    // work it out.
    void calculateNoteArrayIfNeeded (PatternModel* pattern, const juce::Array<int>* heldChord);
    // Key and input transformers hand their records over whole, so a sequencer that plays the live
    // engine's copy of a page follows those of the page and patterns it was copied from: the
    // transformers also keep the chords they remember there.
    PageModel& keyPageOf (PageModel& page) const noexcept;
    InputTransformer& transformerOf (const PatternModel& pattern) const noexcept;
    StepData* specialStepFor (PatternModel& pattern, int code);
    int moveNote (int note, int option, const juce::Array<int>& chord);

    // The last answers of effectiveStepLength and swingPointSpacing, with what they were worked
    // out from: both divide, on every tick that steps, and nearly always get the same question.
    struct KeptStepLength
    {
        int noteLength = -1;
        double speed = 0.0;
        int stepLength = 1;
    };
    struct KeptPointSpacing
    {
        int window = -1;
        int period = 0;
        int stepLength = 0;
        double spacing = 0.0;
    };
    mutable KeptStepLength keptStepLength;
    mutable KeptPointSpacing keptPointSpacing;

    // Whether the chord in chordScratch is a transformer's.
    bool chordScratchTransformed = false;
    juce::Array<int> noteArrayKey;
    // The key of the table that noteArray holds (empty for none).
    juce::Array<int> noteArrayFilledKey;
    juce::Array<juce::Array<int>> keysWithoutTable;
    int nextKeyWithoutTable = 0;
    // Some key is remembered in keysWithoutTable.
    bool keysWithoutTableKept = false;

    // Where a live note table is calculated, reserved with the sequencer.
    NoteArray::Workspace noteArrayWorkspace;
    // Where input chords are transformed, reserved with the sequencer.
    InputTransformer::Workspace transformWorkspace;
    juce::Array<int> transformedChordScratch;
    // Scratch storage of one tick, reserved with the sequencer.
    juce::Array<int> chordScratch, noteArrayChordScratch, notesScratch, playedScratch, candidates, startHereCandidates,
                     completedScratch, endedScratch, idsScratch, scaleScratch, targetsScratch;
    juce::Array<DelayedNoteOn> dueScratch;
    juce::Array<std::pair<int, int>> startedScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sequencer)
};

// The running sequencers of a plug-in model, in order of creation, and the ended ones kept for
// reuse: ending a sequencer and starting the next one on the audio thread then neither frees nor
// allocates. Owns both.
class SequencerList : public KeptObjectList<Sequencer>
{
public:
    SequencerList() : KeptObjectList (64) {}

    // A sequencer in the state of a new one: a kept one when there is one, else a new one. It does
    // not run until it is added.
    Sequencer* make (PluginModel* pluginModel, PageModel* pageModel, int triggerType, juce::int64 startTick,
                     juce::uint8 triggerVelocity);
    // The sequencer stops running: its activity lights go off and it is kept for reuse.
    void retire (int index);
    // Makes kept sequencers until there are count of them, for the audio thread to take.
    void reserve (PluginModel* pluginModel, PageModel* pageModel, int count);
};

