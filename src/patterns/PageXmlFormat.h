#pragma once

#include "JuceIncludes.h"

#include <memory>
#include <vector>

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

    // A page as its XML carries it into another page with setPageModelFromXml (page, element,
    // false, false): the page's trigger type, tags, transformer and arpeggio type, and of each
    // pattern that is active or touched its settings and steps, every value already limited as
    // the reader limits it. Applying it gives the page that writing the XML and reading it back
    // gives, without the text: a patch render applies the same page again and again.
    struct PagePreset
    {
        struct Step
        {
            int stepType = 0;
            int noteValue = 0;
            int octaveShift = 0;
            int strum = 0;
            double velocity = 1.0;
            juce::String extraData;
        };

        struct Pattern
        {
            // False: the XML carries only the pattern's place, and reading it resets the pattern.
            bool carried = false;
            int active = 0;
            int hasBeenTouched = 0;
            int weight = 10;
            int startHere = 0;
            int inputSource = 0;
            int repeat = 0;
            juce::String inputTransform;
            int octShift = 0;
            double gate = 1.0;
            int mode = 1;
            int noteLength = 24;
            int length = 1;
            std::vector<Step> steps;
        };

        int patternTriggerType = 1;
        juce::String tags;
        juce::String inputTransform;
        int arpType = 0;
        std::vector<Pattern> patterns;
    };

    // Null when the host's sub-project adds a part to the page's XML: that part has no preset form.
    std::unique_ptr<PagePreset> takePagePreset (PageModel& page, const Context& context);
    void applyPagePreset (PageModel& page, const PagePreset& preset, const Context& context);

    // Whether reading a page goes the way where no message can go out (a render's pages).
    bool readsQuietly (PageModel& page);
    // For a page that element was just read into quietly with setPageModelFromXml (page, element,
    // false, false, context): the preset that, applied quietly to any page, leaves it as that
    // reading would. Null when the reading may keep something of what the page held before
    // (a page attribute the preset sets that the element lacks, a pattern or step read twice, an
    // uncarried pattern that the element fills) or when a value would not survive the preset (a
    // gate or velocity that its text form rounds), and wherever takePagePreset gives null.
    std::unique_ptr<PagePreset> takePresetOfReading (PageModel& page, const juce::XmlElement& element, const Context& context);

    // The reading itself, on the page or pattern that the engine does not play.
    void readPage (PageModel& page, const juce::XmlElement& element, bool withPageSettings, bool withChannels,
                   const Context& context);
    void readPattern (PatternModel& pattern, const juce::XmlElement& element, bool stepsOnly, bool withChannel);
}
