#include "plugin/Sequencer.h"
#include "foundation/MidiTools.h"
#include "foundation/RealtimeThread.h"
#include "plugin/PluginModel.h"
#include "plugin/CcTickManager.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
    constexpr int holdDiceOffset = 424243;
    constexpr int stopDiceOffset = 171718;
    constexpr int startWaitAboveEightyBpm = 12;
    constexpr int startWaitOtherwise = 8;
    constexpr int lateWindowLength = 12;

    // Thousandths of full velocity, and strum units, for the option numbers 1..5.
    constexpr int velocitySteps[] = { 60, 130, 230, 360, 480 };
    constexpr int strumSteps[] = { 2, 4, 6, 8, 10 };
    constexpr double strumCurveExponent = 3.4;

    // The extra-data keys, made on first use rather than while the program starts.
    struct ExtraDataKeys
    {
        const juce::String hold { "-" }, stop { "#" }, resume { "r" }, pitchBend { "p" }, note { "n" },
                           octave { "o" }, velocity { "v" }, strum { "s" }, move { "m" }, add { "a" };
    };

    const ExtraDataKeys& keys()
    {
        static const ExtraDataKeys instance;
        return instance;
    }



    bool transformerIsSet (const InputTransformer& transformer)
    {
        // The flag, not the text: the message thread may be rewriting the text meanwhile.
        return transformer.isSet.load (std::memory_order_relaxed);
    }

    // Option amount a of "n" and "o": 1..a upwards, a..-1 downwards; above 99 it means up or down by
    // up to a - 100.
    int randomOffset (juce::Random& random, int amount)
    {
        if (amount > 99)
            amount = random.nextBool() ? amount - 100 : 100 - amount;

        if (amount >= 0)
            return amount == 0 ? 1 : 1 + random.nextInt (amount);

        return amount + random.nextInt (-amount);
    }

    // The change d of "v" (velocity steps) and "s" (strum steps).
    int randomStepChange (juce::Random& random, int amount, const int (&steps)[5], bool doubleRange)
    {
        int factor = doubleRange ? 2 : 1;
        if (amount > 99)
        {
            amount = random.nextBool() ? amount - 100 : 100 - amount;
            factor = 1;
        }

        if (amount >= 1 && amount <= 5)
            return 1 + random.nextInt (factor * steps[amount - 1]);
        if (amount <= -1 && amount >= -5)
            return -(1 + random.nextInt (factor * steps[-amount - 1]));
        return amount < -5 ? 0 : 1;
    }

    // Table steps and octave of an "a" option number.
    std::pair<int, int> addNoteSteps (int option) noexcept
    {
        if (option >= 2 && option <= 8)   return { option - 1, 0 };
        if (option >= 21 && option <= 27) return { -(option - 20), 0 };
        if (option == 40)                 return { 0, 12 };
        if (option >= 41 && option <= 47) return { option - 40, 12 };
        if (option == 60)                 return { 0, 12 };
        if (option >= 61 && option <= 67) return { -(option - 60), 12 };
        return { 0, 0 };
    }

    // Whether a step's extra data holds key. Most steps hold none, and for them the map is not
    // searched: every look-up in it copies the key twice.
    bool holdsExtraData (StepData& step, const juce::String& key)
    {
        return step.extraData.size() > 0 && step.extraData.contains (key);
    }

    // The option of a key when its chance roll succeeds; keys with fewer than two values are off.
    bool rollOption (juce::Random& random, StepData& step, const juce::String& key, int& option)
    {
        if (! holdsExtraData (step, key))
            return false;

        const auto& values = step.extraData.getReference (key);
        if (values.size() < 2)
            return false;

        if (random.nextInt (100) >= values.getUnchecked (0))
            return false;

        option = values.getUnchecked (1);
        return true;
    }

    int tableNote (const NoteArray& table, juce::int64 value)
    {
        if (table.notes.isEmpty())
            return 0;

        const auto index = juce::jlimit ((juce::int64) 0, (juce::int64) table.notes.size() - 1, (juce::int64) table.anchorIndex + value);
        return table.notes.getUnchecked ((int) index);
    }

    // The number of the next step of a pattern (its step counter plus one), or -1 when the pattern
    // plays no step: it has none, or it plays once and is through.
    // counter: the pattern's step counter, null while it has none.
    int nextStepNumber (const int* counter, const PatternModel& pattern)
    {
        if (pattern.length < 1)
            return -1;

        const int k = (counter != nullptr ? *counter : -1) + 1;
        return pattern.repeat == -1 && k >= pattern.length ? -1 : k;
    }

    int nextStepNumber (const IntKeyTable<int>& stepCounters, int patternId, const PatternModel& pattern)
    {
        return pattern.length < 1 ? -1 : nextStepNumber (stepCounters.findValue (patternId), pattern);
    }

    // Steps of the swing unit or longer, and steps of a power-of-two length, lie on a grid of step
    // pairs; shorter steps split the swung intervals.
    bool stepsOnPairGrid (int stepLength, int swingPeriod, int noteLength) noexcept
    {
        return stepLength >= swingPeriod || noteLength == 2 || noteLength == 4 || noteLength == 8 || noteLength == 16
            || noteLength == 32 || noteLength == 64;
    }
}

//==================================================================================================
Sequencer::Sequencer (PluginModel* pluginModelToUse, PageModel* pageModelToUse, int triggerTypeToUse,
                      juce::int64 startTickToUse, juce::uint8 triggerVelocityToUse)
    : pluginModel (pluginModelToUse)
{
    // Enough for every chord and page that a hand or a patch plays; beyond it the storage grows.
    constexpr int notes = 128, patterns = 64;
    reserveSettled (inputNotes, notes);
    playingNotesByPattern.reserve (patterns, [] (EngineNoteList& list) { reserveSettled (list, notes); });
    reserveSettled (delayedNoteOns, 256);
    reserveSettled (litSteps, patterns);
    activePatternIds.ensureStorageAllocated (patterns);
    activePatterns.ensureStorageAllocated (patterns);
    stepCounters.reserve (patterns);
    reserveSettled (passedStepStarts, maxPassedStepStarts);
    randomBytes.reserve (2 * patterns);
    reserveSettled (lateNotes, notes);
    noteArray.notes.ensureStorageAllocated (256);
    noteArrayKey.ensureStorageAllocated (64);
    noteArrayFilledKey.ensureStorageAllocated (64);
    keysWithoutTable.resize (4);
    for (auto& key : keysWithoutTable)
        key.ensureStorageAllocated (64);

    for (auto* scratch : { &chordScratch, &noteArrayChordScratch, &notesScratch, &playedScratch, &endedScratch, &scaleScratch,
                           &targetsScratch, &transformedChordScratch })
        scratch->ensureStorageAllocated (notes);
    transformWorkspace.reserve (notes);
    for (auto* scratch : { &candidates, &startHereCandidates, &completedScratch, &idsScratch })
        scratch->ensureStorageAllocated (patterns);
    dueScratch.ensureStorageAllocated (256);
    startedScratch.ensureStorageAllocated (256);
    // The extra-data keys are made here, off the audio thread.
    keys();

    restart (pageModelToUse, triggerTypeToUse, startTickToUse, triggerVelocityToUse);
}

