/*
 * Checks which ids patterns get and how they are found again. A new PluginModel gives 0 to 29 to
 * the clipboard page and 30 to 389 to its twelve pages; whatever is created later takes the next
 * free id from the registry's size upwards. The tests of later ids therefore read that size first
 * and count from it. The last test exercises PatternIdMap by itself, without a model.
 */
#include "TestSupport.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"
#include "patterns/PageXmlFormat.h"

namespace
{
    juce::Array<int> idRange (int first, int count)
    {
        juce::Array<int> ids;
        for (int i = 0; i < count; ++i)
            ids.add (first + i);
        return ids;
    }
}

TEST (PatternRegistry, ClipboardPageAndTwelvePagesHoldTheirFixedIds)
{
    PluginModel model;

    ASSERT_NE (model.clipboardPage, nullptr);
    ASSERT_NE (model.clipboardPage->pageModel, nullptr);
    EXPECT_EQ (model.clipboardPage->pluginModel, &model);
    EXPECT_EQ (model.clipboardPage->pageModel->index, PageModel::clipboardPageIndex);
    EXPECT_EQ (model.clipboardPage->pageModel->patternIds, idRange (0, 30));

    ASSERT_EQ (model.pages.size(), 12);
    for (int k = 0; k < 12; ++k)
    {
        EXPECT_EQ (model.pages[k]->index, k);
        // The clipboard page takes the first 30 ids, then each page takes 30: page 0 has 30 to 59
        // and page 11 has 360 to 389, which makes the 390 checked below.
        EXPECT_EQ (model.pages[k]->patternIds, idRange (30 + 30 * k, 30)) << "page " << k;
    }

    // The pattern generator's construction may register patch pages of its own after these.
    EXPECT_GE (model.patternModelsById.size(), 390);
    for (int id = 0; id < 390; ++id)
    {
        auto* pattern = model.getPatternModelForId (id);
        ASSERT_NE (pattern, nullptr) << id;
        EXPECT_EQ (pattern->id, id);
        EXPECT_EQ (pattern->pluginModel, &model);
    }
}

TEST (PatternRegistry, ANewInstanceStartsWithOneActiveSixStepPattern)
{
    PluginModel model;

    // 30 is the first pattern of page 0; ids 0 to 29 belong to the clipboard page, which the loop
    // below also expects to be inactive.
    auto* first = model.getPatternModelForId (30);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->active, 1);
    EXPECT_EQ (first->hasBeenTouched, 1);
    EXPECT_EQ (first->getPatternStringForArea (0, first->length), "0|-|1|-|2|-");
    EXPECT_EQ (model.pages[0]->patternTriggerType, 1);
    EXPECT_EQ (model.currentPageNumber, 0);
    EXPECT_EQ (model.mainScreenPage, 0);

    int activeElsewhere = 0;
    for (int id = 0; id < 390; ++id)
        activeElsewhere += (id != 30 && model.getPatternModelForId (id)->active != 0) ? 1 : 0;
    EXPECT_EQ (activeElsewhere, 0);
}

TEST (PatternRegistry, LookupsOfUnknownIdsGiveNullAndChangeNothing)
{
    PluginModel model;
    const int registered = model.patternModelsById.size();

    for (int id : { -1, std::numeric_limits<int>::min(), registered, registered + 1, 1000000, std::numeric_limits<int>::max() })
        EXPECT_EQ (model.getPatternModelForId (id), nullptr) << id;

    EXPECT_EQ (model.patternModelsById.size(), registered);
    // A lookup must not reserve anything: after all these misses the next pattern still gets the
    // first free id.
    EXPECT_EQ (model.createNewPatternModelAndAddItToTheMap ("0")->id, registered);
}

