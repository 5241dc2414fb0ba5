#include "foundation/HeldScaleMessages.h"

#include <vector>

namespace
{
    struct Hold
    {
        const juce::ActionBroadcaster* model = nullptr;
        int depth = 0;
        juce::StringArray messages;
    };

    // Every scale model announces through here, renders' models included, so the list is locked;
    // it is empty unless a hold is alive. Made on first use: a model may be built before main.
    juce::CriticalSection& holdsLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    std::vector<Hold>& holds()
    {
        static std::vector<Hold> list;
        return list;
    }

    Hold* findHold (const juce::ActionBroadcaster& model)
    {
        for (auto& hold : holds())
            if (hold.model == &model)
                return &hold;
        return nullptr;
    }
}

HeldScaleMessages::HeldScaleMessages (juce::ActionBroadcaster& modelToHold)
    : model (modelToHold)
{
    const juce::ScopedLock lock (holdsLock());
    if (auto* hold = findHold (model))
        ++hold->depth;
    else
        holds().push_back ({ &model, 1, {} });
}

HeldScaleMessages::~HeldScaleMessages()
{
    juce::StringArray messages;
    {
        const juce::ScopedLock lock (holdsLock());
        auto* hold = findHold (model);
        if (hold == nullptr || --hold->depth > 0)
            return;

        messages = std::move (hold->messages);
        holds().erase (holds().begin() + (hold - holds().data()));
    }

    for (const auto& message : messages)
        model.sendActionMessage (message);
}

bool HeldScaleMessages::keepIfHeld (const juce::ActionBroadcaster& model, const juce::String& message)
{
    const juce::ScopedLock lock (holdsLock());
    auto* hold = findHold (model);
    if (hold == nullptr)
        return false;

    hold->messages.add (message);
    return true;
}
