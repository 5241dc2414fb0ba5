#pragma once

#include "JuceIncludes.h"

// A clicked control keeps the keyboard focus with no mark on screen to say so: a button takes every
// later Return as another click (after the dice, each Return replaced the progression), and a
// dropdown whose menu has closed takes the arrow keys and changes its value (the key of the
// progression, the speed of every clip), keys a host means for its own transport. While this exists,
// a button or dropdown inside the watched component hands the focus back as soon as it gets it, so
// keys go to the window as they did before the click. A dropdown's menu is a window of its own and
// keeps its keys while it is open.
class ClickFocusRelease : private juce::FocusChangeListener
{
public:
    explicit ClickFocusRelease (juce::Component& watchedRoot) : root (watchedRoot)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~ClickFocusRelease() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

private:
    static bool isClickedControl (juce::Component* focused)
    {
        return dynamic_cast<juce::Button*> (focused) != nullptr || dynamic_cast<juce::ComboBox*> (focused) != nullptr;
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        if (isClickedControl (focused) && root.isParentOf (focused))
            focused->giveAwayKeyboardFocus();
    }

    juce::Component& root;

    JUCE_DECLARE_NON_COPYABLE (ClickFocusRelease)
};
