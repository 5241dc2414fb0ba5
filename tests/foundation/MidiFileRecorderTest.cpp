#include "TestSupport.h"
#include "foundation/MidiFileRecorder.h"

#include <tuple>
#include <vector>

namespace
{
    // One note of a finished track: start, end, note, channel.
    struct Note
    {
        double on;
        double off;
        int note;
        int channel;

        bool operator== (const Note& other) const
        {
            return on == other.on && off == other.off && note == other.note && channel == other.channel;
        }
    };

    std::ostream& operator<< (std::ostream& out, const Note& n)
    {
        return out << "{" << n.on << ".." << n.off << " note " << n.note << " ch " << n.channel << "}";
    }

    // The notes of a track, paired by an independent walk (first note-off after each note-on).
    std::vector<Note> notesOf (const juce::MidiMessageSequence& track)
    {
        std::vector<Note> notes;
        testsupport::forEachNote (track, [&notes] (const juce::MidiMessage& on, double off)
        {
            notes.push_back ({ on.getTimeStamp(), off, on.getNoteNumber(), on.getChannel() });
        });
        return notes;
    }

    juce::String trackNameOf (const juce::MidiMessageSequence& track)
    {
        for (auto* event : track)
            if (event->message.isTrackNameEvent())
                return event->message.getTextFromTextMetaEvent();
        return {};
    }

    // Plays notes into a recorder as the engine does: ticks one by one, each note's on and off
    // recorded on its tick with lag 0. A note with off < 0 is still held at the end.
    struct Take
    {
        juce::int64 lastTick;
        std::vector<std::tuple<int, int, juce::int64, juce::int64>> notes; // channel, note, on, off
    };

    void play (MidiFileRecorder& recorder, const Take& take, int numerator = 4, int denominator = 4)
    {
        for (juce::int64 tick = 0; tick <= take.lastTick; ++tick)
        {
            recorder.newTick (tick, numerator, denominator);
            for (const auto& [channel, note, on, off] : take.notes)
            {
                if (off == tick)
                    recorder.addNoteOff (channel, note, 0.0);
                if (on == tick)
                    recorder.recordNoteOn (channel, note, 100, 0.0);
            }
        }
    }
}

TEST (MidiFileRecorder, ANoteStillHeldAtTheStopEndsAtTheLastRecordedTick)
{
    MidiFileRecorder recorder;
    recorder.startRecording (false);
    play (recorder, { 50, { { 1, 60, 0, 20 }, { 1, 64, 10, -1 } } });
    recorder.finalize();

    ASSERT_TRUE (recorder.hasRecording);
    ASSERT_EQ (recorder.midiFile.getNumTracks(), 1);
    EXPECT_EQ (recorder.midiFile.getTimeFormat(), 96);
    const auto& track = *recorder.midiFile.getTrack (0);
    EXPECT_EQ (notesOf (track), (std::vector<Note> { { 0, 20, 60, 1 }, { 10, 50, 64, 1 } }));
    EXPECT_EQ (trackNameOf (track), "Melody");
}

TEST (MidiFileRecorder, ARecordingJustPastABarLineIsTrimmedToWholeBars)
{
    struct Case
    {
        const char* name;
        juce::int64 total;
        int numerator, denominator;
        bool trackTimeSignature;
        std::vector<Note> expected;
    };

    // Played in every case: a note across the end, a note starting in the last bit, a held note.
    auto notesFor = [] (juce::int64 barEnd)
    {
        return std::vector<std::tuple<int, int, juce::int64, juce::int64>> {
            { 1, 60, 0, 100 }, { 1, 62, barEnd - 48, barEnd + 3 }, { 1, 64, barEnd + 1, barEnd + 5 }, { 1, 67, barEnd - 24, -1 }
        };
    };

    const Case cases[] = {
        { "two bars and 7 ticks of 4/4", 775, 4, 4, true,
          { { 0, 100, 60, 1 }, { 720, 767, 62, 1 }, { 744, 767, 67, 1 } } },
        { "one quarter and more past the bar is kept", 900, 4, 4, true,
          { { 0, 100, 60, 1 }, { 720, 771, 62, 1 }, { 744, 900, 67, 1 }, { 769, 773, 64, 1 } } },
        { "3/4: two bars and 9 ticks", 585, 3, 4, true,
          { { 0, 100, 60, 1 }, { 528, 575, 62, 1 }, { 552, 575, 67, 1 } } },
        { "live takes are not trimmed", 775, 4, 4, false,
          { { 0, 100, 60, 1 }, { 720, 771, 62, 1 }, { 744, 775, 67, 1 }, { 769, 773, 64, 1 } } },
    };

    for (const auto& c : cases)
    {
        const juce::int64 barEnd = c.numerator == 3 ? 576 : 768;
        MidiFileRecorder recorder;
        recorder.startRecording (c.trackTimeSignature);
        play (recorder, { c.total, notesFor (barEnd) }, c.numerator, c.denominator);
        recorder.finalize();

        ASSERT_EQ (recorder.midiFile.getNumTracks(), 1) << c.name;
        auto notes = notesOf (*recorder.midiFile.getTrack (0));
        std::sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.on < b.on; });
        EXPECT_EQ (notes, c.expected) << c.name;
    }
}

