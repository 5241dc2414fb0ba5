#include "plugin/PluginModel.h"
#include "plugin/Sequencer.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "foundation/MidiTools.h"
#include "foundation/MidiFileRecorder.h"
#include "generator/ChordChangeInfo.h"
#include "generator/GeneratorModel.h"
#include "generator/GeneratorMidiPlayer.h"
#include "patches/PatchModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
    // One tick in quarter notes: the engine's grid is 96 ticks per quarter whatever the host does.
    constexpr double tickInQuarters = 1.0 / 96.0;
    constexpr double defaultBpm = 120.0;
    constexpr double defaultSampleRate = 44100.0;

    constexpr double stopDetectionSilenceMs = 1500.0;
    constexpr int stopDetectionPeriodMs = 1000;
    // Blocks closer together than this count as running block processing.
    constexpr double engineIdleMs = 250.0;
    constexpr double restartLeadMs = 2000.0;

    // Ticks far beyond any session come from a broken host position; they are held at a value
    // that still converts to an integer.
    juce::int64 toTick (double ticks) noexcept
    {
        constexpr double limit = 1.0e15;
        if (! std::isfinite (ticks))
            return 0;
        return (juce::int64) juce::jlimit (-limit, limit, ticks);
    }

    constexpr juce::uint32 allPages = 0xffffffffu;

    // The pages that this thread is changing, per plug-in model: marked when it asks for the gate
    // to change a page, taken when it leaves its hold. Per thread, so that a writer never takes
    // the marks of a change that another writer has yet to make.
    class ChangedPages
    {
    public:
        void note (const void* model, juce::uint32 pages) noexcept
        {
            for (auto& entry : entries)
            {
                if (entry.model == model || entry.model == nullptr)
                {
                    entry.model = model;
                    entry.pages |= pages;
                    return;
                }
            }
            // More models than entries: the next one to take marks takes every page.
            overflow = true;
        }

        juce::uint32 take (const void* model) noexcept
        {
            juce::uint32 pages = 0;
            bool anyLeft = false;
            for (auto& entry : entries)
            {
                if (entry.model == model)
                {
                    pages = entry.pages;
                    entry = {};
                }
                anyLeft = anyLeft || entry.model != nullptr;
            }

            if (overflow)
            {
                pages = allPages;
                overflow = anyLeft;
            }
            return pages;
        }

    private:
        struct Entry
        {
            const void* model = nullptr;
            juce::uint32 pages = 0;
        };
        std::array<Entry, 8> entries {};
        bool overflow = false;
    };

    thread_local ChangedPages changedPagesOfThisThread;

    // A sequencer's events are three-byte note messages; read as juce::MidiMessage reads them (a
    // note-on of velocity 0 is a note-off), without a call for every event of every tick.
    bool isNoteOn (const juce::MidiMessage& message) noexcept
    {
        const auto* data = message.getRawData();
        return (data[0] & 0xf0) == 0x90 && data[2] != 0;
    }

    bool isNoteOff (const juce::MidiMessage& message) noexcept
    {
        const auto* data = message.getRawData();
        return (data[0] & 0xf0) == 0x80 || ((data[0] & 0xf0) == 0x90 && data[2] == 0);
    }

    bool recordIsNoteOn (const MidiMessageOwner& record) noexcept { return isNoteOn (record.message); }
    bool recordIsNoteOff (const MidiMessageOwner& record) noexcept { return isNoteOff (record.message); }

    bool isAllNotesOff (const juce::MidiMessage& message) noexcept
    {
        return message.isController() && message.getControllerNumber() == 123;
    }

    // Appends events that lie at or after the last event of target. MidiBuffer::addEvent looks for
    // its place from the start, which makes the buffer of a long offline render quadratic; a
    // buffer's data is its events in time order, so two such runs joined are one.
    void appendLaterEvents (juce::MidiBuffer& target, const juce::MidiBuffer& later)
    {
        jassert (target.isEmpty() || later.isEmpty() || later.getFirstEventTime() >= target.getLastEventTime());
        // From the raw bytes: that copies them at once rather than byte by byte.
        target.data.addArray (later.data.getRawDataPointer(), later.data.size());
    }

    // Whether ticks * samplesPerTick, and every sum of up to that many ticks of samplesPerTick,
    // is exact in a double: the tick is a whole number of 2^-20 samples and the sums stay below
    // 2^53 of those.
    bool clockSumsAreExact (double samplesPerTick, juce::int64 ticks) noexcept
    {
        constexpr int fractionBits = 20;
        const double units = std::ldexp (samplesPerTick, fractionBits);
        return std::isfinite (units) && units > 0.0 && units == std::floor (units)
            && (double) ticks * units < 0x1p53
            && (double) ticks * samplesPerTick < (double) std::numeric_limits<int>::max();
    }

    // The first tick number whose position (tick times samplesPerTick, whole samples) lies at or
    // after position; the products must be exact (clockSumsAreExact).
    juce::int64 firstTickIndexAtOrAfter (int position, double samplesPerTick) noexcept
    {
        if (position <= 0)
            return 0;
        auto k = (juce::int64) std::ceil ((double) position / samplesPerTick);
        while (k > 0 && (double) (k - 1) * samplesPerTick >= (double) position)
            --k;
        while ((double) k * samplesPerTick < (double) position)
            ++k;
        return k;
    }

    // A buffer keeps each event as its position (int32), its size (uint16) and its bytes, in time
    // order.
    constexpr int eventHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    // Notes and pitch bends, all that the engine makes.
    constexpr int shortEventBytes = eventHeaderBytes + 3;

    // The most that one tick sends: for every channel and pitch that the note tables hold a
    // deferred note-on, a note-off and a note-on, and a value and a re-centring for every ramp that
    // the controller ticks keep room for.
    constexpr int tickEventsAtMost = 3 * ChannelNoteTable<int>::capacity + CcTickManager::reservedRamps
                                     + CcTickManager::reservedRecentres;
    constexpr int tickRoom = tickEventsAtMost * shortEventBytes;
    // A live block's room beyond one full tick, per sample: about three and a half short events,
    // some 900 in every tick at 120 bpm and 48 kHz.
    constexpr int outputBytesPerSample = 32;

    // Appends one event behind the last one of target, which lies at or before position.
    // MidiBuffer::addEvent looks for the place from the start.
    void appendEvent (juce::MidiBuffer& target, const juce::uint8* data, int size, int position)
    {
        jassert (size > 0 && size <= 0xffff);
        juce::uint8 header[eventHeaderBytes];
        juce::writeUnaligned<juce::int32> (header, position);
        juce::writeUnaligned<juce::uint16> (header + sizeof (juce::int32), (juce::uint16) size);
        target.data.addArray (static_cast<const juce::uint8*> (header), eventHeaderBytes);
        target.data.addArray (data, size);
    }

    bool fitsInto (const juce::MidiBuffer& buffer, int bytes, int room) noexcept
    {
        return room <= 0 || buffer.data.size() + bytes <= room;
    }
}

//==================================================================================================
double PluginModel::usableBpm (double bpm) noexcept
{
    if (! std::isfinite (bpm) || bpm <= 0.0)
        return defaultBpm;
    return juce::jlimit (lowestUsableBpm, highestUsableBpm, bpm);
}

void PluginModel::noteEngineActivity()
{
    lastEngineActivityMs.store (clock->nowMs(), std::memory_order_relaxed);
}

double PluginModel::collectorTimeStamp (int p) const noexcept
{
    // JUCE's MidiMessageCollector places its messages by the system's clock, whatever the model's.
    return juce::Time::getMillisecondCounterHiRes() * 0.001 + p / sampleRate;
}

