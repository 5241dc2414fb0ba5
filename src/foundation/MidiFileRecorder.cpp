#include "foundation/MidiFileRecorder.h"
#include "foundation/MidiFileRecorderMessages.h"
#include "foundation/MidiTools.h"

#include <cmath>
#include <utility>

namespace
{
    // Made once, so that recording on the audio thread builds no strings.
    struct RecorderMessages
    {
        const juce::String reset { MidiFileRecorderMessages::reset }, noteChange { MidiFileRecorderMessages::noteChange },
                           addMessage { MidiFileRecorderMessages::addMessage }, finalize { MidiFileRecorderMessages::finalize };
    };

    const RecorderMessages& messages()
    {
        static const RecorderMessages instance;
        return instance;
    }

    // Rounds to the nearest multiple of 12, a remainder of 6 going up.
    juce::int64 toTwelveTickGrid (juce::int64 tick) noexcept
    {
        const auto remainder = ((tick % 12) + 12) % 12;
        return remainder < 6 ? tick - remainder : tick + (12 - remainder);
    }

    // A time signature whose bar cannot be measured in whole ticks gives 0: no bar trim.
    juce::int64 barLengthInTicks (int ticksPerQuarter, int numerator, int denominator) noexcept
    {
        if (numerator <= 0 || denominator <= 0)
            return 0;

        const double bar = ticksPerQuarter * (double) numerator * (4.0 / denominator);
        if (! std::isfinite (bar) || bar < 1.0 || bar > 1.0e15)
            return 0;

        return (juce::int64) bar;
    }

    // 1 to 16 for channel messages, 0 for system and meta events.
    int channelOf (const juce::MidiMessage& message) noexcept
    {
        const auto status = (int) message.getRawData()[0];
        return status >= 0xf0 ? 0 : (status & 0x0f) + 1;
    }
}

MidiFileRecorder::MidiFileRecorder()
{
    midiFile.setTicksPerQuarterNote (defaultTicksPerQuarter);
    // The message texts are made here, so that the audio thread never makes them.
    messages();
}

MidiFileRecorder::~MidiFileRecorder()
{
    for (const auto& file : temporaryFiles)
        if (file.existsAsFile())
            file.deleteFile();
}

void MidiFileRecorder::reset (int)
{
    recording = false;
    heldCounts.fill (0);
    ticksPerQuarter = defaultTicksPerQuarter;
    clearTake();
    midiFile.setTicksPerQuarterNote (defaultTicksPerQuarter);
    liveEvents.clearQuick();
    startCorrection = 0.0;
    tickOffset = 0;
    lastTick = 0;
    hasRecording = false;
    fileWritten = false;
    numerator = 4;
    denominator = 4;
    noteOnCount = 0;
    noteOffCount = 0;
    announce (resetPending, messages().reset);
}

void MidiFileRecorder::clearTake()
{
    // A new take on the audio thread swaps the last one out for the message thread to free; only
    // when that has not happened yet since the take before is it freed here.
    if (keepsLiveEvents && ! retiredFull.load (std::memory_order_acquire))
    {
        sequence.swapWith (retiredSequence);
        std::swap (midiFile, retiredFile);
        retiredFull.store (true, std::memory_order_release);
        return;
    }

    midiFile.clear();
    sequence.clear();
}

void MidiFileRecorder::startRecording (bool shouldTrackTimeSignature)
{
    reset();
    recording = true;
    trackTimeSignature = shouldTrackTimeSignature;
}

//==================================================================================================
void MidiFileRecorder::newTick (juce::int64 tick, int newNumerator, int newDenominator)
{
    if (! recording)
        return;

    if (tick < lastTick)
        tickOffset += toTwelveTickGrid (lastTick);

    lastTick = tick;

    if (trackTimeSignature && newNumerator > 0 && newDenominator > 0
        && (newNumerator != numerator || newDenominator != denominator))
    {
        numerator = newNumerator;
        denominator = newDenominator;
    }
}

double MidiFileRecorder::getRecordingTime (double lag) const noexcept
{
    const auto time = (double) (lastTick + tickOffset) - lag - startCorrection;
    return time < 0.0 ? 0.0 : time;
}

void MidiFileRecorder::insert (const juce::MidiMessage& message, double lag)
{
    // addEvent places it after the last event whose time is not later, so equal times keep the
    // order in which they were recorded.
    if (keepsLiveEvents)
        liveEvents.add (message.withTimeStamp (getRecordingTime (lag)));
    else
        sequence.addEvent (message, getRecordingTime (lag) - message.getTimeStamp());
}

void MidiFileRecorder::reserveLiveStorage (int events)
{
    keepsLiveEvents = true;
    liveEvents.ensureStorageAllocated (events);
}

void MidiFileRecorder::announce (std::atomic<bool>& pending, const juce::String& message)
{
    if (keepsLiveEvents)
        pending = true;
    else
        sendActionMessage (message);
}

void MidiFileRecorder::sendPendingMessages()
{
    if (retiredFull.load (std::memory_order_acquire))
    {
        retiredSequence.clear();
        retiredFile.clear();
        retiredFull.store (false, std::memory_order_release);
    }

    if (resetPending.exchange (false))
        sendActionMessage (messages().reset);
    if (noteChangePending.exchange (false))
        sendActionMessage (messages().noteChange);
    if (addMessagePending.exchange (false))
        sendActionMessage (messages().addMessage);
}

void MidiFileRecorder::flushLiveEvents()
{
    // In recording order, each after the last event whose time is not later: what inserting them
    // one by one would have made.
    for (const auto& event : liveEvents)
        sequence.addEvent (event);

    liveEvents.clearQuick();
}

