// Counts the heap allocations of the audio path: the clock, the host-synced player, the processor,
// and the plug-in model's own block processing that the sibling products run live.
#include "AllocationCounter.h"
#include "ClockTestSupport.h"
#include "LiveBlockScenario.h"
#include "generator/GeneratorMidiPlayer.h"
#include "patches/PatchModel.h"
#include "plugin/DawSyncedMidiFilePlayer.h"
#include "ProcessorTestSupport.h"

namespace
{
    using alloccount::CountedScope;
    std::atomic<int>& allocationCount = alloccount::count;
}

namespace
{
    // Stands in for the preview synthesizer: drains its collector into storage reserved up front,
    // as a real-time synthesizer must.
    class PreparedSynth : public juce::AudioSource
    {
    public:
        PreparedSynth() { drained.ensureSize (16 * 1024); }
        void prepareToPlay (int, double rate) override { collector.reset (rate); }
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            drained.clear();
            collector.removeNextBlockOfMessages (drained, juce::jmax (1, info.numSamples));
            info.clearActiveBufferRegion();
        }

        juce::MidiMessageCollector collector;
        juce::MidiBuffer drained;
    };

    juce::MidiFile chordClip (int rootNote)
    {
        juce::MidiMessageSequence track;
        for (int bar = 0; bar < 4; ++bar)
            for (int offset : { 0, 4, 7, 11, 14 })
            {
                track.addEvent (juce::MidiMessage::noteOn (1, rootNote + offset, (juce::uint8) 90).withTimeStamp (bar * 384.0 + offset));
                track.addEvent (juce::MidiMessage::noteOff (1, rootNote + offset).withTimeStamp (bar * 384.0 + 380.0));
            }
        track.addEvent (juce::MidiMessage::pitchWheel (1, 9000).withTimeStamp (96.0));
        track.updateMatchedPairs();

        juce::MidiFile file;
        file.addTrack (track);
        return file;
    }
}

TEST (AudioThreadAllocation, CounterSeesAllocations)
{
    CountedScope scope;
    auto* probe = new int (3);
    delete probe;
    EXPECT_EQ (allocationCount.load(), 1);

    juce::MidiBuffer growing;
    growing.addEvent (juce::MidiMessage::controllerEvent (1, 1, 1), 0);
    EXPECT_GE (allocationCount.load(), 2);

    // Aligned blocks, as an OpenMP runtime takes them for a parallel region.
    const int before = allocationCount.load();
    void* aligned = nullptr;
    ASSERT_EQ (posix_memalign (&aligned, 64, 256), 0);
    std::free (aligned);
    std::free (aligned_alloc (64, 256));
    EXPECT_EQ (allocationCount.load(), before + 2);
}

TEST (AudioThreadAllocation, ClockAndPlayerAllocateNothingPerBlock)
{
    PreparedSynth synth;
    ClockTickManager clock (&synth, &synth.collector);
    DawSyncedMidiFilePlayer player;
    clock.addClockTickSubscriber (&player);

    const double rate = 48000.0;
    clock.sampleRate = rate;
    synth.prepareToPlay (1024, rate);
    clock.reset();

    clocktest::FakePlayHead head;
    head.bpm = 160.0;
    head.playing = true;

    juce::AudioBuffer<float> audio (2, 1024);
    juce::MidiBuffer hostMidi;
    hostMidi.ensureSize (4096);
    juce::MidiBuffer toHost;
    toHost.ensureSize (ClockTickManager::reservedOutputBytes);

    int totalAllocations = 0;
    int eventsToHost = 0;

    const auto runBlocks = [&] (int count, int size, bool counted)
    {
        for (int i = 0; i < count; ++i)
        {
            hostMidi.clear();
            hostMidi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i & 0x7f), size / 2);
            hostMidi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);

            {
                CountedScope scope;
                clock.updatePosition (head.getPosition());
                const auto& produced = clock.processBlock (size, hostMidi, audio);
                toHost.clear();
                toHost.addEvents (produced, 0, -1, 0);
                if (counted)
                    totalAllocations += allocationCount.load();
            }

            eventsToHost += toHost.getNumEvents();
            head.advance (size, rate);
        }
    };

    player.setMidiFileForDawPlay (chordClip (48), -1);
    runBlocks (4, 1024, false);   // the synthesizer's collector takes its storage once

    runBlocks (40, 1024, true);
    player.setMidiFileForDawPlay (chordClip (50), 384);   // a clip swap between blocks
    runBlocks (40, 64, true);
    head.ppqPosition = 1.0;                                // the host loops back
    runBlocks (20, 333, true);
    head.reportsPosition = false;                          // positions stop coming for a while
    runBlocks (20, 512, true);
    head.reportsPosition = true;
    head.advance (3 * 512, rate);                          // blocks the host skipped: the clip catches up
    runBlocks (20, 512, true);
    head.playing = false;                                  // stop: held notes are flushed
    runBlocks (20, 1024, true);

    EXPECT_GT (eventsToHost, 100);
    EXPECT_EQ (totalAllocations, 0);
}

