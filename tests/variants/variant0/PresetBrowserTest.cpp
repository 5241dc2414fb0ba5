#include "ui/UiTestSupport.h"
#include "ImageFixtures.h"
#include "RecordingPlatformServices.h"
#include "persistence/PackageImport.h"
#include "ui/PluginLookAndFeel.h"
#include "ui/TagBrowserComponent.h"

namespace
{
    // Tags from the file name: "Trigger:Chords" for names with "Chord", else "Trigger:Single notes";
    // the package tag of the folder a preset lies in, last.
    class NameTagger final : public TagGenerator
    {
    public:
        explicit NameTagger (juce::File presetFolder) : folder (presetFolder) {}

        juce::StringArray generateTags (juce::File file, juce::String) override
        {
            juce::StringArray tags (file.getFileName().contains ("Chord") ? "Trigger:Chords" : "Trigger:Single notes");
            const auto package = getPackageTagStringForFileOrDirectory (file);
            if (package.isNotEmpty())
                tags.add (package);
            return tags;
        }

        juce::String getPackageTagStringForFileOrDirectory (juce::File item) override
        {
            const auto relative = item.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
            if (! item.isAChildOf (folder) || (! relative.containsChar ('/') && ! item.isDirectory()))
                return {};
            return "Package:" + relative.upToFirstOccurrenceOf ("/", false, false);
        }

        juce::File folder;
    };

    class Recorder : public juce::ActionListener
    {
    public:
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    };

    class PresetBrowser : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::createTempFile ("browser");
            folder = root.getChildFile ("presets");
            folder.createDirectory();
        }

        void TearDown() override { root.deleteRecursively(); }

        void addPreset (const juce::String& relativePath)
        {
            auto file = folder.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("<page/>");
        }

        // The database as the browser finds it after a scan.
        std::unique_ptr<TagBrowserDataModel> scannedDatabase()
        {
            auto database = std::make_unique<TagBrowserDataModel> (folder, "*.pge", "newPresetSelected", &tagger);
            database->scanBaseDirectoryNonThreaded (nullptr);
            return database;
        }

        juce::StringArray shown (const TagBrowserComponent& browser) const
        {
            juce::StringArray names;
            for (const auto& path : browser.filesToShow)
                names.add (juce::File (path).getRelativePathFrom (folder).replaceCharacter ('\\', '/'));
            return names;
        }

        static juce::Image tileImage (juce::ImageButton* button) { return button->getNormalImage(); }

        testsupport::RecordingPlatformServices platform;
        juce::File root, folder;
        NameTagger tagger { juce::File() };
    };
}