Sequencer::~Sequencer()
{
    releaseActivityLights();
}

void Sequencer::releaseActivityLights()
{
    if (! pluginModel->shuttingDown)
        for (const auto& lit : litSteps)
            lit.step->setActivityLight (0);

    litSteps.clearQuick();
}

void Sequencer::restart (PageModel* pageModelToUse, int triggerTypeToUse, juce::int64 startTickToUse,
                         juce::uint8 triggerVelocityToUse)
{
    pageModel = pageModelToUse;
    triggerType = triggerTypeToUse;
    triggerVelocity = triggerVelocityToUse;
    startTick = startTickToUse;

    inputNotes.clearQuick();
    chordChanged = 0;
    playingNotesByPattern.clear();
    delayedNoteOns.clearQuick();
    litSteps.clearQuick();
    noteArray.clear();
    noteArrayFilledKey.clearQuick();
    activePatternIds.clearQuick();
    activePatterns.clearQuick();
    stepCounters.clear();
    randomBytes.clear();
    passedStepStarts.clearQuick();
    firstPass = true;
    lateNotes.clearQuick();
    lateWindowTicks = 0;
    startWaitTicks = -1;
    latePatternId = 0;
    lateVelocity = 0;
    lateNoteOffset = 0;
    topLevelPatternId = -42;
    stopAllPending = false;
    chooseTopLevel = true;
    restartStart = true;
    stopRequested = false;
    swingBase = 0;
    swingStep = -1;
    swingLast = 0;
    swingNext = 0;

    random.setSeedRandomly();
    swingPeriod = pageModel->swingType == 8 ? 48 : 24;

    // Generators of its own rather than the process-wide one, which is not safe to draw from on
    // several threads at once. Seeding reads the clocks, so it happens once here rather than for
    // every roll of a step's dice.
    rolls.setSeedRandomly();
    sequencerRandom = rolls.nextInt (9999999);
}

void Sequencer::setActivityLightOff (PatternModel* pattern)
{
    for (int i = 0; i < litSteps.size(); ++i)
    {
        if (litSteps.getReference (i).pattern == pattern)
        {
            litSteps.getReference (i).step->setActivityLight (0);
            litSteps.remove (i);
            return;
        }
    }
}

void Sequencer::playPage (PageModel* page)
{
    if (page == nullptr || page == pageModel)
        return;

    pageModel = page;

    for (int i = 0; i < activePatternIds.size(); ++i)
        activePatterns.set (i, page->findPattern (activePatternIds.getUnchecked (i)));

    // The lights stay on: a step of the new copy shows its light in the same editor step.
    for (int i = litSteps.size(); --i >= 0;)
    {
        auto& lit = litSteps.getReference (i);
        auto* pattern = page->findPattern (lit.pattern->id);
        auto* step = pattern != nullptr ? pattern->steps[lit.step->stepIndex] : nullptr;
        if (step == nullptr)
        {
            lit.step->setActivityLight (0);
            litSteps.remove (i);
            continue;
        }

        lit.pattern = pattern;
        lit.step = step;
    }
}

StepData* Sequencer::specialStepFor (PatternModel& pattern, int code)
{
    // A copy's own transformers may be older than the ones the code came from.
    return pattern.isAside() ? pattern.getStepDataForSpecialChordChanges (code) : pattern.getStepDataForSpecialChordChanges();
}

PageModel& Sequencer::keyPageOf (PageModel& page) const noexcept
{
    if (page.isAside())
        if (auto* original = pluginModel->pages[page.index])
            return *original;
    return page;
}

InputTransformer& Sequencer::transformerOf (const PatternModel& pattern) const noexcept
{
    if (pattern.isAside())
        if (auto* original = pluginModel->getPatternModelForId (pattern.id))
            return original->inputTransformer;
    // Transforming remembers chords in the transformer, as it always has.
    return const_cast<InputTransformer&> (pattern.inputTransformer);
}

//==================================================================================================
void Sequencer::addInputNote (int note, juce::uint8 velocity)
{
    inputNotes.add (note);
    inputNotes.sort();
    chordChanged = 1;

    if (lateWindowTicks > 0)
        lateNotes.add (note + lateNoteOffset);

    if (triggerType == triggerFreeRunning)
        triggerVelocity = velocity;
}

int Sequencer::channelForPattern (int patternId) const noexcept
{
    // Nearly always a pattern of the group, whose few patterns are at hand.
    for (int i = 0; i < activePatternIds.size(); ++i)
        if (activePatternIds.getUnchecked (i) == patternId)
            if (auto* pattern = activePatterns.getUnchecked (i))
                return pattern->channel;

    if (auto* pattern = pageModel->findPattern (patternId))
        return pattern->channel;
    return 1;
}

void Sequencer::createNoteOnMessage (int patternId, int note, juce::uint8 velocity, juce::Array<MidiMessageOwner>* out, double lag)
{
    note = juce::jlimit (0, 127, note);
    const int channel = channelForPattern (patternId);

    out->add ({ this, patternId,
                juce::MidiMessage (MidiTools::statusForChannel (0x90, channel), note, juce::jmin (127, (int) velocity), lag), channel });

    playingNotesByPattern.getReference (patternId).add (note);

    // The note has started now, so a strummed copy of it waiting on the same channel is dropped.
    for (int i = delayedNoteOns.size(); --i >= 0;)
    {
        const auto& entry = delayedNoteOns.getReference (i);
        if (entry[2] == note && channelForPattern (entry[0]) == channel)
            delayedNoteOns.remove (i);
    }
}

