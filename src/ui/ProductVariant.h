#pragma once

#include "foundation/BuildIdentity.h"
#include "JuceIncludes.h"

// What the build's product variant and project name decide for the page and pattern screens.
namespace ProductVariant
{
    // The pattern generator's product builds the page and pattern screens but keeps them hidden;
    // they then ignore every model message and keep the state their construction gave them.
    inline bool pageScreensAreInert() { return juce::String (BuildIdentity::productVariantCode()) == "2"; }

    inline bool projectIs (const char* name) { return juce::String (BuildIdentity::projectName()) == name; }

    // The content tag of a page that "Copy to clipboard" writes.
    inline juce::String pageDatastringTag()
    {
        if (projectIs ("Tessivane"))
            return "tvp1";
        if (projectIs ("CinderMoor"))
            return "wdp1";
        return "theType";
    }
}
