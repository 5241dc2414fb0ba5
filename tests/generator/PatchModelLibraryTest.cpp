/*
 * Feeds patch scripts to a library as text and checks the patch list that comes out. Reading
 * splits the lines into scripts, numbers variants of one name and settles each patch's tags,
 * header and pages. Tag preparation then works on the finished list, and a filter built on that
 * result switches the patches' availability flags and reports through messages. Each test builds
 * its own libraries, but the reading kept from the built-in text belongs to the process, so the
 * checks on it have to hold whichever test loads it first.
 */
#include "generator/PatchModelLibrary.h"
#include "patches/PatchModel.h"
#include "patches/PatchScriptServices.h"
#include "PatchLibraryFixture.h"
#include "TestSupport.h"

#include <map>

using namespace patchlibrarytest;

namespace
{
    // Three scripts follow the default lines. The two named "mid bass" ask for 37 and 2 variants,
    // and "Zero" asks for none. The default lines stand before the first "Name:" yet also reach
    // the second script, whose patches get the tag "bass" from them.
    const juce::StringArray bassSection { "---",
                                          "Default Name: bass",
                                          "Default Additional tags: bass",
                                          "Tags for name: mid bass = deep, round",
                                          "Name: mid bass",
                                          "Page 1:",
                                          "Spawn loop: 37 // a family",
                                          "---",
                                          "Name: mid bass",
                                          "Tags: second",
                                          "Page 1:",
                                          "Spawn loop: 2",
                                          "---",
                                          "Name: Zero",
                                          "Page 1:",
                                          "Spawn loop: 0",
                                          "---" };
}

TEST (PatchModelLibrary, SpawnLoopGivesNumberedPatchesThatContinueAcrossScriptsOfOneName)
{
    ModelLibrary library;
    library.read (bassSection);

    const auto names = library.names();
    // 37 + 2 + 0: a spawn count of 0 yields no patch at all, not a single unnumbered one.
    ASSERT_EQ (names.size(), 39);
    EXPECT_EQ (names[0], "mid bass");
    EXPECT_EQ (names[1], "mid bass 002");
    // The first variant keeps the bare name and counts as number 1, so index 36 carries 037.
    EXPECT_EQ (names[36], "mid bass 037");
    EXPECT_EQ (names[37], "mid bass 038") << "the second script's variants are numbered on";
    EXPECT_EQ (names[38], "mid bass 039");
    // A script's own tags come first, the default additional ones after them.
    EXPECT_EQ (library.find ("mid bass 038")->tags, juce::StringArray ({ "second", "bass" }));

    // Tags given by name replace the first variant's own tags only.
    EXPECT_EQ (library.find ("mid bass")->tags, juce::StringArray ({ "deep", "round" }));
    // Tags given by name are final: the default "bass" was not added to them, and the patch takes
    // no further tags.
    EXPECT_FALSE (library.find ("mid bass")->acceptsTags);
    EXPECT_EQ (library.find ("mid bass 002")->tags, juce::StringArray ({ "bass" }));

    // The header the patch read comes from the added default lines.
    const auto* patch = library.find ("mid bass 005");
    EXPECT_EQ (patch->header["Type"], "simple");
    EXPECT_EQ (patch->header["NumberOfBeats"], "1");
    EXPECT_EQ (patch->displayName, "mid bass");
    ASSERT_EQ (patch->pages.size(), 1);
    EXPECT_TRUE (patch->pages[0]->script.contains ("Input: chords"));
}