namespace
{
    struct BlockCounts { int allocations = 0; int eventsToHost = 0; };

    // Plays clips through the processor at three rates and many block sizes, bypassed, without host
    // positions and stopped, counting the allocations of every processed block.
    BlockCounts runProcessorBlocks (PentaloomAudioProcessor& processor)
    {
        clocktest::FakePlayHead head;
        head.bpm = 132.0;
        head.playing = true;
        processor.setPlayHead (&head);

        juce::AudioBuffer<float> audio (2, 1024);
        juce::MidiBuffer hostMidi;
        hostMidi.ensureSize (ClockTickManager::reservedOutputBytes);
        BlockCounts counts;

        const auto runBlocks = [&] (double rate, int count, int size, bool bypassed)
        {
            for (int i = 0; i < count; ++i)
            {
                hostMidi.clear();
                hostMidi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i & 0x7f), size / 2);
                hostMidi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
                audio.setSize (2, size, false, false, true);

                {
                    CountedScope scope;
                    if (bypassed)
                        processor.processBlockBypassed (audio, hostMidi);
                    else
                        processor.processBlock (audio, hostMidi);
                    counts.allocations += allocationCount.load();
                }

                counts.eventsToHost += hostMidi.getNumEvents();
                head.advance (size, rate);
            }
        };

        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            processor.prepareToPlay (rate, 1024);
            // The starting sound is read on its own thread once the processor is prepared; what
            // that thread allocates is not the blocks'.
            EXPECT_TRUE (processor.pluginModel.synthAudioSource.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds));
            processor.pluginModel.generatorModel->setMidiFileForDawPlay (chordClip (48), -1, "Automatic", 1.0f);

            for (int size : { 64, 128, 256, 333, 512, 1024 })
                runBlocks (rate, 30, size, false);

            processor.pluginModel.generatorModel->setMidiFileForDawPlay (chordClip (50), 384, "Automatic", 1.0f);
            runBlocks (rate, 20, 256, true);           // bypassed
            head.reportsPosition = false;              // positions stop coming for a while
            runBlocks (rate, 20, 512, false);
            head.reportsPosition = true;
            head.playing = false;                      // stop: held notes are flushed
            runBlocks (rate, 10, 512, false);
            head.playing = true;
        }

        processor.setPlayHead (nullptr);
        return counts;
    }
}

namespace
{
    // The data folder of an earlier start whose SoundFonts are gone: the factory data is not
    // installed again, so the preview plays the sine sound.
    bool installedBeforeWithoutSoundFonts()
    {
        instancetest::makerFolder().deleteRecursively();
        LoadSave::initialiseDirectories();
        return LoadSave::settingsDirectory.getChildFile ("1.2.0").create().wasOk();
    }

