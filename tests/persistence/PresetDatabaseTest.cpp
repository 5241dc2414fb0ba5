/*
 * Exercises a TagBrowserDataModel from scan to reopening: it lists the presets under a folder, has
 * them tagged, publishes the result through getContent, and keeps the entries in fileData.xml for
 * the next instance. In the fixture tests, addPreset writes files with a known stamp, open builds
 * a database over them, and a scan is then judged by its snapshot, its action messages and the XML
 * on disk. All databases a fixture test opens share one recording generator, so its tally runs on
 * across a reopen and must be cleared or compared with an earlier count. The page tests use a
 * plug-in model's loadSave as the generator instead.
 */
#include "OutsideFixtures.h"
#include "PersistenceTestHelpers.h"
#include "persistence/LoadSave.h"
#include "persistence/TagBrowserDataModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

#include <set>

namespace
{
    // Tags every file with its own name, and counts what it was asked for.
    class RecordingTagGenerator final : public TagGenerator
    {
    public:
        // Gives one tag that differs per file name and one that is the same for all of them, so a
        // test can see both how values are gathered and how repeats are merged.
        juce::StringArray generateTags (juce::File file, juce::String text) override
        {
            // Both lists grow by one entry per call, so their sizes count the taggings and the
            // same index belongs to the same call.
            tagged.add (file.getFileName());
            texts.add (text);
            return { "Name:" + file.getFileNameWithoutExtension(), "Kind:Preset" };
        }

        juce::String getPackageTagStringForFileOrDirectory (juce::File) override { return {}; }

        juce::StringArray tagged, texts;
    };

    // Months count from 0, so 5 is June, and the final false makes the fields UTC. The texts
    // compared with this stamp therefore do not depend on the time zone of the machine.
    const juce::Time fixedTime (2026, 5, 1, 12, 0, 0, 0, false);   // 1 June 2026, local time

    // Member order matters here: folder is initialised from temporary, so temporary has to be
    // declared first. Databases opened in a test body are locals and go away before the generator
    // they point to.
    class PresetDatabase : public ::testing::Test
    {
    protected:
        testsupport::TemporaryFolder temporary;
        // Naming the folder does not create it; addPreset does that with its first file. A test
        // that adds no preset opens its database over a folder that nobody has made yet.
        juce::File folder = temporary.get().getChildFile ("presets");
        RecordingTagGenerator generator;

        juce::File databaseFile() const { return folder.getChildFile ("fileData.xml"); }

        // The path is relative to the folder and may contain subfolders, which are created as
        // needed. The checks are EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        juce::File addPreset (const juce::String& path, juce::Time time = fixedTime)
        {
            auto file = folder.getChildFile (path);
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (file.replaceWithText ("<page/>"));
            // The stamp has to be set after the text is written, since writing gives the file the
            // current time.
            EXPECT_TRUE (file.setLastModificationTime (time));
            return file;
        }

        std::unique_ptr<TagBrowserDataModel> open()
        {
            return std::make_unique<TagBrowserDataModel> (folder, "*.pge", "newPresetSelected", &generator);
        }

        // Collecting into a set makes the comparison independent of the order in which the
        // database holds its files.
        static std::set<juce::String> keys (const TagBrowserDataModel& database)
        {
            std::set<juce::String> result;
            for (const auto& entry : database.getContent()->files)
                result.insert (entry.first);
            return result;
        }

        // An unknown key gives an empty list, the same as an entry without tags, so tests that
        // care about the difference also check keys.
        static juce::StringArray tagTexts (const TagBrowserDataModel& database, const juce::String& key)
        {
            juce::StringArray texts;
            const auto content = database.getContent();
            // The iterator and the end it is compared with must come from one snapshot, which is
            // why the content is fetched once and held.
            const auto entry = content->files.find (key);
            if (entry != content->files.end())
                for (const auto& tag : entry->second.tags)
                    texts.add (tag.toString());
            return texts;
        }

