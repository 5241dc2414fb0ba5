/*
 * Checks how pitch-bend ramps are turned into MIDI messages, tick by tick. Each test puts ramp
 * records into a manager, lets processTick fill a MIDI buffer per tick, and compares the bends
 * with values worked out from the 14-bit wheel range, whose centre is 8192. A ramp leaves the
 * manager's records when it ends, and a reset leaves a pending request that the next tick serves;
 * the tick-running helper watches both to know when to stop. Further tests follow the same bends
 * into the recorder and the collector.
 */
#include "TestSupport.h"
#include "foundation/MidiFileRecorder.h"
#include "plugin/CcTickManager.h"

#include <limits>
#include <vector>

namespace
{
    // The increment is the share of the ramp covered per tick, so 24 ticks give 1/24. The record
    // is returned after being added so that a test can still change it before the first tick.
    CcTickRecord* addRamp (CcTickManager& manager, int channel, int mode, int curve, double amount, int ticks)
    {
        auto* record = new CcTickRecord();
        record->channel = channel;
        record->mode = mode;
        record->curve = curve;
        record->amount = amount;
        record->increment = 1.0 / ticks;
        manager.records.add (record);
        return record;
    }

    // Channel counts from 1, as JUCE does; value runs from 0 to 16383.
    struct Bend
    {
        int channel;
        int value;
    };

    // Runs ticks until no ramp is left (at most limit ticks) and returns the bends of each tick.
    std::vector<std::vector<Bend>> runTicks (CcTickManager& manager, int limit, MidiFileRecorder* recorder = nullptr)
    {
        std::vector<std::vector<Bend>> ticks;
        for (int t = 0; t < limit; ++t)
        {
            juce::MidiBuffer output;
            // The odd sample offset 17 is there to be found again on each message below, which
            // shows that the offset is passed through.
            manager.processTick (output, 17, recorder, nullptr, 0.0);

            std::vector<Bend> bends;
            for (const auto metadata : output)
            {
                const auto message = metadata.getMessage();
                EXPECT_TRUE (message.isPitchWheel());
                EXPECT_EQ (metadata.samplePosition, 17);
                bends.push_back ({ message.getChannel(), message.getPitchWheelValue() });
            }
            ticks.push_back (bends);

            // Checked after the tick, so at least one tick runs whenever limit is above 0. After a
            // reset the records are already empty, and the flag alone tells whether the
            // re-centring is still due.
            if (manager.records.isEmpty() && ! manager.recentreRequested)
                break;
        }
        return ticks;
    }

    // Index k of the result is tick k only while each tick holds exactly one bend: an empty tick
    // fails the expectation and is left out, which shifts the later values.
    std::vector<int> valuesOf (const std::vector<std::vector<Bend>>& ticks)
    {
        std::vector<int> values;
        for (const auto& tick : ticks)
        {
            EXPECT_EQ (tick.size(), 1u);
            if (! tick.empty())
                values.push_back (tick.front().value);
        }
        return values;
    }
}

TEST (CcTickManager, ALinearRiseOverTwentyFourTicksClimbsEvenlyAndEndsInTheCentre)
{
    CcTickManager manager;
    addRamp (manager, 2, 6, 0, 1.0, 24);
    const auto values = valuesOf (runTicks (manager, 100));

    // One message per tick until the summed position passes 1.
    int expectedCount = 0;
    // Rounding in the repeated sum decides whether the position near 1 still counts, so the count
    // is 24 or 25. Adding in the same steps avoids fixing either.
    for (double position = 0.0; position <= 1.0; position += 1.0 / 24)
        ++expectedCount;

    ASSERT_EQ ((int) values.size(), expectedCount);
    // Stops at k = 22 because with 24 values index 23 is already the closing centre value. For k =
    // 12, 8192 + 4095.5 is cut to 12287.
    for (int k = 0; k < 23; ++k)
        EXPECT_EQ (values[(size_t) k], (int) (8192 + k * 8191.0 / 24)) << k;
    EXPECT_EQ (values.back(), 8192);
    EXPECT_TRUE (manager.records.isEmpty());
}

TEST (CcTickManager, ThereAndBackEasesOutOnTheWayUpAndInOnTheWayBack)
{
    CcTickManager eased, linear;
    addRamp (eased, 1, 3, 3, 1.0, 48);
    addRamp (linear, 1, 3, 0, 1.0, 48);
    const auto easedValues = valuesOf (runTicks (eased, 100));
    const auto linearValues = valuesOf (runTicks (linear, 100));
    ASSERT_GE (easedValues.size(), 47u);
    ASSERT_EQ (easedValues.size(), linearValues.size());

    EXPECT_EQ (easedValues[0], 8192);
    EXPECT_EQ (easedValues[24], 16383) << "the top of the bend at half way";

    // Ticks 0 and 24 stay out of the strict comparisons: they are the start in the centre and the
    // turning point at the top.
    for (size_t k = 1; k < 24; ++k)
    {
        EXPECT_GT (easedValues[k], easedValues[k - 1]) << k;
        EXPECT_GT (easedValues[k], linearValues[k]) << "rises early: " << k;
    }
    for (size_t k = 25; k < 47; ++k)
    {
        EXPECT_LT (easedValues[k], easedValues[k - 1]) << k;
        EXPECT_GT (easedValues[k], linearValues[k]) << "stays up late: " << k;
    }
    EXPECT_EQ (easedValues.back(), 8192);
}

