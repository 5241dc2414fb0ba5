#pragma once

#include "JuceIncludes.h"

class ScaleModel;

// While one lives, the change messages of its scale model ("rootNoteChange", ...) wait and are
// sent, in their order, when the last hold of that model ends: a change made under a lock then
// posts nothing while the lock is held. Holds of one model nest; they are made on one thread.
class HeldScaleMessages
{
public:
    explicit HeldScaleMessages (ScaleModel& model);
    ~HeldScaleMessages();

    // The model's way to announce a change: true when the message was kept for later.
    static bool keepIfHeld (const ScaleModel& model, const juce::String& message);

private:
    ScaleModel& model;

    JUCE_DECLARE_NON_COPYABLE (HeldScaleMessages)
};
