#pragma once

#include "foundation/OutsideFile.h"

#include <functional>

namespace OutsideFile
{
    // findChildFiles with LinkedFolders, entering at most maximumDepth levels of folders below the
    // given one (negative: no limit), and giving up, with what was found so far, once shouldStop
    // (when given) answers true; it is asked before each folder is read.
    Listing findChildFiles (const juce::File& folder, int whatToLookFor, bool recursive, const juce::String& wildcards,
                            LinkedFolders linkedFolders, juce::uint64& entriesVisited, int maximumDepth,
                            const std::function<bool()>& shouldStop);
}