//==================================================================================================
void PluginModel::prepareLiveEngine (int maximumBlockSize)
{
    const EngineGate::Scope pagesUnchanged (&engineGate);
    const EngineGate::Scope betweenBlocks (&engineStateGate);

    liveOutputRoom = liveOutputRoomFor (maximumBlockSize);
    for (auto* buffer : { &blockOutput, &engineEvents, &outputOnlyBlock, &carriedOutput, &carriedPreview, &carriedScratch })
        buffer->ensureSize ((size_t) liveOutputRoom);
    tickEvents.ensureSize ((size_t) tickRoom);
    synthAudioSource.reserveQueuedMidi ((size_t) liveOutputRoom);

    tickOutput.ensureStorageAllocated (1024);
    eventsAtPosition.ensureStorageAllocated (256);
    heldNotesAside.ensureStorageAllocated (128);
    heldNoteKeys.ensureStorageAllocated (128);
    heldInputNotes.reserve (128 - heldInputNotes.size());

    // Per-note triggering of a full hand, twice over while one chord ends and the next starts.
    runningSequencers.reserve (this, pages.getFirst(), 24);
    ccTickManager.reserve();
    midiFileRecorder->reserveLiveStorage (liveRecordingReservedEvents);

    stopDetectionTimerKept = true;
    startTimer (stopDetectionPeriodMs);
}

int PluginModel::liveOutputRoomFor (int maximumBlockSize) noexcept
{
    // One tick, however full, always fits into a block that starts empty, so a carried tick never
    // waits twice.
    return tickRoom + outputBytesPerSample * juce::jlimit (0, 1 << 20, maximumBlockSize);
}

const juce::MidiBuffer& PluginModel::processBlock (int numSamples, juce::MidiBuffer& midi, juce::AudioBuffer<float>* audio,
                                                   PatchModel* patch, juce::Array<ChordChangeInfo>* changes)
{
    const EngineGate::Scope pagesUnchanged (pagesGateOfBlocks());
    const EngineGate::Scope block (&engineStateGate);
    noteEngineActivity();

    // What the other threads changed since the last block lands before this one.
    drainEngineCommands();

    // An offline render starts from an engine with nothing running, sounding or waiting: whatever
    // the render before it left (an aborted render's sequencers, a re-centring that a last tick
    // requested) would reach this render's clip. Retired without note-offs: those belonged to the
    // clip before.
    if (offlineRendering && ! playbackStarted)
    {
        for (int s = runningSequencers.size(); --s >= 0;)
            runningSequencers.retire (s);
        heldInputNotes.clear();
        unassignedInputNotes = false;
        playingNotes.clear();
        deferredNoteOns.clear();
        soundingNoteCount = 0;
        ccTickManager.records.retireAll();
        ccTickManager.recentreRequested = false;
        ccTickManager.recentreChannels.clearQuick();
        ticksSinceInputNote = -1;
    }

    if (stopDetectionRequested.exchange (false))
        checkStopDetection();

    // Events that are not notes pass through at their own positions, ahead of what the engine
    // sends at the same position.
    engineEvents.clear();
    outputRoom = offlineRendering ? 0 : liveOutputRoom;
    carryingOutput = false;
    sendCarriedEvents();
    nextPassThrough = midi.cbegin();
    endOfPassThrough = midi.cend();

    if ((hostPosition.isPlaying || offlineRendering) && ! playbackStarted)
    {
        restartCount = 0;
        currentTick = -1;
        stopDetectionArmed = false;
        // Nobody watches an offline take grow: only its end is announced.
        midiFileRecorder->startRecording (true, ! offlineRendering);

        if (! offlineRendering && hostPosition.timeSigNumerator > 0 && hostPosition.timeSigDenominator > 0)
        {
            midiFileRecorder->numerator = hostPosition.timeSigNumerator;
            midiFileRecorder->denominator = hostPosition.timeSigDenominator;
        }

        playbackStarted = true;
    }

    // Tick lengths that were written directly (restored state, a caller resetting the clock) are
    // made usable again before they can stall the loop below.
    if (! std::isfinite (samplesPerTick) || samplesPerTick <= 0.0 || ! std::isfinite (quartersPerSample))
        calculateTickAdder (false);

    const bool hostSynced = hostPosition.isPlaying && ! offlineRendering;
    const double blockPpqOffset = hostPosition.ppqPosition - startPpq;
    // Offline every position is one tick.
    const int step = offlineRendering ? juce::jmax (1, (int) samplesPerTick) : 1;

    chordChangesByPosition.clear();
    nextChordChange = 0;
    if (changes != nullptr)
    {
        for (int c = 0; c < changes->size(); ++c)
            chordChangesByPosition.emplace_back (changes->getReference (c).position, c);

        // Of two changes at one position the later one in the array counts.
        std::stable_sort (chordChangesByPosition.begin(), chordChangesByPosition.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });
        auto kept = chordChangesByPosition.begin();
        for (auto e = chordChangesByPosition.begin(); e != chordChangesByPosition.end(); ++e)
        {
            if (std::next (e) != chordChangesByPosition.end() && std::next (e)->first == e->first)
                continue;
            *kept++ = *e;
        }
        chordChangesByPosition.erase (kept, chordChangesByPosition.end());
    }

    // The first tick runs in full.
    offlineTicksQuietUntil = std::numeric_limits<juce::int64>::min();
    offlineSequencersQuietUntil = std::numeric_limits<juce::int64>::min();
    // Looked up once: finding the calling thread searches every thread.
    offlineRenderThread = offlineRendering ? juce::Thread::getCurrentThread() : nullptr;

    auto nextEvent = midi.cbegin();
    const auto endOfEvents = midi.cend();
    // The position of nextEvent (int's largest at the end), read once per event: most ticks ask.
    auto positionOfNextEvent = [&nextEvent, &endOfEvents]
    {
        return nextEvent != endOfEvents ? (*nextEvent).samplePosition : std::numeric_limits<int>::max();
    };
    int nextEventPosition = positionOfNextEvent();

    // Worked out once per block for the runs of quiet ticks; the input position is looked at again
    // when it moves.
    QuietRunClock quietClock;
    quietClock.lastIndex = numSamples > 0 ? (numSamples - 1) / step : 0;
    quietClock.exact = offlineRendering && passQuietTicks && numSamples > 0 && sampleCounter == 0
                       && clockSumsAreExact (samplesPerTick, (juce::int64) quietClock.lastIndex + 1);
    quietClock.inputPosition = -1;

    // Sample i of the block is the block's tick number index (i / step, counted alongside).
    auto positionOf = [this] (int i, int index)
    {
        return offlineRendering ? (int) juce::jmin ((double) std::numeric_limits<int>::max(), index * samplesPerTick) : i;
    };

    auto abandon = [this, &midi]() -> const juce::MidiBuffer&
    {
        // An abandoned render hands back its input untouched; the caller discards it. The abort
        // that ended it is spent: the next render runs whole.
        renderAbort = false;
        currentChordChangeInfo = nullptr;
        blockOutput = midi;
        midi.clear();
        return blockOutput;
    };

    // What sample i, the block's tick number index, does: its input, its tick and the tick steps.
    // False on an abort.
    auto runPosition = [&] (int i, int index)
    {
        const int p = positionOf (i, index);

        eventsAtPosition.clearQuick();
        // Offline only every tick's position is visited: input that lies between two of them goes
        // with the next tick rather than unread.
        while (! offlineRendering && nextEvent != endOfEvents && nextEventPosition < p)
        {
            ++nextEvent;
            nextEventPosition = positionOfNextEvent();
        }
        while (nextEvent != endOfEvents && nextEventPosition <= p)
        {
            const auto event = *nextEvent;
            eventsAtPosition.add ({ event.data, event.numBytes, false });
            ++nextEvent;
            nextEventPosition = positionOfNextEvent();
        }

        // A note that starts and ends at the same position never sounded. Most ticks have no input.
        for (int a = 0; a < eventsAtPosition.size(); ++a)
        {
            auto& on = eventsAtPosition.getReference (a);
            if (! on.isNoteOn() || on.ignored)
                continue;

            for (int b = a + 1; b < eventsAtPosition.size(); ++b)
            {
                auto& off = eventsAtPosition.getReference (b);
                if (! off.ignored && off.isNoteOff() && off.note() == on.note())
                {
                    on.ignored = true;
                    off.ignored = true;
                    break;
                }
            }
        }

        for (const auto& event : eventsAtPosition)
            if (! event.ignored && event.isNoteOn() && event.note() < 12)
                setCurrentPageNumber (event.note(), true);

        bool newTick = false;
        const auto position = (double) (sampleCounter + (juce::uint64) p);

        if (hostSynced)
        {
            const auto tick = toTick ((quartersPerSample * p + blockPpqOffset) / tickInQuarters);
            if (tick != currentTick)
            {
                currentTick = tick;
                newTick = true;
            }

            if (position >= std::floor (nextTickSample))
                nextTickSample += samplesPerTick;
        }
        else if (position >= std::floor (nextTickSample))
        {
            ++currentTick;
            nextTickSample = offlineRendering ? offlineClockAfter (currentTick) : nextTickSample + samplesPerTick;
            newTick = true;
        }

        for (const auto& event : eventsAtPosition)
        {
            if (event.ignored || ! event.isNoteOff() || event.note() < 12)
                continue;

            const int note = event.note();
            removeInputNoteFromRunningSequencers (note);
            if (! offlineRendering)
                lastInputEventMs = clock->nowMs();
            heldInputNotes.remove (note);
            recomputeUnassignedInputNotes();
        }

        for (const auto& event : eventsAtPosition)
        {
            if (event.ignored)
                continue;

            if (event.isNoteOn() && event.note() >= 12 && event.velocity() >= 2)
            {
                addInputNoteIfNeeded (event.note(), (juce::uint8) event.velocity());
                ticksSinceInputNote = 0;
            }
            else if (event.isAllNotesOff())
            {
                removeAllInputNotesNow (true);
            }
        }

        const bool lastTickOfRender = offlineRendering && i + step >= numSamples;
        // Input changes what the next tick has to do.
        if (! eventsAtPosition.isEmpty())
        {
            offlineTicksQuietUntil = std::numeric_limits<juce::int64>::min();
            offlineSequencersQuietUntil = std::numeric_limits<juce::int64>::min();
        }

        return ! newTick || runTickSteps (p, lastTickOfRender, patch, changes);
    };

    auto noteInputPosition = [&]
    {
        if (const int inputPosition = nextEventPosition;
            inputPosition != quietClock.inputPosition)
        {
            quietClock.inputPosition = inputPosition;
            quietClock.firstIndexAtInput = quietClock.exact ? firstTickIndexAtOrAfter (inputPosition, samplesPerTick) : 0;
        }
    };

    int i = 0, index = 0;

    // A render from its first tick on a clock whose sums are exact (see QuietRunClock) goes from one
    // tick with work to the next: every position starts its tick, so the ticks between pass at once
    // and a tick with work needs no look at its input unless input lies there. Where input moves
    // the clock, the loop below goes on, which looks at every position.
    if (quietClock.exact && currentTick == -1 && nextTickSample == 0.0
        && (chordChangesByPosition.empty() || chordChangesByPosition.front().first >= 0))
    {
        // Each tick that ran left the clock at the next position (input may move it: then the loop
        // below goes on).
        while (i < numSamples && currentTick == index - 1)
        {
            // The ticks before the next one with work, input or the block's last tick only pass.
            if (index < offlineTicksQuietUntil)
            {
                noteInputPosition();
                if (! runQuietTicks (i, index, step, numSamples, quietClock, changes))
                    return abandon();
            }

            const int p = (int) (index * samplesPerTick);
            if (nextEventPosition <= p)
            {
                if (! runPosition (i, index))
                    return abandon();
            }
            else
            {
                ++currentTick;
                nextTickSample = offlineClockAfter (currentTick);
                if (! runTickSteps (p, i + step >= numSamples, patch, changes))
                    return abandon();
            }

            i += step;
            ++index;
        }
    }

    for (; i < numSamples; i += step, ++index)
    {
        // Offline, the ticks in which nothing but time passes go by here: the same clock, checks and
        // counters as below, without looking for input or running the tick steps. A position with
        // input, a position that starts no tick, the tick with work and the last tick go below.
        if (offlineRendering && passQuietTicks && currentTick + 1 < offlineTicksQuietUntil)
        {
            noteInputPosition();
            if (! runQuietTicks (i, index, step, numSamples, quietClock, changes))
                return abandon();
        }

        if (! runPosition (i, index))
            return abandon();
    }

    if (numSamples > 0)
        sampleCounter += (juce::uint64) numSamples;

    sendPassThroughUpTo (std::numeric_limits<int>::max());
    midi.clear();

    if (audio != nullptr)
    {
        synthAudioSource.getNextAudioBlock (juce::AudioSourceChannelInfo (audio, 0, audio->getNumSamples()));
        previewQueued = 0;
    }

    if (! hostPosition.isPlaying && ! offlineRendering && playbackStarted)
        hostStopsPlayingNow();

    // It points into the caller's array, which outlives only this call.
    currentChordChangeInfo = nullptr;

    // Offline the engine's events are the whole clip: handed over without a copy.
    blockOutput.swapWith (engineEvents);
    return blockOutput;
}

