/*
 * Checks the text form of a MidiDataModel in both directions: getString writes tempo, metre, scale
 * and notes, and setFromString reads them back. Expected results are either written out by hand as
 * Event values or, for random input, built as a second juce sequence from the same TextEvent list
 * that produced the text. The cases go from single values through malformed and out-of-range input
 * to random and very long records. Each test makes its own models and seeds its own random
 * generator, so no state passes from one test to another.
 */
#include "OutsideFixtures.h"
#include "TestSupport.h"
#include "foundation/MidiDataModel.h"

#include <algorithm>
#include <random>

namespace
{
    // A MIDI message flattened to values that compare and print. The status is the raw first byte,
    // so it carries the channel in its low four bits: 0x90 is a note-on on channel 1, 0x94 one on
    // channel 5.
    struct Event
    {
        int status;
        int note;
        int velocity;
        double time;

        bool operator== (const Event& other) const
        {
            // Times are compared exactly, so a fraction of a tick that survived reading would fail
            // a test.
            return status == other.status && note == other.note && velocity == other.velocity && time == other.time;
        }
    };

    // Lets a failed expectation show the events. The stream goes back to decimal after the status,
    // or the note and velocity would come out in hex too.
    std::ostream& operator<< (std::ostream& stream, const Event& e)
    {
        return stream << "{0x" << std::hex << e.status << std::dec << ", " << e.note << ", " << e.velocity << ", " << e.time << "}";
    }

    std::vector<Event> eventsOf (const juce::MidiMessageSequence& events)
    {
        std::vector<Event> result;
        for (const auto* holder : events)
        {
            const auto* data = holder->message.getRawData();
            // A message of two bytes has no third one to read; -1 stands in, which no data byte
            // can equal.
            result.push_back ({ data[0], data[1], holder->message.getRawDataSize() > 2 ? data[2] : -1, holder->message.getTimeStamp() });
        }
        return result;
    }

    std::vector<Event> eventsOf (const MidiDataModel& model) { return eventsOf (model.events); }

    // Note events as a record's text lists them: "N<note>,<velocity>:<tick>|" or "n<note>:<tick>|".
    struct TextEvent
    {
        // The velocity counts for note-ons only: text() leaves it out of a note-off, and the
        // reference sequence gives note-offs velocity 0.
        bool on;
        int note, velocity, tick;

        juce::String text() const
        {
            return on ? "N" + juce::String (note) + "," + juce::String (velocity) + ":" + juce::String (tick) + "|"
                      : "n" + juce::String (note) + ":" + juce::String (tick) + "|";
        }
    };

    // The sequence that inserting every event on its own, in the order of the text, gives: what
    // reading a record meant before it sorted.
    juce::MidiMessageSequence insertedOneByOne (const std::vector<TextEvent>& events)
    {
        // addEvent places an event after those already there with the same time, so ties keep the
        // order of the list. That is the order the reader's sort has to reproduce.
        juce::MidiMessageSequence sequence;
        for (const auto& e : events)
            sequence.addEvent ((e.on ? juce::MidiMessage (0x90, e.note, e.velocity) : juce::MidiMessage (0x80, e.note, 0))
                                   .withTimeStamp ((double) e.tick));
        return sequence;
    }

    // Notes are 0 to 127 and velocities 1 to 127, so values are never wrapped or capped and no
    // note-on has velocity 0. Ticks run from 0 to ticks - 1, so ticks must be above 0. The braces
    // evaluate the random draws left to right, which keeps a seed's events the same.
    std::vector<TextEvent> randomEvents (std::mt19937& random, int count, int ticks)
    {
        std::vector<TextEvent> events;
        for (int i = 0; i < count; ++i)
            events.push_back ({ random() % 2 == 0, (int) (random() % 128), (int) (1 + random() % 127), (int) (random() % (unsigned) ticks) });
        return events;
    }
}