void Sequencer::stopAllNotesForPatternId (int patternId, juce::Array<MidiMessageOwner>* out, double lag, bool keepChordPitchClasses)
{
    if (! playingNotesByPattern.contains (patternId))
        return;

    const int channel = channelForPattern (patternId);
    // Only strummed notes that still wait need to know which notes ended.
    const bool anyDelayed = ! delayedNoteOns.isEmpty();
    auto& ended = endedScratch;
    ended.clearQuick();

    for (auto note : playingNotesByPattern.getReference (patternId))
    {
        if (keepChordPitchClasses)
        {
            bool inChord = false;
            for (auto input : inputNotes)
                inChord = inChord || MidiTools::pitchClass (input) == MidiTools::pitchClass (note);
            if (inChord)
                continue;
        }

        // One tick earlier than the lag: a note ended on the tick before a step start is recorded
        // at the step boundary.
        out->add ({ this, patternId, juce::MidiMessage (MidiTools::statusForChannel (0x80, channel), note & 0x7f, 0, lag - 1.0), channel });
        if (anyDelayed)
            ended.add (note);
    }

    playingNotesByPattern.remove (patternId);

    for (int i = delayedNoteOns.size(); --i >= 0;)
    {
        const auto& entry = delayedNoteOns.getReference (i);
        if (entry[0] == patternId && ended.contains (entry[2]))
            delayedNoteOns.remove (i);
    }
}

void Sequencer::stopAllNotes (juce::Array<MidiMessageOwner>* out, double lag)
{
    // stopAllNotesForPatternId uses the other scratch lists, not this one.
    auto& ids = idsScratch;
    ids.clearQuick();
    playingNotesByPattern.appendKeys (ids);

    for (const auto& entry : delayedNoteOns)
        ids.addIfNotAlreadyThere (entry[0]);

    for (auto id : ids)
        stopAllNotesForPatternId (id, out, lag, false);
}

//==================================================================================================
void Sequencer::processNewTick (juce::int64 tick, juce::Array<MidiMessageOwner>* out)
{
    if (! passedStepStarts.isEmpty())
        catchUpPassedStepStarts (tick);

    if (restartStart)
    {
        startTick = tick;
        restartStart = false;
    }

    if (chooseTopLevel)
        chooseTopLevelPattern();

    if (stopAllPending)
    {
        stopAllNotes (out, 0.0);
        stopAllPending = false;
    }

    if (restartStart)
    {
        startTick = tick;
        restartStart = false;
    }

    if (lateWindowTicks > 0)
    {
        for (auto note : lateNotes)
            createNoteOnMessage (latePatternId, note, lateVelocity, out, 0.0);
        lateNotes.clearQuick();
        --lateWindowTicks;
    }

    if (! activePatternIds.isEmpty())
    {
        // Without a running transport a chord played by hand arrives note by note; the first steps
        // wait for the rest of it and are then played at once, each stamped with its own lag.
        if (firstPass
            && (! pluginModel->hostPosition.isPlaying || pluginModel->offlineRendering)
            && (triggerType == triggerPerChord || triggerType == triggerFreeRunning)
            && inputNotes.size() <= 1)
            startWaitTicks = pluginModel->bpmInUse > 80.0 ? startWaitAboveEightyBpm : startWaitOtherwise;

        const auto stepTime = tick - startTick;

        if (startWaitTicks == -1)
        {
            runStepTime (stepTime, 0.0, out);
        }
        else if (stepTime >= startWaitTicks)
        {
            // Ticks arrive one by one, so this is the tick at the end of the wait; a clock that
            // jumped past it catches up all the same instead of waiting for ever.
            startWaitTicks = -1;
            for (juce::int64 t = 0; t <= stepTime; ++t)
                runStepTime (t, (double) (stepTime - t), out);
        }
    }

    if (chordChanged == 2)
        chordChanged = 0;

    firstPass = false;
}

void Sequencer::chooseTopLevelPattern()
{
    for (auto* pattern : activePatterns)
        if (pattern != nullptr)
            setActivityLightOff (pattern);
    activePatternIds.clearQuick();
    activePatterns.clearQuick();

    pageModel->getActiveToplevelPatternIDs (false, candidates);
    if (firstPass && candidates.size() > 1)
    {
        pageModel->getActiveToplevelPatternIDs (true, startHereCandidates);
        if (! startHereCandidates.isEmpty())
            candidates.swapWith (startHereCandidates);
    }

    // Nothing to play: the choice is made again at the next tick.
    if (candidates.isEmpty())
        return;

    int chosen = candidates.getFirst();

    if (candidates.size() > 1)
    {
        const auto r = (juce::uint32) random.nextInt();
        const int count = candidates.size();

        int total = 0;
        for (auto id : candidates)
            if (auto* pattern = pageModel->findPattern (id))
                total += pattern->weight;

        const bool deterministic = pageModel->deterministicFactor != -1 && ! inputNotes.isEmpty();
        // 32-bit arithmetic that wraps, as the stored factors were chosen with it.
        const auto product = (juce::int32) ((juce::uint32) pageModel->deterministicFactor
                                            * (juce::uint32) inputNotes.getFirst() * 9337u);

        if (total > 0)
        {
            auto v = (int) (((juce::uint64) r * (juce::uint64) total) >> 32);
            if (deterministic)
                v = product % total;

            int sum = 0;
            for (auto id : candidates)
            {
                if (auto* pattern = pageModel->findPattern (id))
                    sum += pattern->weight;

                if (sum > v)
                {
                    chosen = id;
                    break;
                }
            }
        }
        else
        {
            auto index = (int) (((juce::uint64) r * (juce::uint64) count) >> 32);
            if (deterministic)
            {
                index = product % count;
                // A negative product would index before the list.
                if (index < 0)
                    index += count;
            }
            chosen = candidates[index];
        }
    }

    pageModel->getAllAssociatedPatternIDsForID (chosen, activePatternIds);
    for (auto id : activePatternIds)
        activePatterns.add (pageModel->findPattern (id));

    if (chosen != topLevelPatternId)
    {
        stepCounters.clear();
        restartStart = true;
        stopAllPending = true;
    }

    chooseTopLevel = false;
    topLevelPatternId = chosen;
}

void Sequencer::runStepTime (juce::int64 stepTime, double lag, juce::Array<MidiMessageOwner>* out)
{
    startDueDelayedNoteOns (out, lag);

    const auto absoluteTick = (int) (startTick + stepTime);
    advanceSwingClock (absoluteTick);

    // advanceGroup and everything a step runs leave this list alone.
    auto& completed = completedScratch;
    completed.clearQuick();
    for (int i = 0; i < activePatternIds.size(); ++i)
    {
        const int id = activePatternIds.getUnchecked (i);
        if (auto* pattern = activePatterns.getUnchecked (i))
            if (stepPattern (id, *pattern, stepTime, absoluteTick, lag, out))
                completed.add (id);
    }

    if (! completed.isEmpty())
        advanceGroup (completed);

    if (chordChanged == 2)
        chordChanged = 0;
}

