// Counts heap allocations made on the test thread while counting is switched on, by replacing the
// global allocation functions of this test executable.
#include "ClockTestSupport.h"
#include "plugin/DawSyncedMidiFilePlayer.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    thread_local bool countAllocations = false;
    std::atomic<int> allocationCount { 0 };

    void* allocate (std::size_t size)
    {
        if (countAllocations)
            ++allocationCount;

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    struct CountedScope
    {
        CountedScope() { allocationCount = 0; countAllocations = true; }
        ~CountedScope() { countAllocations = false; }
    };
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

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
    head.playing = false;                                  // stop: held notes are flushed
    runBlocks (20, 1024, true);

    EXPECT_GT (eventsToHost, 100);
    EXPECT_EQ (totalAllocations, 0);
}
