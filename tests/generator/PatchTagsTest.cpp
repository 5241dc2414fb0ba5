/*
 * Checks what PatchTags::prepare makes of a list of patches and a set of tag settings. The call
 * changes the patches in place, adding the tags that the name rules give and taking away those
 * listed under "Remove tags", and fills the PatchTags object, from which the tests then read
 * colours, clusters and the list of tags. Text rules, cluster lists and the output folder all come
 * in through PatchTagSettings, so each test sets only the fields it needs and leaves the rest at
 * their defaults. Two tests use the built-in variables text instead, so a change to that text can
 * change their expected tags.
 */
#include "generator/PatchTags.h"
#include "plugin/VariablesText.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // The flag acceptsTags keeps its default here; a test that needs a closed patch clears it on
    // the returned copy.
    TaggedPatch patch (const juce::String& name, const juce::StringArray& tags = {}, const juce::String& removeTags = {})
    {
        TaggedPatch p;
        p.name = name;
        p.tags = tags;
        p.removeTags = removeTags;
        return p;
    }

    // The settings that the built-in variables text gives.
    PatchTagSettings builtInSettings()
    {
        VariablesText::StringMap strings { 101 };
        VariablesText::IntMap ints { 101 };
        VariablesText::DoubleMap doubles { 101 };
        VariablesText::ColourMap colours { 101 };
        VariablesText::parse (VariablesText::getText ("2"), strings, ints, doubles, colours);

        PatchTagSettings settings;
        settings.automaticTagsFromNames = strings["automaticTagsFromNames"];
        settings.tagClusters = strings["tagClusters"];
        // Assigned only if the text names it: a lookup of a missing key would replace the default
        // name in PatchTagSettings with an empty one.
        if (strings.contains ("generalTagName"))
            settings.generalTagName = strings["generalTagName"];
        return settings;
    }

    // The order in which a juce::HashMap of 101 slots visits its keys, worked out from its rule
    // (while it holds at most 151 keys, so that it never grows): ascending slot, the slot being the
    // key's 31-multiplier hash over its code points (unsigned 32-bit) modulo 101; within a slot the
    // key added last comes first.
    juce::StringArray hashMapOrder (const juce::StringArray& keysInInsertionOrder)
    {
        // For example "a" has hash 97 and goes to slot 97. "aq" has 97 * 31 + 113 = 3120, which is
        // slot 90, so it is visited before "a" although it was added after it. "kq" has 3430, also
        // slot 97, and as the later key of that slot it comes directly before "a".
        std::vector<juce::StringArray> slots (101);
        for (auto& key : keysInInsertionOrder)
        {
            juce::uint32 hash = 0;
            for (auto p = key.getCharPointer(); ! p.isEmpty();)
                hash = hash * 31 + (juce::uint32) p.getAndAdvance();
            slots[hash % 101].insert (0, key);
        }

        juce::StringArray order;
        for (auto& slot : slots)
            order.addArray (slot);
        return order;
    }
}

TEST (PatchTags, AutomaticTagsFollowTheRuleMapsIterationOrder)
{
    // With the built-in rules: keys, melody, strings, bass, chords, arpeggio.
    {
        // The second patch brings a tag of its own: it stays in front, and the tags from the rules
        // are appended in the map's order.
        juce::Array<TaggedPatch> patches { patch ("arp of melodic chords on bass strings and keys"),
                                           patch ("melodic bass", { "lead" }) };
        PatchTags tags;
        tags.prepare (patches, builtInSettings());

        EXPECT_EQ (patches[0].tags, juce::StringArray ({ "keys", "melody", "strings", "bass", "chords", "arpeggio" }));
        EXPECT_EQ (patches[1].tags, juce::StringArray ({ "lead", "melody", "bass" }));
    }

    // Many rules, so that several share a slot: the order is the map's, not the text's.
    {
        // This makes 52 rules, "a", "aq", "b", "bq" and so on, each with the word "x", so the
        // single patch named "x" receives every tag and its tag list shows the whole visiting
        // order. 52 keys stay below the 151 at which hashMapOrder stops being valid.
        juce::StringArray ruleTags;
        juce::String rules;
        for (char first = 'a'; first <= 'z'; ++first)
            for (auto& tag : { juce::String::charToString (first), juce::String::charToString (first) + "q" })
            {
                ruleTags.add (tag);
                rules << tag << " = x;";
            }

        juce::Array<TaggedPatch> patches { patch ("x") };
        PatchTagSettings settings;
        settings.automaticTagsFromNames = rules;
        PatchTags tags;
        tags.prepare (patches, settings);

        const auto expected = hashMapOrder (ruleTags);
        ASSERT_NE (expected, ruleTags) << "the case must tell the map's order from the text's";
        EXPECT_EQ (patches[0].tags, expected);
    }
}

