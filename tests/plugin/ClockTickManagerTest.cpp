#include "ClockTestSupport.h"

using clocktest::Rig;
using clocktest::TickRecord;

namespace
{
    double ticksPerSample (double bpm, double rate) { return bpm / 60.0 * 96.0 / rate; }

    // A fake audio source standing in for the preview synthesizer: drains its collector like the
    // real one and fills the block with a constant so that the render can be seen.
    class FakeSynth : public juce::AudioSource
    {
    public:
        void prepareToPlay (int, double rate) override { collector.reset (rate); }
        void releaseResources() override {}

        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            juce::MidiBuffer drained;
            collector.removeNextBlockOfMessages (drained, info.numSamples);
            drainedPerBlock.push_back (drained.getNumEvents());
            for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (info.buffer->getWritePointer (channel, info.startSample), 0.25f, info.numSamples);
            renderedSamples.push_back (info.numSamples);
        }

        juce::MidiMessageCollector collector;
        std::vector<int> drainedPerBlock;
        std::vector<int> renderedSamples;
    };
}

TEST (ClockTickManager, HostStartingAtZeroTicksFromSampleZero)
{
    Rig rig;
    rig.head.playing = true;
    rig.block (512);

    const auto ticks = rig.subscriber.ticks();
    ASSERT_GE (ticks.size(), 3u);
    EXPECT_EQ (ticks[0].tick, 0);
    EXPECT_EQ (ticks[0].tickCounter, 0);
    EXPECT_EQ (ticks[0].absoluteSample, 0);
    EXPECT_TRUE (ticks[0].isPlaying);
    EXPECT_EQ (ticks[1].tick, 1);
    EXPECT_EQ (ticks[1].absoluteSample, 230);   // first sample at or beyond 229.6875
    EXPECT_EQ (ticks[2].absoluteSample, 460);
    EXPECT_EQ (ticks.size(), 3u);
    for (int argument : rig.subscriber.lastArguments)
        EXPECT_EQ (argument, -1000);
}

TEST (ClockTickManager, TickTimingFollowsTempoAndSampleRateAcrossBlocks)
{
    struct Case { double bpm; double rate; };
    const Case cases[] = { { 120.0, 44100.0 }, { 90.0, 48000.0 }, { 174.0, 96000.0 }, { 60.5, 44100.0 } };
    const int blockSizes[] = { 64, 1024, 333, 1, 512, 97 };

    for (const auto& c : cases)
    {
        Rig rig (c.rate);
        rig.head.bpm = c.bpm;
        rig.head.playing = true;

        for (int round = 0; round < 40; ++round)
            for (int size : blockSizes)
                rig.block (size);

        const double perSample = ticksPerSample (c.bpm, c.rate);
        const auto ticks = rig.subscriber.ticks();
        const auto expectedCount = (size_t) (rig.samplesSoFar * perSample);
        EXPECT_NEAR ((double) ticks.size(), (double) expectedCount, 1.0) << c.bpm << " " << c.rate;

        for (size_t k = 0; k < ticks.size(); ++k)
        {
            const double due = (double) k / perSample;
            ASSERT_EQ (ticks[k].tick, (long long) k) << c.bpm << " " << c.rate;
            ASSERT_EQ (ticks[k].tickCounter, (long long) k);
            ASSERT_GE ((double) ticks[k].absoluteSample, due - 1.0) << "tick " << k;
            ASSERT_LE ((double) ticks[k].absoluteSample, due + 1.0) << "tick " << k;
        }
    }
}

