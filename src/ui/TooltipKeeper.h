#pragma once

#include "JuceIncludes.h"
#include "foundation/MonotonicClock.h"

#include <cmath>

#include <memory>

// Keeps the editor's tooltip window only while a tip can appear or is showing.
//
// The framework's tooltip window asks the display for the mouse eight times a second and keeps the
// desktop's own mouse poll running (ten a second); in a plug-in host each of those is a round trip to
// the X server on the host's thread, even while the mouse rests. A tip appears only once the mouse
// has rested on a view for the tooltip delay after it moved there, and the window hides it again
// when the mouse moves. So the window is made on the first mouse event over the editor and let go
// once the mouse has rested `restAfterMs` (long enough for any tip to have appeared) with no tip
// showing, or once the mouse has left the editor; the next mouse event makes it again.
//
// Message thread only; owned by the editor it watches. The rest is measured on the clock handed in;
// the check runs on a timer that runs only while the window exists.
class TooltipKeeper : private juce::Timer
{
public:
    TooltipKeeper (juce::Component& editor, const MonotonicClock& clock, int tooltipDelayMs);
    ~TooltipKeeper() override;

    // Any mouse event over the editor or its children.
    void mouseActivity();
    // The mouse left the editor or one of its children: whether it left the editor is known once
    // the event is through (moving from one child to the next leaves one before it enters the other).
    void mouseLeft();

    // What the timer does: lets the window go once the mouse has rested long enough with no tip
    // showing; public so that tests can drive it.
    void checkRest();

    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }
    bool isChecking() const noexcept { return isTimerRunning(); }

    // The framework's window looks at the mouse every 123 ms: two of its looks after the delay.
    static int restAfterMs (int tooltipDelayMs) noexcept { return tooltipDelayMs + 2 * 123 + 50; }

private:
    void timerCallback() override { checkRest(); }
    void letGo();

    juce::Component& editor;
    const MonotonicClock& clock;
    const int delayMs;
    const int restMs;
    double lastActivityMs = 0.0;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE (TooltipKeeper)
};