TEST (MidiDataModel, FreshRecordAndExampleText)
{
    MidiDataModel model;
    // The defaults that a read also falls back to. A record without events still writes its "data"
    // entry, empty.
    EXPECT_EQ (model.getString(), "bpm:0;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:;");

    model.bpm = 120.0;
    model.scale.setScaleNumber (0);
    for (int note : { 60, 64, 67 })
        model.events.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
    // 384 ticks are four quarters of 96, one bar of 4/4; the note-ons above keep the default time
    // 0.
    for (int note : { 60, 64, 67 })
        model.events.addEvent (juce::MidiMessage::noteOff (1, note).withTimeStamp (384.0));

    EXPECT_EQ (model.getString(),
               "bpm:120;mt:4;mb:4;tpq:96;sRoot:0;sScale:0;data:N60,100:0|N64,100:0|N67,100:0|n60:384|n64:384|n67:384|;");
}

TEST (MidiDataModel, TempoIsWrittenWithSixSignificantDigits)
{
    struct Case { double bpm; const char* text; };
    // Rounding to six digits can change the whole number (99.99999 gives 100), and very large or
    // small values switch to an exponent.
    const Case cases[] = {
        { 120.0, "120" }, { 93.5, "93.5" }, { 0.0, "0" }, { 133.3333, "133.333" },
        { 1000000.0, "1e+06" }, { 0.00005, "5e-05" }, { 99.99999, "100" },
    };
    for (const auto& c : cases)
    {
        MidiDataModel model;
        model.bpm = c.bpm;
        // The closing ";" belongs to the compared text: without it "120" would also accept
        // "120.5".
        EXPECT_TRUE (model.getString().startsWith (juce::String ("bpm:") + c.text + ";")) << model.getString();
    }
}

TEST (MidiDataModel, RoundTripNormalisesEvents)
{
    MidiDataModel source;
    source.bpm = 133.3333;
    source.numerator = 6;
    source.denominator = 8;
    source.ticksPerQuarter = 480;
    source.scale.setRootNote (9);
    source.scale.setScaleNumber (1);
    // Channel 5 and the fraction of the time are both lost in the text: this comes back as 0x90 at
    // tick 10.
    source.events.addEvent (juce::MidiMessage::noteOn (5, 62, (juce::uint8) 90).withTimeStamp (10.75));
    source.events.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100).withTimeStamp (11.0));
    source.events.addEvent (juce::MidiMessage (0x93, 64, 0).withTimeStamp (20.0));   // note-on with velocity 0
    source.events.addEvent (juce::MidiMessage::pitchWheel (2, 9000).withTimeStamp (21.0));
    source.events.addEvent (juce::MidiMessage::tempoMetaEvent (500000).withTimeStamp (22.0));
    // The release velocity has no place in the text either, so 64 comes back as 0, and 30.2
    // becomes 30.
    source.events.addEvent (juce::MidiMessage::noteOff (5, 62, (juce::uint8) 64).withTimeStamp (30.2));

    MidiDataModel copy;
    copy.setFromString (source.getString());

    EXPECT_DOUBLE_EQ (copy.bpm, 133.333);
    EXPECT_EQ (copy.numerator, 6);
    EXPECT_EQ (copy.denominator, 8);
    EXPECT_EQ (copy.ticksPerQuarter, 480);
    EXPECT_EQ (copy.scale.rootNote, 9);
    EXPECT_EQ (copy.scale.scaleNumber, 1);

    // Three of the six events are left: the controller, the pitch wheel and the tempo event are
    // not written, and the note-on with velocity 0 returns as a note-off (0x80).
    const std::vector<Event> expected { { 0x90, 62, 90, 10.0 }, { 0x80, 64, 0, 20.0 }, { 0x80, 62, 0, 30.0 } };
    EXPECT_EQ (eventsOf (copy), expected);

    // A second pass changes nothing any more.
    EXPECT_EQ (copy.getString(), source.getString());
    MidiDataModel again;
    again.setFromString (copy.getString());
    EXPECT_EQ (again.getString(), copy.getString());
}