TEST (ClockTickManager, StartBetweenQuartersWaitsForTheNextWholeQuarterExceptUnderReaper)
{
    // Tick 0 falls where the position passes tickZeroAt, tick 1 one or two ticks later.
    struct Case { double start; juce::PluginHostType::HostType host; bool negativeTicksDelivered; double tickZeroAt; double tickOneAt; };
    const Case cases[] = {
        { 3.5, juce::PluginHostType::UnknownHost, false, 4.0, 4.0 + 2.0 / 96.0 },
        { 3.5, juce::PluginHostType::Reaper, true, 4.0, 4.0 + 2.0 / 96.0 },
        { -1.0, juce::PluginHostType::UnknownHost, false, 0.0, 2.0 / 96.0 },
        { -1.0, juce::PluginHostType::Reaper, true, 0.0, 2.0 / 96.0 },
        { 2.0, juce::PluginHostType::UnknownHost, false, 2.0, 2.0 + 1.0 / 96.0 },
        { 2.0, juce::PluginHostType::Reaper, false, 2.0, 2.0 + 1.0 / 96.0 },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.clock.hostType = c.host;
        rig.head.ppqPosition = c.start;
        rig.head.playing = true;
        rig.run ((int) ((c.tickZeroAt - c.start + 0.1) * 22050.0), 256);

        const auto ticks = rig.subscriber.ticks();
        ASSERT_FALSE (ticks.empty()) << c.start;
        const auto tickZero = std::find_if (ticks.begin(), ticks.end(), [] (const TickRecord& r) { return r.tick == 0; });
        ASSERT_NE (tickZero, ticks.end()) << c.start;

        const double oneSample = 1.0 / 22050.0;
        EXPECT_NEAR (tickZero->ppqAtSample, c.tickZeroAt, 1.5 * oneSample) << c.start << " host " << (int) c.host;
        ASSERT_NE (tickZero + 1, ticks.end());
        EXPECT_EQ ((tickZero + 1)->tick, 1);
        EXPECT_NEAR ((tickZero + 1)->ppqAtSample, c.tickOneAt, 1.5 * oneSample) << c.start;

        if (c.negativeTicksDelivered)
        {
            EXPECT_LT (ticks.front().tick, -40) << c.start;
            EXPECT_EQ (ticks.front().absoluteSample, 0);
            EXPECT_EQ (ticks.front().tickCounter, 0);
            for (size_t i = 1; i < ticks.size(); ++i)
                ASSERT_EQ (ticks[i].tick, ticks[i - 1].tick + 1);
        }
        else
        {
            EXPECT_EQ (ticks.front().tick, 0) << c.start;
            EXPECT_EQ (ticks.front().tickCounter, 0) << c.start;
        }
    }
}

TEST (ClockTickManager, HostLoopRestartsTheNumberingAndTellsSubscribersFirst)
{
    Rig rig;
    rig.head.ppqPosition = 4.0;
    rig.head.playing = true;

    while (rig.head.ppqPosition < 8.0 - 1e-9)
        rig.block (juce::jmin (256, (int) std::ceil ((8.0 - rig.head.ppqPosition) * 22050.0)));

    rig.head.ppqPosition = 4.0;
    rig.run (22050, 256);

    const auto& records = rig.subscriber.records;
    const auto restart = std::find_if (records.begin(), records.end(), [] (const TickRecord& r) { return r.loopRestart; });
    ASSERT_NE (restart, records.end());
    EXPECT_EQ (std::count_if (records.begin(), records.end(), [] (const TickRecord& r) { return r.loopRestart; }), 1);

    ASSERT_NE (restart, records.begin());
    const auto before = *(restart - 1);
    EXPECT_EQ (before.tick, 383);

    // The new numbering's tick 0 falls on 4.0 but, like the tick with counter 0 at the transport's
    // start, only places the grid: the first tick delivered is tick 1, so that a subscriber plays
    // the same tick of every pass as it did in the first.
    ASSERT_NE (restart + 1, records.end());
    const auto after = *(restart + 1);
    EXPECT_FALSE (after.loopRestart);
    EXPECT_EQ (after.tick, 1);
    EXPECT_EQ (after.tickCounter, before.tickCounter + 1);   // the counter runs on through host loops
    EXPECT_NEAR (after.ppqAtSample, 4.0 + 1.0 / 96.0, 1.0 / 22050.0);
    EXPECT_EQ ((restart + 2)->tick, 2);
}

// A jump back restarts the numbering on the grid the take began on, whether the transport started
// on a whole quarter note or between two (where the numbering lies a tick past the whole ones).
TEST (ClockTickManager, AJumpBackKeepsTheGridTheTransportStartedOn)
{
    for (const double start : { 4.0, 3.5, -0.5 })
    {
        Rig rig;
        rig.head.ppqPosition = start;
        rig.head.playing = true;
        while (rig.head.ppqPosition < 8.0)
            rig.block (256);
        const auto before = rig.subscriber.ticks();

        rig.head.ppqPosition = 5.3;
        rig.run (22050, 256);
        const auto& records = rig.subscriber.records;
        const auto restart = std::find_if (records.begin(), records.end(), [] (const TickRecord& r) { return r.loopRestart; });
        ASSERT_NE (restart, records.end()) << start;

        // The same tick number falls on the same place within a quarter note before and after.
        const auto tick96Before = std::find_if (before.begin(), before.end(), [] (const TickRecord& r) { return r.tick == 96; });
        const auto tick96After = std::find_if (restart, records.end(), [] (const TickRecord& r) { return ! r.loopRestart && r.tick == 96; });
        ASSERT_NE (tick96Before, before.end()) << start;
        ASSERT_NE (tick96After, records.end()) << start;
        const double quarters = tick96After->ppqAtSample - tick96Before->ppqAtSample;
        EXPECT_NEAR (quarters, std::round (quarters), 2.0 / 22050.0) << start;
    }
}

