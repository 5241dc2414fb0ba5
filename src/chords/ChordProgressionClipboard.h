#pragma once

#include "JuceIncludes.h"

// Chord progressions pasted as text: the "tvs1" datastrings a copy writes, alone or among other
// datastrings of a bundle. Clipboard text is outside input, so it is looked at before it is parsed
// and decoded only through the datastring decoder's size cap.
namespace ChordProgressionClipboard
{
    // False when the text cannot hold a "tvs1" datastring; decides without parsing the text.
    bool mayHoldChordProgression (const juce::String& text);

    // The first intact "tvs1" datastring of the text (its check passes), without blanks; empty when
    // there is none. Checks, but does not decode.
    juce::String findFirstDatastring (const juce::String& text);

    // The data string of the first intact "tvs1" datastring, trimmed; empty when there is none or
    // when it does not decode within the size cap.
    juce::String readDataString (const juce::String& text);
}