TEST (MidiDataModel, ReadsScalarEntries)
{
    struct Case { const char* text; double bpm; int numerator; int denominator; int tpq; };
    // An entry that is absent leaves the reset value, while one that is present but unreadable
    // gives 0: "tpq:;" reads as 0, not 96. Numbers are read as far as they go, so "480abc" is 480,
    // and spaces around keys and values are ignored.
    const Case cases[] = {
        { "bpm:93.5;", 93.5, 4, 4, 96 },
        { "bpm:x;", 0.0, 4, 4, 96 },
        { "bpm:nan;", 0.0, 4, 4, 96 },                            // not a tempo: the reset value
        { "bpm:-120;", 0.0, 4, 4, 96 },
        { "bpm:1e999;", 0.0, 4, 4, 96 },
        { "bpm:-inf;", 0.0, 4, 4, 96 },
        { "bpm:1322e237650808737968;", 0.0, 4, 4, 96 },           // an exponent beyond any int
        { "bpm:\n120;", 120.0, 4, 4, 96 },
        { "BPM:120;", 0.0, 4, 4, 96 },                            // keys are case-sensitive
        { " mt : 3 ; mb:-8;tpq:480abc;", 0.0, 3, -8, 480 },
        { "mt:+7;mb:x5;tpq:;", 0.0, 7, 0, 0 },                    // nothing readable gives 0
        { "mt:3;mt:5;", 0.0, 5, 4, 96 },                          // the later value wins
        { "noColonHere;bpm:90", 90.0, 4, 4, 96 },                 // last entry without ";"
        { "mt:99999999999;", 0.0, 2147483647, 4, 96 },            // saturates instead of overflowing
        { "", 0.0, 4, 4, 96 },
    };
    for (const auto& c : cases)
    {
        MidiDataModel model;
        model.setFromString (c.text);
        EXPECT_DOUBLE_EQ (model.bpm, c.bpm) << c.text;
        EXPECT_EQ (model.numerator, c.numerator) << c.text;
        EXPECT_EQ (model.denominator, c.denominator) << c.text;
        EXPECT_EQ (model.ticksPerQuarter, c.tpq) << c.text;
    }
}

TEST (MidiDataModel, ReadsEvents)
{
    struct Case { const char* text; std::vector<Event> expected; };
    // Notes keep their low seven bits: 130 gives 2 and -2 gives 126. Velocities are first cut to a
    // byte, then capped at 127: 300 gives 44, 200 gives 127, and -1 becomes 255 and so 127.
    // Without a comma, "N60:0" yields note 0 with velocity 0. Unknown letters, events without a
    // time and blanks are skipped, and a second "data" entry adds to the first.
    const Case cases[] = {
        { "data:N60,100:96|n60:192|", { { 0x90, 60, 100, 96 }, { 0x80, 60, 0, 192 } } },
        { "data:N60,300:0|", { { 0x90, 60, 44, 0 } } },
        { "data:N60,200:0|", { { 0x90, 60, 127, 0 } } },
        { "data:N60:0|", { { 0x90, 0, 0, 0 } } },
        { "data:N130,90:0|", { { 0x90, 2, 90, 0 } } },
        { "data:N-2,-1:5|", { { 0x90, 126, 127, 5 } } },
        { "data:n60:192|N60,100:96|", { { 0x90, 60, 100, 96 }, { 0x80, 60, 0, 192 } } },
        { "data:n60:96|N64,100:96|", { { 0x80, 60, 0, 96 }, { 0x90, 64, 100, 96 } } },
        { "data:N60,100:96.7|", { { 0x90, 60, 100, 96 } } },
        { "data:X60:0|N60,100||  |", {} },
        { "data: N60,100 : 12 | n 60:24|", { { 0x90, 60, 100, 12 }, { 0x80, 60, 0, 24 } } },
        { "data:N60,100:0|;data:n60:10|", { { 0x90, 60, 100, 0 }, { 0x80, 60, 0, 10 } } },
    };
    for (const auto& c : cases)
    {
        MidiDataModel model;
        model.setFromString (c.text);
        EXPECT_EQ (eventsOf (model), c.expected) << c.text;
        // The text names no channel, so every event read is on channel 1.
        for (const auto* holder : model.events)
            EXPECT_EQ (holder->message.getChannel(), 1) << c.text;
    }
}