TEST (ClockTickManager, StoppedTransportKeepsTickingAndRestartsTheCounter)
{
    Rig rig (48000.0);
    rig.head.bpm = 90.0;
    rig.head.playing = true;
    rig.run (12000, 512);
    const auto playedTicks = rig.subscriber.ticks().size();

    rig.head.playing = false;
    rig.run (24000, 512);
    const auto all = rig.subscriber.ticks();
    ASSERT_GT (all.size(), playedTicks + 10);

    const double spacing = 48000.0 * 60.0 / 90.0 / 96.0;   // 333.33 samples
    for (size_t i = playedTicks; i < all.size(); ++i)
    {
        EXPECT_FALSE (all[i].isPlaying);
        EXPECT_EQ (all[i].tick, all[i - 1].tick + 1);
        if (i > playedTicks)
        {
            EXPECT_NEAR ((double) (all[i].absoluteSample - all[i - 1].absoluteSample), spacing, 1.0);
        }
    }
    EXPECT_NEAR ((double) (all.size() - playedTicks), 24000.0 / spacing, 2.0);

    rig.subscriber.records.clear();
    rig.head.ppqPosition = 0.0;
    rig.head.playing = true;
    rig.run (1024, 512);
    const auto restarted = rig.subscriber.ticks();
    ASSERT_FALSE (restarted.empty());
    EXPECT_TRUE (restarted.front().isPlaying);
    EXPECT_EQ (restarted.front().tick, 0);
    EXPECT_EQ (restarted.front().tickCounter, 0);
    EXPECT_EQ (restarted.front().absoluteSample, rig.samplesSoFar - 1024);
}

TEST (ClockTickManager, IncomingNotesAreDroppedAndOtherEventsPassAtTheirSamples)
{
    Rig rig;
    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
    incoming.addEvent (juce::MidiMessage::noteOff (1, 60), 9);
    incoming.addEvent (juce::MidiMessage (0x92, 64, 0), 11);
    incoming.addEvent (juce::MidiMessage::controllerEvent (3, 7, 99), 17);
    incoming.addEvent (juce::MidiMessage::pitchWheel (2, 1234), 30);
    const juce::uint8 sysex[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    incoming.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 40);

    const auto output = rig.block (256, incoming);

    std::vector<std::pair<int, juce::MidiMessage>> events;
    for (const auto metadata : output)
        events.emplace_back (metadata.samplePosition, metadata.getMessage());

    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].first, 17);
    EXPECT_TRUE (events[0].second.isControllerOfType (7));
    EXPECT_EQ (events[0].second.getChannel(), 3);
    EXPECT_EQ (events[1].first, 30);
    EXPECT_EQ (events[1].second.getPitchWheelValue(), 1234);
    EXPECT_EQ (events[2].first, 40);
    EXPECT_EQ (events[2].second.getSysExDataSize(), (int) sizeof (sysex));
}

TEST (ClockTickManager, EmptyBlockFiresNothing)
{
    Rig rig;
    rig.head.playing = true;
    rig.block (100);
    const auto counter = rig.clock.sampleCounter;
    const auto recorded = rig.subscriber.records.size();

    rig.block (0);
    EXPECT_EQ (rig.clock.sampleCounter, counter);
    EXPECT_EQ (rig.subscriber.records.size(), recorded);
}

