/*
 * Runs texts with datastrings through DatastringImport::importText against a real PluginModel and
 * checks the page, the files and the dialogs afterwards. One accepted page is applied to the
 * target page; several are offered as files when messages are allowed, and otherwise the first is
 * applied. The fixture empties the presets folder around each test, and its scripted dialogs
 * answer at once and log the calls. run() clears summary and finished, and the import's callback
 * fills them, so a test has to check finished before it relies on summary.
 */
#include "PersistenceTestHelpers.h"
#include "persistence/DatastringImport.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

#include <thread>

namespace
{
    // Answers the import's questions from a script and records everything it was asked and told,
    // together with whether each call came on the message thread.
    class ScriptedDialogs : public DatastringImportDialogs
    {
    public:
        void showMessage (const juce::String& title, const juce::String& text) override
        {
            note ("message");
            titles.add (title);
            texts.add (text);
        }

        // The answer is given before the call returns, so an import started on the message thread
        // has saved its files by the time run() returns.
        void askToSaveAll (std::function<void (bool)> answer) override
        {
            note ("saveAll");
            answer (saveAll);
        }

        void askHowToOverwrite (std::function<void (int)> answer) override
        {
            note ("overwrite");
            answer (overwriteAnswer);
        }

        // Without a chooser the answer is an empty juce::File, which stands for a cancelled
        // choice.
        void chooseOverwriteTarget (const juce::File& target, std::function<void (juce::File)> answer) override
        {
            note ("choose " + target.getFileName());
            answer (chooser ? chooser (target) : juce::File());
        }

        bool saveAll = true;
        // The answer 1 replaces files that exist, 2 keeps them, and 0 asks for each one through
        // chooseOverwriteTarget.
        int overwriteAnswer = 1;
        std::function<juce::File (const juce::File&)> chooser;

        juce::StringArray calls, titles, texts;
        bool offMessageThread = false;

    private:
        void note (const juce::String& call)
        {
            calls.add (call);
            if (! juce::MessageManager::existsAndIsCurrentThread())
                offMessageThread = true;
        }
    };

    class DatastringImportFixture : public ::testing::Test
    {
    protected:
        // presetFiles() is compared with exact counts, so a test must start with an empty folder.
        // The directories are set up first, before the path is copied from LoadSave.
        void SetUp() override
        {
            LoadSave::initialiseDirectories();
            presets = LoadSave::presetsDirectory;
            presets.deleteRecursively();
            ASSERT_TRUE (presets.createDirectory());
            ASSERT_TRUE (presets.isAChildOf (testsupport::testHome()));
        }

        void TearDown() override { presets.deleteRecursively(); }

        PatternModel& pattern (PageModel& p, int position) { return *model.getPatternModelForId (p.patternIds[position]); }

        // The page datastring of a page whose first pattern holds the given pattern string.
        juce::String pageDatastring (const juce::String& patternString, const juce::String& tag = "wdp1")
        {
            // Page 11 serves as scratch space and is reset by each call, so nothing from an
            // earlier pattern string remains in it. The tests import into other pages. The result
            // is returned as text, so two calls in one expression do not disturb one another.
            auto& source = *model.pages[11];
            source.init (true, true);
            pattern (source, 0).setActive (1, true);
            pattern (source, 0).setFromPatternString (patternString);
            std::unique_ptr<juce::XmlElement> element (model.loadSave->getXmlForPageModel (&source, 0, true));
            return LoadSave::convertStringToDatastring (element->toString(), tag);
        }

        DatastringImport::Outcome run (const juce::String& text, bool allowMessages)
        {
            // Reset here because one test may import several times. When the first page is applied
            // instead of files being saved, finished stays false. For an import on another thread
            // it becomes true later, once the message thread has done the saving.
            summary = {};
            finished = false;
            return DatastringImport::importText (model.pages[2], text, allowMessages, dialogs,
                                                 [this] (const DatastringImport::SaveSummary& s) { summary = s; finished = true; });
        }

        juce::Array<juce::File> presetFiles() const
        {
            return presets.findChildFiles (juce::File::findFiles, true, "*");
        }

        PluginModel model;
        juce::File presets;
        std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
        DatastringImport::SaveSummary summary;
        bool finished = false;
    };

    juce::String patternStringOf (PatternModel& p) { return p.getPatternStringForArea (0, p.length); }
}

