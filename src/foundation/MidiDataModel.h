#pragma once

#include "JuceIncludes.h"
#include "foundation/ScaleModel.h"

#include <vector>

// A small record of MIDI data (a chord progression or a MIDI take) with its text form:
// "bpm:B;mt:N;mb:D;tpq:T;sRoot:R;sScale:S;data:E;" where E lists the note events as
// "N<note>,<velocity>:<tick>|" and "n<note>:<tick>|".
class MidiDataModel
{
public:
    MidiDataModel();

    // The text form of the record; every event that is not a note is left out.
    juce::String getString() const;

    // Replaces the whole record by what the text holds. Never fails: malformed entries and events
    // are skipped or read as 0, so an empty text gives the reset record.
    void setFromString (juce::String text);

    double bpm = 0.0;
    int numerator = 4;
    int denominator = 4;
    int ticksPerQuarter = 96;
    juce::MidiMessageSequence events;   // time stamps in ticks at ticksPerQuarter
    ScaleModel scale;

private:
    void reset();
    // Appends the note events the text lists, in the text's order.
    static void addEventsFromString (const juce::String& value, std::vector<juce::MidiMessage>& messages);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDataModel)
};