TEST (ClockTickManager, FreeRunningTempo)
{
    struct Case { bool reports; double bpm; double samplesPerTick; };
    const Case cases[] = {
        { false, 0.0, 229.6875 },     // no host position: 120 beats per minute
        { true, 0.0, 229.6875 },      // a tempo of 0 stands for 120
        { true, -30.0, 229.6875 },
        { true, 90.0, 306.25 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.head.reportsPosition = c.reports;
        rig.head.bpm = c.bpm;
        rig.run (44100, 441);

        EXPECT_DOUBLE_EQ (rig.clock.samplesPerTick, c.samplesPerTick) << c.bpm;
        const auto ticks = rig.subscriber.ticks();
        EXPECT_NEAR ((double) ticks.size(), 44100.0 / c.samplesPerTick, 1.0) << c.bpm;
        for (size_t k = 0; k < ticks.size(); ++k)
        {
            EXPECT_FALSE (ticks[k].isPlaying);
            ASSERT_EQ (ticks[k].tick, (long long) k);
            ASSERT_NEAR ((double) ticks[k].absoluteSample, std::floor (k * c.samplesPerTick), 1.0) << c.bpm << " tick " << k;
        }
    }
}

TEST (ClockTickManager, HostThatSendsThePositionOnlyOnChangesPlaysLikeOneThatSendsItEveryBlock)
{
    // Plug-in wrappers forward the position only in blocks where the host sent one, typically when
    // the transport changes: the clock must carry the last position on by itself in between.
    Rig everyBlock, onChanges;
    for (auto* rig : { &everyBlock, &onChanges })
    {
        rig->head.bpm = 123.0;
        rig->head.ppqPosition = 2.25;
        rig->head.playing = true;
    }

    const auto step = [&] (bool transportChange, int numSamples)
    {
        onChanges.head.reportsPosition = transportChange;
        everyBlock.block (numSamples);
        onChanges.block (numSamples);
    };

    step (true, 300);
    for (int i = 0; i < 250; ++i)
        step (false, 100 + 37 * (i % 5));

    for (auto* rig : { &everyBlock, &onChanges })
        rig->head.playing = false;
    step (true, 256);
    for (int i = 0; i < 20; ++i)
        step (false, 256);

    const auto expected = everyBlock.subscriber.ticks();
    const auto actual = onChanges.subscriber.ticks();
    ASSERT_GT (std::count_if (expected.begin(), expected.end(), [] (const TickRecord& r) { return r.isPlaying; }), 100);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ (actual[i].tick, expected[i].tick) << i;
        ASSERT_EQ (actual[i].tickCounter, expected[i].tickCounter) << i;
        ASSERT_EQ (actual[i].isPlaying, expected[i].isPlaying) << i;
        ASSERT_NEAR ((double) actual[i].absoluteSample, (double) expected[i].absoluteSample, 1.0) << i;
    }
    EXPECT_TRUE (expected.front().isPlaying);
    EXPECT_FALSE (expected.back().isPlaying);
}

TEST (ClockTickManager, HostWithFramesButNoBeatPositionTicksAsOneThatGivesBeats)
{
    // Started in the middle of a beat, so the position in beats decides where the ticks fall.
    Rig withBeats (48000.0), framesOnly (48000.0);
    framesOnly.head.reportsBeats = false;
    for (auto* rig : { &withBeats, &framesOnly })
    {
        rig->head.bpm = 132.0;
        rig->head.timeInSamples = 120000;
        rig->head.ppqPosition = 120000 / 48000.0 * 132.0 / 60.0;
        rig->head.playing = true;
        for (int i = 0; i < 300; ++i)
            rig->block (i % 2 == 0 ? 256 : 300);
    }

    const auto expected = withBeats.subscriber.ticks();
    const auto actual = framesOnly.subscriber.ticks();
    ASSERT_GT (expected.size(), 100u);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ (actual[i].tick, expected[i].tick) << i;
        // The beats summed block by block and the beats counted from frames may differ in the last
        // bits, so a tick may fall one sample apart.
        ASSERT_NEAR ((double) actual[i].absoluteSample, (double) expected[i].absoluteSample, 1.0) << i;
    }
}

TEST (ClockTickManager, HostsThatFillOnlyPartOfThePositionTickAsOneThatFillsItAll)
{
    // A host whose position stands still within a beat (or a bar, or that gives no position at
    // all) must tick as the host that gives every field: each tick once, at the same sample, and a
    // jump back to an earlier bar restarts the numbering as it does there.
    using Fields = clocktest::FakePlayHead::Fields;
    struct Case { Fields fields; double start; };
    const Case cases[] = {
        { Fields::beatWithinBar, 0.0 }, { Fields::beatWithinBar, 8.0 },
        { Fields::wholeBeats, 0.0 }, { Fields::wholeBeats, 8.0 },
        { Fields::barsOnly, 0.0 }, { Fields::barsOnly, 8.0 },
        { Fields::playingFlagOnly, 0.0 },
    };
    const int blockSizes[] = { 256, 300, 97, 1024, 512 };

    for (const auto& c : cases)
    {
        Rig full, partial;
        partial.head.fields = c.fields;
        for (auto* rig : { &full, &partial })
        {
            // The clock's own tempo when a host gives none: a host with only the playing flag
            // cannot tell another.
            rig->head.bpm = 120.0;
            rig->head.ppqPosition = c.start;
            rig->head.playing = true;
        }

        const auto step = [&] (int numSamples)
        {
            full.block (numSamples);
            partial.block (numSamples);
        };

        for (int i = 0; i < 500; ++i)   // past the third bar
            step (blockSizes[i % 5]);

        const bool hostCanTellBars = c.fields != Fields::playingFlagOnly;
        if (hostCanTellBars)
        {
            // Back to the start of the second bar, as a host loop does.
            full.head.ppqPosition = partial.head.ppqPosition = 4.0;
            for (int i = 0; i < 200; ++i)
                step (blockSizes[i % 5]);
        }

        const auto& expected = full.subscriber.records;
        const auto& actual = partial.subscriber.records;
        ASSERT_GT (expected.size(), 900u);
        ASSERT_EQ (actual.size(), expected.size()) << "fields " << (int) c.fields << " from " << c.start;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            ASSERT_EQ (actual[i].loopRestart, expected[i].loopRestart) << i;
            ASSERT_EQ (actual[i].tick, expected[i].tick) << "fields " << (int) c.fields << " from " << c.start << " record " << i;
            ASSERT_EQ (actual[i].tickCounter, expected[i].tickCounter) << i;
            // The clock's own count and the host's sum of block lengths may differ in the last bits.
            ASSERT_NEAR ((double) actual[i].absoluteSample, (double) expected[i].absoluteSample, 1.0) << i;
        }
        EXPECT_EQ (std::count_if (actual.begin(), actual.end(), [] (const TickRecord& r) { return r.loopRestart; }),
                   hostCanTellBars ? 1 : 0);
    }
}