TEST_F (PresetBrowser, PackageTilesForNoneTwoAndThreePackages)
{
    tagger.folder = folder;
    PackageBrowserComponent tiles;
    tiles.setSize (364, 400);

    EXPECT_EQ (tiles.initAndReturnHeight (folder, &tagger), 86);
    EXPECT_EQ (tiles.viewAllButton->getBounds(), juce::Rectangle<int> (27, 9, 150, 77));
    EXPECT_EQ (tiles.packageButtons.size(), 0);

    // Ordering rule: package tile k (from 1) is the k-th tag in the iteration order of a
    // juce::HashMap of 101 slots (hash slots ascending), not the alphabetical order; odd k goes
    // right of the view-all column, even k starts the next row.
    for (int packages : { 2, 3 })
    {
        folder.deleteRecursively();
        const char* names[] = { "Bass", "Chords", "Drums" };
        juce::HashMap<juce::String, int> order (101);
        for (int i = 0; i < packages; ++i)
        {
            addPreset (juce::String (names[i]) + "/A.pge");
            order.set (juce::String ("Package:") + names[i], i);
        }

        EXPECT_EQ (tiles.initAndReturnHeight (folder, &tagger), 172) << packages;
        int k = 1;
        for (juce::HashMap<juce::String, int>::Iterator it (order); it.next(); ++k)
        {
            ASSERT_TRUE (tiles.packageButtons.contains (it.getKey()));
            const juce::Rectangle<int> expected (k % 2 == 1 ? 186 : 27, 9 + (k / 2) * 86, 150, 77);
            EXPECT_EQ (tiles.packageButtons[it.getKey()]->getBounds(), expected) << it.getKey();
        }
    }

    // a cover that is a folder, or a damaged one (a package arrives from anywhere), shows the
    // no-cover picture; a real cover is shown as it is
    folder.deleteRecursively();
    addPreset ("Bass/A.pge");
    addPreset ("Keys/A.pge");
    addPreset ("Drums/A.pge");
    folder.getChildFile ("Bass/cover.png").createDirectory();
    juce::Image cover (juce::Image::RGB, 40, 20, true);
    cover.clear (cover.getBounds(), juce::Colours::green);
    {
        juce::FileOutputStream stream (folder.getChildFile ("Keys/cover.png"));
        juce::PNGImageFormat().writeImageToStream (cover, stream);
    }
    const auto damagedCover = imagefixtures::damagedPngs (imagefixtures::pngOf (cover)).front();
    ASSERT_TRUE (imagefixtures::writeFile (folder.getChildFile ("Drums/cover.png"), damagedCover.bytes));
    tiles.initAndReturnHeight (folder, &tagger);
    const auto noCover = PackageBrowserComponent::getNoCoverImage();
    EXPECT_EQ (tileImage (tiles.packageButtons["Package:Bass"]).getPixelAt (100, 50), noCover.getPixelAt (100, 50));
    EXPECT_TRUE (uitest::coloursMatch (tileImage (tiles.packageButtons["Package:Keys"]).getPixelAt (5, 5), juce::Colours::green, 0));
    ASSERT_TRUE (tiles.packageButtons.contains ("Package:Drums"));
    EXPECT_EQ (tileImage (tiles.packageButtons["Package:Drums"]).getPixelAt (100, 50), noCover.getPixelAt (100, 50)) << damagedCover.name;

    // a click hands over tag, info and image before the message
    folder.getChildFile ("Keys/info.txt").replaceWithText ("Soft keys");
    tiles.initAndReturnHeight (folder, &tagger);
    Recorder recorder;
    tiles.addActionListener (&recorder);
    tiles.packageButtons["Package:Keys"]->onClick();
    EXPECT_EQ (tiles.clickedPackageTag, "Package:Keys");
    EXPECT_EQ (tiles.clickedPackageInfo, "Soft keys");
    testsupport::pumpMessages();
    EXPECT_EQ (recorder.messages, juce::StringArray ("packageClicked"));
    tiles.removeActionListener (&recorder);
}

TEST_F (PresetBrowser, FilteringByTagsAndSearchAndTheSortOrder)
{
    tagger.folder = folder;
    for (auto name : { "apple Chord.pge", "Zebra.pge", "Drums/Kick.pge", "Drums/Chord Hits.pge", "Bass/deep Chord.pge" })
        addPreset (name);
    auto database = scannedDatabase();
    TagBrowserComponent browser (database.get(), nullptr);
    browser.setSize (1054, 590);

    // case-sensitive order by code point: capitals before small letters
    EXPECT_EQ (shown (browser), juce::StringArray ({ "Bass/deep Chord.pge", "Drums/Chord Hits.pge", "Drums/Kick.pge",
                                                     "Zebra.pge", "apple Chord.pge" }));
    EXPECT_EQ (browser.displayedCategories, juce::StringArray ({ "Package", "Trigger" }));

    // tags combine across categories
    database->addOrRemoveSearchTag ({ "Trigger", "Chords" });
    testsupport::pumpMessages();
    EXPECT_EQ (shown (browser), juce::StringArray ({ "Bass/deep Chord.pge", "Drums/Chord Hits.pge", "apple Chord.pge" }));
    database->addOrRemoveSearchTag ({ "Package", "Drums" });
    testsupport::pumpMessages();
    EXPECT_EQ (shown (browser), juce::StringArray ("Drums/Chord Hits.pge"));

    // a package click starts over: search text and tags cleared, then only its own tag
    browser.searchTextEditor.setText ("zzz", true);
    testsupport::pumpMessages();
    browser.packageBrowser.packageButtons["Package:Bass"]->onClick();
    testsupport::pumpMessages();
    EXPECT_EQ (database->searchString, "");
    EXPECT_EQ (database->activeSearchTags.size(), 1);
    EXPECT_EQ (shown (browser), juce::StringArray ("Bass/deep Chord.pge"));

    // the view-all tile lists everything again, with the help picture
    browser.packageBrowser.viewAllButton->onClick();
    testsupport::pumpMessages();
    EXPECT_EQ (shown (browser).size(), 5);
    EXPECT_TRUE (database->activeSearchTags.isEmpty());

    // the search ignores case and reads the path below the preset folder, so a package's name finds
    // all its presets
    browser.searchTextEditor.setText ("dRUMs", true);
    testsupport::pumpMessages();
    EXPECT_EQ (shown (browser), juce::StringArray ({ "Drums/Chord Hits.pge", "Drums/Kick.pge" }));
}

