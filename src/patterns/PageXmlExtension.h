#pragma once

#include "JuceIncludes.h"

// A part of the plug-in that stores state of its own inside each page's XML, as one child element
// after the patterns. The page writer appends the element; the page reader hands it back and
// refuses the page when it is refused.
class PageXmlExtension
{
public:
    virtual ~PageXmlExtension() = default;

    // A new element for the page slot; the caller owns it.
    virtual juce::XmlElement* getXml (int slot) = 0;
    virtual bool setFromXml (juce::XmlElement* element, int slot) = 0;
    virtual juce::String getXmlErrorText() const = 0;
    virtual juce::String getXmlTagName() const = 0;
};
