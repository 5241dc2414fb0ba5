// The built-in library's pages prepared at build time, against the page scripts as they run now.
#include "GeneratorTestSupport.h"
#include "PreparedPagesCompare.h"
#include "patches/PatchModel.h"
#include "patterns/PageModel.h"

using namespace preparedpagestest;

namespace
{
    // What a render reads of a page after its preparation.
    struct Prepared
    {
        std::unique_ptr<Preset> preset;
        int pitch = 0;
        juce::String velocity;
        juce::String input;
        float velocityBoost = 0.0f;
        bool generated = false;
    };

    // Starting values that no built-in page writes, so that a field which the table leaves out
    // keeps one of them where the script run writes the field.
    void startFresh (PatchPageModel& page)
    {
        page.generated = false;
        page.preset.reset();
        page.pageXml.reset();
        page.pitch = 5;
        page.velocity = "before";
        page.input = "before";
        page.patchModel->velocityBoost = 3.0f;
    }

    Prepared takeFrom (PatchPageModel& page)
    {
        Prepared prepared;
        if (page.preset != nullptr)
            prepared.preset = std::make_unique<Preset> (*page.preset);
        prepared.pitch = page.pitch;
        prepared.velocity = page.velocity;
        prepared.input = page.input;
        prepared.velocityBoost = page.patchModel->velocityBoost;
        prepared.generated = page.generated;
        return prepared;
    }
}

// A stale table (a script, the interpreter or the library changed without the table being made
// again) or a field the table leaves out shows here as a page that differs from its live run.
TEST (PreparedPagesLibrary, EveryBuiltInPageOfTheTableIsWhatItsScriptBuildsNow)
{
    ASSERT_TRUE (PreparedPages::isInstalled()) << "the test program is linked without the prepared pages";

    PluginModel plugin;
    auto& generator = *plugin.generatorModel;
    ASSERT_GT (generator.patchModels.size(), 400);

    int compared = 0, pages = 0;
    for (auto* patch : generator.patchModels)
    {
        pages += patch->pages.size();
        ASSERT_TRUE (patch->fromBuiltInLibrary);
        for (auto* page : patch->pages)
        {
            SCOPED_TRACE (patch->name.toStdString() + ", page " + std::to_string (page->pageIndex));

            // The live run: a render that asks for the XML always runs the script.
            startFresh (*page);
            page->generateQorStringEtcFromOriginalScript();
            const auto live = takeFrom (*page);

            const auto entry = PreparedPages::find (PreparedPages::keyOf (patch->name, page->pageIndex, page->script));
            const bool preparable = live.generated && live.preset != nullptr && ! page->readRenderInputs;
            ASSERT_EQ (entry.has_value(), preparable);
            if (! entry)
                continue;

            startFresh (*page);
            PreparedPages::takeInto (*page, *entry);
            const auto table = takeFrom (*page);

            EXPECT_TRUE (table.generated);
            EXPECT_EQ (table.pitch, live.pitch);
            EXPECT_EQ (table.velocity, live.velocity);
            EXPECT_EQ (table.input, live.input);
            EXPECT_EQ (table.velocityBoost, live.velocityBoost);
            ASSERT_NE (table.preset, nullptr);
            expectSamePreset (*table.preset, *live.preset);
            ++compared;

            if (::testing::Test::HasFailure())
                return;
        }
    }

    // The library's scripts follow neither the chords nor the render's length: all of it is prepared.
    EXPECT_EQ (compared, pages);
}

// Only an unchanged built-in page of a render outside developer mode is taken from the table;
// every other one runs its script. The plug-in model's one page for scripts shows which: every
// run sets it back to new, the table leaves it alone.
TEST (PreparedPagesLibrary, OnlyAnUnchangedBuiltInPageOfARenderOutsideDeveloperModeSkipsItsScript)
{
    struct Case
    {
        const char* what;
        const char* addedLine;
        bool developerMode;
        bool builtIn;
        bool withXml;
        bool scriptRuns;
    };

    const Case cases[] = {
        { "unchanged built-in page", "", false, true, false, false },
        { "script edited, same name", "Pitch: 3\n", false, true, false, true },
        { "developer mode", "", true, true, false, true },
        { "patch not from the built-in library", "", false, false, false, true },
        { "run for its XML", "", false, true, true, true },
    };

    PluginModel plugin;
    auto& generator = *plugin.generatorModel;
    ASSERT_GT (generator.patchModels.size(), 1);

    // Makes the page for scripts.
    generator.patchModels[1]->pages[0]->generateQorStringEtcFromOriginalScript();
    ASSERT_NE (plugin.patchScriptPage, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& patch = *generator.patchModels[0];
        auto& page = *patch.pages[0];
        const auto originalScript = page.script;

        page.script += c.addedLine;
        plugin.developerMode = c.developerMode;
        patch.fromBuiltInLibrary = c.builtIn;
        startFresh (page);
        plugin.patchScriptPage->patternTriggerType = 99;

        if (c.withXml)
            page.generateQorStringEtcFromOriginalScript();
        else
            page.prepareForRender();

        EXPECT_EQ (plugin.patchScriptPage->patternTriggerType != 99, c.scriptRuns);
        EXPECT_TRUE (page.generated);
        ASSERT_NE (page.preset, nullptr);
        EXPECT_EQ (page.pageXml != nullptr, c.withXml);
        if (juce::String (c.addedLine).isNotEmpty())
        {
            EXPECT_EQ (page.pitch, 3);
        }

        page.script = originalScript;
        plugin.developerMode = false;
        patch.fromBuiltInLibrary = true;
    }
}

// A library read from a developer's folder, or into collections that already hold strings, is
// not the built-in one that the table was made from.
TEST (PreparedPagesLibrary, OnlyTheBuiltInTextReadIntoEmptyCollectionsMakesBuiltInPatches)
{
    PluginModel plugin;
    auto& generator = *plugin.generatorModel;
    ASSERT_FALSE (generator.patchModels.isEmpty());
    EXPECT_TRUE (generator.patchModels[0]->fromBuiltInLibrary);

    // Reading again adds the built-in collections to those already there.
    generator.activePatchModel = nullptr;
    generator.loadFullListOfPatches();
    ASSERT_FALSE (generator.patchModels.isEmpty());
    EXPECT_FALSE (generator.patchModels[0]->fromBuiltInLibrary);
}
