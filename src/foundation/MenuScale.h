#pragma once

#include "JuceIncludes.h"

// Menus and boxes are windows of their own, and take their scale from the component they are
// attached to. Inside a plug-in host's window the editor's root is scaled by a transform below the
// editor, which every menu and box names as its owner: attached to the editor, they came up at
// 100 % whatever the editor's scale. The desktop's services attach them to what the editor shows.
namespace MenuScale
{
    // The outermost component inside target that a transform scales (the editor's root in a host's
    // window), or target itself where there is none (the Standalone app, where the desktop scale
    // scales everything).
    juce::Component* scaledContentOf (juce::Component* target);

    // What a menu for target is shown with: placed at screenArea, attached to target's scaled
    // content, so that it is drawn at the scale of what it opens over.
    juce::PopupMenu::Options menuOptions (juce::Component* target, juce::Rectangle<int> screenArea);
}