TEST_F (DatastringImportFixture, OnePageDatastringIsAppliedToThePage)
{
    for (auto tag : { "wdp1", "tvp1" })
    {
        SCOPED_TRACE (tag);
        // The labels before a single page have no effect: the page is applied and no file y.pge is
        // written.
        const auto datastring = pageDatastring ("1|2V(50)|#|3", tag);
        EXPECT_EQ (run ("Folder: x\nFile: y.pge\n" + datastring, true), DatastringImport::Outcome::pageApplied);
        EXPECT_EQ (patternStringOf (pattern (*model.pages[2], 0)), "1|2V(50)|#|3");
        EXPECT_TRUE (dialogs->calls.isEmpty());
        EXPECT_TRUE (presetFiles().isEmpty());
    }

    // The real entry point with its window-based dialogs takes the same path and opens nothing.
    EXPECT_EQ (LoadSave::handleQorString (model.pages[3], pageDatastring ("4|-|5"), true), "");
    EXPECT_EQ (patternStringOf (pattern (*model.pages[3], 0)), "4|-|5");
}

TEST_F (DatastringImportFixture, TextsWithoutAnAcceptedPage)
{
    EXPECT_EQ (DatastringImport::getAcceptedTypeIds(), juce::StringArray ({ "wdp1", "tvp1" }));

    // The second text holds real page XML under a tag that is not accepted. In the last one a
    // single folder label outside the presets folder covers both pages, so no page is left.
    const juce::String texts[] = {
        LoadSave::convertStringToDatastring ("bpm:120;^bpm:120;", "tvs1"),
        pageDatastring ("1|2", "theType"),
        "just some words",
        "",
        "Folder: ../presets_new\n" + pageDatastring ("1") + "\n" + pageDatastring ("2"),
    };

    for (const auto& text : texts)
    {
        for (bool allowMessages : { true, false })
        {
            dialogs->calls.clear();
            dialogs->titles.clear();
            EXPECT_EQ (run (text, allowMessages), DatastringImport::Outcome::noCompatibleData) << text;
            EXPECT_EQ (dialogs->calls.size(), allowMessages ? 1 : 0);
            if (allowMessages)
            {
                EXPECT_EQ (dialogs->titles[0], "No Data");
                // texts is not cleared between the rounds, so the message of this run is its last
                // entry, while titles was cleared and holds it at index 0.
                EXPECT_EQ (dialogs->texts[dialogs->texts.size() - 1], "Sorry, no compatible data was found.");
            }
        }
    }
    EXPECT_TRUE (presets.getSiblingFile ("presets_new").findChildFiles (juce::File::findFiles, true, "*.pge").isEmpty());
    EXPECT_TRUE (presetFiles().isEmpty());
}

TEST_F (DatastringImportFixture, ContentThatIsNoPage)
{
    const auto song = LoadSave::convertStringToDatastring ("<song/>", "wdp1");
    const auto notXml = LoadSave::convertStringToDatastring ("plain words", "wdp1");

    // Well-formed XML with a root other than page is rejected with a message. Content that is no
    // XML counts as unreadable and stays silent even with messages on.
    EXPECT_EQ (run (song, true), DatastringImport::Outcome::pageRejected);
    ASSERT_EQ (dialogs->titles, juce::StringArray ({ "Error" }));
    EXPECT_EQ (dialogs->texts[0], "Couldn't load the data. Reason:\nFile format not compatible.");

    dialogs->calls.clear();
    EXPECT_EQ (run (song, false), DatastringImport::Outcome::pageRejected);
    EXPECT_EQ (run (notXml, true), DatastringImport::Outcome::unreadablePage);
    EXPECT_TRUE (dialogs->calls.isEmpty());
}

// A pasted page whose XML hung or overflowed the old parser is unreadable; the page is untouched.
TEST_F (DatastringImportFixture, HostilePastedPagesAreUnreadable)
{
    pattern (*model.pages[2], 0).setFromPatternString ("5|6|7");
    const auto deep = juce::String::repeatedString ("<page>", 100000);

    // The three contents are a page that is left open after a processing instruction, a nesting of
    // 100000 elements and an attribute in a tag that is not closed.
    for (const auto& content : { juce::String ("<page><?x?>"), deep, juce::String ("<page presetName=\"a\"") })
    {
        EXPECT_EQ (run (LoadSave::convertStringToDatastring (content, "wdp1"), true), DatastringImport::Outcome::unreadablePage);
        EXPECT_EQ (patternStringOf (pattern (*model.pages[2], 0)), "5|6|7");
    }
    EXPECT_TRUE (dialogs->calls.isEmpty());
}