        // The stored element of a key, as a copy.
        std::unique_ptr<juce::XmlElement> storedElement (const juce::String& key) const
        {
            // A missing or unreadable database gives a null root and so a null result. The key is
            // looked for in the first attribute only, which makes the position of fileName part of
            // what callers check. The match is copied because root is destroyed on return.
            const auto root = juce::parseXML (databaseFile());
            if (root != nullptr)
                for (auto* element : root->getChildWithTagNameIterator ("file"))
                    if (element->getAttributeName (0) == "fileName" && element->getAttributeValue (0) == key)
                        return std::make_unique<juce::XmlElement> (*element);
            return nullptr;
        }

        // Checks the written database with an independent XML parser.
        void expectWellFormedDatabase()
        {
            const auto process = testsupport::runProcess ({ "xmllint", "--noout", databaseFile().getFullPathName() });
            // A failed ASSERT leaves only this helper, not the test that called it; it avoids
            // judging an exit code of a process that never ran.
            ASSERT_TRUE (process.started) << "xmllint (libxml2-utils) is missing";
            EXPECT_EQ (process.exitCode, 0u) << process.output;
        }
    };
}

//==================================================================================================
TEST_F (PresetDatabase, FirstScanTagsEveryPresetAndWritesTheDatabaseOnce)
{
    addPreset ("Top.pge");
    addPreset ("Bass/Deep.pge");
    addPreset ("Bass/More/Deeper.pge");
    // Does not match the "*.pge" pattern given in open, so it must appear neither among the keys
    // nor in the count of tagged files.
    addPreset ("Bass/readme.txt");

    auto database = open();
    // Attached before the scan, because only messages sent from here on can be recorded.
    testsupport::ActionRecorder messages (*database);
    EXPECT_TRUE (database->getContent()->files.empty());

    database->scanBaseDirectoryNonThreaded (nullptr);

    EXPECT_EQ (keys (*database), (std::set<juce::String> { "Bass/Deep.pge", "Bass/More/Deeper.pge", "Top.pge" }));
    EXPECT_EQ (generator.tagged.size(), 3);
    // The generator gets the text handed to the constructor, once per tagged file.
    EXPECT_EQ (generator.texts, juce::StringArray ({ "newPresetSelected", "newPresetSelected", "newPresetSelected" }));
    EXPECT_EQ (tagTexts (*database, "Bass/More/Deeper.pge"), juce::StringArray ({ "Name:Deeper", "Kind:Preset" }));
    // Categories come out sorted, although the generator names "Name" before "Kind". "Kind"
    // appears once for three files that all carry it.
    EXPECT_EQ (database->getContent()->tagCategories, juce::StringArray ({ "Kind", "Name" }));
    EXPECT_EQ (database->getContent()->tagValues.at ("Name"), juce::StringArray ({ "Deep", "Deeper", "Top" }));
    EXPECT_FALSE (database->isScanning.load());
    // One message stands for the whole scan, however many files it tagged.
    EXPECT_EQ (messages.collect(), juce::StringArray ("tagDataChange"));

    ASSERT_TRUE (databaseFile().existsAsFile());
    expectWellFormedDatabase();
    EXPECT_TRUE (databaseFile().loadFileAsString().contains ("\r\n"));
    const auto written = storedElement ("Bass/Deep.pge");
    ASSERT_NE (written, nullptr);
    // The order of the attributes is fixed too: storedElement has already found fileName at index
    // 0, so hashData and tags follow at 1 and 2.
    ASSERT_EQ (written->getNumAttributes(), 3);
    EXPECT_EQ (written->getAttributeName (1), "hashData");
    EXPECT_EQ (written->getAttributeValue (1), TagBrowserDataModel::getModificationTimeText (fixedTime));
    EXPECT_EQ (written->getAttributeName (2), "tags");
    EXPECT_EQ (written->getAttributeValue (2), "Name:Deep,Kind:Preset");

    // Nothing changed on disk: nothing is tagged, written or sent.
    const juce::Time oldTime (2020, 0, 1, 0, 0, 0, 0, false);
    // An old stamp serves as a probe: any write during the next scan would replace 2020 with the
    // current time.
    ASSERT_TRUE (databaseFile().setLastModificationTime (oldTime));
    messages.clear();
    database->scanBaseDirectoryNonThreaded (nullptr);
    EXPECT_EQ (generator.tagged.size(), 3);
    EXPECT_EQ (databaseFile().getLastModificationTime(), oldTime);
    EXPECT_TRUE (messages.collect().isEmpty());

    // Another database over the same folder trusts the stored entries: its first scan only builds
    // the tag lists, which it announces.
    auto reopened = open();
    // The entries are there before this instance has scanned, so they were read from fileData.xml
    // when it was constructed.
    EXPECT_EQ (keys (*reopened), keys (*database));
    EXPECT_EQ (tagTexts (*reopened, "Top.pge"), juce::StringArray ({ "Name:Top", "Kind:Preset" }));
    testsupport::ActionRecorder reopenedMessages (*reopened);
    reopened->scanBaseDirectoryNonThreaded (nullptr);
    // Still 3, counted over both databases, so the second one tagged nothing.
    EXPECT_EQ (generator.tagged.size(), 3);
    EXPECT_EQ (reopened->getContent()->tagCategories, juce::StringArray ({ "Kind", "Name" }));
    EXPECT_EQ (reopenedMessages.collect(), juce::StringArray ("tagDataChange"));
}

