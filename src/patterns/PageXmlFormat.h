#pragma once

#include "JuceIncludes.h"

class PageHost;
class PageModel;
class PatternModel;

// The XML of a page and of a pattern, as page preset files, pattern files, the plug-in state and
// datastrings carry it. Returned elements belong to the caller. A refused read leaves its reason in
// `error`; every other read leaves it empty.
namespace PageXmlFormat
{
    // Whose sub-project adds its part to a page (and so its version code), and where the page's
    // patterns are looked up: this host, or the page's own when there is none.
    struct Context
    {
        PageHost* host = nullptr;
        // Pages of a newer version are read too (the variant that reads what any other one saved).
        bool acceptsNewerPages = false;
    };

    juce::XmlElement* getXmlForPageModel (PageModel* page, int index, bool withPresetName, const Context& context);
    juce::XmlElement* getXmlForPatternModel (PatternModel* pattern, int index);

    bool setPageModelFromXml (PageModel* page, juce::XmlElement* element, bool withPageSettings, bool withChannels,
                              const Context& context, juce::String& error);
    bool setPageModelFromFile (PageModel* page, juce::File file, bool withPageSettings, bool withChannels,
                               const Context& context, juce::String& error);
    bool setPatternModelFromXml (PatternModel* pattern, juce::XmlElement* element, bool stepsOnly, bool withChannel,
                                 juce::String& error);

    // The reading itself, on the page or pattern that the engine does not play.
    void readPage (PageModel& page, const juce::XmlElement& element, bool withPageSettings, bool withChannels,
                   const Context& context);
    void readPattern (PatternModel& pattern, const juce::XmlElement& element, bool stepsOnly, bool withChannel);
}