void PluginModel::sendOutput (const juce::uint8* data, int size, int position)
{
    if (! carryingOutput && fitsInto (engineEvents, eventHeaderBytes + size, outputRoom))
    {
        appendEvent (engineEvents, data, size, juce::jmax (0, position));
        return;
    }

    carryingOutput = true;
    if (fitsInto (carriedOutput, eventHeaderBytes + size, outputRoom))
        appendEvent (carriedOutput, data, size, 0);
}

void PluginModel::sendPassThroughUpTo (int position)
{
    for (; nextPassThrough != endOfPassThrough; ++nextPassThrough)
    {
        const auto event = *nextPassThrough;
        if (event.samplePosition > position)
            break;

        // Read from the status byte: a render's input is thousands of notes. A note-on of
        // velocity 0 is a note-off, so every 0x8n and 0x9n message is a note.
        if ((event.data[0] & 0xe0) != 0x80)
            sendOutput (event.data, event.numBytes, event.samplePosition);
    }
}

void PluginModel::sendTickEvents()
{
    // A tick lies at or after everything sent before it: its events are appended as they are.
    if (! carryingOutput && fitsInto (engineEvents, tickEvents.data.size(), outputRoom))
    {
        appendLaterEvents (engineEvents, tickEvents);
        return;
    }

    for (const auto event : tickEvents)
        sendOutput (event.data, event.numBytes, event.samplePosition);
}

bool PluginModel::previewHasRoomFor (int events) const noexcept
{
    return outputRoom <= 0 || (carriedPreview.isEmpty() && previewQueued + events <= outputRoom / shortEventBytes);
}

void PluginModel::queueForPreview (const juce::MidiMessage& message, double timeStamp)
{
    if (previewHasRoomFor (1))
    {
        synthAudioSource.midiCollector.addMessageToQueue (message.withTimeStamp (timeStamp));
        ++previewQueued;
    }
    else if (fitsInto (carriedPreview, eventHeaderBytes + message.getRawDataSize(), outputRoom))
    {
        appendEvent (carriedPreview, message.getRawData(), message.getRawDataSize(), 0);
    }
}

void PluginModel::sendCarriedEvents()
{
    // Offline nothing is carried, and what a live block left waits for the next live one.
    if (outputRoom <= 0)
        return;

    if (! carriedOutput.isEmpty())
    {
        carriedScratch.swapWith (carriedOutput);
        for (const auto event : carriedScratch)
            sendOutput (event.data, event.numBytes, 0);
        carriedScratch.clear();
    }

    if (! carriedPreview.isEmpty())
    {
        carriedScratch.swapWith (carriedPreview);
        const double timeStamp = collectorTimeStamp (0);
        for (const auto event : carriedScratch)
            queueForPreview (juce::MidiMessage (event.data, event.numBytes), timeStamp);
        carriedScratch.clear();
    }
}