void Sequencer::startDueDelayedNoteOns (juce::Array<MidiMessageOwner>* out, double lag)
{
    if (delayedNoteOns.isEmpty())
        return;

    auto& due = dueScratch;
    due.clearQuick();

    for (int i = 0; i < delayedNoteOns.size();)
    {
        auto& entry = delayedNoteOns.getReference (i);
        if (entry[1] > 1)
        {
            --entry[1];
            ++i;
        }
        else
        {
            due.add (entry);
            delayedNoteOns.remove (i);
        }
    }

    // Starting a note drops the waiting copies of it on its channel, among them later due ones.
    auto& started = startedScratch;
    started.clearQuick();
    for (const auto& entry : due)
    {
        const std::pair<int, int> key { entry[2], channelForPattern (entry[0]) };
        if (started.contains (key))
            continue;

        started.add (key);
        createNoteOnMessage (entry[0], entry[2], (juce::uint8) juce::jlimit (0, 255, entry[3]), out, lag);
    }
}

void Sequencer::advanceSwingClock (int absoluteTick)
{
    const int a = absoluteTick;

    if (swingStep == -1 || (a == 0 && swingLast != 0))
    {
        swingStep = 0;
        swingLast = swingNext = swingBase = a;
    }

    if (a != swingNext)
        return;

    const int period = pageModel->swingType == 8 ? 48 : 24;
    if (swingPeriod != period)
    {
        swingPeriod = period;
        swingBase = a;
    }

    const int n = swingStep + 1;
    swingStep = n;
    swingLast = a;
    swingNext = swingBase + (n / 2) * 2 * period + ((n % 2) != 0 ? (int) (pageModel->swing * 2 * period) : 0);
}

int Sequencer::effectiveStepLength (const PatternModel& pattern) const noexcept
{
    // Asked for in every tick that steps, and again for the next such tick: the last answer is kept.
    const double speed = pageModel->speedModificator;
    auto& kept = keptStepLength;
    if (kept.noteLength == pattern.noteLength && kept.speed == speed)
        return kept.stepLength;

    const double length = (speed > 0.0 && std::isfinite (speed)) ? pattern.noteLength / speed
                                                                  : (double) pattern.noteLength;

    // A speed factor above the step length would give steps of 0 ticks, which no grid can hold.
    kept = { pattern.noteLength, speed, (int) juce::jlimit (1.0, 1.0e6, length) };
    return kept.stepLength;
}

double Sequencer::swingPointSpacing (int stepLength) const noexcept
{
    auto& kept = keptPointSpacing;
    const int window = swingNext - swingLast;
    if (kept.window != window || kept.period != swingPeriod || kept.stepLength != stepLength)
        kept = { window, swingPeriod, stepLength, (double) window / ((double) swingPeriod / stepLength) };
    return kept.spacing;
}

SwingPoints Sequencer::swingPointsFor (int stepLength) const noexcept
{
    const double h = swingPointSpacing (stepLength);
    return { swingLast, h, swingNext + (int) h };
}

int Sequencer::effectiveChordChangeCode (const PatternModel& pattern) const noexcept
{
    if (const int own = transformerOf (pattern).chordChangeValue; own != 0)
        return own;

    auto* page = pattern.pageModel != nullptr ? pattern.pageModel : pageModel;
    if (const int ofPage = keyPageOf (*page).inputTransformer.chordChangeValue; ofPage != 0)
        return ofPage;

    return pluginModel->inputTransformer.chordChangeValue;
}

bool Sequencer::stepPattern (int patternId, PatternModel& pattern, juce::int64 stepTime, int absoluteTick,
                             double lag, juce::Array<MidiMessageOwner>* out)
{
    if (pattern.length < 1)
        return false;
    // The step start moves this counter on; nothing before it adds to the table.
    auto* counter = const_cast<int*> (stepCounters.findValue (patternId));
    const int k = nextStepNumber (counter, pattern);
    if (k < 0)
        return false;

    const int stepLength = effectiveStepLength (pattern);
    bool isStart = false;
    bool isPreStep = false;

    if (stepsOnPairGrid (stepLength, swingPeriod, pattern.noteLength))
    {
        const int pair = 2 * stepLength;
        // Step times of a render fit an int; the 64-bit division is kept for a clock that runs on.
        const bool fitsInt = stepTime >= std::numeric_limits<int>::min() && stepTime <= std::numeric_limits<int>::max();
        auto r = fitsInt ? ((int) stepTime) % pair : (int) (stepTime % pair);
        if (r < 0)
            r += pair;

        if (k % 2 == 0)
        {
            isStart = r == 0;
            isPreStep = r == pair - 1;
        }
        else
        {
            const double w = stepLength == swingPeriod ? pageModel->swing : 0.5;
            const auto b = (int) (w * pair);
            isStart = r >= b;
            isPreStep = r == b - 1;
        }
    }
    else
    {
        // Steps shorter than the swing unit split each swung interval evenly.
        const auto found = swingPointsFor (stepLength).containsTickAndNext (absoluteTick);
        isStart = found.atTick;
        isPreStep = found.atNext;
    }

    bool completesCycle = false;

    if (isPreStep)
    {
        runPreStepTick (patternId, pattern, k, lag, out);
        completesCycle = k % pattern.length == 0;
    }

    if (isStart)
        runStepStart (patternId, pattern, k, counter, lag, out);

    return completesCycle;
}

juce::int64 Sequencer::nextTickWithWork (juce::int64 tick) const
{
    passedStepStarts.clearQuick();
    const auto next = tick + 1;

    // Each of these acts at the very next tick.
    if (restartStart || chooseTopLevel || stopAllPending || lateWindowTicks > 0 || firstPass || chordChanged == 2)
        return next;

    if (activePatternIds.isEmpty())
        return noTickWithWork;

    // Nothing runs before the wait for the rest of a chord ends.
    if (startWaitTicks != -1)
        return juce::jmax (next, startTick + startWaitTicks);

    // Strummed notes count down in every tick.
    if (! delayedNoteOns.isEmpty() || swingStep == -1)
        return next;

    // The swing clock moves on at its next point and only there.
    auto earliest = swingNext > tick ? (juce::int64) swingNext : noTickWithWork;

    for (int i = 0; i < activePatternIds.size(); ++i)
    {
        if (auto* pattern = activePatterns.getUnchecked (i))
            earliest = juce::jmin (earliest, nextStepTickOf (i, activePatternIds.getUnchecked (i), *pattern, tick, earliest));
        if (earliest == next)
            break;
    }

    return earliest;
}