TEST_F (PresetBrowser, SelectionsAreDeliveredOncePerSecondAndNeverDropped)
{
    tagger.folder = folder;
    for (auto name : { "A.pge", "B.pge", "C.pge" })
        addPreset (name);
    auto database = scannedDatabase();
    TagBrowserComponent browser (database.get(), nullptr);
    browser.setSize (1054, 590);
    juce::int64 now = 1000;
    browser.clockSeconds = [&now] { return now; };
    browser.lastSelectionTime = 999;
    Recorder recorder;
    browser.addActionListener (&recorder);

    browser.fileListBox.selectRow (0);
    EXPECT_TRUE (database->lastSelectedFile.endsWith ("A.pge"));
    // a second selection within the same second waits for the second to end
    browser.fileListBox.selectRow (1);
    EXPECT_TRUE (database->lastSelectedFile.endsWith ("A.pge"));
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (recorder.messages, juce::StringArray ("newPresetSelected"));

    now = 1001;
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return recorder.messages.size() == 2; }));
    EXPECT_TRUE (database->lastSelectedFile.endsWith ("B.pge"));

    // a double click: the click's load (one second later), then the switch to the page view
    now = 1002;
    recorder.messages.clear();
    browser.listBoxItemDoubleClicked (1, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                           &browser, &browser, juce::Time(), {}, juce::Time(), 2, false));
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (recorder.messages, juce::StringArray ({ "newPresetSelected", "tagBrowserDoubleclick" }));
    browser.removeActionListener (&recorder);
}

TEST_F (PresetBrowser, TheListWaitsWhileAScanRuns)
{
    tagger.folder = folder;
    addPreset ("A.pge");
    addPreset ("B.pge");
    auto database = scannedDatabase();
    TagBrowserComponent browser (database.get(), nullptr);
    ASSERT_EQ (browser.filesToShow.size(), 2);

    database->isScanning = true;
    database->searchString = "A";
    database->sendActionMessage ("tagDataChange");
    ASSERT_TRUE (testsupport::flushMessages());
    EXPECT_EQ (browser.filesToShow.size(), 2) << "no rebuild while the scan runs";

    // the rebuild that waited comes once the scan is over
    database->isScanning = false;
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return browser.filesToShow.size() == 1; }));
}

