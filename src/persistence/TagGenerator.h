#pragma once

#include "JuceIncludes.h"

// What the preset database asks of the object that tags its preset files. The database does not
// own its generator, so the interface cannot be deleted through.
class TagGenerator
{
public:
    // The file tags ("Category:Value") of a page preset file; empty when it cannot be read. text is
    // whatever the database was configured with; implementations may ignore it.
    virtual juce::StringArray generateTags (juce::File file, juce::String text) = 0;

    // "Package:" and the package folder's name for a file or folder inside a package, else "".
    virtual juce::String getPackageTagStringForFileOrDirectory (juce::File fileOrFolder) = 0;

protected:
    ~TagGenerator() = default;
};