// Traces the tolerance step by step. Offsets of 1000 and -1000 ms lie exactly one second from the
// first stamp and are ignored. 2000 is beyond it, so the file is tagged and 2000 becomes the new
// reference. 3000 is then only one second away and is ignored, while 4000 is two seconds away and
// is tagged.
TEST_F (PresetDatabase, OnlyFilesTouchedByMoreThanASecondAreTaggedAgain)
{
    const auto file = addPreset ("Bass/Deep.pge");
    auto database = open();
    database->scanBaseDirectoryNonThreaded (nullptr);
    // Created after the first scan, so the message of that scan is not counted in the steps below.
    testsupport::ActionRecorder messages (*database);

    // Offsets from the first stamp; a file is tagged again when it moved by more than a second
    // from the stamp of its last tagging.
    struct Step { int offsetMs; bool tagged; };
    for (const auto step : { Step { 1000, false }, Step { -1000, false }, Step { 2000, true }, Step { 3000, false },
                             Step { 4000, true } })
    {
        SCOPED_TRACE (step.offsetMs);
        const auto taggedBefore = generator.tagged.size();
        ASSERT_TRUE (file.setLastModificationTime (fixedTime + juce::RelativeTime::milliseconds (step.offsetMs)));
        // Clearing per step lets the size checked below be the number of messages from this one
        // scan.
        messages.clear();

        database->scanBaseDirectoryNonThreaded (nullptr);

        EXPECT_EQ (generator.tagged.size(), taggedBefore + (step.tagged ? 1 : 0));
        EXPECT_EQ (messages.collect().size(), step.tagged ? 1 : 0);
    }
}

// A vanished file has to disappear from all three places: the entries, the value lists built from
// them, and the written database. Nothing needs tagging here, yet the change is still announced.
TEST_F (PresetDatabase, DeletedPresetLeavesTheDatabase)
{
    addPreset ("Top.pge");
    const auto doomed = addPreset ("Bass/Deep.pge");
    auto database = open();
    database->scanBaseDirectoryNonThreaded (nullptr);
    testsupport::ActionRecorder messages (*database);

    ASSERT_TRUE (doomed.deleteFile());
    database->scanBaseDirectoryNonThreaded (nullptr);

    EXPECT_EQ (keys (*database), (std::set<juce::String> { "Top.pge" }));
    EXPECT_EQ (database->getContent()->tagValues.at ("Name"), juce::StringArray ("Top"));
    EXPECT_EQ (messages.collect(), juce::StringArray ("tagDataChange"));
    EXPECT_FALSE (databaseFile().loadFileAsString().contains ("Deep"));
}

