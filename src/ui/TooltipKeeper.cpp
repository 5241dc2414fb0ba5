#include "ui/TooltipKeeper.h"

TooltipKeeper::TooltipKeeper (juce::Component& editorToWatch, const MonotonicClock& clockToUse, int tooltipDelayMs)
    : editor (editorToWatch), clock (clockToUse), delayMs (tooltipDelayMs), restMs (restAfterMs (tooltipDelayMs))
{
}

TooltipKeeper::~TooltipKeeper()
{
    stopTimer();
}

void TooltipKeeper::mouseActivity()
{
    lastActivityMs = clock.nowMs();
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (nullptr, delayMs);
    if (! isTimerRunning())
        startTimer (restMs);
}

void TooltipKeeper::mouseLeft()
{
    juce::Component::SafePointer<juce::Component> watched (&editor);
    auto* keeper = this;
    juce::MessageManager::callAsync ([watched, keeper]
    {
        // The keeper lives as long as the editor that owns it.
        if (watched != nullptr && ! watched->isMouseOver (true))
            keeper->letGo();
    });
}

void TooltipKeeper::checkRest()
{
    if (window == nullptr)
    {
        stopTimer();
        return;
    }

    const auto restedMs = clock.nowMs() - lastActivityMs;
    if (restedMs < restMs)
    {
        // Checked again once the rest could be long enough.
        startTimer (juce::jmax (1, (int) std::ceil (restMs - restedMs)));
        return;
    }

    // A tip that shows stays until the mouse moves, which only the window sees.
    if (window->isVisible())
    {
        startTimer (restMs);
        return;
    }

    letGo();
}

void TooltipKeeper::letGo()
{
    stopTimer();
    window.reset();
}