bool PluginModel::renderGoesOn()
{
    // A render job's thread that is asked to exit (Cancel, a new job) ends its render here too.
    // An offline render asks every 32 ticks, a few hundredths of a second of the clip's time.
    if (offlineRendering && offlineRenderCheckpoint != nullptr)
        offlineRenderCheckpoint (currentTick);
    if (renderAbort || (offlineRendering && (currentTick & 31) == 0 && offlineRenderThread != nullptr
                        && offlineRenderThread->threadShouldExit()))
    {
        juce::Thread::yield();
        return false;
    }
    return true;
}

void PluginModel::followChordChanges (juce::Array<ChordChangeInfo>& changes) noexcept
{
    // A clock that went back looks from the start again.
    if (nextChordChange > 0 && chordChangesByPosition[nextChordChange - 1].first >= currentTick)
        nextChordChange = 0;
    while (nextChordChange < chordChangesByPosition.size() && chordChangesByPosition[nextChordChange].first < currentTick)
        ++nextChordChange;
    if (nextChordChange < chordChangesByPosition.size() && chordChangesByPosition[nextChordChange].first == currentTick)
        currentChordChangeInfo = &changes.getReference (chordChangesByPosition[nextChordChange++].second);
}

void PluginModel::countTick (juce::Array<ChordChangeInfo>* changes) noexcept
{
    // The look-up moves only where the clock reached the next change or went back past the last
    // one it took; most ticks lie between two changes.
    if (changes != nullptr)
    {
        const auto next = nextChordChange;
        if ((next < chordChangesByPosition.size() && chordChangesByPosition[next].first <= currentTick)
            || (next > 0 && chordChangesByPosition[next - 1].first >= currentTick))
            followChordChanges (*changes);
    }

    if (ticksSinceInputNote != -1)
        ++ticksSinceInputNote;
}

bool PluginModel::runQuietTicks (int& i, int& index, int step, int numSamples, const QuietRunClock& blockClock,
                                 juce::Array<ChordChangeInfo>* changes)
{
    const auto firstTick = currentTick;
    const auto lastQuietTick = offlineTicksQuietUntil - 1;
    const int inputPosition = blockClock.inputPosition;
    const auto lastIndex = (juce::int64) blockClock.lastIndex;
    constexpr auto noChange = std::numeric_limits<juce::int64>::max();
    constexpr auto lookFirst = std::numeric_limits<juce::int64>::min();

    // Every tick that ran left the look-up just past itself: the changes before it are behind, the
    // next one lies ahead, and only the ticks of the changes ahead need a look. A look-up that
    // stands anywhere else (a clock that went back) is asked at the first tick, one tick at a time.
    const auto changesAt = [this] (size_t entry) { return (juce::int64) chordChangesByPosition[entry].first; };
    const auto nextChangeAhead = [this, &changesAt]
    {
        return nextChordChange < chordChangesByPosition.size() ? changesAt (nextChordChange) : noChange;
    };
    auto nextChangeTick = noChange;
    if (changes != nullptr)
    {
        const bool lookUpStandsHere = (nextChordChange == 0 || changesAt (nextChordChange - 1) <= currentTick)
                                      && (nextChordChange >= chordChangesByPosition.size() || changesAt (nextChordChange) > currentTick);
        nextChangeTick = lookUpStandsHere ? nextChangeAhead() : lookFirst;
    }

    // The counter and the recorder's clock only need their state after the run: within a run ticks
    // only go up from the one the recorder saw last.
    auto settle = [this, firstTick]
    {
        if (currentTick == firstTick)
            return;
        if (ticksSinceInputNote != -1)
            ticksSinceInputNote += currentTick - firstTick;
        midiFileRecorder->newTick (currentTick, hostPosition.timeSigNumerator, hostPosition.timeSigDenominator);
    };

    // Where the block's clock sums are exact (see QuietRunClock) and the clock stands where they
    // put it, the clock after n more ticks is the tick length times the ticks counted, and every
    // position starts its tick: a stretch of ticks goes by at once.
    const bool clockJumps = blockClock.exact && nextTickSample == (double) index * samplesPerTick;

    for (;;)
    {
        if (clockJumps && nextChangeTick != lookFirst)
        {
            auto ticks = juce::jmin (lastQuietTick - currentTick, lastIndex - index, blockClock.firstIndexAtInput - index);

            // Every 32nd tick asks whether the render goes on. Unless something would answer no
            // (or a test hook listens) the asking is done here for all of them at once; else the
            // stretch passes up to the first of them, which asks below as a tick with work does.
            if (const auto asks = (currentTick | 31) + 1;
                asks <= currentTick + ticks
                && (offlineRenderCheckpoint != nullptr || renderAbort
                    || (offlineRenderThread != nullptr && offlineRenderThread->threadShouldExit())))
                ticks = asks - 1 - currentTick;

            if (ticks > 0)
            {
                // A chord change among the ticks moves the look-up as its tick would have.
                const auto last = currentTick + ticks;
                for (; nextChangeTick <= last; nextChangeTick = nextChangeAhead())
                {
                    currentTick = nextChangeTick;
                    followChordChanges (*changes);
                }

                currentTick = last;
                index += (int) ticks;
                i += (int) ticks * step;
                nextTickSample = (double) index * samplesPerTick;
            }
        }

        // One tick at a time: the position must start its tick.
        if (! (i + step < numSamples && currentTick < lastQuietTick))
            break;

        const int p = (int) juce::jmin ((double) std::numeric_limits<int>::max(), index * samplesPerTick);
        if (p >= inputPosition || ! ((double) (sampleCounter + (juce::uint64) p) >= std::floor (nextTickSample)))
            break;

        ++currentTick;
        nextTickSample = offlineClockAfter (currentTick);
        i += step;
        ++index;

        // As a tick with work: it asks first (an abort at every tick), then follows the chords.
        if (((currentTick & 31) == 0 || renderAbort) && ! renderGoesOn())
        {
            settle();
            return false;
        }

        if (currentTick >= nextChangeTick)
        {
            followChordChanges (*changes);
            nextChangeTick = nextChangeAhead();
        }
    }

    settle();
    return true;
}

bool PluginModel::rampsAct() const noexcept
{
    return heldInputNotes.size() > 0 && (ccTickManager.recentreRequested || ! ccTickManager.records.isEmpty());
}

juce::int64 PluginModel::nextOfflineSequencerTick() const
{
    const auto next = currentTick + 1;

    // Notes held back a tick, held notes without a sequencer, a free-running page without its
    // sequencer and sequencers that end all act in the next tick.
    if (deferredNoteOns.size() > 0 || unassignedInputNotes)
        return next;

    auto* page = enginePage (enginePageNumber);
    const bool freeRunningPage = page != nullptr && page->patternTriggerType == Sequencer::triggerFreeRunning;
    bool freeRunning = false;
    auto earliest = Sequencer::noTickWithWork;

    for (auto* sequencer : runningSequencers)
    {
        const bool isFreeRunning = sequencer->triggerType == Sequencer::triggerFreeRunning;
        if ((! isFreeRunning && sequencer->inputNotes.isEmpty()) || (isFreeRunning && sequencer->stopRequested))
            return next;

        freeRunning = freeRunning || isFreeRunning;
        earliest = juce::jmin (earliest, sequencer->nextTickWithWork (currentTick));
        if (earliest <= next)
            return next;
    }

    if (freeRunningPage && ! freeRunning)
        return next;

    return earliest;
}