TEST (PatternRegistry, LaterPagesTakeIdsAboveEveryIdHandedOutBefore)
{
    PluginModel model;
    const int registered = model.patternModelsById.size();

    auto patchPage = std::make_unique<PageModel> (&model, PageModel::patchPageIndex);
    EXPECT_EQ (patchPage->patternIds, idRange (registered, 30));

    // Rebuilding a patch page leaves the old patterns registered; no id is handed out twice.
    patchPage = std::make_unique<PageModel> (&model, PageModel::patchPageIndex);
    EXPECT_EQ (patchPage->patternIds, idRange (registered + 30, 30));
    // The new page was built before the assignment destroyed the old one, so by now the first page
    // is gone and its pattern is still found.
    EXPECT_NE (model.getPatternModelForId (registered), nullptr);
    EXPECT_EQ (model.patternModelsById.size(), registered + 60);
}

TEST (PatternRegistry, CreationAppliesThePatternStringAndStepsOverIdsInUse)
{
    PluginModel model;
    const int registered = model.patternModelsById.size();

    // An id already taken by another entry is skipped.
    auto* squatter = new PatternModel (&model);
    squatter->id = registered;
    ASSERT_TRUE (model.patternModelsById.insert (registered, squatter));
    EXPECT_FALSE (model.patternModelsById.insert (registered, squatter)) << "an existing entry is kept";

    auto* pattern = model.createNewPatternModelAndAddItToTheMap ("[[ticksPerStep12]]1|2|3");
    EXPECT_EQ (pattern->id, registered + 1);
    EXPECT_EQ (model.getPatternModelForId (registered + 1), pattern);
    // The prefix went into noteLength and is not among the steps; asking for ten steps gives just
    // the three that were set.
    EXPECT_EQ (pattern->getPatternStringForArea (0, 10), "1|2|3");
    EXPECT_EQ (pattern->noteLength, 12);
    EXPECT_EQ (pattern->pageModel, nullptr);
}

// A new page's patterns are made with the default string without reading it a second time: they
// must be what reading it gives, and a pattern of another string must still read its own.
TEST (PatternRegistry, APatternOfTheDefaultStringIsWhatReadingTheStringGives)
{
    PluginModel model;
    const auto xmlOf = [] (PatternModel& pattern)
    {
        std::unique_ptr<juce::XmlElement> xml (PageXmlFormat::getXmlForPatternModel (&pattern, 0));
        return xml->toString();
    };

    for (const juce::String& text : { juce::String (PatternModel::defaultPatternString), juce::String ("0|-|1|-|2|-"),
                                     juce::String ("0|-|-|-|") })
    {
        SCOPED_TRACE (text);
        auto* made = model.createNewPatternModelAndAddItToTheMap (text);
        PatternModel read (&model);
        read.setFromPatternString (text);
        // This pattern is never registered, so it borrows the other's id; otherwise the XML could
        // differ by the id alone.
        read.id = made->id;
        EXPECT_EQ (xmlOf (*made), xmlOf (read));
    }
}

TEST (PatternIdMap, GrowsToFarIdsAndVisitsEntriesInIdOrder)
{
    PatternIdMap map;
    std::vector<std::unique_ptr<PatternModel>> patterns;

    // The farthest id comes first and the rest follow out of order, so the visiting order below
    // cannot be the order of insertion.
    for (int id : { 100000, 0, 255, 256, 5000 })
    {
        // The vector owns the patterns; the map is given plain pointers and must not delete them
        // when it is cleared.
        patterns.emplace_back (new PatternModel (nullptr));
        ASSERT_TRUE (map.insert (id, patterns.back().get()));
        EXPECT_EQ (map.get (id), patterns.back().get());
    }

    EXPECT_FALSE (map.insert (-3, patterns.front().get()));
    EXPECT_FALSE (map.insert (7, nullptr));
    EXPECT_EQ (map.size(), 5);
    // The neighbours of 100000: one lies below the highest id in use, the other beyond it, and
    // both must read as empty.
    EXPECT_EQ (map.get (99999), nullptr);
    EXPECT_EQ (map.get (100001), nullptr);

    juce::Array<int> visited;
    map.forEach ([&] (int id, PatternModel*) { visited.add (id); });
    EXPECT_EQ (visited, juce::Array<int> ({ 0, 255, 256, 5000, 100000 }));

    map.clear();
    EXPECT_EQ (map.size(), 0);
    EXPECT_EQ (map.get (5000), nullptr);
}