TEST (MidiFileRecorder, AnUnmeasurableTimeSignatureLeavesTheRecordingUntrimmed)
{
    // A bar of less than one tick would divide by zero.
    for (const auto& [numerator, denominator] : { std::pair { 1, 1024 }, std::pair { 1, 1 << 30 }, std::pair { 1 << 30, 1 } })
    {
        MidiFileRecorder recorder;
        recorder.startRecording (true);
        play (recorder, { 775, { { 1, 60, 770, -1 } } }, numerator, denominator);
        recorder.finalize();

        ASSERT_EQ (recorder.midiFile.getNumTracks(), 1);
        EXPECT_EQ (notesOf (*recorder.midiFile.getTrack (0)), (std::vector<Note> { { 770, 775, 60, 1 } }))
            << numerator << "/" << denominator;
    }
}

TEST (MidiFileRecorder, NoteEndsOneTickPastAStepMoveBackAndVeryShortNotesVanish)
{
    struct Case { juce::int64 on, off; std::vector<Note> expected; };
    const Case cases[] = {
        { 0, 25, { { 0, 24, 60, 1 } } },     // one past a step boundary
        { 0, 49, { { 0, 48, 60, 1 } } },
        { 0, 27, { { 0, 27, 60, 1 } } },     // odd, but not next to a boundary
        { 0, 24, { { 0, 24, 60, 1 } } },
        { 10, 12, {} },                      // two ticks: dropped
        { 10, 13, { { 10, 13, 60, 1 } } },   // three ticks: kept
        { 23, 25, {} },                      // dropped before it could move
    };

    for (const auto& c : cases)
    {
        MidiFileRecorder recorder;
        recorder.startRecording (false);
        play (recorder, { 60, { { 1, 60, c.on, c.off } } });
        recorder.finalize();

        ASSERT_EQ (recorder.midiFile.getNumTracks(), 1);
        EXPECT_EQ (notesOf (*recorder.midiFile.getTrack (0)), c.expected) << c.on << ".." << c.off;
    }
}

TEST (MidiFileRecorder, SeveralChannelsGiveOneNamedTrackPerChannel)
{
    MidiFileRecorder recorder;
    recorder.setTrackName ("Arp up");
    recorder.startRecording (false);
    play (recorder, { 100, { { 2, 48, 0, 50 }, { 1, 60, 0, 24 }, { 1, 64, 24, 48 }, { 2, 50, 50, 96 } } });
    recorder.finalize();

    ASSERT_EQ (recorder.midiFile.getNumTracks(), 2);
    const auto& first = *recorder.midiFile.getTrack (0);
    const auto& second = *recorder.midiFile.getTrack (1);
    EXPECT_EQ (trackNameOf (first), "Ch. 1");
    EXPECT_EQ (trackNameOf (second), "Ch. 2");
    EXPECT_EQ (notesOf (first), (std::vector<Note> { { 0, 24, 60, 1 }, { 24, 48, 64, 1 } }));
    EXPECT_EQ (notesOf (second), (std::vector<Note> { { 0, 50, 48, 2 }, { 50, 96, 50, 2 } }));

    // The name comes after the notes at time 0.
    EXPECT_TRUE (first.getEventPointer (0)->message.isNoteOn());

    MidiFileRecorder single;
    single.setTrackName ("Arp up");
    single.startRecording (false);
    play (single, { 100, { { 1, 60, 0, 24 }, { 1, 64, 24, 48 } } });
    single.finalize();
    ASSERT_EQ (single.midiFile.getNumTracks(), 1);
    EXPECT_EQ (trackNameOf (*single.midiFile.getTrack (0)), "Arp up");
}

TEST (MidiFileRecorder, AHostLoopCarriesTheRecordingOnAfterWhatItHolds)
{
    // The last tick before the loop, brought to the 12-tick grid, is added to every later time.
    struct Case { juce::int64 lastBeforeLoop, expectedStart; };
    const Case cases[] = { { 383, 384 }, { 380, 384 }, { 377, 372 }, { 390, 396 }, { 384, 384 } };

    for (const auto& c : cases)
    {
        MidiFileRecorder recorder;
        recorder.startRecording (false);
        for (juce::int64 tick = 0; tick <= c.lastBeforeLoop; ++tick)
            recorder.newTick (tick, 4, 4);

        recorder.newTick (0, 4, 4);
        recorder.recordNoteOn (1, 60, 100, 0.0);
        recorder.newTick (10, 4, 4);
        recorder.addNoteOff (1, 60, 0.0);
        recorder.finalize();

        EXPECT_EQ (notesOf (*recorder.midiFile.getTrack (0)),
                   (std::vector<Note> { { (double) c.expectedStart, (double) c.expectedStart + 10, 60, 1 } }))
            << c.lastBeforeLoop;
    }
}