bool PluginModel::runTickSteps (int p, bool lastTickOfRender, PatchModel* patch, juce::Array<ChordChangeInfo>* changes)
{
    if (! renderGoesOn())
        return false;

    if (patch != nullptr && currentTick == 0 && patch->pluginModel != nullptr)
        patch->pluginModel->setCurrentPageNumber (patch->pluginModel->currentPageNumber, true);

    countTick (changes);

    // Offline, a tick in which only ramps move leaves the sequencers as they are, as a quiet tick
    // does: nothing they hold has changed since the last tick that ran them.
    const bool sequencersQuiet = offlineRendering && passQuietTicks && ! lastTickOfRender
                                 && currentTick < offlineSequencersQuietUntil;

    auto* page = enginePage (enginePageNumber);

    if (page != nullptr && page->patternTriggerType == Sequencer::triggerFreeRunning && currentTick >= 0)
    {
        bool running = false;
        for (auto* sequencer : runningSequencers)
            running = running || (sequencer->triggerType == Sequencer::triggerFreeRunning && ! sequencer->stopRequested);

        if (! running)
            addSequencer (runningSequencers.make (this, page, Sequencer::triggerFreeRunning, currentTick, 127));
    }

    if (unassignedInputNotes && page != nullptr)
        startSequencersForHeldNotes (page);

    if (lastTickOfRender)
    {
        // Everything still sounding ends in this tick.
        removeAllInputNotesNow (true);
        removeAllInputNotesNow (true);
        requestStopOfFreeRunningNow();
        ccTickManager.reset();
    }

    midiFileRecorder->newTick (currentTick, hostPosition.timeSigNumerator, hostPosition.timeSigDenominator);

    tickEvents.clear();

    if (deferredNoteOns.size() > 0)
    {
        deferredNoteOns.forEachInOrder ([this, p] (const ChannelNotePair& pair, int velocity)
        {
            if (keepsBlockOutput())
                tickEvents.addEvent (juce::MidiMessage (MidiTools::statusForChannel (0x90, pair.channel), pair.note & 0x7f,
                                                        juce::jlimit (0, 127, velocity)), p);
            ++soundingNoteCount;
        });
        deferredNoteOns.clear();
    }

    tickOutput.clearQuick();

    for (int s = 0; s < runningSequencers.size();)
    {
        auto* sequencer = runningSequencers.getUnchecked (s);
        const bool freeRunning = sequencer->triggerType == Sequencer::triggerFreeRunning;

        if ((! freeRunning && sequencer->inputNotes.isEmpty()) || (freeRunning && sequencer->stopRequested))
        {
            sequencer->stopAllNotes (&tickOutput, 0.0);
            runningSequencers.retire (s);
        }
        else
        {
            ++s;
        }
    }

    if (currentTick >= 0 && ! sequencersQuiet)
        for (auto* sequencer : runningSequencers)
            sequencer->processNewTick (currentTick, &tickOutput);

    // A tick that sends nothing has nothing to pair.
    if (! tickOutput.isEmpty())
        emitTickOutput (p);

    // Without a ramp or a recentring the ramps have nothing to send, and nothing after this
    // starts one.
    const bool ramps = rampsAct();
    if (ramps)
    {
        if (offlineRendering)
        {
            ccTickManager.processTick (tickEvents, p, midiFileRecorder.get(), nullptr, 0.0);
        }
        else
        {
            // Ramps that find no room in the preview's queue bend the output alone in this tick:
            // their next values follow in the next one.
            const int values = ccTickManager.records.size();
            const bool previewed = previewHasRoomFor (values);
            if (previewed)
                previewQueued += values;
            ccTickManager.processTick (tickEvents, p, midiFileRecorder.get(), previewed ? &synthAudioSource.midiCollector : nullptr,
                                       collectorTimeStamp (p));
        }
    }

    if (keepsBlockOutput())
    {
        sendPassThroughUpTo (p);
        sendTickEvents();
    }

    if (offlineRendering && passQuietTicks)
    {
        if (! sequencersQuiet)
            offlineSequencersQuietUntil = nextOfflineSequencerTick();
        offlineTicksQuietUntil = ramps && rampsAct() ? currentTick + 1 : offlineSequencersQuietUntil;
    }
    return true;
}

void PluginModel::startSequencersForHeldNotes (PageModel* page)
{
    const int triggerType = page->patternTriggerType;

    auto heldBySomeSequencer = [this] (int note)
    {
        for (auto* sequencer : runningSequencers)
            if (sequencer->inputNotes.contains (note))
                return true;
        return false;
    };

    heldNoteKeys.clearQuick();
    heldInputNotes.appendKeys (heldNoteKeys);

    for (auto key : heldNoteKeys)
    {
        const auto entry = heldInputNotes[key];

        if (entry.sequencer != nullptr || heldBySomeSequencer (entry.note))
            continue;

        if (triggerType == Sequencer::triggerPerNote)
        {
            auto* sequencer = runningSequencers.make (this, page, Sequencer::triggerPerNote, currentTick, entry.velocity);
            sequencer->addInputNote (entry.note, 127);
            addSequencer (sequencer);
            heldInputNotes.getReference (key).sequencer = sequencer;
        }
        else if (triggerType == Sequencer::triggerPerChord)
        {
            Sequencer* chordSequencer = nullptr;
            for (auto* sequencer : runningSequencers)
            {
                if (sequencer->triggerType == Sequencer::triggerPerChord && ! sequencer->inputNotes.isEmpty())
                {
                    chordSequencer = sequencer;
                    break;
                }
            }

            if (chordSequencer != nullptr)
            {
                // The note is the chord sequencer's as long as it is held: it leaves the sequencer
                // only when it is released or when all held notes are taken back, and both clear
                // this entry. Marking it spares every later tick a walk of the held notes.
                chordSequencer->addInputNote (entry.note, 127);
                heldInputNotes.getReference (key).sequencer = chordSequencer;
            }
            else
            {
                auto* sequencer = runningSequencers.make (this, page, Sequencer::triggerPerChord, currentTick, entry.velocity);
                addSequencer (sequencer);
                heldInputNotes.getReference (key).sequencer = sequencer;
                sequencer->addInputNote (entry.note, 127);
            }
        }
        else if (triggerType == Sequencer::triggerFreeRunning)
        {
            Sequencer* freeRunning = nullptr;
            for (auto* sequencer : runningSequencers)
            {
                if (sequencer->triggerType == Sequencer::triggerFreeRunning && ! sequencer->stopRequested)
                {
                    freeRunning = sequencer;
                    break;
                }
            }

            const bool created = freeRunning == nullptr;
            if (created)
            {
                freeRunning = runningSequencers.make (this, page, Sequencer::triggerFreeRunning, currentTick, entry.velocity);
                addSequencer (freeRunning);
            }

            heldInputNotes.getReference (key).sequencer = freeRunning;
            freeRunning->addInputNote (entry.note, entry.velocity);

            // The other held notes join the new sequencer at the next tick.
            if (created)
                break;
        }
    }

    recomputeUnassignedInputNotes();
}

