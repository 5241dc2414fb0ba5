#pragma once

#include "JuceIncludes.h"

// While one lives, the change messages of its scale model ("rootNoteChange", ...) wait and are
// sent, in their order, when the last hold of that model ends: a change made under a lock then
// posts nothing while the lock is held. Holds of one model nest; they are made on one thread.
// It knows the model only as the broadcaster it is, so the scale model can announce through it.
class HeldScaleMessages
{
public:
    explicit HeldScaleMessages (juce::ActionBroadcaster& model);
    ~HeldScaleMessages();

    // The model's way to announce a change: true when the message was kept for later.
    static bool keepIfHeld (const juce::ActionBroadcaster& model, const juce::String& message);

private:
    juce::ActionBroadcaster& model;

    JUCE_DECLARE_NON_COPYABLE (HeldScaleMessages)
};
