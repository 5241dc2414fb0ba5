#pragma once

#include "JuceIncludes.h"
#include "foundation/JuceTools.h"

#include <limits>

// Number reading shared by the step token and the extra-data string.
namespace PatternText
{
    // An optional sign followed by digits; the first other character ends the number and a text
    // without digits gives 0. Values beyond the int range saturate instead of wrapping.
    inline int readLeadingInt (const juce::String& text)
    {
        return StringTools::readSaturatedInt (text);
    }

    // Cut towards zero, saturated to the int range (NaN gives 0).
    inline int truncateToInt (double value)
    {
        if (! (value == value))
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                   (double) std::numeric_limits<int>::max(),
                                   value);
    }
}