// The first tick after tick at which stepPattern finds a step start or the tick before one, with
// the step counter and swing window as they are now: both change only in such ticks or at the
// swing clock's next point.
juce::int64 Sequencer::nextStepTickOf (int slot, int patternId, const PatternModel& pattern, juce::int64 tick, juce::int64 limit) const
{
    const int k = nextStepNumber (stepCounters, patternId, pattern);
    if (k < 0)
        return noTickWithWork;

    // Nothing below changes which notes sound.
    const bool sounding = playingNotesByPattern.contains (patternId);

    // Such a tick before the step starts is passed by: only the start itself has work.
    const bool preStepIdle = preStepChangesNothing (pattern, k, sounding);
    const auto first = stepTickOf (pattern, k, tick, preStepIdle);

    // k is 0 while the pattern has no step counter yet.
    if (! preStepIdle || k == 0 || ! passesQuietStepStarts())
        return first;

    // Such a start only moves the step counter on, which the next tick that runs does in its
    // place. Until then nothing that decides what the following steps do can change: the other
    // patterns, the swing clock and the input all bring the next run to that tick or earlier,
    // which drops the starts from there on; starts from limit on are not worth noting for that.
    // Every step that the loop looks at has an idle tick before it.
    auto start = first;
    for (int step = k; start < limit && passedStepStarts.size() < maxPassedStepStarts
                       && stepStartChangesNothing (pattern, step, sounding);)
    {
        passedStepStarts.add ({ patternId, slot, step, start });

        if (pattern.repeat == -1 && step + 1 >= pattern.length)
            return noTickWithWork;

        ++step;
        const bool idle = preStepChangesNothing (pattern, step, sounding);
        const auto after = stepTickOf (pattern, step, start, idle);
        if (! idle)
            return after;
        start = after;
    }

    return start;
}

juce::int64 Sequencer::stepTickOf (const PatternModel& pattern, int k, juce::int64 tick, bool preStepIdle) const
{
    const auto next = tick + 1;
    const int stepLength = effectiveStepLength (pattern);

    if (stepsOnPairGrid (stepLength, swingPeriod, pattern.noteLength))
    {
        const juce::int64 pair = 2 * stepLength;
        const auto sinceStart = next - startTick;
        // As in stepPattern, the division in 32 bits where it fits.
        auto r = sinceStart >= std::numeric_limits<int>::min() && sinceStart <= std::numeric_limits<int>::max()
                     ? (juce::int64) ((int) sinceStart % (int) pair) : sinceStart % pair;
        if (r < 0)
            r += pair;
        // Ticks from the next one until the grid position target (0 .. pair - 1) comes round.
        auto until = [&] (juce::int64 target) { return target >= r ? target - r : target - r + pair; };

        if (k % 2 == 0)
            return next + (preStepIdle ? until (0) : juce::jmin (until (0), until (pair - 1)));

        const double w = stepLength == swingPeriod ? pageModel->swing : 0.5;
        if (! std::isfinite (w))
            return next;

        const auto b = (juce::int64) (int) (w * (double) pair);
        if (r >= b)
            return next;

        auto ticks = b < pair ? b - r : noTickWithWork - next;
        if (! preStepIdle && b - 1 >= 0 && b - 1 < pair)
            ticks = juce::jmin (ticks, until (b - 1));
        return ticks == noTickWithWork - next ? noTickWithWork : next + ticks;
    }

    // Steps shorter than the swing unit: the points of the swung interval, as stepPattern finds them.
    // Points never fall, so the first one after tick or the tick before it comes first.
    const auto point = swingPointsFor (stepLength).firstAfter (tick);
    if (point == SwingPoints::noPoint)
        return noTickWithWork;
    return ! preStepIdle && point - 1 > tick ? point - 1 : point;
}

// A step start lights the step, moves the step counter on and plays the step. A step that is no
// note, rolls no dice and stops nothing that sounds plays nothing; without a chord change to answer
// and in a patch render, whose steps stay dark, only the counter moves. The counter must exist
// already: the first entry of a pattern decides where the table visits it.
bool Sequencer::stepStartChangesNothing (const PatternModel& pattern, int k, bool sounding) const noexcept
{
    if (chordChanged != 0)
        return false;

    const auto* step = pattern.steps[k % pattern.length];
    if (step == nullptr || step->isNote || step->extraData.size() > 0)
        return false;

    return ! ((step->isStop || step->stopNonChordNotes) && sounding);
}

bool Sequencer::passesQuietStepStarts() const noexcept
{
    return pluginModel->offlineRendering && pluginModel->renderingPatch.load (std::memory_order_relaxed) != 0;
}

void Sequencer::catchUpPassedStepStarts (juce::int64 tick)
{
    for (const auto& passed : passedStepStarts)
    {
        if (passed.tick >= tick)
            continue;

        // Nothing chooses the group between the look that noted the starts and this tick: the
        // pattern is still at its place in it.
        jassert (activePatternIds[passed.slot] == passed.patternId);
        if (auto* pattern = activePatterns.getUnchecked (passed.slot))
        {
            // A start is passed by only once the pattern has a counter.
            auto* counter = const_cast<int*> (stepCounters.findValue (passed.patternId));
            if (counter != nullptr && nextStepNumber (counter, *pattern) == passed.step)
                *counter = passed.step;
        }
    }

    passedStepStarts.clearQuick();
}

// The tick before a step start runs runPreStepTick and, when the step ends a cycle, moves the group
// on. For a step that is no note it does nothing unless the chord changed on a free-running page;
// for a note step without extra data it ends the pattern's sounding notes, if there are any. Extra
// data rolls dice there, so such a step always counts. What this reads changes only in ticks that
// run (this sequencer's own or one with input), after which the next tick with work is asked again.
bool Sequencer::preStepChangesNothing (const PatternModel& pattern, int k, bool sounding) const noexcept
{
    const int index = k % pattern.length;
    if (index == 0)
        return false;

    if (chordChanged != 0 && pageModel->patternTriggerType == triggerFreeRunning)
        return false;

    const auto* step = pattern.steps[index];
    if (step == nullptr || ! step->isNote)
        return true;

    return step->extraData.size() == 0 && ! sounding;
}

void Sequencer::runPreStepTick (int patternId, PatternModel& pattern, int k, double lag, juce::Array<MidiMessageOwner>* out)
{
    auto* step = pattern.getStepDataForStep (k, false);
    if (step == nullptr)
        return;

    if (chordChanged != 0 && pageModel->patternTriggerType == triggerFreeRunning)
    {
        const int code = effectiveChordChangeCode (pattern);
        if (step->isEmpty && code != 0)
            step = specialStepFor (pattern, code);

        if (code != 0 && code != 1002)
            stopAllNotesForPatternId (patternId, out, lag, false);
    }

    if (step->isNote)
    {
        // Both dice are rolled so that the step start finds both values stored.
        const bool hold = rollStepDice (*step, Dice::hold, k - 1);
        const bool stop = rollStepDice (*step, Dice::stop, k - 1);

        if (! hold && ! stop && ! rollChance (*step, keys().resume))
            stopAllNotesForPatternId (patternId, out, lag, false);
    }
}