void PluginModel::emitTickOutput (int p)
{
    auto* collector = offlineRendering ? nullptr : &synthAudioSource.midiCollector;
    const double timeStamp = collector != nullptr ? collectorTimeStamp (p) : 0.0;
    const bool keepsOutput = keepsBlockOutput();
    // A patch render keeps only the recording: it builds no message.
    const bool sendsMessages = keepsOutput || collector != nullptr;

    // r: the record whose time stamp the recording takes.
    // toHost: the host heard the note start (see the notes that start and end in a tick, below).
    auto sendNoteOff = [&] (const ChannelNotePair& pair, int r, bool toHost = true)
    {
        if (sendsMessages)
        {
            const juce::MidiMessage message (MidiTools::statusForChannel (0x80, pair.channel), pair.note & 0x7f, 0);

            if (keepsOutput && toHost)
                tickEvents.addEvent (message, p);
            if (collector != nullptr)
                queueForPreview (message, timeStamp);
        }
        if (toHost)
            --soundingNoteCount;

        if (midiFileRecorder->recording)
            midiFileRecorder->addNoteOff (pair.channel, pair.note, tickOutput.getReference (r).message.getTimeStamp());
    };

    // Only note-ons come here.
    auto sendNoteOn = [&] (const ChannelNotePair& pair, int r, bool colliding, bool endsInTick)
    {
        const auto& record = tickOutput.getReference (r);
        const int velocity = juce::jmin (127, (int) record.message.getRawData()[2]);

        // The same note ended in this tick: the host hears the new one a tick later, or not at all
        // when the new one ends in this tick too (nothing would end it in the next).
        if (colliding && ! endsInTick)
            deferredNoteOns.set (pair, velocity);
        else if (! colliding)
            ++soundingNoteCount;

        if (sendsMessages)
        {
            const juce::MidiMessage message (MidiTools::statusForChannel (0x90, pair.channel), pair.note & 0x7f, velocity);
            if (keepsOutput && ! colliding)
                tickEvents.addEvent (message, p);
            if (collector != nullptr)
                queueForPreview (message, timeStamp);
        }

        if (midiFileRecorder->recording)
            midiFileRecorder->recordNoteOn (pair.channel, pair.note, velocity, record.message.getTimeStamp());
    };

    // Most ticks that send anything send one event: what the tables below would make of it alone.
    if (tickOutput.size() == 1)
    {
        const auto& record = tickOutput.getReference (0);
        const ChannelNotePair pair { record.channel, record.message.getRawData()[1] };

        if (recordIsNoteOn (record))
        {
            const bool endsFirst = playingNotes.contains (pair);
            if (endsFirst)
                removeNoteFromPlayingNotes (pair.channel, pair.note);
            playingNotes.set (pair, { record.owner, record.patternId });

            if (endsFirst)
                sendNoteOff (pair, 0);
            sendNoteOn (pair, 0, false, false);
        }
        else if (recordIsNoteOff (record) && playingNotes.contains (pair))
        {
            const auto playing = playingNotes[pair];
            if (playing.owner == record.owner && playing.patternId == record.patternId)
            {
                playingNotes.remove (pair);
                sendNoteOff (pair, 0);
            }
        }
        return;
    }

    tickNoteOns.clear();
    tickNoteOffs.clear();
    tickColliding.clear();

    // A note that starts and then ends in this tick (a sequencer's first steps played at once)
    // keeps the index of its note-off in tickNoteOns, as -1 - index; its note-on is the last one of
    // its pair before that.
    int endedInTick = 0;
    auto noteOnBefore = [this] (const ChannelNotePair& pair, int end)
    {
        for (int r = end - 1; r > 0; --r)
        {
            const auto& record = tickOutput.getReference (r);
            if (recordIsNoteOn (record) && record.channel == pair.channel && record.message.getRawData()[1] == pair.note)
                return r;
        }
        return 0;
    };

    for (int r = 0; r < tickOutput.size(); ++r)
    {
        const auto& record = tickOutput.getReference (r);
        if (! recordIsNoteOn (record))
            continue;

        const ChannelNotePair pair { record.channel, record.message.getRawData()[1] };

        // The note is sounding already: it ends before it starts again. Two patterns of one
        // channel that start the same pitch in one tick start one note; ending the first of them
        // here would send a note-off ahead of any note-on.
        if (playingNotes.contains (pair) && ! tickNoteOns.contains (pair))
        {
            removeNoteFromPlayingNotes (pair.channel, pair.note);
            tickNoteOffs.set (pair, r);
        }

        playingNotes.set (pair, { record.owner, record.patternId });
        tickNoteOns.set (pair, r);
    }

    for (int r = 0; r < tickOutput.size(); ++r)
    {
        const auto& record = tickOutput.getReference (r);
        if (! recordIsNoteOff (record))
            continue;

        const ChannelNotePair pair { record.channel, record.message.getRawData()[1] };

        if (tickNoteOns.contains (pair))
        {
            // The note ended in this tick already: nothing of the pair sounds.
            const auto on = tickNoteOns[pair];
            if (on < 0)
                continue;

            // After the note's start in the list, from its sequencer and pattern: the note ends
            // in the tick that started it, after its note-on. Dropped, it would sound on.
            const auto& started = tickOutput.getReference (on);
            if (r > on && record.owner == started.owner && record.patternId == started.patternId)
            {
                playingNotes.remove (pair);
                tickNoteOns.set (pair, -1 - r);
                ++endedInTick;
                continue;
            }

            tickColliding.set (pair, true);
            continue;
        }

        // Only the sequencer and pattern that started a note may end it.
        if (! playingNotes.contains (pair))
            continue;

        const auto playing = playingNotes[pair];
        if (playing.owner != record.owner || playing.patternId != record.patternId)
            continue;

        playingNotes.remove (pair);
        if (! tickNoteOffs.contains (pair))
            tickNoteOffs.set (pair, r);
    }

    tickNoteOffs.forEachInOrder (sendNoteOff);
    tickNoteOns.forEachInOrder ([&] (const ChannelNotePair& pair, int r)
    {
        const bool ends = r < 0;
        sendNoteOn (pair, ends ? noteOnBefore (pair, -1 - r) : r, tickColliding.contains (pair), ends);
    });

    // The notes that started and ended in this tick end after their starts.
    if (endedInTick > 0)
        tickNoteOns.forEachInOrder ([&] (const ChannelNotePair& pair, int r)
        {
            if (r < 0)
                sendNoteOff (pair, -1 - r, ! tickColliding.contains (pair));
        });
}

//==================================================================================================
const juce::MidiBuffer& PluginModel::processBlockOutput (int numSamples, juce::MidiBuffer& midi, juce::AudioBuffer<float>& audio)
{
    if (outputClockRestartRequested.exchange (false))
    {
        outputSampleCounter = 0;
        outputNextTickSample = 0.0;
    }

    auto& output = outputOnlyBlock;
    output.clear();

    auto* previewPlayer = generatorModel != nullptr ? generatorModel->generatorMidiPlayer.get() : nullptr;

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (! message.isNoteOn() && ! message.isNoteOff())
            output.addEvent (message, metadata.samplePosition);
        if (previewPlayer != nullptr && isAllNotesOff (message) && std::abs (previewPlayer->playState.load()) == 1)
            previewPlayer->requestStopFromAudioThread();
    }

    for (int s = 0; s < numSamples; ++s)
    {
        if ((double) (outputSampleCounter + (juce::uint64) s) >= outputNextTickSample)
        {
            outputNextTickSample += generatorSamplesPerTick.load (std::memory_order_relaxed);
            if (previewPlayer == nullptr)
                continue;

            previewPlayer->getMessagesForNewTick (previewTickMessages);
            for (const auto& message : previewTickMessages)
            {
                output.addEvent (message, s);
                synthAudioSource.midiCollector.addMessageToQueue (message.withTimeStamp (collectorTimeStamp (s)));
            }
        }
    }

    if (numSamples > 0)
        outputSampleCounter += (juce::uint64) numSamples;

    midi.clear();
    synthAudioSource.getNextAudioBlock (juce::AudioSourceChannelInfo (&audio, 0, audio.getNumSamples()));
    return output;
}

//==================================================================================================
void PluginModel::addInputNoteIfNeeded (int note, juce::uint8 velocity)
{
    // Offline nothing reads the time of the last input, and the render's end sets it: the clock
    // is not asked for every note of a render.
    if (! offlineRendering)
    {
        const auto now = clock->nowMs();

        // Live playing without a host transport: the first note after a pause starts a new take.
        if (heldInputNotes.size() == 0 && ! hostPosition.isPlaying && now - lastInputEventMs > stopDetectionSilenceMs)
        {
            timingRestartNow();
            restartCount = 0;
            midiFileRecorder->startRecording (false);
            armStopDetection();
        }

        lastInputEventMs = now;
    }

    if (! heldInputNotes.contains (note))
    {
        InputNote entry;
        entry.note = note;
        entry.velocity = velocity;
        heldInputNotes.set (note, entry);
    }

    recomputeUnassignedInputNotes();
}

