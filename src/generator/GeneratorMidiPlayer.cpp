/*
 * Plays a clip as a loop of ticks, with the control side and the audio side meeting in atomics and
 * in the clip hand-over. setMidiFile works out the loop length, publishes a finished clip and
 * leaves the player stopped; play and stop write a negative request into playState.
 * getMessagesForNewTick takes a new clip first, then the request, ends held notes where needed and
 * gives out the events of one tick. soundingNotes ties note-ons to note-offs, so a stop, a restart
 * or a loop wrap can silence what still sounds.
 */
#include "generator/GeneratorMidiPlayer.h"
#include "generator/GeneratorModel.h"
#include "generator/ClipTimes.h"

namespace
{
    constexpr int barTicks = 384;
    constexpr int quarterTicks = 96;
}

GeneratorMidiPlayer::GeneratorMidiPlayer (PluginModel*, GeneratorModel* owner, ChordProgressionModel*)
    : generatorModel (owner)
{
    // Reserved up front, and capped at the same number in the tick, so that push_back never grows
    // the vector on the audio thread.
    soundingNotes.reserve (mostSoundingNotes);
}

GeneratorMidiPlayer::~GeneratorMidiPlayer()
{
    playState = -2;
    removeAllChangeListeners();
    delete playingClip;
}

int GeneratorMidiPlayer::calculateLoopLength (const juce::MidiFile& file, int loopLength)
{
    if (file.getNumTracks() == 0)
        return 0;

    // Held to a range in which the multiples below stay ints.
    const double last = juce::jlimit (0.0, 1.0e8, ClipTimes::lastEventTime (file));

    // An event exactly on a bar line opens no further bar: a last event at 384 gives 383 / 384 = 0
    // and so 384 ticks, while one at 385 gives 768.
    if (loopLength < 1)
        return ((int) juce::jmax (0.0, last - 1.0) / barTicks) * barTicks + barTicks;

    // With loopLength 100 the length is 99 / 96 * 96 + 96 = 192; a last event at 400 has reach
    // 399, and (399 + 191) / 192 = 3 makes it 576.
    int length = ((juce::jmin (loopLength, 100000000) - 1) / quarterTicks) * quarterTicks + quarterTicks;
    const int reach = (int) (last - 1.0);
    if (length < reach)
        length = ((reach + length - 1) / length) * length;
    return length;
}

void GeneratorMidiPlayer::notify()
{
    if (generatorModel != nullptr && ! generatorModel->areMessagesEnabled())
        return;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstance()->isThisTheMessageThread())
        sendSynchronousChangeMessage();
}

void GeneratorMidiPlayer::setMidiFile (juce::MidiFile file, int loopLength)
{
    tickCounter = 0;
    lengthInTicks = 0;
    playState = -2;
    notify();

    auto clip = std::make_unique<Clip>();
    clip->midiFile = file;
    if (file.getNumTracks() > 0)
    {
        clip->events = *file.getTrack (0);
        clip->events.sort();
        clip->lengthInTicks = calculateLoopLength (file, loopLength);
    }

    // Read before the clip is moved into publish.
    lengthInTicks = clip->lengthInTicks;
    handOver.publish (std::move (clip));
    notify();
}

void GeneratorMidiPlayer::play (juce::ChangeListener* listener)
{
    if (listener != nullptr)
    {
        // The old listeners hear of the stop before they are removed; the new one hears only the
        // start.
        tickCounter = 0;
        playState = -2;
        notify();
        removeAllChangeListeners();
        currentListener = listener;
        addChangeListener (listener);
    }
    playState = -1;
    notify();
}

void GeneratorMidiPlayer::stop()
{
    tickCounter = 0;
    playState = -2;
    notify();
    removeAllChangeListeners();
}

void GeneratorMidiPlayer::requestStopFromAudioThread() noexcept
{
    tickCounter = 0;
    playState = -2;
}

void GeneratorMidiPlayer::releaseSoundingNotes (juce::Array<juce::MidiMessage>& result) noexcept
{
    for (auto note : soundingNotes)
        result.add (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0));
    soundingNotes.clear();
}

void GeneratorMidiPlayer::getMessagesForNewTick (juce::Array<juce::MidiMessage>& result) noexcept
{
    result.clearQuick();

    if (auto* fresh = handOver.take())
    {
        handOver.retire (playingClip);
        playingClip = fresh;
    }

    bool release = false;
    int state = playState.load();
    if (state < 0)
    {
        state = -state;
        int expected = -state;
        // If a different request came in since the load, the exchange fails and that request waits
        // for the next tick.
        playState.compare_exchange_strong (expected, state);
        release = true;
    }

    const int length = playingClip != nullptr ? playingClip->lengthInTicks : 0;
    int tick = tickCounter.load();
    if (state == 1 && tick >= length)
    {
        tick = 0;
        release = true;
    }

    if (release)
        releaseSoundingNotes (result);

    if (state != 1 || playingClip == nullptr)
    {
        tickCounter = tick;
        return;
    }

    const auto& events = playingClip->events;
    for (int i = events.getNextIndexAtTime ((double) tick); i < events.getNumEvents(); ++i)
    {
        const auto& message = events.getEventPointer (i)->message;
        // The cast groups fractional times: events at 10 and 10.5 both go out at tick 10.
        if ((int) message.getTimeStamp() != tick)
            break;
        if (message.getChannel() == 10)
            continue;

        const int note = message.getNoteNumber();
        if (message.isNoteOn())
        {
            if (soundingNotes.size() >= mostSoundingNotes)
                continue;
            result.add (juce::MidiMessage::noteOn (1, note, (juce::uint8) juce::jmin (127, (int) message.getVelocity())));
            soundingNotes.push_back (note);
        }
        else if (message.isNoteOff())
        {
            // A note-off whose note was already released, at a loop wrap for instance, finds no
            // entry and is dropped.
            const auto found = std::find (soundingNotes.begin(), soundingNotes.end(), note);
            if (found != soundingNotes.end())
            {
                soundingNotes.erase (found);
                result.add (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0));
            }
        }
    }

    tickCounter = tick + 1;
}
