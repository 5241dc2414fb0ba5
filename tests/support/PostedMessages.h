#pragma once

#include "TestSupport.h"

#include <atomic>
#include <memory>

namespace testsupport
{
    // Runs the message loop until every message posted before the call has been delivered (a
    // marker posted behind them has run); false only when that takes longer than 30 s.
    inline bool deliverPostedMessages()
    {
        auto markerRan = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([markerRan] { markerRan->store (true); });
        return pumpUntil ([markerRan] { return markerRan->load(); }, 30000);
    }
}
