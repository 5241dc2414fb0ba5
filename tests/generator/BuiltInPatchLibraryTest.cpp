#include "GeneratorTestSupport.h"
#include "foundation/JuceTools.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "persistence/LoadSave.h"

using namespace generatortest;

namespace
{
    // The active patterns of a page, as "Action target" counts them.
    juce::Array<PatternModel*> activePatterns (PluginModel& plugin, PageModel& page)
    {
        juce::Array<PatternModel*> result;
        for (auto id : page.patternIds)
            if (auto* pattern = plugin.getPatternModelForId (id); pattern != nullptr && pattern->active == 1)
                result.add (pattern);
        return result;
    }
}

// The built-in page presets are kept as page XML and turned into datastrings by the build; what
// the program embeds must be a page that the import path accepts.
TEST (BuiltInPagePresets, PresetBassIsAPageWithOneActivePatternToTarget)
{
    const auto datastring = Tools::getResourceAsText ("presetBass_datastring");
    // readers drop the group blanks before they check a datastring
    const auto compact = datastring.removeCharacters (" ");
    ASSERT_TRUE (LoadSave::isValidDatastring (compact)) << datastring;
    EXPECT_EQ (LoadSave::getTypeIdFromDatastring (datastring), "tvp1");
    EXPECT_FALSE (datastring.containsAnyOf ("\r\n")) << "the datastring is used inside one line";

    const auto xml = LoadSave::convertDatastringToString (compact);
    EXPECT_TRUE (xml.startsWith ("<?xml")) << xml;
    EXPECT_FALSE (xml.contains ("<!--")) << "the source's comments stay out of the product";

    PluginModel plugin;
    auto& page = *plugin.pages[11];
    page.init (true, true);
    LoadSave::handleQorString (&page, "Preset data: " + datastring, false);

    const auto active = activePatterns (plugin, page);
    ASSERT_EQ (active.size(), 1);
    EXPECT_EQ (active[0]->getPatternStringForArea (0, active[0]->length), "0|-|-|-");
    EXPECT_EQ (active[0]->mode, 1);
    EXPECT_EQ (active[0]->noteLength, 24);
}