TEST (PatchTags, WordsRemoveTagsAndClosedPatches)
{
    PatchTagSettings settings;
    // The blank after the comma in "all" is the empty word, "nothing" has no words, and the last
    // piece has no "=" and so makes no rule.
    settings.automaticTagsFromNames = "all = x, ; nothing = ; bass = BASS; piano = keys\n ; no rule here";

    // This patch could change in two ways: its name matches several rules, and "given" is on its
    // own removal list. With acceptsTags off neither may happen.
    auto closed = patch ("keys bass", { "given" }, "given");
    closed.acceptsTags = false;

    // "Sub Bass" matches "all" through the empty word and "bass" through BASS, then loses both to
    // "Bass, all", which leaves no tags. "monkeys" gets "piano" because it ends in "keys".
    juce::Array<TaggedPatch> patches { patch ("Sub Bass", {}, "Bass, all"), patch ("monkeys"), closed };
    PatchTags tags;
    tags.prepare (patches, settings);

    // An empty word matches every name; a rule without words matches none; words match anywhere
    // in the name, ignoring case; "Remove tags" ignores case too.
    EXPECT_EQ (patches[0].tags, juce::StringArray());
    EXPECT_TRUE (patches[1].tags.contains ("all"));
    EXPECT_TRUE (patches[1].tags.contains ("piano"));
    EXPECT_FALSE (patches[1].tags.contains ("nothing"));
    EXPECT_EQ (patches[2].tags, juce::StringArray ({ "given" })) << "tags given by name stay as they are";

    // Without automatic rules "Remove tags" does nothing either.
    juce::Array<TaggedPatch> untouched { patch ("bass", { "bass" }, "bass") };
    PatchTags plain;
    plain.prepare (untouched, {});
    EXPECT_EQ (untouched[0].tags, juce::StringArray ({ "bass" }));
}

TEST (PatchTags, PaletteWrapsAfterTenTagsAndTextColourFollowsBrightness)
{
    // Colours go to tags in the order they are first met. "t03" returns in the second patch
    // without using up a colour, so "t10" is the tenth new tag and takes palette entry 9, "t11"
    // takes entry 0 again and "T11" entry 1.
    juce::Array<TaggedPatch> patches { patch ("one", { "t01", "t02", "t03", "t04", "t05", "t06" }),
                                       patch ("two", { "t03", "t07", "t08", "t09", "t10", "t11", "T11" }) };
    PatchTags tags;
    tags.prepare (patches, {});

    const auto& palette = PatchTags::getPalette();
    EXPECT_EQ (tags.getTagColour ("t01"), juce::Colour (0xFFE9325F));
    EXPECT_EQ (tags.getTagColour ("t10"), juce::Colour (0xFFA9A9A9));
    EXPECT_EQ (tags.getTagColour ("t11"), palette[0]) << "the eleventh new tag";
    EXPECT_EQ (tags.getTagColour ("T11"), palette[1]) << "letter case makes another tag";

    // Brightness here goes with the largest channel, not the average: "t01" has E9 (233) and gets
    // dark text, while "t10" has A9 (169) and gets white, although the channels of "t01" average
    // only 126.
    EXPECT_EQ (tags.getTagTextColour ("t01"), juce::Colour (0xFF141414));
    EXPECT_EQ (tags.getTagTextColour ("t05"), juce::Colours::white);
    EXPECT_EQ (tags.getTagTextColour ("t07"), juce::Colour (0xFF141414));
    EXPECT_EQ (tags.getTagTextColour ("t10"), juce::Colours::white);

    // A tag that no patch carries gets a fixed pair of colours. Its white text does not follow
    // from the brightness rule, since 7FFFD4 has a channel at full value.
    EXPECT_EQ (tags.getTagColour ("nobody's"), juce::Colour (0xFF7FFFD4));
    EXPECT_EQ (tags.getTagTextColour ("nobody's"), juce::Colours::white);

    // The patches list 13 tags, of which "t03" occurs twice.
    EXPECT_EQ (tags.allTags.size(), 12);
    EXPECT_EQ (tags.allTags[0], "t01");
    EXPECT_TRUE (tags.allTags.indexOf ("t11") >= 0 && tags.allTags.indexOf ("T11") >= 0);
}

TEST (PatchTags, BuiltInVariablesPutEveryTagInTheGeneralCluster)
{
    juce::Array<TaggedPatch> patches { patch ("acid", { "acid" }), patch ("mid bass", { "bass" }),
                                       patch ("arp keys", { "arpeggio", "multiOctave" }) };
    PatchTags tags;
    tags.prepare (patches, builtInSettings());

    ASSERT_EQ (tags.tagClusters.size(), 1);
    EXPECT_EQ (tags.tagClusters.getAllKeys()[0], "Tags");
    // Tags stand in the order in which the patches bring them. "keys" comes last because a rule
    // adds it to "arp keys" behind that patch's own tags. The separator also follows the last tag,
    // since membership is tested by looking for the tag with its comma.
    EXPECT_EQ (tags.tagClusters["Tags"], "acid, bass, arpeggio, multiOctave, keys, ");
    for (auto& p : patches)
        for (auto& tag : p.tags)
        {
            EXPECT_EQ (tags.getTagClusterKeyForTag (tag), "Tags") << tag;
            EXPECT_TRUE (tags.isTagPartOfCluster (tag, "tags")) << tag;
        }
    EXPECT_EQ (tags.allTags, juce::StringArray ({ "acid", "arpeggio", "bass", "keys", "multiOctave" }));
}