    // The starting sound is looked for on the synthesizer's own thread once the host prepares the
    // processor; without SoundFonts it is the sine sound.
    bool startsOnTheSineSound (PentaloomAudioProcessor& processor)
    {
        auto& synth = processor.pluginModel.synthAudioSource;
        processor.prepareToPlay (48000.0, 512);
        return synth.waitForBackgroundSwitch (testsupport::hangGuardMilliseconds) && synth.soundType.load() == SynthAudioSource::sineSound;
    }
}

TEST (AudioThreadAllocation, ProcessorBlocksAllocateNothing)
{
    ASSERT_TRUE (installedBeforeWithoutSoundFonts());
    PentaloomAudioProcessor processor;
    ASSERT_TRUE (startsOnTheSineSound (processor));

    const auto counts = runProcessorBlocks (processor);
    EXPECT_GT (counts.eventsToHost, 300);
    EXPECT_EQ (counts.allocations, 0);
}

TEST (AudioThreadAllocation, ProcessorBlocksAllocateNothingWithTheSoundFontSound)
{
    // A copy, not a link: the factory-data installation writes this file again.
    instancetest::makerFolder().deleteRecursively();
    const auto piano = SynthAudioSource::getUserSoundsFolder().getChildFile ("Grand Piano.sf2");
    ASSERT_TRUE (piano.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2").copyFileTo (piano));

    PentaloomAudioProcessor processor;
    ASSERT_EQ (processor.pluginModel.synthAudioSource.soundType.load(), SynthAudioSource::soundFontSound);

    const auto counts = runProcessorBlocks (processor);
    EXPECT_GT (counts.eventsToHost, 300);
    EXPECT_EQ (counts.allocations, 0);
}

namespace
{
    // Allocations and frees: the live engine also takes copies of edited pages over between its
    // blocks, and the ones it played before must be freed elsewhere.
    int countedBlock (const std::function<void()>& block)
    {
        CountedScope scope;
        block();
        return allocationCount.load() + alloccount::frees.load();
    }
}

// The sibling products run the plug-in model's own block processing live: with a chord held in
// every trigger type, host-synced and from the keys alone, recording or not, a block allocates and
// frees nothing once the first chords have been played, chord changes and page edits included.
TEST (AudioThreadAllocation, LiveBlockPathAllocatesNothingWithHeldChords)
{
    liveblock::expectNoAllocationInAnyCase ([]
    {
        EXPECT_TRUE (installedBeforeWithoutSoundFonts());
        auto processor = std::make_unique<PentaloomAudioProcessor> ("0");
        EXPECT_TRUE (startsOnTheSineSound (*processor));
        return processor;
    }, countedBlock);
}

namespace
{
    // A clip that loops after `bars` 4/4 bars with a chord and a short run in every bar.
    juce::MidiFile busyLoop (int rootNote, int bars)
    {
        juce::MidiMessageSequence track;
        for (int bar = 0; bar < bars; ++bar)
        {
            const double start = bar * 384.0;
            for (int offset : { 0, 3, 7 })
            {
                track.addEvent (juce::MidiMessage::noteOn (1, rootNote + offset, (juce::uint8) 80).withTimeStamp (start));
                track.addEvent (juce::MidiMessage::noteOff (1, rootNote + offset).withTimeStamp (start + 190.0));
            }
            for (int step = 0; step < 4; ++step)
            {
                const double at = start + 192.0 + step * 48.0;
                track.addEvent (juce::MidiMessage::noteOn (1, rootNote + 12 + step * 2, (juce::uint8) 100).withTimeStamp (at));
                track.addEvent (juce::MidiMessage::noteOff (1, rootNote + 12 + step * 2).withTimeStamp (at + 40.0));
            }
        }
        track.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        file.addTrack (track);
        return file;
    }
}

// The product's own block path with what a user has going while the host plays: the active patch's
// clip looping in step with the transport and a patch being previewed.
TEST (AudioThreadAllocation, ActivePatchClipAndPreviewAllocateNothingWhileTheHostPlays)
{
    instancetest::makerFolder().deleteRecursively();
    PentaloomAudioProcessor processor;
    auto& generator = *processor.pluginModel.generatorModel;

    const double rate = 48000.0;
    const int blockSize = 512;
    processor.prepareToPlay (rate, blockSize);

    PatchModel patch (&processor.pluginModel, &generator);
    patch.publishClip (busyLoop (48, 2));
    generator.setActivePatchModel (&patch);
    generator.generatorMidiPlayer->setMidiFile (busyLoop (60, 1), -1);
    generator.generatorMidiPlayer->play (nullptr);

    clocktest::FakePlayHead head;
    head.playing = true;
    processor.setPlayHead (&head);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer hostMidi;
    hostMidi.ensureSize (ClockTickManager::reservedOutputBytes);
    int allocations = 0, noteOnsToHost = 0;

    const auto runBlocks = [&] (int count, bool counted)
    {
        for (int i = 0; i < count; ++i)
        {
            hostMidi.clear();
            {
                CountedScope scope;
                processor.processBlock (audio, hostMidi);
                if (counted)
                    allocations += allocationCount.load();
            }

            if (counted)
                for (const auto metadata : hostMidi)
                    noteOnsToHost += metadata.getMessage().isNoteOn() ? 1 : 0;

            head.advance (blockSize, rate);
        }
    };

    runBlocks (200, false);   // a little over two loops of the active clip
    runBlocks (400, true);

    processor.setPlayHead (nullptr);
    generator.setActivePatchModel (nullptr);

    // 400 blocks at 120 bpm are a little over two bars, of seven notes each.
    EXPECT_GE (noteOnsToHost, 12);
    EXPECT_EQ (allocations, 0);
}

// The output-only block path plays the preview player tick by tick into the output and the preview
// synthesizer; no variant dispatches to it yet, but it runs on the audio thread when one does.
TEST (AudioThreadAllocation, OutputOnlyPathWithThePreviewPlayingAllocatesNothing)
{
    instancetest::makerFolder().deleteRecursively();
    PentaloomAudioProcessor processor;
    auto& model = processor.pluginModel;
    auto& player = *model.generatorModel->generatorMidiPlayer;

    const double rate = 48000.0;
    const int blockSize = 512;
    model.sampleRate = rate;
    model.synthAudioSource.prepareToPlay (blockSize, rate);
    model.prepareLiveEngine (blockSize);
    model.calculateTickAdder (false);

    player.setMidiFile (busyLoop (60, 1), -1);
    player.play (nullptr);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer hostMidi;
    hostMidi.ensureSize (4096);
    int allocations = 0, noteOnsToHost = 0;

    for (int i = 0; i < 600; ++i)
    {
        const bool counted = i >= 200;
        hostMidi.clear();
        hostMidi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i & 0x7f), blockSize / 2);

        CountedScope scope;
        const auto& produced = model.processBlockOutput (blockSize, hostMidi, audio);
        if (counted)
            allocations += allocationCount.load();

        if (counted)
            for (const auto metadata : produced)
                noteOnsToHost += metadata.getMessage().isNoteOn() ? 1 : 0;
    }

    EXPECT_EQ (player.playState.load(), 1);
    EXPECT_GE (noteOnsToHost, 12);   // two bars of the one-bar loop, as above
    EXPECT_EQ (allocations, 0);
}

