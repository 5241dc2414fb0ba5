#include "plugin/DawSyncedMidiFilePlayer.h"
#include "foundation/MidiTools.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace
{
    constexpr int ticksPerQuarterNote = 96;
    constexpr int fourFourBarTicks = 4 * ticksPerQuarterNote;

    juce::int64 truncateToInt64 (double value)
    {
        if (std::isnan (value))
            return 0;

        constexpr double limit = 9.0e18;
        return (juce::int64) juce::jlimit (-limit, limit, std::trunc (value));
    }

    // A bar of numerator / denominator in ticks. Imported files may carry a numerator of 0 or a
    // denominator so large that a bar is shorter than one tick; such a signature loops over 4/4 bars.
    juce::int64 barLengthInTicks (int numerator, int denominator)
    {
        if (numerator <= 0 || denominator <= 0)
            return fourFourBarTicks;

        const auto wholeBar = (double) ((juce::int64) denominator * numerator * 24);
        const double bar = wholeBar * (4.0 / denominator) * (4.0 / denominator);

        if (! (bar >= 1.0))
            return fourFourBarTicks;

        return truncateToInt64 (bar);
    }
}

DawSyncedMidiFilePlayer::DawSyncedMidiFilePlayer()
{
    // An empty clip is pending from the start, so the first tick aligns the position.
    playingClip = new Clip();
    handOver.publish (std::make_unique<Clip>());
}

DawSyncedMidiFilePlayer::~DawSyncedMidiFilePlayer()
{
    delete playingClip;
}

int DawSyncedMidiFilePlayer::calculateLoopLength (const juce::MidiFile& file, int lengthHint)
{
    double lastEventTime = 0.0;
    for (int track = 0; track < file.getNumTracks(); ++track)
        if (file.getTrack (track)->getNumEvents() > 0)
            lastEventTime = juce::jmax (lastEventTime, file.getTrack (track)->getEndTime());

    const double last = lastEventTime - 1.0;
    juce::int64 length = 0;

    if (lengthHint < 1)
    {
        int numerator = 4, denominator = 4;
        MidiTools::getNumeratorAndDenominatorForMidiFile (file, numerator, denominator);

        const juce::int64 bar = barLengthInTicks (numerator, denominator);
        const juce::int64 lastTick = last > 0.0 ? juce::jmin (truncateToInt64 (last), (juce::int64) std::numeric_limits<int>::max()) : 0;
        length = bar * (lastTick / bar + 1);
    }
    else
    {
        const juce::int64 quarters = ((juce::int64) lengthHint - 1) / ticksPerQuarterNote * ticksPerQuarterNote + ticksPerQuarterNote;
        const juce::int64 lastTick = juce::jmin (truncateToInt64 (last), (juce::int64) std::numeric_limits<int>::max());
        length = quarters;

        if (quarters < lastTick)
            length = juce::jmax ((juce::int64) 2, (lastTick + quarters - 1) / quarters) * quarters;
    }

    return (int) juce::jmin (length, (juce::int64) std::numeric_limits<int>::max());
}

void DawSyncedMidiFilePlayer::setMidiFileForDawPlay (juce::MidiFile file, int lengthHint)
{
    auto clip = std::make_unique<Clip>();
    clip->midiFile = file;

    if (file.getNumTracks() > 0)
    {
        clip->events = *file.getTrack (0);
        clip->loopLength = calculateLoopLength (file, lengthHint);
    }

    size_t noteOns = 0;
    for (const auto* holder : clip->events)
        if (holder->message.isNoteOn())
            ++noteOns;

    clip->heldNotes.reserve (noteOns);

    loopLength.store (clip->loopLength);
    handOver.publish (std::move (clip));
}

bool DawSyncedMidiFilePlayer::isNewClipPending() const
{
    return handOver.isPending();
}

void DawSyncedMidiFilePlayer::loopRestartHasHappened()
{
    position.store (0, std::memory_order_relaxed);
    followsTickNumbers = false;   // the numbering starts over
}

void DawSyncedMidiFilePlayer::endHeldNote (Clip& clip, int note, juce::Array<juce::MidiMessage>& tickMessages)
{
    const auto held = std::find (clip.heldNotes.begin(), clip.heldNotes.end(), note);
    if (held != clip.heldNotes.end())
    {
        clip.heldNotes.erase (held);
        tickMessages.add (juce::MidiMessage::noteOff (1, note));
    }
}