TEST (PatchTags, ClusterMembershipIsASubstringTestOfTagAndComma)
{
    PatchTagSettings settings;
    // The repeated "Sound" must not make a second key, and "empty" has no colon and gives no
    // cluster. "lead" and "beat" end their lists without a comma and must still be found as
    // members.
    settings.tagClusters = "Sound : monkeys, pad ,lead; Rhythm: lead, beat; Sound: monkeys, pad ,lead; empty";
    settings.generalTagName = "Other";

    juce::Array<TaggedPatch> patches { patch ("p", { "keys", "pad", "lead", "beat", "stray" }) };
    PatchTags tags;
    tags.prepare (patches, settings);

    EXPECT_EQ (tags.tagClusters.getAllKeys(), juce::StringArray ({ "Sound", "Rhythm", "Other" }));
    EXPECT_EQ (tags.getTagClusterKeyForTag ("keys"), "Sound") << "the end of the member monkeys";
    EXPECT_EQ (tags.getTagClusterKeyForTag ("lead"), "Sound") << "the first cluster listing it";
    EXPECT_EQ (tags.getTagClusterKeyForTag ("beat"), "Rhythm");
    EXPECT_EQ (tags.getTagClusterKeyForTag ("pad"), "Other") << "a blank before the comma hides the member";
    EXPECT_EQ (tags.tagClusters["Other"], "pad, stray, ");
    // The general cluster takes in only tags that a patch carried during prepare, so a tag nobody
    // has gets an empty key and not "Other".
    EXPECT_EQ (tags.getTagClusterKeyForTag ("unknown"), "");
    // The cluster's name is compared ignoring case, the tag itself is not.
    EXPECT_TRUE (tags.isTagPartOfCluster ("beat", "RHYTHM"));
    EXPECT_FALSE (tags.isTagPartOfCluster ("Beat", "Rhythm"));
    EXPECT_FALSE (tags.isTagPartOfCluster ("beat", "nowhere"));
}

TEST (PatchTags, TagGenerationModeWritesTagsForNameFile)
{
    // createTempFile only picks an unused name and creates nothing, so the directory can be made
    // under it.
    const auto folder = juce::File::createTempFile ("tags");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("tagsForName.txt");
    ASSERT_TRUE (file.replaceWithText ("old content that is longer than the new one", false, false, nullptr));

    juce::Array<TaggedPatch> patches { patch ("mid bass", { "bass", "Acid", "deep" }), patch ("empty") };
    PatchTagSettings settings;
    settings.dataDirectory = folder;

    // With the mode left at its default, prepare must not touch the file even though the data
    // directory is set.
    PatchTags notWriting;
    notWriting.prepare (patches, settings);
    EXPECT_EQ (file.loadFileAsString(), "old content that is longer than the new one");

    settings.tagGenerationMode = 1;
    PatchTags writing;
    writing.prepare (patches, settings);

    // Compared as raw content, so the line ends count too: each is a carriage return and a line
    // feed. Tags are written sorted, and a patch without tags still gets its line, with a blank
    // after the "=".
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(),
               "// ------ start of Tags for name -------\r\n"
               "Tags for name: mid bass = Acid, bass, deep\r\n"
               "Tags for name: empty = \r\n"
               "// ------ end of Tags for name -------\r\n\r\n");
    folder.deleteRecursively();
}

// A rule word gives its tag wherever the text's own case-ignoring search finds it in the name,
// letters outside ASCII included.
TEST (PatchTags, RuleWordsMatchWhereTheCaseIgnoringSearchFindsThem)
{
    struct Case { const char* name; const char* word; };
    // The last name is split into two literals because a hexadecimal escape runs on as long as hex
    // digits follow, and the "e" would become part of it.
    const Case cases[] = {
        { "Warm PAD", "pad" }, { "warm pad", "PAD" }, { "pad", "pads" }, { "Caf\xc3\xa9 keys", "CAF\xc3\x89" },
        { "\xd0\x91\xd0\xb0\xd1\x81", "\xd0\xb1\xd0\x90\xd0\xa1" }, { "Stra\xc3\x9f" "e", "STRASSE" },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String::fromUTF8 (c.name), word = juce::String::fromUTF8 (c.word);
        SCOPED_TRACE (name + " / " + word);
        juce::Array<TaggedPatch> patches { patch (name) };
        PatchTagSettings settings;
        // The first word fits none of the names, so the tag can only come from the second: one
        // matching word of a comma list is enough. The expected result is whatever
        // containsIgnoreCase says, so no case spells out its own answer.
        settings.automaticTagsFromNames = "found = nothing-like-it, " + word;
        PatchTags tags;
        tags.prepare (patches, settings);
        EXPECT_EQ (patches[0].tags.contains ("found"), name.containsIgnoreCase (word));
    }
}
