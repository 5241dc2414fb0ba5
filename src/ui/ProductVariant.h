#pragma once

#include "foundation/BuildIdentity.h"
#include "JuceIncludes.h"

// What the build's product variant and project name decide for the page and pattern screens.
namespace ProductVariant
{
    // The pattern generator's product builds the page and pattern screens but keeps them hidden;
    // they then ignore every model message and keep the state their construction gave them.
    inline bool pageScreensAreInert() { return BuildIdentity::variantIs ("2"); }

    // The content tag of a page that "Copy to clipboard" writes.
    inline juce::String pageDatastringTag()
    {
        if (BuildIdentity::projectIs ("Tessivane"))
            return "tvp1";
        if (BuildIdentity::projectIs ("CinderMoor"))
            return "wdp1";
        return "theType";
    }
}