namespace
{
    // Takes of the live block path that the host's transport starts and stops, a chord struck at
    // each start and held; no editor is open, so no drag box takes the finished takes over.
    struct TransportCounts
    {
        int stopBlocks = 0;    // heap calls in the blocks that end a take
        int startBlocks = 0;   // heap calls in the first blocks of the next take
        int takesEnded = 0;
        int takesStarted = 0;
        int noteOnsToHost = 0;
    };

    TransportCounts runTransportTakes (int triggerType)
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 512;

        EXPECT_TRUE (installedBeforeWithoutSoundFonts());
        auto processor = std::make_unique<PentaloomAudioProcessor> ("0");
        auto& model = processor->pluginModel;

        clocktest::FakePlayHead head;
        head.bpm = 120.0;
        processor->setPlayHead (&head);
        processor->prepareToPlay (rate, blockSize);
        liveblock::buildPage (model, triggerType);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8 * 1024);
        const std::vector<int> chord { 48, 60, 64, 67 };
        TransportCounts counts;

        const auto block = [&] (bool counted, int& into)
        {
            const int calls = countedBlock ([&] { processor->processBlock (audio, midi); });
            if (counted)
                into += calls;
            for (const auto metadata : midi)
                counts.noteOnsToHost += counted && metadata.getMessage().isNoteOn() ? 1 : 0;
            midi.clear();
            head.advance (blockSize, rate);
        };

        int uncounted = 0;
        // The first takes fill what the engine keeps; the later ones are counted.
        for (int take = 0; take < 6; ++take)
        {
            const bool counted = take >= 3;

            head.playing = true;
            head.ppqPosition = 0.0;
            for (auto note : chord)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            block (counted, counts.startBlocks);
            counts.takesStarted += counted && model.midiFileRecorder->recording ? 1 : 0;
            for (int b = 0; b < 3; ++b)
                block (counted, counts.startBlocks);
            for (int b = 0; b < 200; ++b)
                block (false, uncounted);

            head.playing = false;
            block (counted, counts.stopBlocks);
            counts.takesEnded += counted && ! model.midiFileRecorder->recording ? 1 : 0;
            for (auto note : chord)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            for (int b = 0; b < 20; ++b)
                block (counted, counts.stopBlocks);
        }

        processor->setPlayHead (nullptr);
        return counts;
    }
}

