/*
 * Checks how selected tags and the search text together decide which patches are available, and
 * which messages each change sends. FilterFixture stands in as the filter's host: the filter asks
 * it for the patch list, hands changed availability back to it and sends its messages there, so a
 * test drives the filter and then reads the fixture's list and message log. The tags are prepared
 * in the fixture's constructor, before a test can select one. The last test needs no host, because
 * the name helpers are static.
 */
#include "generator/PatchFilter.h"
#include "generator/PatchTags.h"

#include <gtest/gtest.h>

namespace
{
    // A patch list with the tags prepared as the built-in variables do (one general cluster), that
    // records the filter's messages.
    struct FilterFixture : PatchFilterHost
    {
        explicit FilterFixture (juce::Array<FilterablePatch> list) : patches (std::move (list))
        {
            juce::Array<TaggedPatch> tagged;
            for (auto& p : patches)
                tagged.add ({ p.name, p.tags, true, {} });
            PatchTagSettings settings;
            // Selected tags are grouped under this cluster name, which SelectionIsGroupedByCluster
            // looks up.
            settings.generalTagName = "Tags";
            tags.prepare (tagged, settings);
        }

        // Returns a copy, so the filter can change a patch's availability here only by calling
        // setPatchAvailable.
        juce::Array<FilterablePatch> getFilterablePatches() const override { return patches; }

        void setPatchAvailable (int index, bool available) override
        {
            // The write needs getReference: operator[] of juce::Array returns a copy, and a flag
            // set on that would be lost.
            patches.getReference (index).isAvailable = available;
            messages.add ("pmAvailabilityChanged " + patches[index].name);
        }

        void sendFilterMessage (const juce::String& message) override { messages.add (message); }

        juce::StringArray availableNames() const
        {
            juce::StringArray names;
            for (auto& p : patches)
                if (p.isAvailable)
                    names.add (p.name);
            return names;
        }

        // Members are built in this order, and filter must follow tags because its initialiser
        // takes a reference to them.
        juce::Array<FilterablePatch> patches;
        PatchTags tags;
        PatchFilter filter { *this, tags };
        juce::StringArray messages;
    };

    FilterablePatch filterable (const juce::String& name, const juce::StringArray& tags)
    {
        FilterablePatch p;
        p.name = name;
        p.tags = tags;
        return p;
    }

    juce::Array<FilterablePatch> library()
    {
        // The last patch carries "Bass" with a capital, a different tag from "bass", and "plain"
        // drops out as soon as any tag is selected.
        return { filterable ("acid", { "acid", "bass" }),
                 filterable ("chord bass", { "bass", "chords" }),
                 filterable ("Mid Bass 002", { "bass" }),
                 filterable ("plain", {}),
                 filterable ("rhythmic chords", { "chords", "Bass" }) };
    }
}

TEST (PatchFilter, SelectedTagsMustAllBeCarried)
{
    FilterFixture f (library());
    f.filter.selectTag ("bass", true);
    EXPECT_EQ (f.availableNames(), juce::StringArray ({ "acid", "chord bass", "Mid Bass 002" }));

    // A second tag narrows the list: "acid" and "Mid Bass 002" lack "chords". The available tags
    // are then gathered from the one patch left.
    f.filter.selectTag ("chords", true);
    EXPECT_EQ (f.availableNames(), juce::StringArray ({ "chord bass" }));
    EXPECT_EQ (f.filter.availableTags, juce::StringArray ({ "bass", "chords" }));

    f.filter.clearSelectedTags();
    EXPECT_EQ (f.availableNames().size(), 5);
    EXPECT_EQ (f.filter.availableTags, juce::StringArray ({ "acid", "bass", "chords", "Bass" }))
        << "order of first appearance, not the sorted order of all tags";
}

TEST (PatchFilter, SearchIgnoresCaseAndLooksAtNamesOnly)
{
    FilterFixture f (library());
    f.filter.setSearchString ("BASS");
    EXPECT_EQ (f.availableNames(), juce::StringArray ({ "chord bass", "Mid Bass 002" }))
        << "acid and rhythmic chords carry the tag, not the name";

    f.filter.setSearchString ("d b");
    EXPECT_EQ (f.availableNames(), juce::StringArray ({ "chord bass", "Mid Bass 002" })) << "the text is used whole";

    // Search and tags apply together: "rhythmic chords" carries the tag but does not hold "d b",
    // and "Mid Bass 002" holds the text but lacks the tag.
    f.filter.selectTag ("chords", true);
    EXPECT_EQ (f.availableNames(), juce::StringArray ({ "chord bass" }));
}

