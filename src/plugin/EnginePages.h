#pragma once

#include "JuceIncludes.h"

#include <atomic>
#include <memory>
#include <vector>

class PageModel;

// The pages as the live engine plays them: copies of the plug-in model's pages with their patterns
// and steps, made off the audio thread. Nobody changes a set once it is handed to the engine, so a
// block reads it without holding the engine gate; the engine writes only the copies' chord-change
// steps, and the activity lights through the editor's steps (StepData::activityLightOwner).
struct EnginePageSet
{
    // By page number. A page that no change touched is the same copy as in the set before.
    std::vector<std::shared_ptr<PageModel>> pages;

    PageModel* page (int number) const noexcept
    {
        return juce::isPositiveAndBelow (number, (int) pages.size()) ? pages[(size_t) number].get() : nullptr;
    }
};

// The sets made for the live engine, oldest first. A writer makes each set while it holds the
// engine gate and offers it in the one slot that the engine takes from at the start of a block. A
// set holds every change of the sets before it, so an offered set that the engine has not taken
// yet is only outdated: the writer that offers a newer one frees it. The engine says which set it
// plays; writers free the sets made before that one. The audio thread never frees a set, and no
// writer ever waits for a block.
class EnginePageSets
{
public:
    EnginePageSets();
    ~EnginePageSets();

    // A set with new copies of the pages whose bit (1 << page number) is set in changed, and of
    // every page when no set was made before; kept here until collected.
    EnginePageSet* make (const juce::OwnedArray<PageModel>& pages, juce::uint32 changed);
    // Frees the sets made before the one the engine plays.
    void collect();
    // Frees every set; only while no engine plays any of them.
    void freeAll();
    // The writer that made set, while it still holds the engine gate: the engine plays it from its
    // next block on, unless a newer set is offered first.
    void offer (EnginePageSet* set);

    // The engine: the newest set offered since it last took one, or null.
    EnginePageSet* take() noexcept { return offered.exchange (nullptr, std::memory_order_acq_rel); }
    // The engine, when it plays a set.
    void played (EnginePageSet* set) noexcept { playing.store (set, std::memory_order_release); }

private:
    mutable juce::CriticalSection lock;
    std::vector<std::unique_ptr<EnginePageSet>> made;   // guarded by lock
    std::atomic<EnginePageSet*> playing { nullptr };
    std::atomic<EnginePageSet*> offered { nullptr };

    JUCE_DECLARE_NON_COPYABLE (EnginePageSets)
};
