#pragma once

#include "JuceIncludes.h"

#include <array>

// A change of what the engine runs, as the message thread, the host's state thread or a render
// caller asks for it. The engine carries it out between two blocks (PluginModel::runEngineCommand).
struct EngineCommand
{
    enum class Kind : juce::uint8
    {
        stopRunningSequencers,
        removeAllInputNotes,        // value: 1 also forgets the held notes
        hardStopAndReuseHeldNotes,
        requestStopOfFreeRunning,
        timingRestart,
        switchPage,                 // value: the page the engine plays from now on
        hostStopsPlaying
    };

    Kind kind = Kind::stopRunningSequencers;
    int value = 0;
};

// Commands on their way to the engine: any number of posting threads, taken one at a time, and
// one draining thread at a time (the engine, under its gate). Fixed capacity; neither side
// allocates, and the draining side never waits for a poster.
class EngineCommandQueue
{
public:
    static constexpr int capacity = 256;

    EngineCommandQueue() = default;

    // False when the queue is full.
    bool push (const EngineCommand& command) noexcept
    {
        const juce::SpinLock::ScopedLockType producer (producerLock);
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 < 1)
            return false;

        slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = command;
        return true;
    }

    template <typename Function>
    void drain (Function&& run)
    {
        for (int ready = fifo.getNumReady(); ready > 0; ready = fifo.getNumReady())
        {
            const auto scope = fifo.read (ready);
            for (int i = 0; i < scope.blockSize1; ++i)
                run (slots[(size_t) (scope.startIndex1 + i)]);
            for (int i = 0; i < scope.blockSize2; ++i)
                run (slots[(size_t) (scope.startIndex2 + i)]);
        }
    }

    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }

private:
    juce::AbstractFifo fifo { capacity };
    std::array<EngineCommand, (size_t) capacity> slots {};
    juce::SpinLock producerLock;

    JUCE_DECLARE_NON_COPYABLE (EngineCommandQueue)
};
