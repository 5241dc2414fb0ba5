#include "TestSupport.h"
#include "foundation/MidiFileRecorder.h"

#include <atomic>
#include <thread>

// Takes start and end on a simulated audio thread, which hands each one over whole, while the
// message thread finishes the takes handed over to it and reads the finished take that is
// published. The hand-over buffers and the published file are shared by the two threads: the
// sanitizer reports any race, every finished take read holds one whole take, and the last take
// comes out whole.
TEST (MidiFileRecorderConcurrency, TakesHandedOverOnTheAudioThreadAreFinishedOnTheMessageThreadWithoutARace)
{
    MidiFileRecorder recorder;
    recorder.reserveLiveStorage (256);

    std::atomic<bool> done { false };
    std::atomic<int> messageThreadPasses { 0 };
    int takesRead = 0, brokenTakes = 0;

    testsupport::ThreadBarrier start (2);
    std::thread messageThread ([&]
    {
        start.arriveAndWait();
        while (! done.load())
        {
            recorder.sendPendingMessages();
            if (const auto finished = recorder.getFinishedTake())
            {
                ++takesRead;
                int noteOns = 0;
                for (int t = 0; t < finished.file->getNumTracks(); ++t)
                    for (auto* event : *finished.file->getTrack (t))
                        noteOns += event->message.isNoteOn() && event->message.getTimeStamp() == 2.0 ? 1 : 0;
                brokenTakes += noteOns == 1 ? 0 : 1;
            }
            ++messageThreadPasses;
            std::this_thread::yield();
        }
    });

    start.arriveAndWait();
    constexpr int takes = 2000;
    for (int take = 0; take < takes; ++take)
    {
        // Halfway, the message thread has certainly had its go at the hand-over while takes come
        // and go, however the scheduler treated it so far.
        if (take == takes / 2)
        {
            const int passesSoFar = messageThreadPasses.load();
            while (messageThreadPasses.load() <= passesSoFar)
                std::this_thread::yield();
        }

        recorder.startRecording (false);
        for (juce::int64 tick = 0; tick <= 30; ++tick)
        {
            recorder.newTick (tick, 4, 4);
            if (tick == 2)
                recorder.recordNoteOn (1, 40 + take % 12, 100, 0.0);
            if (tick == 26)
                recorder.addNoteOff (1, 40 + take % 12, 0.0);
        }
        recorder.handTakeOver();

        // Give the message thread a chance at the hand-over now and then.
        if (take % 16 == 0)
            std::this_thread::yield();
    }

    done = true;
    messageThread.join();
    recorder.sendPendingMessages();

    EXPECT_GT (messageThreadPasses.load(), 0);
    EXPECT_EQ (brokenTakes, 0) << "of " << takesRead << " finished takes read";
    const auto last = recorder.getFinishedTake();
    ASSERT_TRUE (last);
    ASSERT_EQ (last.file->getNumTracks(), 1);
    int noteOns = 0;
    for (auto* event : *last.file->getTrack (0))
        if (event->message.isNoteOn())
        {
            ++noteOns;
            EXPECT_EQ (event->message.getNoteNumber(), 40 + (takes - 1) % 12);
            EXPECT_EQ (event->message.getTimeStamp(), 2.0);
        }
    EXPECT_EQ (noteOns, 1) << "the last take holds its own note and nothing of a take before";
}

// Live takes that outgrow their reserved storage go on in chunks that the message thread makes
// while it finishes the takes handed over before: the chunks pass between the two threads without
// a race. The last take waits for the message thread at every chunk's worth of events, as a timer
// that keeps up would come by, and keeps every note.
TEST (MidiFileRecorderConcurrency, LongLiveTakesGoOnInChunksTheMessageThreadMakesWithoutARace)
{
    MidiFileRecorder recorder;
    recorder.reserveLiveStorage (64);   // the smallest reservation: 4096 events
    constexpr int eventsPerChunk = MidiFileRecorder::reservedTakeEvents;

    std::atomic<bool> done { false };
    std::atomic<int> messageThreadPasses { 0 };

    testsupport::ThreadBarrier start (2);
    std::thread messageThread ([&]
    {
        start.arriveAndWait();
        while (! done.load())
        {
            recorder.sendPendingMessages();
            if (const auto finished = recorder.getFinishedTake())
            {
                EXPECT_EQ (finished.file->getNumTracks(), 1);
            }
            ++messageThreadPasses;
            std::this_thread::yield();
        }
    });

    start.arriveAndWait();
    constexpr int takes = 12;
    constexpr int notesPerTake = 5 * eventsPerChunk / 2;   // note-ons and note-offs: five chunks' worth
    juce::int64 droppedBeforeLastTake = 0;
    for (int take = 0; take < takes; ++take)
    {
        const bool last = take == takes - 1;
        if (last)
            droppedBeforeLastTake = recorder.getDroppedLiveEvents();

        recorder.startRecording (false);
        for (juce::int64 tick = 0; tick < notesPerTake; ++tick)
        {
            if (last && tick % (eventsPerChunk / 2) == 0)
            {
                const int passesSoFar = messageThreadPasses.load();
                while (messageThreadPasses.load() <= passesSoFar + 1)
                    std::this_thread::yield();
            }

            recorder.newTick (tick, 4, 4);
            recorder.recordNoteOn (1, 40 + (int) (tick % 8), 100, 0.0);
            if (tick >= 4)
                recorder.addNoteOff (1, 40 + (int) ((tick - 4) % 8), 0.0);
        }
        recorder.newTick (notesPerTake + 4, 4, 4);
        for (juce::int64 tick = notesPerTake - 4; tick < notesPerTake; ++tick)
            recorder.addNoteOff (1, 40 + (int) (tick % 8), 0.0);
        recorder.handTakeOver();
    }

    const int passesSoFar = messageThreadPasses.load();
    while (messageThreadPasses.load() <= passesSoFar + 1)
        std::this_thread::yield();
    done = true;
    messageThread.join();
    recorder.sendPendingMessages();

    EXPECT_EQ (recorder.getDroppedLiveEvents(), droppedBeforeLastTake) << "the last take found room for every event";
    const auto finished = recorder.getFinishedTake();
    ASSERT_TRUE (finished);
    ASSERT_EQ (finished.file->getNumTracks(), 1);
    int noteOns = 0;
    for (auto* event : *finished.file->getTrack (0))
        noteOns += event->message.isNoteOn() ? 1 : 0;
    EXPECT_EQ (noteOns, notesPerTake);
}