TEST (MidiDataModel, ReadingResetsTheWholeRecord)
{
    MidiDataModel model;
    model.setFromString ("bpm:140;mt:3;mb:8;tpq:48;sRoot:7;sScale:0;data:N60,100:0|;");
    ASSERT_EQ (model.events.getNumEvents(), 1);
    EXPECT_EQ (model.scale.rootNote, 7);
    EXPECT_EQ (model.scale.scaleNumber, 0);

    // This text names nothing but events, so any value left from the first read, or its note 60,
    // would show up in the string below.
    model.setFromString ("data:n61:5|");
    EXPECT_EQ (model.getString(), "bpm:0;mt:4;mb:4;tpq:96;sRoot:0;sScale:2;data:n61:5|;");
}

// Reading sorts the events once instead of inserting each: the sequence must be the one the
// insertions gave, ties included (equal times keep the order of the text, across "data" entries).
TEST (MidiDataModel, ReadingGivesTheSequenceThatInsertingEachEventInTextOrderGives)
{
    // A fixed seed gives the same rounds on every run, so the round number in a failure is enough
    // to find the case again.
    std::mt19937 random (75);
    for (int round = 0; round < 40; ++round)
    {
        // Few distinct ticks make many ties; many ticks make long runs out of order.
        const int ticks = round % 2 == 0 ? 4 : 100000;
        const auto first = randomEvents (random, 1 + (int) (random() % 600), ticks);
        // This one may be empty, which also covers a "data" entry with nothing in it.
        const auto second = randomEvents (random, (int) (random() % 50), ticks);

        juce::String text = "bpm:120;data:";
        for (const auto& e : first)
            text << e.text();
        // Another entry between the two "data" entries makes sure that the events gathered so far
        // outlast it.
        text << ";mt:4;data:";
        for (const auto& e : second)
            text << e.text();
        text << ";";

        // Joined in text order, the first entry's events stay ahead of the second's wherever their
        // ticks are equal.
        auto all = first;
        all.insert (all.end(), second.begin(), second.end());

        MidiDataModel model;
        model.setFromString (text);
        ASSERT_EQ (eventsOf (model), eventsOf (insertedOneByOne (all))) << "round " << round;
    }
}

// Events in falling or random order once made reading quadratic: 300,000 of them took many
// minutes. Read as they come, they now read within the hang guard, in time order.
TEST (MidiDataModel, LongRecordsInAnyOrderReadInTimeOrder)
{
    constexpr int count = 300000;
    std::mt19937 random (7);
    std::vector<int> falling (count), shuffled (count);
    // Each tick from 300,000 down to 1 occurs once, so there are no ties and the sorted event at
    // index i must have time i + 1.
    for (int i = 0; i < count; ++i)
        falling[(size_t) i] = shuffled[(size_t) i] = count - i;
    std::shuffle (shuffled.begin(), shuffled.end(), random);

    for (const auto* ticks : { &falling, &shuffled })
    {
        // The text comes to about 4.4 million characters; it is built before the guard starts, so
        // that writing it does not count as reading time.
        juce::MemoryOutputStream text;
        text << "data:";
        for (const auto tick : *ticks)
            text << "N60,100:" << tick << "|";
        text << ";";

        MidiDataModel model;
        testsupport::withinHangGuard ("reading a long record", [&] { model.setFromString (text.toString()); });

        // A wrong count stops the test here, before the loop below asks for events by index.
        ASSERT_EQ (model.events.getNumEvents(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (model.events.getEventTime (i), (double) (i + 1)) << i;
    }
}
