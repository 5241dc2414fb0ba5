#pragma once

#include "foundation/JuceTools.h"
#include "patches/PatchModel.h"

#include <map>

namespace testsupport
{
    // The header a patch script gives, read the slow and obvious way: for every line, every key
    // searched as "<key>:" anywhere in it, the value from the trimmed line's first colon. The keys
    // no line sets are absent; autoBeatsAllowed is whether no line contains "IfEvent".
    struct ReferenceHeader
    {
        std::map<juce::String, juce::String> values;
        bool autoBeatsAllowed = true;
    };

    inline ReferenceHeader readHeaderReference (const juce::String& script)
    {
        juce::StringArray lines;
        lines.addLines (script);

        ReferenceHeader result;
        for (auto line : lines)
        {
            line = line.trim();
            for (const auto& key : PatchModel::getHeaderKeys())
                if (line.contains (key + ":"))
                    result.values[key] = KeyValueStringPair::fromString (line, ":").value;
            if (line.contains ("IfEvent"))
                result.autoBeatsAllowed = false;
        }
        return result;
    }
}