TEST_F (PresetBrowser, ImportingAPackageThroughTheChooser)
{
    tagger.folder = folder;
    addPreset ("Old.pge");
    auto database = scannedDatabase();
    juce::Component page;
    TagBrowserComponent browser (database.get(), &page);
    browser.setSize (1054, 590);

    juce::ZipFile::Builder builder;
    for (auto path : { "Strings/Slow Chord.pge", "Strings/Fast.pge" })
        builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock ("<page/>", 7), true), 6, path, juce::Time::getCurrentTime());
    const auto archive = root.getChildFile ("Strings.zip");
    {
        juce::FileOutputStream out (archive);
        builder.writeToStream (out, nullptr);
    }

    // cancelled: nothing
    browser.addPackage();
    ASSERT_EQ (platform.fileRequests.size(), 1u);
    EXPECT_EQ (platform.fileRequests[0].title, "Choose a package...");
    EXPECT_EQ (platform.fileRequests[0].patterns, "*.zip");
    EXPECT_EQ (platform.fileRequests[0].parent, &page);
    EXPECT_FALSE (database->rescannedSinceCreation);

    platform.fileAnswers.push_back ({ archive });
    browser.addPackage();
    // the scan runs behind its window; the browser follows once it has ended
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! database->isRescanInWindowPending(); }));
    EXPECT_TRUE (database->rescannedSinceCreation);
    EXPECT_TRUE (browser.packageBrowser.packageButtons.contains ("Package:Strings"));
    testsupport::pumpMessages();
    EXPECT_EQ (shown (browser), juce::StringArray ({ "Old.pge", "Strings/Fast.pge", "Strings/Slow Chord.pge" }));
    EXPECT_EQ (platform.countBoxes ("message"), 0);

    // a file that is no archive says so and rescans nothing
    database->rescannedSinceCreation = false;
    const auto text = root.getChildFile ("notes.zip");
    text.replaceWithText ("not an archive");
    browser.importPackage (text);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! database->isRescanInWindowPending(); }));
    ASSERT_EQ (platform.countBoxes ("message"), 1);
    EXPECT_EQ (platform.boxes.back().title, "Attention");
    EXPECT_EQ (platform.boxes.back().message, PackageImport::notAZipMessage);
    EXPECT_EQ (platform.boxes.back().associatedComponent, &page);
    EXPECT_FALSE (database->rescannedSinceCreation);
}

// Unpacking a package of thousands of entries held the message thread for most of a minute. The
// import now runs on the thread of a task of the database's queue, behind its progress window:
// queued behind a rescan, it has written nothing when the call returns and the scan still waits
// for the message thread to end it; once the queue has run, the files are there and listed.
TEST_F (PresetBrowser, AnImportRunsInTheDatabasesQueueNotOnTheMessageThread)
{
    tagger.folder = folder;
    addPreset ("Old.pge");
    auto database = scannedDatabase();
    juce::Component page;
    TagBrowserComponent browser (database.get(), &page);

    juce::ZipFile::Builder builder;
    for (auto path : { "Strings/Slow Chord.pge", "Strings/Fast.pge" })
        builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock ("<page/>", 7), true), 6, path, juce::Time::getCurrentTime());
    const auto archive = root.getChildFile ("Strings.zip");
    {
        juce::FileOutputStream out (archive);
        builder.writeToStream (out, nullptr);
    }

    browser.rescanButton.onClick();
    ASSERT_TRUE (database->isRescanInWindowPending());
    browser.importPackage (archive);
    EXPECT_FALSE (folder.getChildFile ("Strings").exists()) << "the import waits for its turn in the queue";

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! database->isRescanInWindowPending(); }));
    EXPECT_TRUE (folder.getChildFile ("Strings/Fast.pge").existsAsFile());
    testsupport::pumpMessages();
    EXPECT_EQ (shown (browser), juce::StringArray ({ "Old.pge", "Strings/Fast.pge", "Strings/Slow Chord.pge" }));
    EXPECT_EQ (platform.countBoxes ("message"), 0);
}