void Sequencer::runStepStart (int patternId, PatternModel& pattern, int k, int* counter, double lag, juce::Array<MidiMessageOwner>* out)
{
    auto* step = pattern.getStepDataForStep (k, true);
    if (step == nullptr)
        return;

    // A patch render is over long before any view looks: its steps stay dark.
    if (! pluginModel->offlineRendering || pluginModel->renderingPatch.load (std::memory_order_relaxed) == 0)
    {
        LitStep* lit = nullptr;
        for (auto& entry : litSteps)
            if (entry.pattern == &pattern)
                lit = &entry;

        if (lit != nullptr)
            lit->step->setActivityLight (0);
        step->setActivityLight (1);
        if (lit != nullptr)
            lit->step = step;
        else
            litSteps.add ({ &pattern, step });
    }
    if (counter != nullptr)
        *counter = k;
    else
        stepCounters.set (patternId, k);

    bool chordChangeStep = false;

    if (chordChanged != 0)
    {
        if (pageModel->patternTriggerType == triggerFreeRunning)
        {
            const int code = effectiveChordChangeCode (pattern);
            if (step->isEmpty && code != 0)
            {
                step = specialStepFor (pattern, code);
                chordChangeStep = true;
            }

            if (code != 0 && code != 1002)
                stopAllNotesForPatternId (patternId, out, lag, false);
        }

        if (chordChanged == 1)
            chordChanged = 2;
    }

    bool isNote = step->isNote;
    bool isStop = step->isStop;
    bool stopNonChordNotes = step->stopNonChordNotes;

    if (step->extraData.size() > 0)
    {
        if (rollStepDice (*step, Dice::hold, k - 1))
            isNote = isStop = stopNonChordNotes = false;

        if (rollStepDice (*step, Dice::stop, k - 1))
        {
            isNote = stopNonChordNotes = false;
            isStop = true;
        }

        rollPitchBend (*step, pattern);
    }

    if (isNote)
    {
        bool windowOpened = false;
        if (k == 0 && lateWindowTicks < 1
            && (triggerType == triggerPerChord || triggerType == triggerFreeRunning)
            && firstPass && pattern.mode == PatternModel::modeFullChord)
        {
            lateWindowTicks = lateWindowLength;
            latePatternId = patternId;
            windowOpened = true;
        }

        if (chordChangeStep && ! rollChance (*step, keys().resume))
            stopAllNotesForPatternId (patternId, out, lag, false);

        playNoteStep (&pattern, patternId, step, out, windowOpened, lag);
    }

    if (isStop)
        stopAllNotesForPatternId (patternId, out, lag, false);
    else if (stopNonChordNotes)
        stopAllNotesForPatternId (patternId, out, lag, true);
}

void Sequencer::advanceGroup (const juce::Array<int>& completedIds)
{
    auto& ids = idsScratch;
    ids.clearQuick();
    stepCounters.appendKeys (ids);

    for (auto id : ids)
    {
        if (chooseTopLevel)
            return;

        auto* pattern = pageModel->findPattern (id);
        if (pattern == nullptr || pattern->inputSource != 0)
            continue;

        if (pattern->repeat == -2)
            return;

        // The latest top-level pattern visited leads the group.
        const int count = stepCounters[id] + 1;
        const int length = pattern->length;

        if (completedIds.contains (id) && pattern->repeat >= 0 && length > 0
            && count / length > pattern->repeat && count % length == 0)
            chooseTopLevel = true;
    }
}

bool Sequencer::rollStepDice (StepData& step, Dice which, int stepCounter)
{
    if (step.extraData.size() == 0)
        return false;

    const auto& key = which == Dice::hold ? keys().hold : keys().stop;
    if (! holdsExtraData (step, key))
        return false;

    const auto& values = step.extraData.getReference (key);
    if (values.isEmpty())
        return false;

    // The pre-step tick and the step start of one step share the value.
    const int mapKey = stepCounter + sequencerRandom + (which == Dice::hold ? holdDiceOffset : stopDiceOffset);
    juce::uint8 value;

    if (randomBytes.contains (mapKey))
    {
        value = randomBytes[mapKey];
        randomBytes.remove (mapKey);
    }
    else
    {
        value = (juce::uint8) (((juce::uint32) rolls.nextInt()) >> 24);
        randomBytes.set (mapKey, value);
    }

    return values.getUnchecked (0) >= value % 100 + 1;
}

bool Sequencer::rollChance (StepData& step, const juce::String& key)
{
    if (! holdsExtraData (step, key))
        return false;

    const auto& values = step.extraData.getReference (key);
    if (values.isEmpty())
        return false;

    return rolls.nextInt (100) < values.getUnchecked (0);
}

void Sequencer::rollPitchBend (StepData& step, const PatternModel& pattern)
{
    if (! holdsExtraData (step, keys().pitchBend))
        return;

    const auto& values = step.extraData.getReference (keys().pitchBend);
    if (values.size() < 5)
        return;

    if (rolls.nextInt (100) >= values.getUnchecked (0))
        return;

    auto& manager = pluginModel->ccTickManager;
    auto* record = manager.getPitchBendRecordForChannel (pattern.channel);
    if (record == nullptr)
    {
        record = manager.records.make();
        record->channel = pattern.channel;
        record->controller = CcTickRecord::pitchBend;
        manager.records.add (record);
    }

    record->amount = values.getUnchecked (1) / 100.0;
    record->increment = 1.0 / ((double) effectiveStepLength (pattern) * values.getUnchecked (2));
    record->curve = values.getUnchecked (3);
    record->mode = values.getUnchecked (4);
    record->position = 0.0;
}

//==================================================================================================
const juce::Array<int>& Sequencer::getChordForPattern (PatternModel* pattern)
{
    chordScratchTransformed = chordForPattern (pattern, chordScratch);
    return chordScratch;
}

bool Sequencer::chordForPattern (PatternModel* pattern, juce::Array<int>& chord)
{
    chord.clearQuick();
    chord.addArray (inputNotes);

    auto* gatePage = pattern->pageModel != nullptr ? pattern->pageModel : pageModel;
    if (gatePage->patternTriggerType == 0)
        return false;

    auto& keyPage = keyPageOf (*pageModel);
    InputTransformer* transformer = nullptr;
    if (auto& own = transformerOf (*pattern); transformerIsSet (own))
        transformer = &own;
    else if (transformerIsSet (keyPage.inputTransformer))
        transformer = &keyPage.inputTransformer;
    else if (transformerIsSet (pluginModel->inputTransformer))
        transformer = &pluginModel->inputTransformer;

    if (transformer != nullptr)
    {
        const RealtimeThread::Scope live (! pluginModel->offlineRendering);
        transformer->transformChordInto (chord, &keyPage.scaleModel, transformedChordScratch, transformWorkspace);
        chord.swapWith (transformedChordScratch);
        return true;
    }
    return false;
}

