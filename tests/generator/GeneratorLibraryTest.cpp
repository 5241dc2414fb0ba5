/*
 * Checks that a patch library text fills a generator's patches, collections and tags, and that tag
 * selection, search and a restored selection narrow the available patches. Each test starts with
 * loadLibrary, which puts the small fixture text in place of the library present at construction
 * and then prepares the tags. The tests then change the selection or the search on the generator
 * and read its lists, the names of the available patches and a log of the messages sent. The
 * expected numbers follow from the fixture: 37 spawned patches and three single ones make 40.
 */
#include "GeneratorTestSupport.h"
#include "generator/PatchLibraryReader.h"
#include "patches/PatchModel.h"
#include "patches/PatchScriptServices.h"

using namespace generatortest;

namespace
{
    // A generator whose library is read from a fixture text into its own tables, through the same
    // patch list host its loader uses, and tagged with the built-in variables.
    class GeneratorLibraryTest : public ::testing::Test
    {
    protected:
        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;

        void loadLibrary (const juce::StringArray& lines)
        {
            // The tests compare exact counts and list positions, so the patches already there have
            // to go before the fixture is read.
            removeBuiltInLibrary (generator);
            PatchModelLibraryHost host (generator.patchModels, &plugin, generator.getPatchScriptServices(), {});
            // The reader fills the generator's own tables, which is why a test can look up
            // midBassRhythm afterwards through the script services given to the host.
            PatchLibraryReader reader ({ generator.patternCollections, generator.tagsForName, generator.patternStringLineNumbers },
                                       {}, host);
            reader.readText ("\n" + lines.joinIntoString ("\r\n"));
            generator.prepareTags();
        }

        PatchModel* find (const juce::String& name)
        {
            for (auto* patch : generator.patchModels)
                if (patch->name == name)
                    return patch;
            return nullptr;
        }

        juce::StringArray availableNames()
        {
            juce::StringArray names;
            for (auto* patch : generator.getAvailablePatchModels())
                names.add (patch->name);
            return names;
        }
    };

    // The first section sets the defaults. mid bass inherits the additional tag bass, chord stabs
    // replaces it with chords, bass and chords sets its own tags and still receives bass, and
    // lonely replaces the default with nothing.
    const juce::StringArray fixture { "String for collection: midBassRhythm, [[ticksPerStep12]]x,-,x,-",
                                      "String for collection: midBassRhythm, [[ticksPerStep12]]x,x,-,-",
                                      "---",
                                      "Default Name: bass",
                                      "Default Additional tags: bass",
                                      "Name: mid bass",
                                      "Page 1:",
                                      "Action replaceWithRandomPatternFrom: midBassRhythm, 42363",
                                      "Spawn loop: 37",
                                      "---",
                                      "Name: chord stabs",
                                      "Additional tags: chords",
                                      "Page 1:",
                                      "---",
                                      "Name: bass and chords",
                                      "Tags: chords",
                                      "Page 1:",
                                      "---",
                                      "Name: lonely",
                                      "Additional tags: ",
                                      "Page 1:",
                                      "---" };
}

TEST_F (GeneratorLibraryTest, PatchesAreNumberedByTheGeneratorsCounterAndSeeItsCollections)
{
    loadLibrary (fixture);

    ASSERT_EQ (generator.patchModels.size(), 40);
    // Third among the patches in the text but first in the list, so the list does not keep the
    // order of the text.
    EXPECT_EQ (generator.patchModels[0]->name, "bass and chords");
    EXPECT_NE (find ("mid bass 037"), nullptr);
    EXPECT_EQ (generator.patchCountForName["mid bass"], 37);
    EXPECT_EQ (generator.getPatchScriptServices()->findCollection ("midBassRhythm")->size(), 2);

    // Tags from the headers, then the automatic ones of the built-in variables, all in "Tags".
    EXPECT_EQ (find ("bass and chords")->tags, juce::StringArray ({ "chords", "bass" }));
    EXPECT_TRUE (find ("lonely")->tags.isEmpty()) << "its own empty line stands in for the section's default";
    // In a different order from the colours below: those are handed out as the tags are met, and
    // the first patch lists chords before bass.
    EXPECT_EQ (generator.allTags, juce::StringArray ({ "bass", "chords" }));
    EXPECT_EQ (generator.availableTags, generator.allTags);
    EXPECT_EQ (generator.getTagClusterKeyForTag ("chords"), "Tags");
    EXPECT_EQ (generator.getTagColour ("chords"), juce::Colour (0xFFE9325F)) << "first tag of the first patch";
    EXPECT_EQ (generator.getTagColour ("bass"), juce::Colour (0xFFF58231));
}