TEST (ClockTickManager, TickEventsGoToTheHostAndTheSynthesizerWhichRendersTheBlock)
{
    FakeSynth synth;
    Rig rig (44100.0, &synth, &synth.collector);
    synth.prepareToPlay (512, 44100.0);
    rig.subscriber.answerWithController = true;
    rig.head.playing = true;

    const auto output = rig.block (512);

    std::vector<int> positions;
    for (const auto metadata : output)
        positions.push_back (metadata.samplePosition);
    EXPECT_EQ (positions, (std::vector<int> { 0, 230, 460 }));

    ASSERT_EQ (synth.drainedPerBlock.size(), 1u);
    EXPECT_EQ (synth.drainedPerBlock[0], 3);
    EXPECT_EQ (synth.renderedSamples, (std::vector<int> { 512 }));
}

TEST (ClockTickManager, StoppedTicksFallOnTheSameSamplesWhateverTheBlockLengths)
{
    // Blocks of one sample look at every sample; longer blocks must find the same ticks, each on
    // the same sample, over a long stretch (where the sums of tick lengths have drifted from whole
    // numbers) and across a change of tempo.
    struct Case { double rate; double bpm; double laterBpm; };
    const Case cases[] = { { 44100.0, 120.0, 97.0 }, { 48000.0, 90.0, 174.3 }, { 96000.0, 61.7, 240.0 } };
    const std::vector<int> blockSizes[] = { { 1 }, { 4096 }, { 333, 64, 1, 2048, 97 } };
    const int stoppedBefore = 200000, stoppedAfter = 150000;

    for (const auto& c : cases)
    {
        std::vector<std::vector<TickRecord>> runs;
        for (const auto& sizes : blockSizes)
        {
            Rig rig (c.rate);
            rig.head.bpm = c.bpm;
            size_t next = 0;
            const auto runFor = [&] (juce::int64 samples)
            {
                for (const auto end = rig.samplesSoFar + samples; rig.samplesSoFar < end; next = (next + 1) % sizes.size())
                    rig.block ((int) juce::jmin ((juce::int64) sizes[next], end - rig.samplesSoFar));
            };

            runFor (stoppedBefore);
            rig.head.bpm = c.laterBpm;
            runFor (stoppedAfter);
            runs.push_back (rig.subscriber.ticks());
        }

        const auto& reference = runs.front();
        const double stoppedTicks = (stoppedBefore * c.bpm + stoppedAfter * c.laterBpm) / 60.0 * 96.0 / c.rate;
        ASSERT_NEAR ((double) reference.size(), stoppedTicks, 2.0) << c.bpm;

        for (size_t run = 1; run < runs.size(); ++run)
        {
            ASSERT_EQ (runs[run].size(), reference.size()) << c.bpm << " run " << run;
            for (size_t i = 0; i < reference.size(); ++i)
            {
                ASSERT_EQ (runs[run][i].tick, reference[i].tick) << c.bpm << " run " << run << " tick " << i;
                ASSERT_EQ (runs[run][i].tickCounter, reference[i].tickCounter) << i;
                ASSERT_EQ (runs[run][i].absoluteSample, reference[i].absoluteSample) << c.bpm << " run " << run << " tick " << i;
            }
        }
    }
}
