/*
 * Builds sets of page copies for the engine and frees them once they are outdated. A set from make
 * goes into the list, then through offer into the slot the engine takes from; what the engine
 * reports as played tells collect how far it may free. The list owns the sets, while the slot and
 * the playing mark are bare pointers into it. Unchanged pages are shared between sets, so freeing
 * one set leaves copies that another still uses.
 */
#include "plugin/EnginePages.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "patterns/StepData.h"

#include <algorithm>

EnginePageSets::EnginePageSets() = default;

EnginePageSets::~EnginePageSets()
{
    freeAll();
}

namespace
{
    std::shared_ptr<PageModel> engineCopyOf (PageModel& page)
    {
        auto copy = std::make_shared<PageModel> (page, PageModel::AsideCopy {});
        // What the engine does to its copies is no news for the views.
        copy->muteMessages = true;

        for (auto* pattern : copy->getPatternModels())
        {
            // The engine copies the steps it starts into it, as into a new pattern's.
            pattern->specialChordChangeStep.setAsNote();
            pattern->specialChordChangeStep.keepExtraDataSlots();

            // Steps are paired by index; a position the original lacks gives null and is skipped.
            if (auto* original = page.findPattern (pattern->id))
                for (int s = 0; s < pattern->steps.size(); ++s)
                    if (auto* step = original->steps[s])
                        pattern->steps.getUnchecked (s)->activityLightOwner = step->activityLightOwner;
        }

        return copy;
    }
}

EnginePageSet* EnginePageSets::make (const juce::OwnedArray<PageModel>& pages, juce::uint32 changed)
{
    std::vector<std::shared_ptr<PageModel>> before;
    {
        const juce::ScopedLock held (lock);
        if (! made.empty())
            before = made.back()->pages;
    }

    auto set = std::make_unique<EnginePageSet>();
    set->pages.reserve ((size_t) pages.size());
    for (int number = 0; number < pages.size(); ++number)
    {
        // The mask has bits for pages 0 to 31 only, and a shift by 32 or more is undefined, so
        // higher pages are copied each time. With changed = 4, page 2 is copied and page 1 reused.
        const bool touched = number >= 32 || (changed & (1u << number)) != 0;
        if (! touched && number < (int) before.size())
            set->pages.push_back (before[(size_t) number]);
        else
            set->pages.push_back (engineCopyOf (*pages.getUnchecked (number)));
    }

    const juce::ScopedLock held (lock);
    made.push_back (std::move (set));
    return made.back().get();
}

void EnginePageSets::collect()
{
    std::vector<std::unique_ptr<EnginePageSet>> done;
    {
        const juce::ScopedLock held (lock);
        auto* current = playing.load (std::memory_order_acquire);
        const auto found = std::find_if (made.begin(), made.end(), [current] (const auto& set) { return set.get() == current; });
        // No set reported as played yet: nothing is known to be outdated, so all stay.
        if (found == made.end())
            return;

        // With sets A, B, C and B playing, only A goes; C may still be on offer.
        done.insert (done.end(), std::make_move_iterator (made.begin()), std::make_move_iterator (found));
        made.erase (made.begin(), found);
    }
    // The copies go outside the lock.
}

void EnginePageSets::freeAll()
{
    std::vector<std::unique_ptr<EnginePageSet>> done;
    {
        const juce::ScopedLock held (lock);
        done.swap (made);
        offered.store (nullptr, std::memory_order_release);
        playing.store (nullptr, std::memory_order_release);
    }
}

void EnginePageSets::offer (EnginePageSet* set)
{
    // The engine took an earlier set with an exchange of its own, or it never will.
    auto* outdated = offered.exchange (set, std::memory_order_acq_rel);
    // Null means the engine has already taken the earlier set, which then stays listed until
    // collect.
    if (outdated == nullptr)
        return;

    std::unique_ptr<EnginePageSet> done;
    {
        const juce::ScopedLock held (lock);
        const auto found = std::find_if (made.begin(), made.end(), [outdated] (const auto& s) { return s.get() == outdated; });
        jassert (found != made.end());
        if (found == made.end())
            return;

        done = std::move (*found);
        made.erase (found);
    }
    // The copies go outside the lock.
}
