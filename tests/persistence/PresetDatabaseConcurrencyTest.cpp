#include "PersistenceTestHelpers.h"
#include "persistence/LoadSave.h"
#include "persistence/TagBrowserDataModel.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

#include <atomic>
#include <thread>

// A scan thread re-tags page files through the plug-in model's file service while the message
// thread reads the database for the browser and loads a damaged page file of its own.
TEST (PresetDatabaseConcurrency, BrowserReadsFinishedSnapshotsWhileAScanRuns)
{
    PluginModel model;
    testsupport::TemporaryFolder temporary;
    const auto presets = temporary.get().getChildFile ("presets");
    constexpr int numFiles = 6;

    auto* pattern = model.getPatternModelForId (model.pages[1]->patternIds[0]);
    pattern->setActive (1, true);
    pattern->setFromPatternString ("1|2|#|3");
    std::unique_ptr<juce::XmlElement> element (model.loadSave->getXmlForPageModel (model.pages[1], 0, false));

    juce::Array<juce::File> files;
    for (int i = 0; i < numFiles; ++i)
    {
        files.add (presets.getChildFile ("Pack/p" + juce::String (i) + ".pge"));
        files.getLast().getParentDirectory().createDirectory();
        ASSERT_TRUE (files.getLast().replaceWithText (element->toString()));
    }
    const auto broken = temporary.get().getChildFile ("broken.pge");
    ASSERT_TRUE (broken.replaceWithText ("<page versionCode=\"99.0\"/>"));

    TagBrowserDataModel database (presets, "*.pge", "newPresetSelected", model.loadSave.get());
    model.loadSave->productVariantCode = "0";   // so that the newer page is refused with a reason

    std::atomic<bool> scanning { true }, readerStarted { false };
    std::atomic<int> incomplete { 0 }, wrongReasons { 0 }, snapshotsSeen { 0 };

    testsupport::runOnThreads (2, [&] (int thread)
    {
        if (thread == 0)
        {
            // The scans start only once the reader reads, so that the two really overlap.
            while (! readerStarted.load())
                std::this_thread::yield();

            const auto start = juce::Time::getCurrentTime();
            for (int round = 1; round <= 8; ++round)
            {
                // Two seconds later each round, so every file is tagged again.
                for (auto& file : files)
                    file.setLastModificationTime (start + juce::RelativeTime::seconds (2.0 * round));
                database.scanBaseDirectoryNonThreaded (nullptr);
                if (model.loadSave->getLastError().isNotEmpty())
                    wrongReasons++;
            }
            scanning = false;
            return;
        }

        do
        {
            const auto content = database.getContent();
            ++snapshotsSeen;
            readerStarted = true;

            // A published snapshot is one scan's finished work: all files with their tag lists.
            if (! content->files.empty())
            {
                bool complete = (int) content->files.size() == numFiles && content->tagCategories.contains ("Package");
                for (const auto& entry : content->files)
                    complete = complete && entry.second.tags.size() == 11;
                if (! complete)
                    incomplete++;
            }

            const bool refused = ! model.loadSave->setPageModelFromFile (model.pages[3], broken, true, true);
            if (! refused || ! model.loadSave->getLastError().startsWith ("The file was saved with a newer version"))
                wrongReasons++;
        }
        while (scanning.load());
    });

    EXPECT_GT (snapshotsSeen.load(), 0);
    EXPECT_EQ (incomplete.load(), 0);
    EXPECT_EQ (wrongReasons.load(), 0);
    EXPECT_EQ (database.getContent()->files.size(), (size_t) numFiles);
    EXPECT_FALSE (database.isScanning.load());
}