void Sequencer::calculateNoteArrayIfNeeded (PatternModel* pattern)
{
    calculateNoteArrayIfNeeded (pattern, nullptr);
}

void Sequencer::calculateNoteArrayIfNeeded (PatternModel* pattern, const juce::Array<int>* heldChord)
{
    // Its own list: the caller may hold the chord of getChordForPattern. A chord that no
    // transformer rewrote is the held notes, the same the second time; a transformer remembers the
    // chords it sees, so it is asked again as it always was.
    auto* chord = heldChord;
    if (chord == nullptr)
    {
        chordForPattern (pattern, noteArrayChordScratch);
        chord = &noteArrayChordScratch;
    }

    NoteArray::Inputs inputs;
    inputs.triggerType = triggerType;
    inputs.mode = pattern->mode;
    inputs.arpType = pageModel->arpType;
    // The scale read stays open until the table is looked up or built from its jumps.
    const auto scale = keyPageOf (*pageModel).scaleModel.readNotes();
    inputs.rootNote = scale->rootNote;
    inputs.scaleJumps = &scale->jumps;
    inputs.chord = chord;

    // A table depends on nothing but its key: most steps ask again for the one they have, which
    // is known without making the key while no key is remembered as one without a table.
    if (! noteArray.notes.isEmpty() && ! keysWithoutTableKept && NoteArray::isKeyOf (inputs, noteArrayFilledKey))
        return;

    // Inputs without a table are not stored in the shared cache, and finding that out again
    // allocates: the last few such keys are remembered here.
    NoteArray::makeKey (inputs, noteArrayKey);
    for (const auto& known : keysWithoutTable)
    {
        if (known == noteArrayKey)
        {
            noteArray.clear();
            noteArrayFilledKey.clearQuick();
            return;
        }
    }

    // A table depends on nothing but its key: most steps ask again for the one they have.
    if (noteArrayKey == noteArrayFilledKey)
        return;

    NoteArray::lookUpOrCalculate (inputs, noteArray, noteArrayKey,
                                  pluginModel->offlineRendering ? nullptr : &noteArrayWorkspace);
    noteArrayFilledKey.clearQuick();
    noteArrayFilledKey.addArray (noteArrayKey);

    if (noteArray.notes.isEmpty())
    {
        auto& slot = keysWithoutTable.getReference (nextKeyWithoutTable);
        slot.clearQuick();
        slot.addArray (noteArrayKey);
        nextKeyWithoutTable = (nextKeyWithoutTable + 1) % keysWithoutTable.size();
        keysWithoutTableKept = true;
    }
}

void Sequencer::getNewNotesFromStepDataNote (PatternModel* pattern, int patternId, juce::int64, StepData* step,
                                             juce::Array<MidiMessageOwner>* out, bool lateWindowOpened, double lag)
{
    playNoteStep (pattern, patternId, step, out, lateWindowOpened, lag);
}

void Sequencer::playNoteStep (PatternModel* pattern, int patternId, StepData* step, juce::Array<MidiMessageOwner>* out,
                              bool lateWindowOpened, double lag)
{
    const auto& chord = getChordForPattern (pattern);
    if (chord.isEmpty())
        return;
    const auto* untransformedChord = chordScratchTransformed ? nullptr : &chord;

    juce::int64 value = step->noteValue;
    int octave = 12 * (pageModel->octaveShift + step->octaveShift + pattern->octShift);
    double velocity = step->velocity;
    int strum = step->strum;

    auto& draw = rolls;

    if (step->extraData.size() > 0)
    {
        int option = 0;

        if (rollOption (draw, *step, keys().note, option))
            value += randomOffset (draw, option);

        if (rollOption (draw, *step, keys().octave, option))
            octave += 12 * randomOffset (draw, option);

        if (rollOption (draw, *step, keys().velocity, option))
        {
            velocity += randomStepChange (draw, option, velocitySteps, true) / 1000.0;
            if (velocity <= 0.0)
                velocity = 0.01;
            else if (velocity > 1.0)
                velocity = 1.0;
        }

        if (rollOption (draw, *step, keys().strum, option))
            strum = juce::jlimit (-10, 10, strum + randomStepChange (draw, option, strumSteps, false));
    }

    auto midiVelocity = (int) juce::jlimit (0.0, 255.0, triggerVelocity * velocity);
    if (midiVelocity == 0)
        midiVelocity = 1;
    const auto noteVelocity = (juce::uint8) midiVelocity;

    auto addNote = [&]
    {
        // Most steps hold no extra data: the keys are not even fetched for them.
        int option = 0;
        if (step->extraData.size() == 0 || ! rollOption (draw, *step, keys().add, option))
            return;

        if (pattern->mode == PatternModel::modeFullChord)
            calculateNoteArrayIfNeeded (pattern, untransformedChord);

        const auto [steps, tableOctave] = addNoteSteps (option);
        createNoteOnMessage (patternId, tableNote (noteArray, value + steps) + tableOctave + octave, noteVelocity, out, lag);
    };

    if (triggerType == triggerPerNote)
    {
        calculateNoteArrayIfNeeded (pattern, untransformedChord);
        createNoteOnMessage (patternId, tableNote (noteArray, value) + octave, noteVelocity, out, lag);
    }
    else if ((triggerType == triggerPerChord || triggerType == triggerFreeRunning) && pattern->mode == PatternModel::modeFullChord)
    {
        auto& notes = notesScratch;
        notes.clearQuick();
        notes.addArray (chord);
        const int n = notes.size();

        // Inversions: each pass raises (or lowers) the next chord entry by an octave.
        if (value != 0)
        {
            const auto passes = value > 0 ? value : -value;
            for (int i = 0; i < n; ++i)
            {
                const auto hits = passes / n + (i < passes % n ? 1 : 0);
                const int entry = value > 0 ? i : n - 1 - i;
                const auto shifted = notes.getUnchecked (entry) + (value > 0 ? 12 : -12) * hits;
                notes.set (entry, (int) juce::jlimit ((juce::int64) -1, (juce::int64) 128, shifted));
            }
        }

        auto& played = playedScratch;
        played.clearQuick();
        for (auto note : notes)
            played.addIfNotAlreadyThere (juce::jlimit (0, 127, note));
        played.sort();

        const int count = played.size();

        if (strum == 0)
        {
            for (auto note : played)
                createNoteOnMessage (patternId, note + octave, noteVelocity, out, lag);
        }
        else
        {
            const double reach = juce::jmin (1.0, std::abs (strum) / 10.0);
            const double span = pluginModel->ticksPerQuarter * (pluginModel->bpmInUse / 60.0) * 0.5
                                * std::pow (reach, strumCurveExponent);
            const double spacing = span / juce::jmax (count - 1, 1);

            if (strum > 0)
            {
                createNoteOnMessage (patternId, played.getFirst() + octave, noteVelocity, out, lag);
                for (int i = 1; i < count; ++i)
                    delayedNoteOns.add ({ patternId, (int) (i * spacing), played.getUnchecked (i) + octave, midiVelocity });
            }
            else
            {
                createNoteOnMessage (patternId, played.getLast() + octave, noteVelocity, out, lag);
                for (int i = 0; i < count - 1; ++i)
                    delayedNoteOns.add ({ patternId, (int) ((count - 1 - i) * spacing), played.getUnchecked (i) + octave, midiVelocity });
            }
        }

        addNote();
    }
    else if (triggerType == triggerPerChord || triggerType == triggerFreeRunning)
    {
        calculateNoteArrayIfNeeded (pattern, untransformedChord);
        int note = tableNote (noteArray, value) + octave;

        int option = 0;
        if (step->extraData.size() > 0 && rollOption (draw, *step, keys().move, option))
            note = moveNote (note, option, chord);

        createNoteOnMessage (patternId, note, noteVelocity, out, lag);
        addNote();
    }

    if (lateWindowOpened)
    {
        lateVelocity = noteVelocity;
        lateNoteOffset = octave;
    }
}