TEST (MidiFileRecorder, LagAndStartCorrectionPlaceEventsAndNothingGoesBeforeZero)
{
    MidiFileRecorder recorder;
    recorder.startRecording (false);
    recorder.newTick (30, 4, 4);

    // Time = tick + offset - lag - start correction, at least 0.
    struct Case { double lag, correction, expected; };
    const Case cases[] = { { 0, 0, 30 }, { 2, 0, 28 }, { -1, 0, 31 }, { 0, -2, 32 }, { 40, 0, 0 } };
    for (const auto& c : cases)
    {
        recorder.startCorrection = c.correction;
        EXPECT_EQ (recorder.getRecordingTime (c.lag), c.expected) << c.lag << " " << c.correction;
    }

    recorder.startCorrection = -1.0;
    recorder.recordNoteOn (3, 70, 300, 0.0);
    ASSERT_EQ (recorder.getNumTakeEvents(), 1);
    const auto& message = recorder.getTakeEvent (0);
    EXPECT_EQ (message.getTimeStamp(), 31.0);
    EXPECT_EQ (message.getChannel(), 3);
    EXPECT_EQ (message.getVelocity(), 127) << "velocities are capped";
    EXPECT_EQ (recorder.heldCounts[70], 1);
}

TEST (MidiFileRecorder, NothingIsRecordedBeforeTickZeroOrWhileIdle)
{
    MidiFileRecorder recorder;
    recorder.recordNoteOn (1, 60, 100, 0.0);
    recorder.finalize();
    EXPECT_EQ (recorder.getNumTakeEvents(), 0);
    EXPECT_FALSE (recorder.hasRecording) << "finalising an idle recorder does nothing";

    recorder.startRecording (true);
    recorder.newTick (-3, 4, 4);
    recorder.recordNoteOn (1, 60, 100, 0.0);
    recorder.recordEvent (juce::MidiMessage::pitchWheel (1, 9000));
    EXPECT_EQ (recorder.getNumTakeEvents(), 0);

    recorder.newTick (0, 4, 4);
    recorder.recordEvent (juce::MidiMessage::pitchWheel (1, 9000));
    EXPECT_EQ (recorder.getNumTakeEvents(), 1);
}

TEST (MidiFileRecorder, ResetForgetsTheTakeButKeepsTheTrackNameAndTellsListeners)
{
    MidiFileRecorder recorder;
    testsupport::ActionRecorder listener (recorder);

    recorder.setTrackName ("Bass");
    recorder.startRecording (true);
    recorder.newTick (5, 3, 4);
    recorder.recordNoteOn (1, 40, 90, 0.0);
    recorder.newTick (30, 3, 4);
    recorder.addNoteOff (1, 40, 0.0);
    recorder.finalize();
    ASSERT_TRUE (recorder.hasRecording);
    EXPECT_EQ (recorder.numerator, 3);

    recorder.reset();
    EXPECT_FALSE (recorder.recording);
    EXPECT_FALSE (recorder.hasRecording);
    EXPECT_EQ (recorder.midiFile.getNumTracks(), 0);
    EXPECT_EQ (recorder.getNumTakeEvents(), 0);
    EXPECT_EQ (recorder.numerator, 4);
    EXPECT_EQ (recorder.lastTick, 0);
    EXPECT_EQ (recorder.getTrackName(), "Bass");

    EXPECT_EQ (listener.collect(),
               juce::StringArray ({ "midiFileRecorderReset", "noteChange", "noteChange", "midiFileRecorderFinalize",
                                    "midiFileRecorderReset" }));
}