void DawSyncedMidiFilePlayer::endNotesEndingWithin (Clip& clip, int from, int to, juce::Array<juce::MidiMessage>& tickMessages)
{
    for (const auto* holder : clip.events)
    {
        const auto time = truncateToInt64 (holder->message.getTimeStamp());
        if (time >= to)
            break;

        const auto& message = holder->message;
        if (time >= from && message.isNoteOff() && message.getChannel() != 10)
            endHeldNote (clip, message.getNoteNumber(), tickMessages);
    }
}

void DawSyncedMidiFilePlayer::newTickHasHappened (long long tick,
                                                  long long tickCounter,
                                                  bool playing,
                                                  juce::MidiBuffer*,
                                                  double,
                                                  int,
                                                  juce::Array<juce::MidiMessage>& tickMessages)
{
    isPlaying.store (playing, std::memory_order_relaxed);

    // The clock delivers one tick per number it reaches, so when the host skips one of our cycles
    // (an xrun) or moves forward, the next tick's number lies past the next one while the counter
    // grows by one only. Counting by the counter alone would leave the clip behind the host's grid
    // for the rest of the take.
    // The numbering may also step back a little without a restart, where a skip went too far: the
    // clip goes back with it.
    long long skipped = 0;
    if (playing && tickCounter > 0 && followsTickNumbers && (tick > lastTick + 1 || tick <= lastTick))
        skipped = tick - lastTick - 1;

    skippedTicks = playing && tickCounter > 0 ? skippedTicks + skipped : 0;
    const bool restarted = ! followsTickNumbers;
    followsTickNumbers = playing;
    lastTick = tick;

    int current = position.load (std::memory_order_relaxed);
    bool flush = current == 0;
    Clip* const previous = playingClip;

    // After a restart of the numbering (not the transport's start) its tick 1 plays the clip's
    // tick 0, wherever the first delivered tick lies: the clock leaves out the ticks that lay
    // before the block.
    if (restarted && playing && tickCounter > 0 && tick > 1 && previous->loopLength > 0)
    {
        current = (int) ((tick - 1) % previous->loopLength);
        flush = true;
    }

    if (skipped < 0 && previous->loopLength > 0)
    {
        const auto length = (long long) previous->loopLength;
        current = (int) ((((current + skipped) % length) + length) % length);
        flush = true;
    }
    else if (skipped > 0 && previous->loopLength > 0)
    {
        const auto length = (long long) previous->loopLength;
        if (current + skipped < length)
        {
            // Still within this pass of the clip: a note that spans the new position sounds on, and
            // only the notes whose end the skip jumped over end here.
            endNotesEndingWithin (*previous, current, current + (int) skipped, tickMessages);
            current += (int) skipped;
        }
        else
        {
            current = (int) ((current + skipped % length) % length);
            flush = true;
        }
    }

    if (auto* incoming = handOver.take())
    {
        playingClip = incoming;
        const auto length = (long long) incoming->loopLength;
        const auto elapsed = tickCounter + skippedTicks;
        current = length > 0 ? (int) (((elapsed % length) + length) % length) : 0;
        flush = true;
    }

    auto& clip = *playingClip;

    if (playing)
    {
        if (current >= clip.loopLength)
        {
            current = 0;
            flush = true;
        }
    }
    else
    {
        flush = true;
    }

    if (flush)
    {
        for (auto note : previous->heldNotes)
            tickMessages.add (juce::MidiMessage::noteOff (1, note));

        previous->heldNotes.clear();
    }

    if (previous != playingClip)
        handOver.retire (previous);

    if (tickCounter <= 0 || ! playing || clip.loopLength <= 0)
    {
        position.store (0, std::memory_order_relaxed);
        return;
    }

    const int numEvents = clip.events.getNumEvents();
    int index = 0;
    while (index < numEvents && clip.events.getEventTime (index) < current)
        ++index;

    for (; index < numEvents; ++index)
    {
        const auto& message = clip.events.getEventPointer (index)->message;
        if (truncateToInt64 (message.getTimeStamp()) != current)
            break;

        const auto* data = message.getRawData();
        const int status = data[0];

        if (status < 0xf0 && (status & 0x0f) == 9)
            continue;   // the drum channel stays silent

        if (message.isNoteOn())
        {
            const int note = message.getNoteNumber();
            tickMessages.add (juce::MidiMessage (0x90, note, juce::jmin (127, (int) message.getVelocity())));
            clip.heldNotes.push_back (note);
        }
        else if (message.isNoteOff())
        {
            endHeldNote (clip, message.getNoteNumber(), tickMessages);
        }
        else if (message.isPitchWheel())
        {
            tickMessages.add (juce::MidiMessage (0xe0, data[1], data[2]));
        }
    }

    position.store (current + 1, std::memory_order_relaxed);
}