TEST_F (DatastringImportFixture, SeveralPagesBecomeFilesAfterYes)
{
    // The recorder has to listen before the import starts, or it would miss the notice that the
    // preset list has changed.
    testsupport::ActionRecorder currentPage (*model.pages[model.currentPageNumber]);
    const auto first = pageDatastring ("1|2|3");
    const auto second = pageDatastring ("7|-|#");

    EXPECT_EQ (run ("Two pages:\n" + first + "\n" + second + "\n", true), DatastringImport::Outcome::filesOffered);
    ASSERT_TRUE (finished);
    EXPECT_TRUE (summary.confirmed);
    EXPECT_EQ (summary.written, 2);

    const auto files = presetFiles();
    ASSERT_EQ (files.size(), 2);
    for (auto& file : files)
    {
        EXPECT_EQ (file.getParentDirectory(), presets);
        EXPECT_EQ (file.getFileExtension(), ".pge");
        EXPECT_TRUE (file.getFileNameWithoutExtension().containsOnly ("0123456789abcdef"));
    }

    // The files are page presets that load.
    juce::StringArray loaded;
    for (auto& file : files)
    {
        ASSERT_TRUE (model.loadSave->setPageModelFromFile (model.pages[4], file, false, true));
        loaded.add (patternStringOf (pattern (*model.pages[4], 0)));
    }
    // The names are random, so the order of the files says nothing about the order of the pages.
    // Sorting makes the comparison independent of it.
    loaded.sort (false);
    EXPECT_EQ (loaded, juce::StringArray ({ "1|2|3", "7|-|#" }));

    EXPECT_EQ (dialogs->calls, juce::StringArray ({ "saveAll", "message" }));
    EXPECT_EQ (dialogs->titles[0], "Success!");
    EXPECT_EQ (dialogs->texts[0], "You can find the new files in the preset list now.");
    EXPECT_TRUE (currentPage.collect().contains ("thePresetListHasChanged"));
}

// A patch page with several datastrings is imported with messages off, on the message thread or
// on the rendering thread: no question may come of it; the first page is applied, nothing written.
TEST_F (DatastringImportFixture, SeveralPagesWithoutMessagesApplyTheFirst)
{
    const auto text = pageDatastring ("1|2|3") + "\n" + pageDatastring ("7|-|#");

    EXPECT_EQ (run (text, false), DatastringImport::Outcome::pageApplied);
    EXPECT_EQ (patternStringOf (pattern (*model.pages[2], 0)), "1|2|3");

    // Without this reset the pattern from the first import would satisfy the check below even if
    // the second import did nothing.
    model.pages[2]->init (true, true);
    DatastringImport::Outcome offThread {};
    std::thread renderer ([&] { offThread = run (text, false); });
    // join() must come before offThread and the page are read, since the renderer writes both.
    renderer.join();
    EXPECT_EQ (offThread, DatastringImport::Outcome::pageApplied);
    EXPECT_EQ (patternStringOf (pattern (*model.pages[2], 0)), "1|2|3");

    // Gives a question that was posted to the message thread a chance to show up before calls is
    // checked.
    testsupport::pumpMessages();
    EXPECT_TRUE (dialogs->calls.isEmpty());
    EXPECT_FALSE (finished);
    EXPECT_TRUE (presetFiles().isEmpty());
}

TEST_F (DatastringImportFixture, NoWritesNothing)
{
    testsupport::ActionRecorder currentPage (*model.pages[model.currentPageNumber]);
    dialogs->saveAll = false;

    // The outcome says that files were offered, not that they were saved. The answer is in
    // summary.confirmed, and the callback runs after a refusal too.
    EXPECT_EQ (run (pageDatastring ("1") + "\n" + pageDatastring ("2"), true), DatastringImport::Outcome::filesOffered);
    ASSERT_TRUE (finished);
    EXPECT_FALSE (summary.confirmed);
    EXPECT_EQ (dialogs->calls, juce::StringArray ({ "saveAll" }));
    EXPECT_TRUE (presetFiles().isEmpty());
    EXPECT_FALSE (currentPage.collect().contains ("thePresetListHasChanged"));
}

