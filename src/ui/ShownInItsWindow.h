#pragma once

#include "JuceIncludes.h"

// Whether a view and every one of its parents is visible: whether it is on screen once its root is
// in a window. A view that follows the player polls only while this holds, as nobody sees it move
// otherwise (a page that is not shown); unlike juce::Component::isShowing it needs no window, so that
// a view tested on its own behaves as it does in the editor.
inline bool isShownInItsWindow (const juce::Component& view)
{
    for (auto* c = &view; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}
