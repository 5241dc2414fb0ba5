/*
 * Lets a test prepare patterns on page 1 of a plug-in model, step a Sequencer through a range of
 * ticks and compare its output as plain values. run() turns each record into an Event, and the
 * small list functions then cut a list of events down to what a test compares. A sequencer gets
 * pointers to the fixture's model and page, so it must not outlive the test that made it.
 */
#pragma once

#include "TestSupport.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"
#include "plugin/PluginModel.h"
#include "plugin/Sequencer.h"

#include <memory>
#include <vector>

namespace seqtest
{
    // One record a sequencer produced: the tick at which the engine would send it and the tick at
    // which the recorder places it (the engine's tick minus the record's lag).
    struct Event
    {
        juce::int64 sent;
        juce::int64 recorded;
        bool on;
        int note;
        int velocity;
        int channel;
        int patternId;
    };

    // The message's timestamp is the lag, rounded to a whole tick: sent at tick 100 with a
    // timestamp of 3, the record counts as recorded at 97.
    inline Event toEvent (const MidiMessageOwner& record, juce::int64 tick)
    {
        const auto& m = record.message;
        // JUCE's isNoteOn() is false for a note-on with velocity 0, so such a message becomes an
        // off event. Off events get velocity 0 here, whatever release velocity they carry.
        return { tick, tick - (juce::int64) std::lround (m.getTimeStamp()), m.isNoteOn(), m.getNoteNumber(),
                 m.isNoteOn() ? (int) m.getVelocity() : 0, m.getChannel(), record.patternId };
    }

    inline std::vector<Event> noteOns (const std::vector<Event>& events)
    {
        std::vector<Event> result;
        for (const auto& e : events)
            if (e.on)
                result.push_back (e);
        return result;
    }

    inline std::vector<Event> noteOffs (const std::vector<Event>& events)
    {
        std::vector<Event> result;
        for (const auto& e : events)
            if (! e.on)
                result.push_back (e);
        return result;
    }

    inline std::vector<juce::int64> recordedTicks (const std::vector<Event>& events)
    {
        std::vector<juce::int64> ticks;
        for (const auto& e : events)
            ticks.push_back (e.recorded);
        return ticks;
    }

    inline std::vector<int> notesOf (const std::vector<Event>& events)
    {
        std::vector<int> notes;
        for (const auto& e : events)
            notes.push_back (e.note);
        return notes;
    }

    // A plug-in model whose page 1 the tests set up; its patterns start inactive.
    class SequencerFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            page.muteMessages = true;
            model.offlineRendering = true;
        }

        // The position is an index into the page's id list, not a pattern id. The lookup is
        // dereferenced directly, so it must name an existing pattern.
        PatternModel& patternAt (int position)
        {
            return *model.getPatternModelForId (page.patternIds[position]);
        }

        int idAt (int position) const { return page.patternIds[position]; }

        PatternModel& usePattern (int position, const juce::String& patternString, int mode = PatternModel::modeInput)
        {
            auto& pattern = patternAt (position);
            pattern.setFromPatternString (patternString);
            pattern.setMode (mode);
            pattern.setActive (1, true);
            return pattern;
        }

        std::unique_ptr<Sequencer> makeSequencer (int triggerType, std::initializer_list<int> notes,
                                                  juce::uint8 velocity = 127, juce::int64 startTick = 0)
        {
            // The one velocity goes both to the constructor and to each input note, and the notes
            // are added in list order before any tick runs.
            auto sequencer = std::make_unique<Sequencer> (&model, &page, triggerType, startTick, velocity);
            for (auto note : notes)
                sequencer->addInputNote (note, velocity);
            return sequencer;
        }

        // Drives the sequencer over the ticks from..to, as the engine does, and collects its records.
        static std::vector<Event> run (Sequencer& sequencer, juce::int64 from, juce::int64 to)
        {
            std::vector<Event> events;
            // Both ends are included, so 0..95 runs 96 ticks. A following call must start at 96,
            // or tick 95 is processed twice.
            for (auto tick = from; tick <= to; ++tick)
            {
                // A fresh array for each tick keeps earlier records from being collected again
                // under a later tick.
                juce::Array<MidiMessageOwner> out;
                sequencer.processNewTick (tick, &out);
                for (const auto& record : out)
                {
                    EXPECT_EQ (record.owner, &sequencer);
                    events.push_back (toEvent (record, tick));
                }
            }
            return events;
        }

        // Must stay declared above page, whose initialiser reads model.pages; members are
        // initialised in declaration order.
        PluginModel model;
        PageModel& page = *model.pages[1];
    };
}