TEST_F (DatastringImportFixture, ExistingFilesAndTheOverwriteChoice)
{
    const auto bundle = "File: a.pge\n" + pageDatastring ("1") + "\nFile: b.pge\n" + pageDatastring ("2")
                      + "\nFile: c.pge\n" + pageDatastring ("3") + "\n";

    struct Case { int answer; int written; int kept; const char* aContent; const char* text; };
    // With a.pge and c.pge already there, answer 2 writes just b.pge: one written, two kept, and
    // the message gives the counts. Answer 1 writes all three, keeps none, and the message needs
    // no counts.
    const Case cases[] = {
        { 2, 1, 2, "old a", "You can find the new files in the preset list now.\nFiles saved: 1.\nExisting files kept: 2." },
        { 1, 3, 0, nullptr, "You can find the new files in the preset list now." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        // Files from the round before would count as existing, so the folder is built again.
        presets.deleteRecursively();
        presets.createDirectory();
        presets.getChildFile ("a.pge").replaceWithText ("old a");
        presets.getChildFile ("c.pge").replaceWithText ("old c");
        dialogs->calls.clear();
        dialogs->titles.clear();
        dialogs->texts.clear();
        dialogs->overwriteAnswer = c.answer;

        run (bundle, true);
        ASSERT_TRUE (finished);
        EXPECT_EQ (summary.written, c.written);
        EXPECT_EQ (summary.keptExisting, c.kept);
        EXPECT_EQ (dialogs->calls, juce::StringArray ({ "saveAll", "overwrite", "message" }));   // asked once
        EXPECT_TRUE (presets.getChildFile ("b.pge").existsAsFile());
        // A null aContent means the old text was replaced. The file then holds the decoded XML,
        // not the datastring.
        if (c.aContent != nullptr)
            EXPECT_EQ (presets.getChildFile ("a.pge").loadFileAsString(), c.aContent);
        else
            EXPECT_TRUE (presets.getChildFile ("a.pge").loadFileAsString().startsWith ("<?xml"));
        EXPECT_EQ (dialogs->titles[0], "Success!");
        EXPECT_EQ (dialogs->texts[0], c.text);
    }
}

TEST_F (DatastringImportFixture, AskingForEachFileAndHonestResults)
{
    presets.getChildFile ("a.pge").replaceWithText ("old a");
    presets.getChildFile ("b.pge").replaceWithText ("old b");
    const auto bundle = "File: a.pge\n" + pageDatastring ("1") + "\nFile: b.pge\n" + pageDatastring ("2") + "\n";

    // "Ask me for each file": the first goes under a new name typed without extension, the
    // second is cancelled.
    dialogs->overwriteAnswer = 0;
    dialogs->chooser = [this] (const juce::File& target)
    {
        return target.getFileName() == "a.pge" ? presets.getChildFile ("renamed") : juce::File();
    };

    run (bundle, true);
    ASSERT_TRUE (finished);
    EXPECT_EQ (dialogs->calls, juce::StringArray ({ "saveAll", "overwrite", "choose a.pge", "choose b.pge", "message" }));
    EXPECT_TRUE (presets.getChildFile ("renamed.pge").existsAsFile());
    EXPECT_EQ (presets.getChildFile ("a.pge").loadFileAsString(), "old a");
    EXPECT_EQ (presets.getChildFile ("b.pge").loadFileAsString(), "old b");
    // a.pge went to renamed.pge and counts as written although the old file stays. The cancelled
    // b.pge counts as kept.
    EXPECT_EQ (summary.written, 1);
    EXPECT_EQ (summary.keptExisting, 1);

    // Nothing written at all is not reported as success, and the preset list is not told.
    testsupport::ActionRecorder currentPage (*model.pages[model.currentPageNumber]);
    dialogs->calls.clear();
    dialogs->titles.clear();
    dialogs->texts.clear();
    // Both targets exist, so answer 2 leaves nothing to write: zero written, two kept.
    dialogs->overwriteAnswer = 2;
    run (bundle, true);
    ASSERT_TRUE (finished);
    EXPECT_EQ (summary.written, 0);
    EXPECT_EQ (dialogs->titles, juce::StringArray ({ "No files saved" }));
    EXPECT_EQ (dialogs->texts[0], "No file was written.\nExisting files kept: 2.");
    EXPECT_FALSE (currentPage.collect().contains ("thePresetListHasChanged"));
}

TEST_F (DatastringImportFixture, DatastringsThatDoNotDecodeAreCountedAsFailures)
{
    // A body that passes the check but is no zlib stream.
    const juce::String body ("AAAAAAAAAAAAAAAA");
    // The check is worked out for this body, so the frame passes and the failure can come only
    // from decoding: sixteen "A" decode to twelve zero bytes, and a zlib stream cannot start with
    // those.
    const auto broken = "qorswdp1_" + LoadSave::create2charCheckstringFromString (body) + body + "_wdp1qore";
    ASSERT_TRUE (LoadSave::isValidDatastring (broken));

    // The failure of bad.pge must neither stop good.pge from being written nor leave an empty file
    // behind.
    run ("File: good.pge\n" + pageDatastring ("1") + "\nFile: bad.pge\n" + broken + "\n", true);
    ASSERT_TRUE (finished);
    EXPECT_EQ (summary.written, 1);
    EXPECT_EQ (summary.failed, 1);
    EXPECT_FALSE (presets.getChildFile ("bad.pge").exists());
    EXPECT_EQ (dialogs->texts[0], "You can find the new files in the preset list now.\nFiles saved: 1.\nFiles that could not be written: 1.");

    // A single one of them changes nothing and shows nothing.
    const auto before = patternStringOf (pattern (*model.pages[2], 0));
    dialogs->calls.clear();
    EXPECT_EQ (run (broken, true), DatastringImport::Outcome::unreadablePage);
    EXPECT_TRUE (dialogs->calls.isEmpty());
    EXPECT_EQ (patternStringOf (pattern (*model.pages[2], 0)), before);
}

TEST_F (DatastringImportFixture, AnImportOnAnotherThreadAsksOnTheMessageThread)
{
    const auto bundle = pageDatastring ("1") + "\n" + pageDatastring ("2");
    const auto foreign = LoadSave::convertStringToDatastring ("x", "tvs1");

    std::thread worker ([&]
    {
        run (bundle, true);
        DatastringImport::importText (model.pages[5], foreign, true, dialogs);
    });
    worker.join();

    EXPECT_TRUE (dialogs->calls.isEmpty());   // nothing was asked on the worker
    // Three calls are due: saveAll and "Success!" from the bundle, and "No Data" from the foreign
    // text. They arrive when the queue is pumped; the wait also covers finished, which the
    // callback sets.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return finished && dialogs->calls.size() == 3; }));
    EXPECT_FALSE (dialogs->offMessageThread);
    EXPECT_EQ (summary.written, 2);
    EXPECT_EQ (presetFiles().size(), 2);
    EXPECT_TRUE (dialogs->titles.contains ("No Data"));
    EXPECT_TRUE (dialogs->titles.contains ("Success!"));
}

TEST_F (DatastringImportFixture, DamagedInputWritesNothing)
{
    const auto good = pageDatastring ("1|2|3").removeCharacters (" ");
    const auto pageBefore = patternStringOf (pattern (*model.pages[2], 0));
    // A fixed seed repeats the same 300 texts in each run, so a failure can be reproduced.
    juce::Random random (99);

    for (int round = 0; round < 300; ++round)
    {
        // The first piece is a beginning that lacks at least one character, the second an end that
        // may be the whole datastring. Up to three characters are then overwritten with "Z", so
        // some rounds may still hold a readable page.
        auto candidate = good.substring (0, random.nextInt (good.length()));
        candidate << "\n" << good.substring (random.nextInt (good.length()));
        for (int n = random.nextInt (4); --n >= 0;)
            candidate = candidate.replaceSection (random.nextInt (candidate.length()), 1, "Z");

        const auto outcome = run (candidate, false);
        EXPECT_NE (outcome, DatastringImport::Outcome::filesOffered) << candidate;
        if (outcome == DatastringImport::Outcome::pageApplied)
            EXPECT_EQ (patternStringOf (pattern (*model.pages[2], 0)), "1|2|3");
        else
            EXPECT_EQ (patternStringOf (pattern (*model.pages[2], 0)), pageBefore);
    }
    EXPECT_TRUE (presetFiles().isEmpty());
    EXPECT_TRUE (dialogs->calls.isEmpty());
}