// The host stops and starts again: the block that ends the take and the first blocks of the next
// take allocate and free nothing, in every trigger type, though nobody takes the finished takes
// off the recorder between them.
TEST (AudioThreadAllocation, TransportStopsAndStartsAllocateNothingWithoutADragBox)
{
    for (int triggerType : { 0, 1, 2 })
    {
        const auto counts = runTransportTakes (triggerType);
        EXPECT_EQ (counts.stopBlocks, 0) << "trigger type " << triggerType;
        EXPECT_EQ (counts.startBlocks, 0) << "trigger type " << triggerType;
        EXPECT_EQ (counts.takesStarted, 3) << "trigger type " << triggerType;
        EXPECT_EQ (counts.takesEnded, 3) << "trigger type " << triggerType;
        EXPECT_GT (counts.noteOnsToHost, 0) << "trigger type " << triggerType;
    }
}

namespace
{
    // Page 0 with every one of its patterns sounding at once: one leading pattern and the rest of
    // the page in its group, on all sixteen channels (several patterns share one), every step of
    // ticksPerStep ticks: runs of single notes, full chords, and lines that bend.
    void setStepLengths (PluginModel& model, int ticksPerStep)
    {
        for (auto id : model.pages[0]->patternIds)
            model.getPatternModelForId (id)->setNoteLength (ticksPerStep);
    }

    void buildDensePage (PluginModel& model, int triggerType, const char* inputTransformer)
    {
        auto& page = *model.pages[0];
        const char* texts[] = { "0|1|2|3|2|1|0|2|1|3|2|1|0|1|2|3", "0|0|#|0{-(30)#(20)}|0|#|0S(4)|0",
                                "3{p(100,40,2,0,6)}|-|1{r(50)n(50,2)}|0|2{m(60,31)v(50,2)}|1", "0|1|2|3|4|5" };

        for (int position = 0; position < page.patternIds.size(); ++position)
        {
            auto* pattern = model.getPatternModelForId (page.patternIds[position]);
            pattern->setFromPatternString (texts[position % 4]);
            pattern->setMode (position % 4 == 1 ? PatternModel::modeFullChord : PatternModel::modeInput);
            pattern->setChannel (1 + position % 16);
            pattern->setInputSource (position == 0 ? 0 : -1);
            pattern->setActive (1, true);
        }
        page.setPatternTriggerType (triggerType);
        page.inputTransformer.setValuesFromString (inputTransformer);
    }