//==================================================================================================
int Sequencer::moveNote (int x, int option, const juce::Array<int>& chord)
{
    enum class Choice { nearest, nextOrEqual, nextAbove };

    const int block = x - MidiTools::pitchClass (x);

    auto& scale = scaleScratch;
    scale.clearQuick();
    int root = 0;
    {
        const auto notes = keyPageOf (*pageModel).scaleModel.readNotes();
        root = notes->rootNote;
        int note = root;
        for (auto jump : notes->jumps)
        {
            note += jump;
            scale.add (note);
        }
    }

    auto choose = [&] (const auto& targets, Choice choice)
    {
        int best = x;
        int bestDistance = -1;

        for (auto target : targets)
        {
            const int p = MidiTools::pitchClass (target);
            for (auto candidate : { block + p, block + p + 12, block + p - 12 })
            {
                if (choice == Choice::nextOrEqual && candidate < x)
                    continue;
                if (choice == Choice::nextAbove && candidate <= x)
                    continue;

                const int distance = std::abs (candidate - x);
                if (bestDistance < 0 || distance < bestDistance)
                {
                    best = candidate;
                    bestDistance = distance;
                }
            }
        }
        return best;
    };

    // Scale notes grouped by their circular distance to x, taken in the given class order.
    auto scaleClasses = [&] (std::initializer_list<int> order, int numClasses) -> const juce::Array<int>&
    {
        auto& targets = targetsScratch;
        targets.clearQuick();
        int taken = 0;
        for (auto distance : order)
        {
            if (taken >= numClasses)
                break;

            bool any = false;
            for (auto note : scale)
            {
                if (MidiTools::circularDistance (note, x) == distance)
                {
                    targets.add (note);
                    any = true;
                }
            }
            if (any)
                ++taken;
        }
        return targets;
    };

    auto inScale = [&] (int note)
    {
        for (auto s : scale)
            if (MidiTools::pitchClass (s) == MidiTools::pitchClass (note))
                return true;
        return false;
    };

    auto scaleStep = [&] (int count, int direction)
    {
        if (scale.isEmpty())
            return x;

        int note = x;
        for (int found = 0; found < count;)
        {
            note += direction;
            if (inScale (note))
                ++found;
        }
        return note;
    };

    const std::array<int, 1> bass { chord.isEmpty() ? 0 : chord.getFirst() };
    const std::array<int, 1> tonic { root };
    const std::array<int, 1> fifth { root + 7 };
    const std::array<int, 2> tonicOrFifth { root, root + 7 };
    const std::initializer_list<int> harmonic { 0, 3, 4, 2, 5, 6, 1 };
    const std::initializer_list<int> disharmonic { 1, 2, 6, 5, 3, 4, 0 };

    switch (option)
    {
        case 1: return x + 1;
        case 2: return x - 1;
        case 3: return x + 2;
        case 4: return x - 2;
        case 30: return choose (bass, Choice::nearest);
        case 31: return choose (tonic, Choice::nearest);
        case 32: return choose (fifth, Choice::nearest);
        case 33: return choose (tonicOrFifth, Choice::nearest);
        case 34: return choose (scaleClasses (harmonic, 1), Choice::nearest);
        case 35: return choose (scaleClasses (disharmonic, 1), Choice::nearest);
        case 36: return choose (chord, Choice::nearest);
        case 60: return choose (bass, Choice::nextOrEqual);
        case 61: return choose (tonic, Choice::nextOrEqual);
        case 62: return choose (fifth, Choice::nextOrEqual);
        case 63: return choose (tonicOrFifth, Choice::nextOrEqual);
        case 64: return choose (chord, Choice::nextOrEqual);
        case 65: return choose (scaleClasses (harmonic, 3), Choice::nextAbove);
        case 66: return choose (scaleClasses (disharmonic, 2), Choice::nextOrEqual);
        default: break;
    }

    if (option >= 67 && option <= 76)
        return scaleStep (option - 66, 1);
    if (option >= 77 && option <= 86)
        return scaleStep (option - 76, -1);

    return x;
}

//==================================================================================================
Sequencer* SequencerList::make (PluginModel* pluginModel, PageModel* pageModel, int triggerType, juce::int64 startTick,
                                juce::uint8 triggerVelocity)
{
    auto* sequencer = takeKept();
    if (sequencer == nullptr)
        return new Sequencer (pluginModel, pageModel, triggerType, startTick, triggerVelocity);

    sequencer->restart (pageModel, triggerType, startTick, triggerVelocity);
    return sequencer;
}

void SequencerList::retire (int index)
{
    if (auto* sequencer = KeptObjectList::retire (index))
        sequencer->releaseActivityLights();
}

void SequencerList::reserve (PluginModel* pluginModel, PageModel* pageModel, int count)
{
    keepUntil (count, [&] { return new Sequencer (pluginModel, pageModel, Sequencer::triggerPerChord, 0, 127); });
}