// Recording on the audio thread: a take's start leaves its reset message for the message thread,
// and its end hands the take over whole; the message thread finishes the file, publishes it and
// announces it. A take handed over before the message thread came by for the one before replaces
// it, and a take that starts hides the finished one, whichever thread finishes it.
TEST (MidiFileRecorder, WithLiveStorageTheMessageThreadFinishesTheTakesThatTheAudioThreadHandsOver)
{
    MidiFileRecorder recorder;
    recorder.reserveLiveStorage (64);
    testsupport::ActionRecorder listener (recorder);
    const auto onlyNoteOf = [] (const MidiFileRecorder::FinishedTake& finished)
    {
        std::vector<Note> notes;
        if (finished && finished.file->getNumTracks() == 1)
            notes = notesOf (*finished.file->getTrack (0));
        return notes;
    };

    recorder.startRecording (false);
    play (recorder, { 60, { { 1, 40, 0, 48 }, { 1, 43, 24, -1 } } });
    recorder.handTakeOver();
    EXPECT_FALSE (recorder.recording);
    EXPECT_FALSE (recorder.hasFinishedTake()) << "not finished yet";
    EXPECT_TRUE (recorder.hasPendingMessages());
    EXPECT_TRUE (listener.collect().isEmpty()) << "the audio thread's side sends nothing";

    recorder.sendPendingMessages();
    EXPECT_FALSE (recorder.hasPendingMessages());
    EXPECT_EQ (listener.collect(), juce::StringArray ({ "midiFileRecorderReset", "noteChange", "midiFileRecorderFinalize" }));
    EXPECT_TRUE (recorder.hasRecording);
    EXPECT_EQ (onlyNoteOf (recorder.getFinishedTake()), (std::vector<Note> { { 0.0, 48.0, 40, 1 }, { 24.0, 60.0, 43, 1 } }))
        << "the held note ends at the take's last tick";
    listener.clear();

    // Two takes end before the message thread comes by: the second replaces the first.
    for (int note : { 50, 52 })
    {
        recorder.startRecording (false);
        play (recorder, { 60, { { 1, note, 0, 48 } } });
        recorder.handTakeOver();
    }
    recorder.sendPendingMessages();
    recorder.sendPendingMessages();
    EXPECT_EQ (listener.collect(), juce::StringArray ({ "midiFileRecorderReset", "noteChange", "midiFileRecorderFinalize" }))
        << "each once";
    EXPECT_EQ (onlyNoteOf (recorder.getFinishedTake()), (std::vector<Note> { { 0.0, 48.0, 52, 1 } }));
    const auto taken = recorder.getFinishedTake();

    // A take ends and the next one starts before the message thread comes by: what it finishes
    // then is no longer shown, and the file that a reader took stays as it was.
    recorder.startRecording (false);
    play (recorder, { 60, { { 1, 55, 0, 48 } } });
    recorder.handTakeOver();
    recorder.startRecording (false);
    recorder.sendPendingMessages();
    EXPECT_TRUE (recorder.recording);
    EXPECT_FALSE (recorder.hasFinishedTake());
    EXPECT_FALSE (recorder.getFinishedTake());
    EXPECT_FALSE (recorder.hasRecording);
    EXPECT_EQ (onlyNoteOf (taken), (std::vector<Note> { { 0.0, 48.0, 52, 1 } }));
}

// A note-on that comes again before its note-off is ended where it starts again, before the new
// note-on, as in a MIDI sequence's matched pairs; a note held at the stop ends at the last tick.
TEST (MidiFileRecorder, ARetriggeredNoteEndsWhereItStartsAgainAndAHeldOneAtTheStop)
{
    const auto eventsOf = [] (const juce::MidiMessageSequence& track)
    {
        juce::StringArray events;
        for (auto* event : track)
            if (event->message.isNoteOnOrOff())
                events.add (juce::String (event->message.isNoteOn() ? "on " : "off ") + juce::String (event->message.getNoteNumber())
                            + " @" + juce::String (event->message.getTimeStamp()));
        return events.joinIntoString (", ");
    };

    MidiFileRecorder recorder;
    recorder.startRecording (false);
    play (recorder, { 30, { { 1, 60, 0, -1 }, { 2, 64, 5, -1 }, { 1, 60, 10, 20 }, { 1, 62, 10, 12 } } });
    recorder.finalize();

    ASSERT_EQ (recorder.midiFile.getNumTracks(), 2);
    EXPECT_EQ (eventsOf (*recorder.midiFile.getTrack (0)), "on 60 @0, off 60 @10, on 60 @10, off 60 @20");
    EXPECT_EQ (eventsOf (*recorder.midiFile.getTrack (1)), "on 64 @5, off 64 @30");
    EXPECT_EQ (recorder.getNumTakeEvents(), 0) << "the take is emptied once it is in the file";
}

namespace
{
    // Event by event: time and bytes, for comparing two tracks exactly. Track names are left out.
    juce::StringArray eventsOf (const juce::MidiMessageSequence& track, int channel = 0)
    {
        juce::StringArray events;
        for (auto* event : track)
        {
            const auto& message = event->message;
            if (message.isTrackNameEvent() || (channel > 0 && message.getChannel() != channel))
                continue;
            events.add (juce::String (message.getTimeStamp()) + ": "
                        + juce::String::toHexString (message.getRawData(), message.getRawDataSize()));
        }
        return events;
    }

    // Notes of three channels and four pitches, some started again before they end, with even
    // times and at least 4 ticks between the events of one note, so that the tidy-up leaves the
    // take alone. Events of different notes often share a time.
    struct PlannedEvent
    {
        int channel, note;
        bool on;
        juce::int64 time;
    };