void PluginModel::addSequencer (Sequencer* sequencer)
{
    runningSequencers.add (sequencer);

    // A sequencer that starts just off the 12-tick grid is recorded on it.
    auto& correction = midiFileRecorder->startCorrection;
    correction = 0.0;
    if (startOffBeat)
    {
        if ((currentTick + 1) % 12 == 0)
            correction = -1.0;
        else if ((currentTick + 2) % 12 == 0)
            correction = -2.0;
    }
}

void PluginModel::removeNoteFromPlayingNotes (int channel, int note)
{
    playingNotes.remove ({ channel, note });
}

void PluginModel::recomputeUnassignedInputNotes()
{
    unassignedInputNotes = heldInputNotes.any ([] (int, const InputNote& entry) { return entry.sequencer == nullptr; });
}

void PluginModel::removeInputNoteFromRunningSequencers (int note)
{
    for (auto* sequencer : runningSequencers)
        sequencer->inputNotes.removeAllInstancesOf (note);
}

//==================================================================================================
void PluginModel::stopRunningSequencers()
{
    postEngineCommand ({ EngineCommand::Kind::stopRunningSequencers, 0 });
}

void PluginModel::removeAllInputNotesFromRunningSequencers (bool clearHeldNotes)
{
    postEngineCommand ({ EngineCommand::Kind::removeAllInputNotes, clearHeldNotes ? 1 : 0 });
}

void PluginModel::hardStopAllSequencersAndReuseInputNotesToStartNewSequencers()
{
    postEngineCommand ({ EngineCommand::Kind::hardStopAndReuseHeldNotes, 0 });
}

void PluginModel::requestStopOfFreeRunningSequencers()
{
    postEngineCommand ({ EngineCommand::Kind::requestStopOfFreeRunning, 0 });
}

void PluginModel::applyTimingRestart()
{
    postEngineCommand ({ EngineCommand::Kind::timingRestart, 0 });
}

void PluginModel::hostStopsPlaying()
{
    postEngineCommand ({ EngineCommand::Kind::hostStopsPlaying, 0 });
}

void PluginModel::postEngineCommand (EngineCommand command)
{
    // Inside a block or a command of this thread: already between blocks.
    if (engineStateGate.isHeldByCurrentThread())
    {
        runEngineCommand (command);
        return;
    }

    // The audio thread takes it at the start of its next block, also when this thread is changing
    // pages: live blocks do not wait for that. A full queue means that no block has come for a
    // while: then it runs here, like any command while no block runs.
    if (liveBlockProcessing.load (std::memory_order_acquire) && engineCommands.push (command))
        return;

    const EngineGate::Scope pagesUnchanged (pagesGateOfBlocks());
    const EngineGate::Scope betweenBlocks (&engineStateGate);
    drainEngineCommands();
    runEngineCommand (command);
}

void PluginModel::setLiveBlockProcessing (bool live)
{
    {
        const EngineGate::Scope pagesUnchanged (&engineGate);
        const EngineGate::Scope betweenBlocks (&engineStateGate);

        if (live)
        {
            liveBlockProcessing.store (true, std::memory_order_release);
            playPages (enginePageSets.make (pages, allPages));
            engineGate.setLeaveListener (this);
            return;
        }

        liveBlockProcessing.store (false, std::memory_order_release);
        engineGate.setLeaveListener (nullptr);
        drainEngineCommands();
        playPages (nullptr);
    }

    enginePageSets.freeAll();
}

EngineGate* PluginModel::pagesGateOfBlocks() noexcept
{
    return liveBlockProcessing.load (std::memory_order_acquire) && ! offlineRendering ? nullptr : &engineGate;
}

PageModel* PluginModel::enginePage (int number) const noexcept
{
    // An offline render plays the pages themselves, under engineGate.
    return playedPages != nullptr && ! offlineRendering ? playedPages->page (number) : pages[number];
}

EngineGate& PluginModel::getEngineGateToChange (const PageModel* page) noexcept
{
    if (! liveBlockProcessing.load (std::memory_order_acquire))
        return engineGate;

    // A pattern that no page lists may be listed by any page.
    if (page == nullptr)
        changedPagesOfThisThread.note (this, allPages);
    else if (juce::isPositiveAndBelow (page->index, pages.size()) && pages.getUnchecked (page->index) == page)
        changedPagesOfThisThread.note (this, 1u << juce::jmin (31, page->index));

    return engineGate;
}

void PluginModel::leavingGate()
{
    // A thread that runs a block or an engine command changes no page.
    if (! liveBlockProcessing.load (std::memory_order_acquire) || engineStateGate.isHeldByCurrentThread())
        return;

    if (const auto changed = changedPagesOfThisThread.take (this); changed != 0)
        handOverPages (changed);
}

void PluginModel::handOverPages (juce::uint32 changedPages)
{
    // Made while this thread still holds engineGate, so no other writer changes a page meanwhile
    // and each set holds the changes of the sets before it. The writer never waits for a block:
    // when blocks do not come, the newest set waits for the next one and the older ones go.
    enginePageSets.offer (enginePageSets.make (pages, changedPages));
    enginePageSets.collect();
}

void PluginModel::playPages (EnginePageSet* set)
{
    jassert (engineStateGate.isHeldByCurrentThread());
    auto* before = enginePage (enginePageNumber);
    playedPages = set;

    // The chord-change steps of the page it plays hold the last note step that each pattern
    // started, which a chord change may play again: they go on in the new copy.
    if (auto* after = enginePage (enginePageNumber); before != nullptr && after != nullptr && after != before)
    {
        if (before->isAside() && after->isAside())
        {
            // From copy to copy only the steps that the engine changed: the others hold what the
            // new copy's hold already. The new copy's memory is cold on this core; a block that
            // takes one touches as little of it as it can.
            for (auto* old : before->getPatternsAside())
                if (old->chordChangeStepInUse())
                    if (auto* pattern = after->findPattern (old->id))
                        pattern->carryChordChangeStepFrom (*old);
        }
        else
        {
            for (auto id : after->patternIds)
                if (auto* pattern = after->findPattern (id))
                    if (auto* old = before->findPattern (id))
                        pattern->carryChordChangeStepFrom (*old);
        }
    }

    // The running sequencers go on in the new copies; nothing reads the old ones after this.
    for (auto* sequencer : runningSequencers)
        if (sequencer->pageModel != nullptr && juce::isPositiveAndBelow (sequencer->pageModel->index, pages.size()))
            sequencer->playPage (enginePage (sequencer->pageModel->index));

    enginePageSets.played (set);
}

void PluginModel::drainEngineCommands()
{
    jassert (engineStateGate.isHeldByCurrentThread());
    // The newest pages first: commands that were posted before them run on what the editor shows now.
    if (auto* set = enginePageSets.take())
        playPages (set);

    engineCommands.drain ([this] (const EngineCommand& command) { runEngineCommand (command); });
}

void PluginModel::runEngineCommand (const EngineCommand& command)
{
    jassert (engineStateGate.isHeldByCurrentThread());

    switch (command.kind)
    {
        case EngineCommand::Kind::stopRunningSequencers:     stopRunningSequencersNow(); break;
        case EngineCommand::Kind::removeAllInputNotes:       removeAllInputNotesNow (command.value != 0); break;
        case EngineCommand::Kind::hardStopAndReuseHeldNotes: hardStopAndReuseHeldNotesNow(); break;
        case EngineCommand::Kind::requestStopOfFreeRunning:  requestStopOfFreeRunningNow(); break;
        case EngineCommand::Kind::timingRestart:             timingRestartNow(); break;
        case EngineCommand::Kind::hostStopsPlaying:          hostStopsPlayingNow(); break;
        case EngineCommand::Kind::switchPage:
            hardStopAndReuseHeldNotesNow();
            if (juce::isPositiveAndBelow (command.value, pages.size()))
                enginePageNumber = command.value;
            break;
    }
}