TEST_F (GeneratorLibraryTest, FilterAndSearchThroughTheGenerator)
{
    loadLibrary (fixture);
    // Built after loading because it needs existing patches. The mid bass patches, which drop out
    // at the second selection, are not listened to and so leave nothing in the log.
    MessageLog log ({ &generator, find ("lonely"), find ("chord stabs") });

    // A patch needs every selected tag: bass alone leaves 38 patches, and adding chords leaves the
    // single one that has both.
    generator.selectTag ("bass", true);
    generator.selectTag ("chords", true);
    EXPECT_EQ (availableNames(), juce::StringArray ({ "bass and chords" }));

    // The second, identical call must send nothing, so the log ends with one gmSetSearchString.
    // The upper-case text also has to match lower-case names.
    generator.setSearchString ("BASS");
    generator.setSearchString ("BASS");
    EXPECT_EQ (availableNames(), juce::StringArray ({ "bass and chords" }));

    // Only chord stabs and lonely of the logged patches change, both on the first selection.
    EXPECT_EQ (log.collect(), juce::StringArray ({ "pmAvailabilityChanged", "pmAvailabilityChanged", "gmFilterPatches",
                                                   "gmSelectTag", "gmFilterPatches", "gmSelectTag",
                                                   "gmFilterPatches", "gmSetSearchString" }));

    // Clears the tags but not the search, so chord stabs and lonely stay out and 37 + 1 patches
    // remain.
    generator.clearSelectedTags();
    EXPECT_EQ (availableNames().size(), 38) << "the mid bass family and bass and chords";
    // The basic names come without numbers, once per family, and ignore the search that is still
    // set.
    EXPECT_EQ (generator.getBasicPatchNames(), juce::StringArray ({ "bass and chords", "chord stabs", "lonely", "mid bass" }));
}

TEST_F (GeneratorLibraryTest, RestoredSelectionKeepsKnownTagsOnceAndSendsNothingDuringTheRestore)
{
    loadLibrary (fixture);
    MessageLog log ({ &generator });

    // Five entries, of which the repeated chords, the empty one and the unknown nope are dropped;
    // the other two keep their stored order.
    const auto xml = parseState ("<Generator><general selectedTags=\"chords|chords||nope|bass\"/></Generator>");
    generator.setModelFromXml (xml.get());

    EXPECT_EQ (generator.selectedTags, juce::StringArray ({ "chords", "bass" }));
    EXPECT_EQ (generator.selectedTagsByCluster["Tags"], juce::StringArray ({ "chords", "bass" }));
    EXPECT_EQ (availableNames(), juce::StringArray ({ "bass and chords" }));
    EXPECT_FALSE (log.collect().contains ("gmSelectTag"));
    EXPECT_TRUE (stateText (generator).contains ("selectedTags=\"chords|bass\""));

    // The restored selection deselects like any other.
    generator.selectTag ("chords", false);
    generator.selectTag ("bass", false);
    // A cluster whose last tag is deselected loses its map entry instead of keeping an empty list.
    EXPECT_EQ (generator.selectedTagsByCluster.size(), 0);
    EXPECT_EQ (availableNames().size(), 40);
}