void MidiFileRecorder::recordNoteOn (int channel, int note, int velocity, double lag)
{
    if (! recording)
        return;

    ++noteOnCount;

    if (lastTick < 0)
        return;

    note &= 0x7f;
    insert (juce::MidiMessage (MidiTools::statusForChannel (0x90, channel), note, juce::jlimit (0, 127, velocity), 0.0), lag);
    ++heldCounts[(size_t) note];
    announce (noteChangePending, messages().noteChange);
}

void MidiFileRecorder::addNoteOff (int channel, int note, double lag)
{
    ++noteOffCount;

    if (! recording || lastTick < 0)
        return;

    note &= 0x7f;
    insert (juce::MidiMessage (MidiTools::statusForChannel (0x80, channel), note, 0, 0.0), lag);
    heldCounts[(size_t) note] = juce::jmax (0, heldCounts[(size_t) note] - 1);
    announce (noteChangePending, messages().noteChange);
}

void MidiFileRecorder::recordEvent (const juce::MidiMessage& message)
{
    if (! recording || lastTick < 0)
        return;

    juce::MidiMessage copy (message);
    copy.setTimeStamp (0.0);
    insert (copy, 0.0);
    announce (addMessagePending, messages().addMessage);
}

//==================================================================================================
void MidiFileRecorder::finalize (bool)
{
    if (! recording)
        return;

    flushLiveEvents();
    // The tidy-up inserts its note-offs into the sequence itself.
    const juce::ScopedValueSetter<bool> direct (keepsLiveEvents, false);

    if (noteOnCount != noteOffCount)
        endHeldNotes();

    recording = false;

    // The tidy-up below matches the pairs again itself; only the trim needs them first.
    if (trackTimeSignature)
    {
        sequence.updateMatchedPairs();
        trimToWholeBars();
    }

    tidyNoteEnds();
    buildTracks();

    hasRecording = true;
    sendActionMessage (messages().finalize);
}

void MidiFileRecorder::endHeldNotes()
{
    sequence.sort();
    sequence.updateMatchedPairs();

    // Collected first: the note-offs are inserted at the current recording tick, which may lie
    // among the events already recorded.
    juce::Array<juce::MidiMessage> unmatched;
    for (int i = sequence.getNumEvents(); --i >= 0;)
    {
        auto* event = sequence.getEventPointer (i);
        if (event->message.isNoteOn() && event->noteOffObject == nullptr)
            unmatched.add (event->message);
    }

    for (const auto& noteOn : unmatched)
        addNoteOff (noteOn.getChannel(), noteOn.getNoteNumber(), 0.0);

    sequence.updateMatchedPairs();
}

void MidiFileRecorder::trimToWholeBars()
{
    const auto total = lastTick + tickOffset;
    const auto bar = barLengthInTicks (ticksPerQuarter, numerator, denominator);
    if (bar <= 0 || total <= 0)
        return;

    const auto bars = total / bar;
    if (bars <= 0 || total % bar >= ticksPerQuarter)
        return;

    // The recording ran on less than a quarter past a bar line: that bit is cut off.
    const auto lastKept = (double) (bar * bars - 1);

    for (int i = sequence.getNumEvents(); --i >= 0;)
    {
        const auto& message = sequence.getEventPointer (i)->message;
        if (message.isNoteOn() && message.getTimeStamp() > lastKept)
            sequence.deleteEvent (i, true);
    }

    for (auto* event : sequence)
        if (event->message.isNoteOff() && event->message.getTimeStamp() > lastKept)
            event->message.setTimeStamp (lastKept);

    sequence.updateMatchedPairs();
}

void MidiFileRecorder::tidyNoteEnds()
{
    sequence.sort();
    sequence.updateMatchedPairs();

    for (int i = sequence.getNumEvents(); --i >= 0;)
    {
        auto* event = sequence.getEventPointer (i);
        if (! event->message.isNoteOn() || event->noteOffObject == nullptr)
            continue;

        auto& noteOff = event->noteOffObject->message;
        const auto length = noteOff.getTimeStamp() - event->message.getTimeStamp();

        if (length <= 2.0)
        {
            sequence.deleteEvent (i, true);
            continue;
        }

        // A note-off one tick past a step boundary belongs on the boundary.
        const auto off = (juce::int64) noteOff.getTimeStamp();
        if (off % 2 != 0 && (off - 1) % 24 == 0)
            noteOff.setTimeStamp ((double) (off - 1));
    }

    sequence.updateMatchedPairs();
    // Moved note-offs may now lie before events of the tick they left.
    sequence.sort();
}

void MidiFileRecorder::buildTracks()
{
    juce::Array<int> channels;
    for (auto* event : sequence)
        channels.addIfNotAlreadyThere (channelOf (event->message));
    channels.sort();

    if (channels.size() >= 2)
    {
        for (auto channel : channels)
        {
            // Filled where it stays: MidiFile::addTrack copies every event of a finished track once more.
            midiFile.addTrack (juce::MidiMessageSequence());
            auto& track = const_cast<juce::MidiMessageSequence&> (*midiFile.getTrack (midiFile.getNumTracks() - 1));
            for (auto* event : sequence)
                if (event->message.isMetaEvent() || channelOf (event->message) == channel)
                    track.addEvent (event->message);

            track.addEvent (juce::MidiMessage::textMetaEvent (3, "Ch. " + juce::String (channel)).withTimeStamp (0.0));
        }
        return;
    }

    sequence.addEvent (juce::MidiMessage::textMetaEvent (3, trackName).withTimeStamp (0.0));
    // The recording becomes the track as it is, instead of a copy of every event.
    midiFile.addTrack (juce::MidiMessageSequence());
    const_cast<juce::MidiMessageSequence&> (*midiFile.getTrack (midiFile.getNumTracks() - 1)).swapWith (sequence);
}