// A colon is part of many preset names: the entry the scan stores for one is read back, so the
// preset keeps its tags instead of being tagged again on every start.
TEST_F (PresetDatabase, ANameWithAColonKeepsItsStoredEntry)
{
    addPreset ("Intro: Soft.pge");
    // Looks like a Windows path with a drive letter, the form most easily mistaken for an absolute
    // path when the entry is read back.
    addPreset ("C:Soft.pge");
    // The temporary database is gone after this statement, so what the next one knows can only
    // come from the file.
    open()->scanBaseDirectoryNonThreaded (nullptr);

    generator.tagged.clear();
    auto database = open();
    EXPECT_EQ (keys (*database), (std::set<juce::String> { "C:Soft.pge", "Intro: Soft.pge" }));
    database->scanBaseDirectoryNonThreaded (nullptr);
    EXPECT_TRUE (generator.tagged.isEmpty()) << generator.tagged.joinIntoString (", ");
}

TEST_F (PresetDatabase, DamagedDatabaseIsRebuiltFromTheFiles)
{
    const auto stamp = TagBrowserDataModel::getModificationTimeText (fixedTime);
    // The generator never produces "Stored:Yes", so finding that tag after the scan proves the
    // entry was kept, and "Name:Good" proves the file was tagged afresh. The stamp equals that of
    // the file, so age is no reason to drop it.
    const auto good = "<file fileName=\"Good.pge\" hashData=\"" + stamp + "\" tags=\"Stored:Yes\"/>";

    struct Case { const char* name; juce::String text; bool goodEntryKept; };
    // The first two texts cost the whole database, since there is no usable files root. In the
    // others only the entry of Bad.pge is rejected and its good neighbour survives. The number in
    // place of a date is fixedTime in milliseconds, so it is refused for its form although it
    // names the right moment.
    const Case cases[] = {
        { "not XML", "<files><file fileName=", false },
        { "a foreign root", "<presets>" + good + "</presets>", false },
        { "no tags attribute", "<files>" + good + "<file fileName=\"Bad.pge\" hashData=\"" + stamp + "\"/></files>", true },
        { "a date that does not exist", "<files>" + good + "<file fileName=\"Bad.pge\" hashData=\"2026-02-31 12:00:00\" tags=\"\"/></files>", true },
        { "an absurd date", "<files>" + good + "<file fileName=\"Bad.pge\" hashData=\"99999-99-99 99:99:99\" tags=\"\"/></files>", true },
        { "a number in place of a date", "<files>" + good + "<file fileName=\"Bad.pge\" hashData=\"1780315200000\" tags=\"\"/></files>", true },
        { "a name leaving the folder", "<files>" + good + "<file fileName=\"../Bad.pge\" hashData=\"" + stamp + "\" tags=\"\"/></files>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Also removes the database written for the previous case, so every case starts from its
        // own text.
        folder.deleteRecursively();
        addPreset ("Good.pge");
        addPreset ("Bad.pge");
        // Comes after addPreset, which creates the folder the database is written to.
        ASSERT_TRUE (databaseFile().replaceWithText (c.text));
        generator.tagged.clear();

        auto database = open();
        database->scanBaseDirectoryNonThreaded (nullptr);

        EXPECT_EQ (keys (*database), (std::set<juce::String> { "Bad.pge", "Good.pge" }));
        EXPECT_EQ (tagTexts (*database, "Bad.pge"), juce::StringArray ({ "Name:Bad", "Kind:Preset" }));
        EXPECT_EQ (tagTexts (*database, "Good.pge"), c.goodEntryKept ? juce::StringArray ("Stored:Yes")
                                                                     : juce::StringArray ({ "Name:Good", "Kind:Preset" }));
        EXPECT_EQ (generator.tagged, c.goodEntryKept ? juce::StringArray ("Bad.pge") : juce::StringArray ({ "Bad.pge", "Good.pge" }));
        expectWellFormedDatabase();
        // Opened without a scan, so the two entries must have come from the repaired file.
        EXPECT_EQ (open()->getContent()->files.size(), 2u);
    }

    // Damage is replaced even when no preset is left to tag.
    folder.deleteRecursively();
    // No addPreset follows that would create the folder after its deletion.
    folder.createDirectory();
    ASSERT_TRUE (databaseFile().replaceWithText ("garbage"));
    // With no preset present there is no entry to add or remove, so the unreadable database itself
    // must be reason enough to write a new one.
    open()->scanBaseDirectoryNonThreaded (nullptr);
    expectWellFormedDatabase();
}

TEST_F (PresetDatabase, StoredEntriesAsWritten)
{
    addPreset ("Bass/Deep.pge");
    const auto stamp = TagBrowserDataModel::getModificationTimeText (fixedTime);
    // Reading is lenient: tag names in other cases, single quotes, a backslash as separator and
    // spaces around a tag are accepted. The last two tags do not have exactly one colon, so they
    // are kept as empty tags rather than dropped.
    ASSERT_TRUE (databaseFile().replaceWithText (
        "<FILES><File fileName=\"Bass\\Deep.pge\" hashData=\"" + stamp + "\" tags='Rhythm:Contains strum,Patterns:Many pattern groups ,a:b:c,plain'/></FILES>"));

    auto database = open();
    EXPECT_EQ (keys (*database), (std::set<juce::String> { "Bass/Deep.pge" }));
    EXPECT_EQ (tagTexts (*database, "Bass/Deep.pge"),
               juce::StringArray ({ "Rhythm:Contains strum", "Patterns:Many pattern groups", ":", ":" }));

    // The empty tags name no category; they are written back as lone colons.
    database->scanBaseDirectoryNonThreaded (nullptr);
    EXPECT_TRUE (generator.tagged.isEmpty());
    EXPECT_EQ (database->getContent()->tagCategories, juce::StringArray ({ "Patterns", "Rhythm" }));
    const auto written = storedElement ("Bass/Deep.pge");
    // Found under the key with a forward slash, which shows that the scan rewrote the database in
    // its own form even though no file was tagged.
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("tags"), "Rhythm:Contains strum,Patterns:Many pattern groups,:,:");
}

