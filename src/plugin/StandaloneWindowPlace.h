#pragma once

#include "JuceIncludes.h"

#include <optional>

// Where the Standalone app's window opens: where it was at the last quit.
//
// On X11 the framework's first paint of a new window sends the window's place to the display once
// more, because the place the display reports right after a window appears can be a default one.
// It sends the place the window believes it has by then. Under a window manager that frames its
// windows, on a busy machine, the frame's notice can arrive before the manager has moved the frame
// where the window asked: the window then believes it is at the screen's top-left corner, the first
// paint sends it there, and the quit keeps that place. The window therefore puts itself back once,
// at its first paint, where it asked to be.
class StandaloneWindowPlace
{
public:
    // The place the window was given at its start, on the screen.
    void asked (juce::Point<int> screenPlace);

    // From the window's paint. The first paint after asked() moves window back to the place it
    // asked for, when it is elsewhere; later paints leave it where it is (the user moves it). (A
    // top-level window: the framework's app defines the bare word for a component as a macro.)
    void painted (juce::TopLevelWindow& window);

private:
    std::optional<juce::Point<int>> placeToKeep;
};