    struct DenseCase
    {
        int triggerType;
        const char* inputTransformer;
    };

    struct DenseCounts
    {
        int allocations = 0;
        int noteOnsToHost = 0;
        int blocks = 0;
        int takeEvents = 0;
        juce::int64 droppedEvents = 0;
    };

    // How long the counted part runs and whether the live take records through it; the message
    // thread's timer comes by between blocks every messageThreadEvery samples (never when 0).
    struct DenseTake
    {
        int chords = 12;
        bool recorded = false;
        juce::int64 messageThreadEvery = 0;
    };

    // Holds chords on the dense page through the processor at 240 bpm, in blocks of blockSize
    // samples: a warm-up with a few chords in long steps, then steps of two ticks and twelve chords
    // never played before, one every eighth of a second, each struck at its own sample within a
    // block, with edits of the playing pattern between blocks. The host's buffer has the room the VST3 wrapper gives it.
    DenseCounts runDenseBlocks (const DenseCase& c, int blockSize, const DenseTake& take = {})
    {
        constexpr double rate = 48000.0;
        constexpr int changeEvery = 6000;
        constexpr int chordsSeen = 4, chordsUnseen = 12;

        auto processor = std::make_unique<PentaloomAudioProcessor> ("0");
        auto& model = processor->pluginModel;

        clocktest::FakePlayHead head;
        head.bpm = 240.0;
        head.playing = true;
        processor->setPlayHead (&head);
        processor->prepareToPlay (rate, blockSize);
        buildDensePage (model, c.triggerType, c.inputTransformer);
        // The warm-up plays steps of a sixteenth: no buffer learns there how much a dense block sends.
        setStepLengths (model, 24);
        liveblock::Listeners listeners (model);

        std::vector<std::vector<int>> chords { { 48, 60, 64, 67, 71, 74 }, { 45, 57, 60, 64 }, { 41, 53, 57, 60, 65 }, { 43, 55, 59, 62 } };
        for (int i = 0; i < chordsUnseen; ++i)
            chords.push_back (liveblock::unseenChord());

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer hostMidi;
        hostMidi.ensureSize (2048);

        DenseCounts counts;
        const juce::int64 countedFrom = (juce::int64) chordsSeen * changeEvery;
        const juce::int64 end = (juce::int64) (chordsSeen + take.chords) * changeEvery;
        auto nextMessageThreadVisit = take.messageThreadEvery;
        const std::vector<int>* held = nullptr;
        int edits = 0;
        auto nextEdit = countedFrom + changeEvery / 4;

        for (juce::int64 start = 0; start < end; start += blockSize)
        {
            hostMidi.clear();
            const auto change = ((start + blockSize - 1) / changeEvery) * changeEvery;
            if (change >= start && change < end)
            {
                const int at = (int) (change - start);
                if (held != nullptr)
                    for (auto note : *held)
                        hostMidi.addEvent (juce::MidiMessage::noteOff (1, note), at);
                held = &chords[(size_t) (change / changeEvery) % chords.size()];
                for (auto note : *held)
                    hostMidi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), at);
            }
            hostMidi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (int) ((start / blockSize) & 0x7f)), blockSize / 2);

            const bool counted = start >= countedFrom;
            if (counted && counts.blocks == 0)
            {
                if (! take.recorded)
                    model.midiFileRecorder->recording = false;
                setStepLengths (model, 2);
            }
            if (take.messageThreadEvery > 0 && start >= nextMessageThreadVisit)
            {
                model.midiFileRecorder->sendPendingMessages();
                nextMessageThreadVisit += take.messageThreadEvery;
            }
            if (counted && start >= nextEdit)
            {
                // The playing pattern's gate, between two blocks: the next block takes the edited
                // page over.
                model.getPatternModelForId (model.pages[0]->patternIds[0])->setGate (++edits % 2 == 0 ? 0.8 : 1.0);
                nextEdit += changeEvery / 2;
            }

            {
                alloccount::CountedScope scope;
                processor->processBlock (audio, hostMidi);
                if (counted)
                    counts.allocations += allocationCount.load() + alloccount::frees.load();
            }

            if (counted)
            {
                ++counts.blocks;
                for (const auto metadata : hostMidi)
                    counts.noteOnsToHost += metadata.getMessage().isNoteOn() ? 1 : 0;
            }
            head.advance (blockSize, rate);
        }

        counts.takeEvents = model.midiFileRecorder->getNumTakeEvents();
        counts.droppedEvents = model.midiFileRecorder->getDroppedLiveEvents();
        processor->setPlayHead (nullptr);
        return counts;
    }
}