//==================================================================================================
TEST_F (PresetDatabase, TagTextsAndNames)
{
    struct Case { const char* text; const char* category; const char* value; };
    // A text is split only if it has exactly one colon outside quotes, and both halves are
    // trimmed. "a:b:c" has two and "plain" has none, so both give an empty tag. In the last case
    // the quoted colon does not count, and the quotes stay in the category.
    const Case cases[] = {
        { "Rhythm:Contains strum", "Rhythm", "Contains strum" },
        { " Patterns : Many pattern groups ", "Patterns", "Many pattern groups" },
        { "a:b:c", "", "" },
        { "plain", "", "" },
        { "\"x:y\":z", "\"x:y\"", "z" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto tag = TagInfo::fromString (c.text);
        EXPECT_EQ (tag.category, c.category);
        EXPECT_EQ (tag.value, c.value);
    }

    auto database = open();
    const auto base = folder.getFullPathName();
    EXPECT_EQ (database->getStringWithoutBaseDirectory (base + "/Bass/Deep.pge"), "Bass/Deep.pge");
    // The base path occurs twice here, and only the one in front may be removed.
    EXPECT_EQ (database->getStringWithoutBaseDirectory (base + "/Bass" + base + ".pge"), "Bass" + base + ".pge");
    // A path outside the base folder keeps all its parts and loses just the leading slash.
    EXPECT_EQ (database->getStringWithoutBaseDirectory ("/elsewhere/Deep.pge"), "elsewhere/Deep.pge");
}

TEST_F (PresetDatabase, SearchTagsToggle)
{
    auto database = open();
    testsupport::ActionRecorder messages (*database);
    const TagInfo strum { "Rhythm", "Contains strum" }, triplets { "Rhythm", "Contains triplets" }, bass { "Package", "Bass" };

    // The same call adds a tag that is absent and removes one that is present. After three
    // additions the list is strum, bass, triplets; passing strum again leaves bass, triplets in
    // their old order.
    database->addOrRemoveSearchTag (strum);
    database->addOrRemoveSearchTag (bass);
    database->addOrRemoveSearchTag (triplets);
    EXPECT_EQ (database->getActiveSearchTagsForCategory ("Rhythm"), juce::Array<TagInfo> ({ strum, triplets }));
    // Categories are compared with case, so "rhythm" finds nothing.
    EXPECT_TRUE (database->getActiveSearchTagsForCategory ("rhythm").isEmpty());

    database->addOrRemoveSearchTag (strum);
    EXPECT_EQ (database->activeSearchTags, juce::Array<TagInfo> ({ bass, triplets }));
    EXPECT_EQ (messages.collect(), juce::StringArray ({ "searchTagChange", "searchTagChange", "searchTagChange", "searchTagChange" }));
}

TEST_F (PresetDatabase, ModificationTimeTexts)
{
    EXPECT_EQ (TagBrowserDataModel::getModificationTimeText (juce::Time (0)), "1970-01-01 00:00:00");
    // The 999 milliseconds are cut off, not rounded up to 12:00:00.
    EXPECT_EQ (TagBrowserDataModel::getModificationTimeText (juce::Time ((juce::int64) 951825599999)), "2000-02-29 11:59:59");
    // One millisecond before 1970 belongs to the second that ends there, so negative times round
    // down, not towards zero.
    EXPECT_EQ (TagBrowserDataModel::getModificationTimeText (juce::Time ((juce::int64) -1)), "1969-12-31 23:59:59");
    // A file that does not exist gets the text of time 0 instead of an error.
    EXPECT_EQ (TagBrowserDataModel::getModificationTimeText (folder.getChildFile ("missing.pge")), "1970-01-01 00:00:00");

    for (auto* valid : { "1970-01-01 00:00:00", "2000-02-29 23:59:59", "2026-12-31 12:30:00" })
        EXPECT_TRUE (TagBrowserDataModel::isModificationTimeText (valid)) << valid;

    // Right digits are not enough: the day must exist (2026 is no leap year, unlike 2000 above),
    // the hour must stay below 24 and the minute below 60. The layout is strict as well, and the
    // last text is refused although it is a real date in the right form.
    for (auto* invalid : { "", "2026-02-29 00:00:00", "2026-13-01 00:00:00", "2026-12-01 24:00:00", "2026-12-01 10:60:00",
                           "2026-12-01T10:00:00", "12 Dec 2026 10:00:00", "-026-12-01 10:00:00", "1899-12-31 23:59:59" })
        EXPECT_FALSE (TagBrowserDataModel::isModificationTimeText (invalid)) << invalid;
}

//==================================================================================================
// The database of a plug-in model tags with the plug-in model's file service.
TEST (PresetDatabaseWithPages, ScanTagsPageFilesThroughTheFileService)
{
    PluginModel model;
    testsupport::TemporaryFolder temporary;
    const auto presets = temporary.get().getChildFile ("presets");
    ASSERT_TRUE (presets.getChildFile ("Bass").createDirectory());

    auto* pattern = model.getPatternModelForId (model.pages[2]->patternIds[0]);
    pattern->setActive (1, true);
    pattern->setFromPatternString ("1|#");
    // The caller owns the returned element, so it is taken into a unique_ptr at once.
    std::unique_ptr<juce::XmlElement> element (model.loadSave->getXmlForPageModel (model.pages[2], 0, false));
    ASSERT_TRUE (presets.getChildFile ("Bass/Deep.pge").replaceWithText (element->toString()));

    // Declared after the model whose loadSave it points to, so it is destroyed first.
    TagBrowserDataModel database (presets, "*.pge", "newPresetSelected", model.loadSave.get());
    database.scanBaseDirectoryNonThreaded (nullptr);

    const auto content = database.getContent();
    // Stops the test here if the entry is missing, because the at below would throw.
    ASSERT_EQ (content->files.count ("Bass/Deep.pge"), 1u);
    // The package tag comes last and takes its value from the folder the file lies in.
    EXPECT_EQ (content->files.at ("Bass/Deep.pge").tags.getLast().toString(), "Package:Bass");
    EXPECT_EQ (content->tagCategories, juce::StringArray ({ "Melody", "Package", "Patterns", "Rhythm", "Trigger" }));
    EXPECT_EQ (content->tagValues.at ("Patterns"), juce::StringArray ({ "One pattern group", "Only melodic" }));
}

// A preset folder of 20,000 files: the first scan (every file tagged through the file service, the
// database written, once by walking the list of elements for every file it added) and the rescan
// that finds nothing new both end within the hang guard, and the database holds every file.
TEST (PresetDatabaseWithPages, AScanOfTwentyThousandPresetsEnds)
{
    PluginModel model;
    testsupport::TemporaryFolder temporary;
    const auto presets = temporary.get().getChildFile ("presets");

    auto* pattern = model.getPatternModelForId (model.pages[2]->patternIds[0]);
    pattern->setActive (1, true);
    pattern->setFromPatternString ("1|#");
    std::unique_ptr<juce::XmlElement> element (model.loadSave->getXmlForPageModel (model.pages[2], 0, false));
    const auto text = element->toString();

    // 20 folders of 1000 files give the 20,000 entries checked below. All files share one text, so
    // the page is turned into XML only once.
    constexpr int packages = 20, perPackage = 1000;
    for (int p = 0; p < packages; ++p)
    {
        const auto package = presets.getChildFile ("Package " + juce::String (p));
        ASSERT_TRUE (package.createDirectory());
        for (int i = 0; i < perPackage; ++i)
            ASSERT_TRUE (package.getChildFile ("Preset " + juce::String (i) + ".pge").replaceWithText (text));
    }

    TagBrowserDataModel database (presets, "*.pge", "newPresetSelected", model.loadSave.get());
    testsupport::withinHangGuard ("the first scan", [&] { database.scanBaseDirectoryNonThreaded (nullptr); });
    ASSERT_EQ (database.getContent()->files.size(), (size_t) (packages * perPackage));
    EXPECT_EQ (database.getContent()->files.at ("Package 7/Preset 123.pge").tags.getLast().toString(), "Package:Package 7");

    TagBrowserDataModel reopened (presets, "*.pge", "newPresetSelected", model.loadSave.get());
    // Checked before the rescan, so the full count must come from reading the stored database.
    ASSERT_EQ (reopened.getContent()->files.size(), (size_t) (packages * perPackage));
    testsupport::withinHangGuard ("the rescan", [&] { reopened.scanBaseDirectoryNonThreaded (nullptr); });
    EXPECT_EQ (reopened.getContent()->files.size(), (size_t) (packages * perPackage));
}

// A preset whose name is not UTF-8 once overflowed a buffer when its key was made, and a Latin-1
// name was left out without a word; a link loop listed presets again under ever longer paths.
TEST_F (PresetDatabase, NamesThatAreNotUtf8AndLinkLoops)
{
    addPreset ("Bass/Deep.pge");
    // The byte e9 is an accented e in Latin-1, but before a full stop it is not valid UTF-8.
    testsupport::writeFileWithRawName (folder, "Caf\xe9.pge", "<page/>");
    testsupport::writeFileWithRawName (folder.getChildFile ("Bass"), "bad\x80\xff.pge", "<page/>");
    // Leads from Bass back to the preset folder. Following it would list the same file again as
    // Bass/loop/Bass/Deep.pge, and so on without end.
    testsupport::makeLink (folder.getChildFile ("Bass/loop"), "..");
    // Points to itself and so never resolves to a file or folder.
    testsupport::makeLink (folder.getChildFile ("self"), "self");

    auto database = open();
    testsupport::withinHangGuard ("the scan", [&] { database->scanBaseDirectoryNonThreaded (nullptr); return true; });

    EXPECT_EQ (keys (*database), (std::set<juce::String> { "Bass/Deep.pge" }));
    EXPECT_EQ (generator.tagged, juce::StringArray ("Deep.pge"));

    // Copied so that it can be sorted, since the order in which a folder is listed depends on the
    // file system.
    auto refused = database->getContent()->refusedNames;
    refused.sort (false);
    // A refused name is reported with its full path and a reason, and each byte that is not UTF-8
    // is shown as the character of the same number, so e9 becomes U+00E9.
    EXPECT_EQ (refused, juce::StringArray (folder.getFullPathName() + "/Bass/bad" + juce::String::charToString (0x80)
                                               + juce::String::charToString (0xff) + ".pge (not UTF-8)",
                                           folder.getFullPathName() + "/Caf" + juce::String::charToString (0xe9) + ".pge (not UTF-8)"));
}

// A "~" in front (which juce::File reads as a home folder) and a backslash (which older stored
// databases use as a separator) are ordinary characters of a preset's name: such a preset is stored
// and found like any other, and its stored entry holds, so it is not tagged again on every start.
TEST_F (PresetDatabase, NamesWithATildeOrABackslashKeepTheirEntries)
{
    struct Case { const char* name; std::vector<juce::String> paths; };
    // In the last case a backslash inside a name and a real subfolder would collapse into one key
    // if backslashes were always turned into slashes, so both presets must stay apart.
    const Case cases[] = {
        { "a tilde in front", { "~Drone.pge" } },
        { "a folder named with a tilde", { "~/Soft.pge", "~Pads/Warm.pge" } },
        { "a backslash inside", { "Lead\\Soft.pge" } },
        { "a backslash in front", { "\\Lead.pge" } },
        { "a backslash beside a folder of the same name", { "Lead\\Soft.pge", "Lead/Soft.pge" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        std::set<juce::String> expected;
        for (const auto& path : c.paths)
        {
            // Not getChildFile, which would put "~Drone.pge" in a home folder.
            const juce::File file (folder.getFullPathName() + "/" + path);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText ("<page/>"));
            ASSERT_TRUE (file.setLastModificationTime (fixedTime));
            // The key is the path exactly as given, with no escaping or replacement of characters.
            expected.insert (path);
        }
        generator.tagged.clear();

        auto database = open();
        database->scanBaseDirectoryNonThreaded (nullptr);
        EXPECT_EQ (keys (*database), expected);
        EXPECT_EQ (generator.tagged.size(), (int) c.paths.size());
        // The way back from key to file must give the same path, so a tilde must not be expanded
        // here either.
        for (const auto& path : c.paths)
            EXPECT_EQ (database->getFileForKey (path).getFullPathName(), folder.getFullPathName() + "/" + path);
        expectWellFormedDatabase();

        auto reopened = open();
        EXPECT_EQ (keys (*reopened), expected);
        testsupport::ActionRecorder messages (*reopened);
        reopened->scanBaseDirectoryNonThreaded (nullptr);
        EXPECT_EQ (keys (*reopened), expected);
        // The generator was not cleared after the first scan, so an unchanged count means the
        // rescan tagged nothing.
        EXPECT_EQ (generator.tagged.size(), (int) c.paths.size()) << generator.tagged.joinIntoString (", ");
        // Only the tag lists, which a read does not build, are announced; the entries stand.
        EXPECT_EQ (messages.collect(), juce::StringArray ("tagDataChange"));
    }
}