TEST (CcTickManager, ModeAndAmountSetTheFirstValue)
{
    struct Case { int mode; double amount; int expected; };
    // Upward bends span 8191 steps and downward ones 8192. At amount 0.5 that gives 8192 + 4095.5,
    // cut to 12287, and 8192 - 4096 = 4096.
    const Case cases[] = {
        { 1, 1.0, 16383 }, { 1, 0.5, 12287 },   // from +4 back
        { 2, 1.0, 0 },     { 2, 0.5, 4096 },    // from -4 back
        { 5, 1.0, 8192 },  { 6, 1.0, 8192 },    // from the centre away
        { 3, 1.0, 8192 },  { 4, 1.0, 8192 },
        { 0, 1.0, 8192 },  { 9, 1.0, 8192 },    // unknown modes stay centred
    };

    for (const auto& c : cases)
    {
        CcTickRecord record;
        record.mode = c.mode;
        record.amount = c.amount;
        record.increment = 1.0 / 24;
        EXPECT_EQ (CcTickManager::getValueForPosition (record), c.expected) << c.mode << " " << c.amount;
    }

    // Mode 5 at half way with a logistic curve is half way down.
    CcTickRecord down;
    down.mode = 5;
    down.curve = 2;
    down.amount = 1.0;
    down.increment = 1.0 / 24;
    down.position = 0.5;
    EXPECT_EQ (CcTickManager::getValueForPosition (down), 4096);
}

TEST (CcTickManager, ResetBendsTheCutShortChannelsBackOnceAtTheNextTick)
{
    CcTickManager manager;
    addRamp (manager, 3, 6, 0, 1.0, 24);
    addRamp (manager, 5, 2, 0, 1.0, 24);
    // A second ramp on channel 3, so that re-centring once per record instead of once per channel
    // would show as three messages.
    addRamp (manager, 3, 1, 0, 1.0, 24);
    runTicks (manager, 4);

    manager.reset();
    EXPECT_TRUE (manager.records.isEmpty());

    MidiFileRecorder recorder;
    // Recording runs with a tick set, as in the recorder test below where bends do arrive;
    // otherwise a count of 0 would prove nothing.
    recorder.startRecording (false);
    recorder.newTick (8, 4, 4);

    const auto ticks = runTicks (manager, 3, &recorder);
    ASSERT_EQ (ticks.size(), 1u);
    ASSERT_EQ (ticks[0].size(), 2u) << "each channel once";
    EXPECT_EQ (ticks[0][0].channel, 3);
    EXPECT_EQ (ticks[0][1].channel, 5);
    EXPECT_EQ (ticks[0][0].value, 8192);
    EXPECT_EQ (ticks[0][1].value, 8192);
    EXPECT_EQ (recorder.getNumTakeEvents(), 0) << "the re-centring goes to the output only";

    juce::MidiBuffer later;
    manager.processTick (later, 0, nullptr, nullptr, 0.0);
    EXPECT_TRUE (later.isEmpty());
}

TEST (CcTickManager, RampValuesReachTheRecorderAndTheCollector)
{
    CcTickManager manager;
    addRamp (manager, 4, 6, 0, 1.0, 12);

    MidiFileRecorder recorder;
    recorder.startRecording (false);
    juce::MidiMessageCollector collector;
    // The collector needs its sample rate before the first message is queued.
    collector.reset (44100.0);

    for (juce::int64 tick = 0; tick < 3; ++tick)
    {
        // The tick has to be set before the bends are made, since the recorder stamps them with
        // it: the events are expected at times 0, 1 and 2.
        recorder.newTick (tick, 4, 4);
        juce::MidiBuffer output;
        manager.processTick (output, 0, &recorder, &collector, juce::Time::getMillisecondCounterHiRes() * 0.001);
    }

    ASSERT_EQ (recorder.getNumTakeEvents(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto& message = recorder.getTakeEvent (i);
        EXPECT_TRUE (message.isPitchWheel());
        EXPECT_EQ (message.getChannel(), 4);
        EXPECT_EQ (message.getTimeStamp(), (double) i);
        // Three of twelve ticks have run, giving 8192, 8874 and 9557.
        EXPECT_EQ (message.getPitchWheelValue(), (int) (8192 + i * 8191.0 / 12));
    }

    juce::MidiBuffer drained;
    collector.removeNextBlockOfMessages (drained, 4096);
    EXPECT_EQ (drained.getNumEvents(), 3);
}

TEST (CcTickManager, ARampThatCannotAdvanceEndsAfterOneTick)
{
    // Zero stands still, a negative step moves away from the end, and NaN makes every ordered
    // comparison false, so a plain test for passing 1 would never end these ramps.
    for (double increment : { 0.0, -0.1, std::numeric_limits<double>::quiet_NaN() })
    {
        CcTickManager manager;
        auto* record = addRamp (manager, 1, 6, 0, 1.0, 24);
        record->increment = increment;
        const auto ticks = runTicks (manager, 10);
        // One tick, well short of the limit of 10, shows that the manager dropped the ramp itself.
        EXPECT_EQ (ticks.size(), 1u) << increment;
        EXPECT_TRUE (manager.records.isEmpty()) << increment;
    }
}