// Many patterns with short steps on chords the engine has not seen, through every input-transformer
// code and trigger type, at the smallest block a host may ask for and at a large one: whatever a
// block sends, no buffer on its way to the host or to the preview synthesizer grows.
TEST (AudioThreadAllocation, DenseBlocksAllocateNothingAtAnyBlockSize)
{
    ASSERT_TRUE (installedBeforeWithoutSoundFonts());

    // Trigger type 0 plays no transformed chord; the others take every code, a chain at a time.
    const DenseCase cases[] = {
        { 0, "6,7,8,9,10,11,12_1001" },    { 1, "6,7,8,9,10,11,12_1001" }, { 2, "13,14,15,16,17,18,19_1001" },
        { 1, "20,21,22,23,24,2,4_1001" }, { 2, "5,1,3,0,0,0,0_1001" },     { 1, "18,20,15,0,0,0,0_1001" },
    };

    for (int blockSize : { 1, 4096 })
        for (const auto& c : cases)
        {
            const auto counts = runDenseBlocks (c, blockSize);
            const auto name = "block size " + std::to_string (blockSize) + ", trigger type " + std::to_string (c.triggerType)
                              + ", input transformer " + c.inputTransformer;
            EXPECT_EQ (counts.allocations, 0) << name;
            // Twelve eighths of a second at 240 bpm: 576 ticks, a step of every pattern in every
            // second one (a transformer that drops notes leaves fewer).
            EXPECT_GT (counts.noteOnsToHost, 1500) << name;
        }
}

// A live take far longer than the storage it starts with, on the dense page in every trigger type,
// with the message thread's timer coming by once a second as it does in a plug-in: the take keeps
// every event and no block allocates or frees.
TEST (AudioThreadAllocation, ALongLiveTakeAllocatesNothing)
{
    ASSERT_TRUE (installedBeforeWithoutSoundFonts());

    for (const auto& c : { DenseCase { 0, "6,7,8,9,10,11,12_1001" }, DenseCase { 1, "6,7,8,9,10,11,12_1001" },
                           DenseCase { 2, "13,14,15,16,17,18,19_1001" } })
    {
        DenseTake take;
        take.recorded = true;
        take.chords = 320;   // 40 seconds
        take.messageThreadEvery = 48000;
        const auto counts = runDenseBlocks (c, 512, take);
        const auto name = "trigger type " + std::to_string (c.triggerType);
        EXPECT_EQ (counts.allocations, 0) << name;
        EXPECT_GT (counts.takeEvents, 40000) << name;
        EXPECT_EQ (counts.droppedEvents, 0) << name;
    }
}

namespace
{
    struct SentEvent
    {
        std::vector<juce::uint8> bytes;
        int block = 0;
        int position = 0;
    };

    struct CarryRun
    {
        std::vector<SentEvent> events;
        int allocations = 0;
        int largestBlockBytes = 0;
    };

    // Four full-chord patterns on four channels, a step every 24 ticks, no dice: a tick that
    // changes the chord ends and starts sixteen notes. The same blocks with the same chords on a
    // fresh processor whose block output has the given room (0: the room it reserved).
    CarryRun runChordsThroughRoom (int room)
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 64;

