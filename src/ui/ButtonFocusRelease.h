#pragma once

#include "JuceIncludes.h"

// A clicked button keeps the keyboard focus and takes every later Return as another click, with
// no mark on screen to say so: after the dice, each Return replaced the progression. While this
// exists, a button inside the watched component hands the focus back as soon as it gets it, so
// keys go to the window as they did before the click.
class ButtonFocusRelease : private juce::FocusChangeListener
{
public:
    explicit ButtonFocusRelease (juce::Component& watchedRoot) : root (watchedRoot)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~ButtonFocusRelease() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

private:
    void globalFocusChanged (juce::Component* focused) override
    {
        if (auto* button = dynamic_cast<juce::Button*> (focused); button != nullptr && root.isParentOf (button))
            button->giveAwayKeyboardFocus();
    }

    juce::Component& root;

    JUCE_DECLARE_NON_COPYABLE (ButtonFocusRelease)
};