TEST (PatchFilter, UnchangedValuesSendNothingAndOnlyChangedPatchesReport)
{
    FilterFixture f (library());
    // All five patches start out available, so only the three that the search hides report, in
    // list order, ahead of the two closing messages.
    f.filter.setSearchString ("chord");
    EXPECT_EQ (f.messages, juce::StringArray ({ "pmAvailabilityChanged acid", "pmAvailabilityChanged Mid Bass 002",
                                                "pmAvailabilityChanged plain", "gmFilterPatches", "gmSetSearchString" }));

    f.messages.clear();
    // The same text again, a tag that is not selected and an already empty selection must all stay
    // silent.
    f.filter.setSearchString ("chord");
    f.filter.selectTag ("acid", false);
    f.filter.clearSelectedTags();
    f.filter.selectTag ("chords", true);
    f.filter.selectTag ("chords", true);
    EXPECT_EQ (f.messages, juce::StringArray ({ "gmFilterPatches", "gmSelectTag" }))
        << "the first selection changes no patch, yet filters once";

    f.messages.clear();
    // The search for "chord" still holds after the tags are cleared, so the same two patches stay
    // available and none reports.
    f.filter.clearSelectedTags();
    EXPECT_EQ (f.messages, juce::StringArray ({ "gmFilterPatches", "gmClearSelectedTags" }));
}

TEST (PatchFilter, TagsDifferingOnlyInCaseCanBothBeDeselected)
{
    FilterFixture f (library());
    f.filter.selectTag ("bass", true);
    f.filter.selectTag ("Bass", true);
    EXPECT_EQ (f.availableNames(), juce::StringArray()) << "no patch carries both";

    // Deselecting compares case as well; ignoring it could remove the wrong one of the two tags.
    f.filter.selectTag ("bass", false);
    EXPECT_EQ (f.filter.selectedTags, juce::StringArray ({ "Bass" }));
    EXPECT_EQ (f.availableNames(), juce::StringArray ({ "rhythmic chords" }));

    f.filter.selectTag ("Bass", false);
    EXPECT_TRUE (f.filter.selectedTags.isEmpty());
    EXPECT_EQ (f.filter.selectedTagsByCluster.size(), 0);
    EXPECT_EQ (f.availableNames().size(), 5) << "no tag may stay behind as a filter";
}

TEST (PatchFilter, SelectionIsGroupedByCluster)
{
    FilterFixture f (library());
    f.filter.selectTag ("acid", true);
    // A tag the prepared list does not know goes under the empty cluster name, yet it still
    // filters, and no patch carries it.
    f.filter.selectTag ("not a tag", true);

    EXPECT_EQ (f.filter.selectedTagsByCluster["Tags"], juce::StringArray ({ "acid" }));
    EXPECT_EQ (f.filter.selectedTagsByCluster[""], juce::StringArray ({ "not a tag" }));
    EXPECT_EQ (f.availableNames(), juce::StringArray());

    // Removing a cluster's last tag removes its entry too, rather than leaving an empty list under
    // the name.
    f.filter.selectTag ("acid", false);
    EXPECT_FALSE (f.filter.selectedTagsByCluster.contains ("Tags"));
}

TEST (PatchFilter, BasicPatchNames)
{
    struct Case
    {
        const char* description;
        juce::StringArray displayNames;
        juce::StringArray expected;
    };

    // Digits are dropped only at the very end of a name: "x 12" becomes "x", while the slash in
    // "pad 2/" shields the 2 and then disappears itself. An empty name is kept and sorts first.
    const Case cases[] = {
        { "capitals sort before small letters", { "bass", "Zed", "acid", "Acid" }, { "Acid", "Zed", "acid", "bass" } },
        { "slash and backslash give one name", { "keys/soft", "keys\\soft" }, { "keys soft" } },
        { "a digit before a separator stays", { "pad 2/", "x 12" }, { "pad 2", "x" } },
        { "repeated names once", { "mid bass", "mid bass", "" }, { "", "mid bass" } },
    };

    for (auto& c : cases)
        EXPECT_EQ (PatchFilter::getBasicPatchNames (c.displayNames), c.expected) << c.description;

    // Only the sign of the result counts. Case is not folded, so "Z" comes before "a".
    EXPECT_LT (PatchFilter::compareNames ("Zed", "acid"), 0);
    EXPECT_GT (PatchFilter::compareNames ("b", "a"), 0);
    EXPECT_EQ (PatchFilter::compareNames ("same", "same"), 0);
}
