// Page and pattern XML into the models: whatever a file holds, writing the model, reading that and
// writing again gives the same text.
#include "FuzzSupport.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"
#include "plugin/PluginModel.h"

namespace
{

    PatternModel* patternOf (PageModel& page, int position)
    {
        // A page holds only the ids of its patterns; the shared model turns an id into the
        // pattern.
        return fuzzsupport::sharedModel().getPatternModelForId (page.patternIds[position]);
    }

    juce::String writePage (PageModel& page)
    {
        std::unique_ptr<juce::XmlElement> element (fuzzsupport::sharedModel().loadSave->getXmlForPageModel (&page, 0, true));
        return element->toString();
    }

    juce::String writePattern (PatternModel& pattern)
    {
        std::unique_ptr<juce::XmlElement> element (fuzzsupport::sharedModel().loadSave->getXmlForPatternModel (&pattern, 0));
        return element->toString();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::sharedModel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Bit 0 chooses between page (clear) and pattern (set), bit 1 sets the loader's flag. So 0 and
    // 2 load a page, 1 and 3 a pattern.
    const auto selector = fuzzsupport::takeSelector (data, size);
    const auto parsed = OutsideXml::parse (data, size);

    if (parsed.element == nullptr)
        return 0;

    // The pages belong to the shared model and are not reset here, so a run can start with what an
    // earlier input left in them.
    auto& model = fuzzsupport::sharedModel();
    auto& loadSave = *model.loadSave;
    auto& first = *model.pages[0];
    auto& second = *model.pages[1];

    if ((selector & 1) == 0)
    {
        // Selector 0 loads the page with its settings, selector 2 without them.
        const bool withSettings = (selector & 2) == 0;
        if (! loadSave.setPageModelFromXml (&first, parsed.element.get(), withSettings, true))
            return 0;

        // The text is read into the second page, not back into the first, so a value the writer
        // drops cannot survive in the model and hide the loss.
        fuzzsupport::checkStableWriting (writePage (first), [&] (const juce::String& written)
        {
            const auto reread = OutsideXml::parse (written);
            fuzzsupport::check (reread.element != nullptr, "a written page reads back", reread.error);
            fuzzsupport::check (loadSave.setPageModelFromXml (&second, reread.element.get(), true, true), "a written page is accepted");
            return writePage (second);
        }, "page write-read-write");
    }
    else
    {
        auto& target = *patternOf (first, 0);
        auto& copy = *patternOf (second, 0);
        // The flag is true when bit 1 is set, the reverse of the page branch: selector 1 passes
        // false, 3 passes true. The reread below passes false for both.
        if (! loadSave.setPatternModelFromXml (&target, parsed.element.get(), (selector & 2) != 0, true))
            return 0;

        fuzzsupport::checkStableWriting (writePattern (target), [&] (const juce::String& written)
        {
            const auto reread = OutsideXml::parse (written);
            fuzzsupport::check (reread.element != nullptr, "a written pattern reads back", reread.error);
            fuzzsupport::check (loadSave.setPatternModelFromXml (&copy, reread.element.get(), false, true), "a written pattern is accepted");
            return writePattern (copy);
        }, "pattern write-read-write");
    }

    // The fuzzer's own loop calls this function, so messages posted while loading would otherwise
    // wait in the queue.
    fuzzsupport::pumpMessagesNowAndThen();

    return 0;
}
