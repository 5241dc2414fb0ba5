#pragma once

#include "JuceIncludes.h"

// What the pattern page editor and the input-transformer editor report back to the control that
// opened them: first the edited text, then "OK" once the edit is over. Cancelling reports nothing.
class CallBackReceiver
{
public:
    virtual ~CallBackReceiver() = default;
    virtual void callback (juce::String text) = 0;
    virtual void finalize (juce::String text) = 0;
};