// Later instances of the process make their patches from what the first reading of the built-in
// text kept: the same list as reading the text, and an instance's edits stay its own.
TEST (PatchModelLibrary, InstancesMadeFromTheKeptReadingHaveTheReadPatchesAndShareNothing)
{
    ModelLibrary reference;
    readBuiltInTextAsItStands (reference);
    const auto expected = describeList (reference.patches);
    // Without this, two empty lists would compare equal and the test would pass without checking
    // anything.
    ASSERT_GT (expected.size(), 100) << "this test needs the built-in library";

    // The first may read and keep (unless an earlier test of the process did), the second replays.
    ModelLibrary first, second;
    loadBuiltIn (first);
    loadBuiltIn (second);
    EXPECT_EQ (describeList (first.patches), expected);
    EXPECT_EQ (describeList (second.patches), expected);
    // Equal patch lists alone would not reveal a counter that the replay left at another value.
    EXPECT_EQ (second.services.countForName, reference.services.countForName) << "the name counter is where reading leaves it";

    // The edits touch script, tags, header and page scripts separately, because a copy could own
    // some of these and still share others.
    for (auto* patch : second.patches)
    {
        patch->setModelFromScript (patch->script + "Tags: edited\nPage 9:\n");
        patch->tags.add ("edited too");
        patch->header.set ("Type", "edited");
        for (auto* page : patch->pages)
            page->script << "edited";
    }

    // Made only after the edits, so it shows whether they reached the kept reading; the first
    // library shows whether they reached an instance that already existed.
    ModelLibrary third;
    loadBuiltIn (third);
    EXPECT_EQ (describeList (first.patches), expected);
    EXPECT_EQ (describeList (third.patches), expected);
}

TEST (PatchModelLibrary, TagsAndFilterOverThePatchList)
{
    ModelLibrary library;
    // The tag to remove is in capitals while the automatic tag is "keys", so removal has to ignore
    // case.
    library.read ({ "Name: melodic keys", "Remove tags: KEYS", "Page 1:", "---",
                    "Name: Sub Bass", "Page 1:", "---",
                    "Name: chords", "Tags: chords", "Page 1:", "---" });
    // The list is sorted, not in reading order, and capitals come before small letters: "Sub Bass"
    // precedes "chords".
    ASSERT_EQ (library.names(), juce::StringArray ({ "Sub Bass", "chords", "melodic keys" }));

    PatchTags tags;
    PatchTagSettings settings;
    // The tag stands left of each equals sign, the text sought in the name right of it: "melodic
    // keys" gets "melody" through "melodic".
    settings.automaticTagsFromNames = "bass = bass; keys = keys; melody = melodic";
    settings.generalTagName = "Tags";
    PatchModelLibrary::prepareTags (library.patches, tags, settings);
    EXPECT_EQ (library.find ("melodic keys")->tags, juce::StringArray ({ "melody" }));
    EXPECT_EQ (library.find ("Sub Bass")->tags, juce::StringArray ({ "bass" }));
    // "keys" is missing because the only patch that matched it had it removed.
    EXPECT_EQ (tags.allTags, juce::StringArray ({ "bass", "chords", "melody" }));

    juce::StringArray generatorMessages;
    PatchModelFilterHost host (library.patches, &library.services,
                               [&generatorMessages] (const juce::String& m) { generatorMessages.add (m); });
    PatchFilter filter (host, tags);

    // Both recorders are in place before the tag is selected, so they catch what the selection
    // itself sends.
    testsupport::ActionRecorder subBass (*library.find ("Sub Bass"));
    testsupport::ActionRecorder chords (*library.find ("chords"));
    filter.selectTag ("chords", true);

    EXPECT_EQ (PatchModelLibrary::getAvailablePatchModels (library.patches),
               juce::Array<PatchModel*> ({ library.find ("chords") }));
    // Only a change of the flag is announced: "Sub Bass" lacks the tag and drops out, while
    // "chords" was available and stays so.
    EXPECT_EQ (subBass.collect(), juce::StringArray ({ "pmAvailabilityChanged" }));
    EXPECT_TRUE (chords.collect().isEmpty());
    EXPECT_EQ (generatorMessages, juce::StringArray ({ "gmFilterPatches", "gmSelectTag" }));

    // With patch messages held back, the flags still change.
    library.services.messagesEnabled = false;
    subBass.clear();
    filter.clearSelectedTags();
    // The selection above had made this patch unavailable, so true here proves that clearing
    // reached it even without a message.
    EXPECT_TRUE (library.find ("Sub Bass")->isAvailable);
    EXPECT_TRUE (subBass.collect().isEmpty());

    EXPECT_EQ (PatchModelLibrary::getBasicPatchNames (library.patches),
               juce::StringArray ({ "Sub Bass", "chords", "melodic keys" }));
}