    std::vector<PlannedEvent> plannedNotes (juce::Random& random)
    {
        std::vector<PlannedEvent> events;
        for (int channel = 1; channel <= 3; ++channel)
        {
            for (int note = 60; note < 64; ++note)
            {
                auto time = (juce::int64) (2 * random.nextInt (4));
                while (time < 360)
                {
                    events.push_back ({ channel, note, true, time });
                    time += 4 + 2 * random.nextInt (8);
                    if (random.nextInt (4) == 0)
                    {
                        events.push_back ({ channel, note, true, time });
                        time += 4 + 2 * random.nextInt (8);
                    }
                    events.push_back ({ channel, note, false, time });
                    time += 4 + 2 * random.nextInt (4);
                }
            }
        }
        return events;
    }
}

// The take is sorted and paired as a MIDI message sequence sorts and pairs the same events added
// in recording order: late events go after the earlier-recorded ones of their time, and a note
// started again before its note-off ends where it starts again. Once with events a few ticks late,
// as the engine records them, and once with every event recorded at one tick in shuffled order.
TEST (MidiFileRecorder, ATakeRecordedOutOfOrderIsSortedAndPairedAsAMidiSequenceSortsAndPairsIt)
{
    for (const bool shuffled : { false, true })
    {
        for (int seed = 1; seed <= 4; ++seed)
        {
            juce::Random random (seed);
            auto planned = plannedNotes (random);

            MidiFileRecorder recorder;
            recorder.startRecording (false);
            juce::MidiMessageSequence reference;

            const auto record = [&] (const PlannedEvent& event, juce::int64 tick)
            {
                const auto lag = (double) (tick - event.time);
                const int velocity = 1 + random.nextInt (127);
                if (event.on)
                    recorder.recordNoteOn (event.channel, event.note, velocity, lag);
                else
                    recorder.addNoteOff (event.channel, event.note, lag);

                const auto message = event.on ? juce::MidiMessage::noteOn (event.channel, event.note, (juce::uint8) velocity)
                                              : juce::MidiMessage::noteOff (event.channel, event.note, (juce::uint8) 0);
                reference.addEvent (message.withTimeStamp ((double) event.time));
            };

            if (shuffled)
            {
                for (size_t i = planned.size(); i > 1; --i)
                    std::swap (planned[i - 1], planned[(size_t) random.nextInt ((int) i)]);

                recorder.newTick (1000, 4, 4);
                for (const auto& event : planned)
                    record (event, 1000);
            }
            else
            {
                // Each event comes 0 to 6 ticks late; a bend is recorded on its own tick now and then.
                std::vector<std::pair<juce::int64, PlannedEvent>> arrivals;
                for (const auto& event : planned)
                    arrivals.push_back ({ event.time + 2 * random.nextInt (4), event });
                std::stable_sort (arrivals.begin(), arrivals.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

                size_t next = 0;
                for (juce::int64 tick = 0; next < arrivals.size(); ++tick)
                {
                    recorder.newTick (tick, 4, 4);
                    if (tick % 10 == 0)
                    {
                        const auto bend = juce::MidiMessage::pitchWheel (1 + (int) (tick % 3), 8192 + (int) tick);
                        recorder.recordEvent (bend);
                        reference.addEvent (bend.withTimeStamp ((double) tick));
                    }
                    for (; next < arrivals.size() && arrivals[next].first == tick; ++next)
                        record (arrivals[next].second, tick);
                }
            }

            recorder.finalize();
            reference.updateMatchedPairs();

            const auto what = juce::String (shuffled ? "shuffled" : "a few ticks late") + ", seed " + juce::String (seed);
            ASSERT_EQ (recorder.midiFile.getNumTracks(), 3) << what;
            for (int channel = 1; channel <= 3; ++channel)
            {
                const auto expected = eventsOf (reference, channel);
                EXPECT_GT (expected.size(), 40) << what;
                EXPECT_EQ (eventsOf (*recorder.midiFile.getTrack (channel - 1)), expected) << what << ", channel " << channel;
            }
        }
    }
}

// The bar trim and the ending of held notes pair the take's events as they lie in time, also when
// some came late: a late note-on of a note started again pairs differently in recording order.
TEST (MidiFileRecorder, LateEventsAreTrimmedAndEndedAsIfTheyHadComeOnTime)
{
    struct Event
    {
        bool on;
        juce::int64 time, arrival;
    };

    struct Case
    {
        const char* name;
        bool trackTimeSignature;
        juce::int64 lastTick;
        std::vector<Event> events;
    };

    const Case cases[] = {
        // Recorded 6 ticks past the bar line: both starts lie past it and go.
        { "trimmed", true, 390, { { true, 384, 389 }, { true, 386, 386 }, { false, 388, 388 }, { false, 389, 389 } } },
        // One note-off for two note-ons: the note started again ends the first, and the second is
        // ended by its own note-off, so nothing is left held.
        { "held", false, 130, { { true, 100, 100 }, { false, 110, 110 }, { true, 105, 112 } } },
    };

    for (const auto& c : cases)
    {
        const auto record = [&c] (MidiFileRecorder& recorder, bool late)
        {
            recorder.startRecording (c.trackTimeSignature);
            for (juce::int64 tick = 0; tick <= c.lastTick; ++tick)
            {
                recorder.newTick (tick, 4, 4);
                for (const auto& e : c.events)
                {
                    const auto at = late ? e.arrival : e.time;
                    if (at != tick)
                        continue;
                    const auto lag = (double) (tick - e.time);
                    if (e.on)
                        recorder.recordNoteOn (1, 60, 100, lag);
                    else
                        recorder.addNoteOff (1, 60, lag);
                }
            }
            recorder.finalize();
            return recorder.midiFile.getNumTracks() == 1 ? eventsOf (*recorder.midiFile.getTrack (0)).joinIntoString (", ") : juce::String();
        };

        MidiFileRecorder onTime, late;
        const auto expected = record (onTime, false);
        ASSERT_FALSE (expected.isEmpty()) << c.name;
        EXPECT_EQ (record (late, true), expected) << c.name;
    }
}

// A note-off that the tidy-up moves back onto the step boundary goes before the events that were
// recorded ahead of it in the tick it left: the file stays in time order. The second take is
// written over the first one's events, in the order the take leaves them.
TEST (MidiFileRecorder, ANoteOffMovedBackOntoTheStepGoesBeforeWhatItsOldTickHeldBeforeIt)
{
    MidiFileRecorder recorder;
    for (int take = 1; take <= 2; ++take)
    {
        recorder.startRecording (false);
        for (juce::int64 tick = 0; tick <= 60; ++tick)
        {
            recorder.newTick (tick, 4, 4);
            if (tick == 0)
                recorder.recordNoteOn (1, 60, 100, 0.0);
            if (tick == 25)
            {
                recorder.recordEvent (juce::MidiMessage::pitchWheel (1, 9000));
                recorder.recordNoteOn (1, 64, 100, 0.0);
                recorder.addNoteOff (1, 60, 0.0);
            }
            if (tick == 60)
                recorder.addNoteOff (1, 64, 0.0);
        }
        recorder.finalize();

        ASSERT_EQ (recorder.midiFile.getNumTracks(), 1);
        EXPECT_EQ (eventsOf (*recorder.midiFile.getTrack (0)).joinIntoString (", "),
                   "0: 90 3c 64, 24: 80 3c 00, 25: e0 28 46, 25: 90 40 64, 60: 80 40 00") << "take " << take;
    }
}

// A recorder writes each finished take into the storage of the one before: whatever that one held
// (more or fewer tracks, more or fewer events, a take reset before it ended), the file is the one
// a new recorder makes of the same take.
TEST (MidiFileRecorder, EveryTakeGivesTheFileThatANewRecorderMakesOfIt)
{
    struct TakeCase
    {
        const char* name;
        Take take;
        bool finished;
    };

    const TakeCase takes[] = {
        { "three channels", { 200, { { 1, 60, 0, 48 }, { 2, 64, 0, 96 }, { 3, 67, 24, 120 }, { 1, 62, 48, 72 }, { 1, 60, 96, 190 } } }, true },
        { "one channel, fewer events", { 100, { { 2, 50, 10, 40 } } }, true },
        { "two channels, more events", { 300, { { 1, 60, 0, 24 }, { 1, 62, 24, 48 }, { 1, 64, 48, 72 }, { 1, 65, 72, 96 },
                                                { 4, 40, 0, 96 }, { 4, 43, 96, 192 }, { 4, 47, 192, 288 } } }, true },
        { "reset before its end", { 50, { { 5, 70, 0, 30 } } }, false },
        { "three channels again, a held note", { 150, { { 3, 60, 0, 30 }, { 2, 61, 12, 60 }, { 1, 62, 24, -1 } } }, true },
        { "three channels, more events", { 400, { { 1, 60, 0, 40 }, { 1, 61, 40, 80 }, { 2, 62, 0, 200 }, { 3, 63, 100, 300 },
                                                  { 3, 64, 300, 390 }, { 2, 65, 200, 380 } } }, true },
        { "no events", { 40, {} }, true },
        { "one channel again", { 100, { { 1, 60, 0, 24 }, { 1, 60, 48, 72 } } }, true },
    };

    const auto bytesOf = [] (const juce::MidiFile& file)
    {
        juce::MemoryOutputStream out;
        file.writeTo (out);
        return out.getMemoryBlock();
    };

    MidiFileRecorder recorder;
    for (const auto& c : takes)
    {
        recorder.startRecording (false);
        play (recorder, c.take);
        if (! c.finished)
        {
            recorder.reset();
            continue;
        }
        recorder.finalize();

        MidiFileRecorder fresh;
        fresh.startRecording (false);
        play (fresh, c.take);
        fresh.finalize();

        ASSERT_EQ (recorder.midiFile.getNumTracks(), fresh.midiFile.getNumTracks()) << c.name;
        EXPECT_EQ (recorder.midiFile.getTimeFormat(), fresh.midiFile.getTimeFormat()) << c.name;
        for (int t = 0; t < fresh.midiFile.getNumTracks(); ++t)
        {
            const auto& track = *recorder.midiFile.getTrack (t);
            EXPECT_EQ (eventsOf (track), eventsOf (*fresh.midiFile.getTrack (t))) << c.name << ", track " << t;
            EXPECT_EQ (trackNameOf (track), trackNameOf (*fresh.midiFile.getTrack (t))) << c.name;
            for (auto* event : track)
                EXPECT_EQ (event->noteOffObject, nullptr) << c.name << ": no pairs are kept from the take before";
        }
        EXPECT_EQ (bytesOf (recorder.midiFile), bytesOf (fresh.midiFile)) << c.name;
    }
}

// A take that nobody watches grow (an offline render) announces its start and its end only; the
// next ordinary take announces its notes again.
TEST (MidiFileRecorder, ATakeStartedWithoutAnnouncementsSendsOnlyItsResetAndItsEnd)
{
    MidiFileRecorder recorder;
    testsupport::ActionRecorder listener (recorder);

    recorder.startRecording (false, false);
    recorder.newTick (0, 4, 4);
    recorder.recordNoteOn (1, 60, 100, 0.0);
    recorder.recordEvent (juce::MidiMessage::pitchWheel (1, 9000));
    recorder.newTick (30, 4, 4);
    recorder.addNoteOff (1, 60, 0.0);
    recorder.recordNoteOn (1, 62, 100, 0.0);
    recorder.finalize();
    EXPECT_EQ (listener.collect(), juce::StringArray ({ "midiFileRecorderReset", "midiFileRecorderFinalize" }));

    listener.clear();
    recorder.startRecording (false);
    recorder.newTick (0, 4, 4);
    recorder.recordNoteOn (1, 60, 100, 0.0);
    recorder.recordEvent (juce::MidiMessage::pitchWheel (1, 9000));
    EXPECT_EQ (listener.collect(), juce::StringArray ({ "midiFileRecorderReset", "noteChange", "addMessage" }));
}

// A live take past its reserved storage and the spare chunks made for it, with the message thread
// held up: the events that find no room are dropped and counted, the take keeps what it recorded
// before, and the spares the message thread makes afterwards let the next take grow again.
TEST (MidiFileRecorder, ALiveTakeWithoutRoomLeftDropsAndCountsItsEventsInsteadOfGrowing)
{
    MidiFileRecorder recorder;
    recorder.reserveLiveStorage (64);
    constexpr int room = 3 * MidiFileRecorder::reservedTakeEvents;   // the buffer and two spare chunks

    // Records notes of 3 ticks; the message thread comes by after visitAfter of them (never when
    // negative). Returns the events the take holds.
    const auto recordNotes = [&recorder] (int notes, int visitAfter)
    {
        recorder.startRecording (false);
        for (juce::int64 tick = 0; tick < notes; ++tick)
        {
            if (tick == visitAfter)
                recorder.sendPendingMessages();
            recorder.newTick (tick * 4, 4, 4);
            recorder.recordNoteOn (1, 60, 100, 0.0);
            recorder.addNoteOff (1, 60, -3.0);
        }
        const int recorded = recorder.getNumTakeEvents();
        recorder.handTakeOver();
        recorder.sendPendingMessages();
        return recorded;
    };

    EXPECT_EQ (recordNotes (room / 2 + 50, -1), room);
    EXPECT_EQ (recorder.getDroppedLiveEvents(), 100);
    const auto finished = recorder.getFinishedTake();
    ASSERT_TRUE (finished);
    EXPECT_EQ (finished.file->getTrack (0)->getNumEvents(), room + 1) << "every note that fitted, and the track's name";

    // The message thread comes by before the room runs out: the take keeps growing.
    EXPECT_EQ (recordNotes (room / 2 + 50, room / 2 - 10), room + 100);
    EXPECT_EQ (recorder.getDroppedLiveEvents(), 100);
}

// A live take whose message thread stays away until its room runs out loses events for a while,
// then records again. The notes that sounded when the loss began end there (whether their note-off
// was lost or came after the gap), a note whose note-on was lost leaves no stray note-off, the
// notes after the gap are whole, and the finished take says how many events it lost.
TEST (MidiFileRecorder, ALiveTakeThatLostEventsEndsItsNotesWhereTheLossBeganAndCountsThem)
{
    MidiFileRecorder recorder;
    recorder.reserveLiveStorage (64);
    recorder.startRecording (false);

    // Records one event and tells whether it was lost; the first lost one marks the gap's start.
    double gapStart = -1.0;
    juce::int64 tick = 0;
    const auto record = [&] (bool on, int note, double lag)
    {
        const auto before = recorder.getDroppedLiveEvents();
        if (on)
            recorder.recordNoteOn (1, note, 100, lag);
        else
            recorder.addNoteOff (1, note, lag);
        const bool lost = recorder.getDroppedLiveEvents() != before;
        if (lost && gapStart < 0.0)
            gapStart = (double) tick - lag;
        return lost;
    };
    // A short note of the filler every fourth tick: on now, off three ticks later.
    const auto fill = [&]
    {
        tick += 4;
        recorder.newTick (tick, 4, 4);
        const bool onLost = record (true, 60, 0.0);
        const bool offLost = record (false, 60, -3.0);
        return onLost || offLost;
    };

    recorder.newTick (0, 4, 4);
    for (int note : { 40, 41, 44 })
        ASSERT_FALSE (record (true, note, 0.0));

    // The room runs out while nobody makes more: 1,000 filler notes past it are lost.
    int fillersLost = 0;
    for (int i = 0; i < 100000 && fillersLost < 1000; ++i)
        fillersLost += fill() ? 1 : 0;
    ASSERT_EQ (fillersLost, 1000);
    ASSERT_GT (gapStart, 0.0);

    // Lost with the gap: the ends of 41 and 44 and the start of 42.
    tick += 4;
    recorder.newTick (tick, 4, 4);
    ASSERT_TRUE (record (false, 41, 0.0));
    ASSERT_TRUE (record (false, 44, 0.0));
    ASSERT_TRUE (record (true, 42, 0.0));
    const auto lostInGap = recorder.getDroppedLiveEvents();

    // The message thread comes by again: the take goes on.
    recorder.sendPendingMessages();
    tick += 4;
    const auto after = (double) tick;
    recorder.newTick (tick, 4, 4);
    ASSERT_FALSE (record (false, 42, 0.0));
    ASSERT_FALSE (record (true, 43, 0.0));
    ASSERT_FALSE (record (true, 44, 0.0));
    for (int i = 0; i < 10; ++i)
        ASSERT_FALSE (fill());
    tick += 4;
    const auto end = (double) tick;
    recorder.newTick (tick, 4, 4);
    for (int note : { 43, 44, 40 })
        ASSERT_FALSE (record (false, note, 0.0));
    EXPECT_EQ (recorder.getDroppedLiveEvents(), lostInGap);

    recorder.handTakeOver();
    recorder.sendPendingMessages();
    const auto finished = recorder.getFinishedTake();
    ASSERT_TRUE (finished);
    ASSERT_EQ (finished.file->getNumTracks(), 1);
    EXPECT_EQ (finished.lostEvents, lostInGap);

    // Every note-on has its note-off, and no note-off is left over.
    const auto& track = *finished.file->getTrack (0);
    std::array<int, 128> sounding {};
    for (const auto* event : track)
    {
        const auto& message = event->message;
        if (message.isNoteOn())
            ++sounding[(size_t) message.getNoteNumber()];
        else if (message.isNoteOff())
        {
            EXPECT_GE (--sounding[(size_t) message.getNoteNumber()], 0) << "a note-off without its note-on, note "
                                                                      << message.getNoteNumber() << " at " << message.getTimeStamp();
        }
    }
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (sounding[(size_t) note], 0) << "note-ons left without a note-off, note " << note;

    std::vector<Note> notes;
    for (const auto& n : notesOf (track))
    {
        if (n.note != 60)
            notes.push_back (n);
        else
            EXPECT_TRUE (n.off <= gapStart || n.on > gapStart) << "a filler note spans the gap: " << n;
    }
    EXPECT_EQ (notes, (std::vector<Note> { { 0.0, gapStart, 40, 1 }, { 0.0, gapStart, 41, 1 }, { 0.0, gapStart, 44, 1 },
                                           { after, end, 43, 1 }, { after, end, 44, 1 } }));

    // The next take starts without the loss of this one.
    recorder.startRecording (false);
    recorder.newTick (0, 4, 4);
    record (true, 50, 0.0);
    recorder.newTick (8, 4, 4);
    record (false, 50, 0.0);
    recorder.handTakeOver();
    recorder.sendPendingMessages();
    ASSERT_TRUE (recorder.getFinishedTake());
    EXPECT_EQ (recorder.getFinishedTake().lostEvents, 0);
}