        auto processor = std::make_unique<PentaloomAudioProcessor> ("0");
        auto& model = processor->pluginModel;
        clocktest::FakePlayHead head;
        head.bpm = 120.0;
        head.playing = true;
        processor->setPlayHead (&head);
        processor->prepareToPlay (rate, blockSize);
        if (room > 0)
            model.liveOutputRoom = room;

        auto& page = *model.pages[0];
        for (int position = 0; position < 4; ++position)
        {
            auto* pattern = model.getPatternModelForId (page.patternIds[position]);
            pattern->setFromPatternString ("0|0|0|0");
            pattern->setMode (PatternModel::modeFullChord);
            pattern->setChannel (1 + position);
            pattern->setInputSource (position == 0 ? 0 : -1);
            pattern->setActive (1, true);
        }
        page.setPatternTriggerType (1);

        const std::vector<std::vector<int>> chords { { 48, 52, 55, 59 }, { 50, 53, 57, 60 }, { 43, 47, 50, 53 } };
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer hostMidi;
        hostMidi.ensureSize (2048);
        CarryRun run;

        for (int block = 0; block < 1200; ++block)
        {
            hostMidi.clear();
            // A chord every 300 blocks, each struck as the one before is released; the last one
            // released 300 blocks before the end, so that everything has gone out.
            if (block % 300 == 0)
            {
                const int chord = block / 300;
                if (chord > 0)
                    for (auto note : chords[(size_t) chord - 1])
                        hostMidi.addEvent (juce::MidiMessage::noteOff (1, note), 10);
                if (chord < (int) chords.size())
                    for (auto note : chords[(size_t) chord])
                        hostMidi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 10);
            }
            hostMidi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block & 0x7f), 30);

            {
                alloccount::CountedScope scope;
                processor->processBlock (audio, hostMidi);
                if (block >= 300)
                    run.allocations += allocationCount.load() + alloccount::frees.load();
            }

            run.largestBlockBytes = juce::jmax (run.largestBlockBytes, hostMidi.data.size());
            for (const auto metadata : hostMidi)
                run.events.push_back ({ std::vector<juce::uint8> (metadata.data, metadata.data + metadata.numBytes), block,
                                        metadata.samplePosition });
            head.advance (blockSize, rate);
        }

        processor->setPlayHead (nullptr);
        return run;
    }
}

// A block whose output does not fit into its room sends what fits; the rest leaves at the start of
// the next blocks, in order, and nothing is lost or allocated on the way.
TEST (AudioThreadAllocation, OutputBeyondTheBlockRoomLeavesInTheNextBlocksInOrder)
{
    ASSERT_TRUE (installedBeforeWithoutSoundFonts());
    // Room for 20 notes: less than a chord change sends, more than half of it.
    constexpr int room = 20 * 9;

    const auto unbounded = runChordsThroughRoom (0);
    const auto bounded = runChordsThroughRoom (room);

    EXPECT_EQ (bounded.allocations, 0);
    EXPECT_GT (unbounded.largestBlockBytes, room);
    EXPECT_LE (bounded.largestBlockBytes, room);

    // The same events in the same order; each one either where it was, or later, at the start of
    // a later block.
    ASSERT_EQ (bounded.events.size(), unbounded.events.size());
    int carried = 0;
    for (size_t e = 0; e < unbounded.events.size(); ++e)
    {
        const auto& was = unbounded.events[e];
        const auto& is = bounded.events[e];
        ASSERT_EQ (is.bytes, was.bytes) << "event " << e;
        if (is.block == was.block)
        {
            EXPECT_EQ (is.position, was.position) << "event " << e;
        }
        else
        {
            EXPECT_GT (is.block, was.block) << "event " << e;
            EXPECT_EQ (is.position, 0) << "event " << e;
            ++carried;
        }
    }
    EXPECT_GT (carried, 0);
}
