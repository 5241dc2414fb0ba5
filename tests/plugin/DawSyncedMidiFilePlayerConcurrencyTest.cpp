#include "TestSupport.h"
#include "plugin/DawSyncedMidiFilePlayer.h"

#include <array>
#include <atomic>
#include <thread>

namespace
{
    // Clip k plays only note 40 + k, and loops over 96 × (k + 1) ticks, with a note-on every 6
    // ticks that ends 3 ticks later. A tick that mixed two clips would play one clip's note with
    // the other's position and length.
    constexpr int numClipKinds = 6;

    int loopLengthOfKind (int kind) { return 96 * (kind + 1); }

    juce::MidiFile clipOfKind (int kind)
    {
        juce::MidiMessageSequence track;
        const int note = 40 + kind;
        for (int t = 0; t < loopLengthOfKind (kind); t += 6)
        {
            track.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 100).withTimeStamp (t));
            track.addEvent (juce::MidiMessage::noteOff (2, note).withTimeStamp (t + 3));
        }
        track.updateMatchedPairs();

        juce::MidiFile file;
        file.addTrack (track);
        return file;
    }
}

TEST (DawSyncedMidiFilePlayerConcurrency, ClipSwapsWhileTickingNeverTearTheClip)
{
    DawSyncedMidiFilePlayer player;
    player.setMidiFileForDawPlay (clipOfKind (0), -1);

    std::array<juce::MidiFile, numClipKinds> clips;
    for (int kind = 0; kind < numClipKinds; ++kind)
        clips[(size_t) kind] = clipOfKind (kind);

    std::atomic<int> swaps { 0 };
    std::atomic<int> settersDone { 0 };
    // A fixed amount of work on each side, started together: the audio thread ticks until both
    // setters have made all their hand-overs, so every hand-over meets running ticks.
    constexpr int swapsPerSetter = 1000, leastTicks = 200000;
    testsupport::ThreadBarrier start (3);

    // The message thread and the rendering thread both hand over clips; every tenth one is empty.
    const auto setter = [&] (int seed)
    {
        juce::Random random (seed);
        start.arriveAndWait();
        for (int n = 0; n < swapsPerSetter; ++n)
        {
            const int choice = random.nextInt (numClipKinds + 1);
            if (choice == numClipKinds)
                player.setMidiFileForDawPlay (juce::MidiFile(), -1);
            else
                player.setMidiFileForDawPlay (clips[(size_t) choice], 96);
            ++swaps;
            std::this_thread::yield();
        }
        ++settersDone;
    };

    std::array<int, 128> sounding {};
    int failures = 0;
    int noteOns = 0;
    juce::Array<juce::MidiMessage> messages;
    messages.ensureStorageAllocated (256);

    std::thread audio ([&]
    {
        start.arriveAndWait();
        long long counter = 0;
        for (int i = 0; (i < leastTicks || settersDone.load() < 2) && failures < 10; ++i)
        {
            const bool playing = (i / 5000) % 4 != 3;   // stops now and then
            if (! playing)
                counter = 0;
            if (i % 7919 == 0)
                player.loopRestartHasHappened();

            messages.clearQuick();
            player.newTickHasHappened (counter, counter, playing, nullptr, 0.0, -1000, messages);
            ++counter;

            int kindPlayed = -1;
            for (const auto& m : messages)
            {
                const int note = m.getNoteNumber();
                if (m.isNoteOn())
                {
                    ++noteOns;
                    ++sounding[(size_t) note];
                    const int kind = note - 40;
                    if (kindPlayed >= 0 && kind != kindPlayed)
                        ++failures;   // two clips in one tick
                    kindPlayed = kind;
                }
                else if (sounding[(size_t) note]-- <= 0)
                {
                    ++failures;       // a note-off for a note that is not sounding
                }
            }

            // The position must lie inside the loop of the clip whose note was just played.
            if (kindPlayed >= 0 && player.position.load() > loopLengthOfKind (kindPlayed))
                ++failures;
        }

        // Stopping silences everything that still sounds.
        messages.clearQuick();
        player.newTickHasHappened (0, 0, false, nullptr, 0.0, -1000, messages);
        for (const auto& m : messages)
            --sounding[(size_t) m.getNoteNumber()];
    });

    std::thread messageThread (setter, 1);
    std::thread renderingThread (setter, 2);

    messageThread.join();
    renderingThread.join();
    audio.join();

    EXPECT_EQ (failures, 0);
    EXPECT_GT (noteOns, 1000);
    EXPECT_EQ (swaps.load(), 2 * swapsPerSetter);
    for (size_t note = 0; note < sounding.size(); ++note)
        EXPECT_EQ (sounding[note], 0) << "note " << note;
}
