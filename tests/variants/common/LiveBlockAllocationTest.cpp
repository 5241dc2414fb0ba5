// Every sibling product runs the plug-in model's own block processing live on the audio thread; its
// blocks are counted with the allocation interposer.
#include "AllocationCounter.h"
#include "TestSupport.h"
#include "plugin/LiveBlockScenario.h"
#include "plugin/PluginInstanceTestSupport.h"

namespace
{
    int countedBlock (const std::function<void()>& block)
    {
        alloccount::CountedScope scope;
        block();
        return alloccount::count.load() + alloccount::frees.load();
    }
}

// With a chord held in every trigger type, host-synced and from the keys alone, recording or not,
// a block allocates nothing once the first chords have been played, chord changes included.
TEST (LiveBlockAllocation, HeldChordsAllocateNothingInTheAudioThread)
{
    liveblock::expectNoAllocationInAnyCase ([]
    {
        instancetest::makerFolder().deleteRecursively();
        auto processor = std::make_unique<PentaloomAudioProcessor>();
        EXPECT_EQ (processor->pluginModel.generatorModel, nullptr);
        return processor;
    }, countedBlock);
}