void PluginModel::stopRunningSequencersNow()
{
    removeAllInputNotesNow (true);
    requestStopOfFreeRunningNow();
    ccTickManager.reset();
}

void PluginModel::removeAllInputNotesNow (bool clearHeldNotes)
{
    heldInputNotes.forEach ([this] (int note, InputNote& entry)
    {
        removeInputNoteFromRunningSequencers (note);
        entry.sequencer = nullptr;
    });

    if (clearHeldNotes)
        heldInputNotes.clear();

    recomputeUnassignedInputNotes();
}

void PluginModel::hardStopAndReuseHeldNotesNow()
{
    heldNotesAside.clearQuick();
    heldInputNotes.forEach ([this] (int note, const InputNote& entry)
    {
        InputNote saved;
        saved.note = note;
        saved.velocity = entry.velocity;
        heldNotesAside.add (saved);
    });

    removeAllInputNotesNow (true);
    requestStopOfFreeRunningNow();
    ccTickManager.reset();

    // The next tick ends the emptied sequencers and starts new ones for these notes.
    for (const auto& saved : heldNotesAside)
        heldInputNotes.set (saved.note, saved);

    recomputeUnassignedInputNotes();
}

void PluginModel::requestStopOfFreeRunningNow()
{
    for (auto* sequencer : runningSequencers)
        if (sequencer->triggerType == Sequencer::triggerFreeRunning)
            sequencer->stopRequested = true;
}

void PluginModel::timingRestartNow()
{
    if (ticksSinceInputNote >= 0 && ticksSinceInputNote <= 4)
        hardStopAndReuseHeldNotesNow();

    sampleCounter = 0;
    currentTick = -1;
    ticksSinceInputNote = -1;
    nextTickSample = 0.0;
    startPpq = -1.0;
    outputClockRestartRequested.store (true);

    requestStopOfFreeRunningNow();
}

//==================================================================================================
void PluginModel::calculateTickAdder (bool hostUpdate)
{
    bpmInUse = usableBpm (hostPosition.bpm);
    if (generatorModel != nullptr)
        bpmInUse = usableBpm (generatorModel->bpm);

    const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : defaultSampleRate;
    const int quarterTicks = ticksPerQuarter > 0 ? ticksPerQuarter : MidiFileRecorder::defaultTicksPerQuarter;

    samplesPerTick = rate * 60.0 / bpmInUse / quarterTicks;
    generatorSamplesPerTick = generatorModel != nullptr ? rate * 60.0 / usableBpm (generatorModel->bpm) / quarterTicks : 0.0;
    quartersPerSample = 1.0 / (rate * 60.0 / bpmInUse);

    if (! hostUpdate || ! hostPosition.isPlaying || offlineRendering)
        return;

    const EngineGate::Scope pagesUnchanged (pagesGateOfBlocks());
    const EngineGate::Scope block (&engineStateGate);
    noteEngineActivity();

    const double q = hostPosition.ppqPosition;
    if (! std::isfinite (q))
        return;

    auto placeTickZero = [this, q]
    {
        startPpq = q;

        if (q < 0.0)
        {
            startOffBeat = true;
            if (restartCount <= 0)
                startPpq = tickInQuarters;
        }

        // Away from a whole quarter the take starts one tick into the next quarter.
        if (q != std::floor (q))
        {
            startOffBeat = true;
            if (restartCount <= 0)
                startPpq = (double) toTick (q) + 1.0 + tickInQuarters;
        }
    };

    if (startPpq < 0.0)
        placeTickZero();

    double elapsed = q - startPpq;

    // The host went back by more than half a quarter: a loop or a relocation.
    if ((double) currentTick / 96.0 - 0.5 > elapsed)
    {
        restartCount = playbackStarted ? restartCount + 1 : 0;
        timingRestartNow();
        placeTickZero();
        cleanUpPreviousNotesInTransformers();
        elapsed = 0.0;
    }

    if (currentTick >= 0)
    {
        const auto behind = toTick (elapsed / tickInQuarters) - (nextTickSample == 0.0 ? 1 : 0) - currentTick;
        if (behind > 0)
            nextTickSample = (double) sampleCounter;
        else if (behind < 0)
            nextTickSample += samplesPerTick;
    }
}

//==================================================================================================
void PluginModel::armStopDetection()
{
    stopDetectionArmed = true;
    if (! stopDetectionTimerKept)
        startTimer (stopDetectionPeriodMs);
}

void PluginModel::timerCallback()
{
    // A take that ended on the audio thread is finished here when no drag box did it first.
    midiFileRecorder->sendPendingMessages();

    if (! stopDetectionArmed)
    {
        if (stopDetectionTimerKept)
            return;

        stopTimer();
        // Armed again meanwhile: its start may have come before this stop.
        if (stopDetectionArmed)
            startTimer (stopDetectionPeriodMs);
        return;
    }

    // While blocks come in, the engine checks at the start of its next block.
    if (clock->nowMs() - lastEngineActivityMs.load (std::memory_order_relaxed) < engineIdleMs)
    {
        stopDetectionRequested = true;
        return;
    }

    {
        const EngineGate::TryScope pagesLock (pagesGateOfBlocks());
        const EngineGate::TryScope lock (&engineStateGate);
        if (! pagesLock.isLocked() || ! lock.isLocked())
        {
            stopDetectionRequested = true;
            return;
        }

        checkStopDetection();
    }

    // The take that this ended, finished outside the gates: blocks do not wait for it.
    midiFileRecorder->sendPendingMessages();
}

void PluginModel::checkStopDetection()
{
    if (heldInputNotes.size() > 0 || hostPosition.isPlaying || offlineRendering || ! stopDetectionArmed)
        return;

    if (clock->nowMs() - lastInputEventMs > stopDetectionSilenceMs)
        nonHostStopsPlaying();
}

void PluginModel::nonHostStopsPlaying()
{
    // Host-driven playback ends only when the host stops.
    if (playbackStarted)
        return;

    // Live: the take's file is finished on the message thread.
    midiFileRecorder->handTakeOver();
    removeAllInputNotesNow (true);
    requestStopOfFreeRunningNow();
    ccTickManager.reset();
    stopDetectionArmed = false;
    ticksSinceInputNote = -1;
    restartCount = 0;
    startOffBeat = false;
    cleanUpPreviousNotesInTransformers();
}

void PluginModel::hostStopsPlayingNow()
{
    removeAllInputNotesNow (true);
    requestStopOfFreeRunningNow();
    ccTickManager.reset();
    // A render keeps its take at once; a live take is finished on the message thread.
    if (offlineRendering)
        midiFileRecorder->finalize();
    else
        midiFileRecorder->handTakeOver();
    playbackStarted = false;
    stopDetectionArmed = false;
    // The next input note restarts playback at once.
    lastInputEventMs = clock->nowMs() - restartLeadMs;
    ticksSinceInputNote = -1;
    restartCount = 0;
    startOffBeat = false;
    cleanUpPreviousNotesInTransformers();
}

void PluginModel::cleanUpPreviousNotesInTransformers()
{
    // Most playback transforms no chord at all (no render of a built-in patch does): the
    // walk over every page's patterns would then only find nothing to clear.
    if (! InputTransformer::anyRemembersChords())
        return;

    inputTransformer.clearPreviousChord();

    // The transformers that the engine transforms through are the pages' own, whichever copy of a
    // page it plays; the pattern ids come from that copy, which no editor changes meanwhile.
    for (int number = 0; number < pages.size(); ++number)
    {
        pages.getUnchecked (number)->inputTransformer.clearPreviousChord();

        for (auto id : enginePage (number)->patternIds)
            if (auto* pattern = getPatternModelForId (id))
                pattern->inputTransformer.clearPreviousChord();
    }
}