// The layout at the size the Presets page gives, and a picture with two packages.
TEST_F (PresetBrowser, LayoutAndPictureWithTwoPackages)
{
    tagger.folder = folder;
    for (auto name : { "Bass/Deep.pge", "Bass/Round Chord.pge", "Keys/Chord Stabs.pge", "Keys/Soft.pge", "Lead.pge" })
        addPreset (name);
    auto database = scannedDatabase();
    PluginLookAndFeel look;
    TagBrowserComponent browser (database.get(), nullptr);
    browser.setLookAndFeel (&look);
    browser.setSize (1054, 590);

    const int d = 417;
    EXPECT_EQ (browser.fileListBox.getBounds(), juce::Rectangle<int> (260, 0, d, 590));
    EXPECT_EQ (browser.tagPanel.getBounds(), juce::Rectangle<int> (10, 40, 240, 550));
    EXPECT_EQ (browser.coverImageComponent.getBounds(), juce::Rectangle<int> (d + 270, 1, 450, 186));
    EXPECT_EQ (browser.packageViewport.getBounds(), juce::Rectangle<int> (d + 270, 252, 364, 338));
    EXPECT_EQ (browser.packageBrowser.getBounds(), juce::Rectangle<int> (0, 0, 364, 172));
    EXPECT_EQ (browser.addPackageButton.getBounds(), juce::Rectangle<int> (1024, 211, 24, 20));
    EXPECT_EQ (browser.rescanButton.getBounds(), juce::Rectangle<int> (960, 211, 60, 20));

    const auto image = uitest::paint (browser);
    browser.setLookAndFeel (nullptr);
    // the view-all tile's orange at the top left of the package area
    EXPECT_TRUE (uitest::coloursMatch (image.getPixelAt (d + 270 + 27 + 75, 252 + 9 + 60), juce::Colour (255, 106, 0), 2));

    const auto file = juce::File (HALVORSINE_BINARY_DIR).getChildFile ("preset-browser.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}

// The host may close the editor while the rescan runs or while the question about presets that
// exist already is open. Neither runs a message loop inside the browser's button: the scan and the
// import belong to the database and finish, and the browser that is gone is left alone.
TEST_F (PresetBrowser, ClosingTheEditorDuringTheRescanOrTheReplaceQuestionLetsThemFinish)
{
    tagger.folder = folder;
    const auto fast = folder.getChildFile ("Strings/Fast.pge");
    const auto slow = folder.getChildFile ("Strings/Slow.pge");

    juce::ZipFile::Builder builder;
    for (auto path : { "Strings/Fast.pge", "Strings/Slow.pge" })
        builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock ("<page new=\"1\"/>", 15), true), 6, path,
                          juce::Time::getCurrentTime());
    const auto archive = root.getChildFile ("Strings.zip");
    {
        juce::FileOutputStream out (archive);
        builder.writeToStream (out, nullptr);
    }

    struct Case { const char* closedDuring; bool replace; };
    for (const auto& c : { Case { "the rescan", false }, Case { "the question, answered Replace", true },
                           Case { "the question, answered Cancel", false } })
    {
        SCOPED_TRACE (c.closedDuring);
        slow.deleteFile();
        addPreset ("Strings/Fast.pge");
        auto database = scannedDatabase();
        platform.boxes.clear();

        juce::Component page;
        auto browser = std::make_unique<TagBrowserComponent> (database.get(), &page);

        if (juce::String (c.closedDuring) == "the rescan")
        {
            slow.replaceWithText ("<page/>");   // new since the database's last scan
            browser->rescanButton.onClick();
            ASSERT_TRUE (database->isRescanInWindowPending());
        }
        else
        {
            platform.fileAnswers.push_back ({ archive });
            platform.okCancelAnswers.push_back (c.replace);
            bool slowExistedWhenAsked = true;
            platform.whenAskedOkCancel = [&] { slowExistedWhenAsked = slow.exists(); };
            browser->addPackageButton.onClick();

            // the question comes once the first pass, behind its window, has found the presets
            ASSERT_TRUE (testsupport::pumpUntil ([&] { return platform.countBoxes ("okCancel") == 1; }));
            const auto& box = platform.boxes.back();
            EXPECT_EQ (box.title, "Attention");
            EXPECT_EQ (box.message, "These presets exist already:\nStrings/Fast.pge\n\nReplace them with the package's files?");
            EXPECT_EQ (box.button1, "Replace");
            EXPECT_EQ (box.button2, "Cancel");
            EXPECT_EQ (box.associatedComponent, &page);
            EXPECT_TRUE (box.withCallback) << "a box that waits would run a message loop inside the button";
            // the answer starts the second pass at once, on the task's thread
            EXPECT_FALSE (slowExistedWhenAsked) << "nothing is written before the answer";
            platform.whenAskedOkCancel = nullptr;
        }

        browser.reset();
        // the answer, then the scan it starts
        ASSERT_TRUE (testsupport::flushMessages());
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! database->isRescanInWindowPending(); }));

        const bool imported = c.replace;
        const bool scanned = imported || juce::String (c.closedDuring) == "the rescan";
        EXPECT_EQ (database->rescannedSinceCreation, scanned);
        EXPECT_EQ (fast.loadFileAsString() == "<page new=\"1\"/>", imported);
        EXPECT_EQ (database->getContent()->files.count ("Strings/Slow.pge") == 1, scanned);
        EXPECT_EQ (platform.countBoxes ("message"), 0);
    }
}
