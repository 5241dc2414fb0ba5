#include "GeneratorTestSupport.h"
#include "patches/PatchModel.h"

#include <thread>

using namespace generatortest;

namespace
{
    class GeneratorRestoreTest : public ::testing::Test
    {
    protected:
        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;
    };
}

// A restore on the host's state thread renders there, but what the views read (search text, tags
// and filter, page) changes only when the message thread gets to it; a save that comes between
// writes the restored state all the same, and the messages follow the restore as on the message
// thread.
TEST_F (GeneratorRestoreTest, ARestoreOffTheMessageThreadLeavesTheViewsPartToItAndASaveBetweenWritesTheRestoredState)
{
    const auto tags = generator.allTags;
    ASSERT_GE (tags.size(), 2);
    auto* active = generator.patchModels[3];

    juce::XmlElement state ("Generator");
    auto* general = state.createNewChildElement ("general");
    general->setAttribute ("currentPageIndex", 1);
    general->setAttribute ("bpm", 97.5);
    general->setAttribute ("searchString", "bass");
    general->setAttribute ("selectedTags", tags[1] + "|not a tag|" + tags[0]);
    general->setAttribute ("activePatchModelName", active->name);

    generator.setSearchString ("pad");
    generator.selectTag (tags[2], true);
    testsupport::pumpMessages();

    MessageLog log ({ &generator });
    std::thread host ([&] { generator.setModelFromXml (&state); });
    host.join();

    // Rendered and set on the host's thread...
    EXPECT_EQ (generator.bpm.load(), 97.5);
    EXPECT_EQ (generator.activePatchModel.load(), active);
    EXPECT_TRUE (active->hasGeneratedData);
    // ...the views' part waits for the message thread...
    EXPECT_EQ (generator.searchString, "pad");
    EXPECT_EQ (generator.selectedTags, juce::StringArray (tags[2]));
    EXPECT_EQ (static_cast<int> (generator.currentPageIndex), 0);

    // ...and a save meanwhile is the restored state.
    const auto saved = generator.getXmlFromModel();
    const auto* savedGeneral = saved->getChildByName ("general");
    ASSERT_NE (savedGeneral, nullptr);
    EXPECT_EQ (savedGeneral->getStringAttribute ("searchString"), "bass");
    EXPECT_EQ (savedGeneral->getStringAttribute ("selectedTags"), tags[1] + "|" + tags[0]);
    EXPECT_EQ (savedGeneral->getIntAttribute ("currentPageIndex"), 1);
    EXPECT_EQ (savedGeneral->getStringAttribute ("activePatchModelName"), active->name);

    const auto messages = log.collect();
    EXPECT_EQ (generator.searchString, "bass");
    juce::StringArray restoredTags (tags[1]);
    restoredTags.add (tags[0]);
    EXPECT_EQ (generator.selectedTags, restoredTags);
    EXPECT_EQ (static_cast<int> (generator.currentPageIndex), 1);
    ASSERT_FALSE (messages.isEmpty());
    EXPECT_EQ (messages[messages.size() - 1], "gmSetModelFromXml");
    EXPECT_FALSE (messages.contains ("gmSelectTag")) << "the restored filter is applied silently, as in every restore";
    EXPECT_EQ (stateText (generator), singleLine (*saved)) << "the save between and the save after agree";
}

// A restore on the host's thread drops its own messages, not those the user's actions send on the
// message thread while it runs: the restore is held inside its render of the active patch while
// the user switches the generator's page.
TEST_F (GeneratorRestoreTest, ARestoreOnTheHostsThreadLeavesTheMessageThreadsOwnMessagesAlone)
{
    juce::XmlElement state ("Generator");
    auto* general = state.createNewChildElement ("general");
    general->setAttribute ("activePatchModelName", generator.patchModels[3]->name);

    std::atomic<std::thread::id> hostThread {};
    std::atomic<bool> held { false };
    juce::WaitableEvent released;
    plugin.offlineRenderCheckpoint = [&] (juce::int64)
    {
        if (std::this_thread::get_id() == hostThread.load() && ! held.exchange (true))
            released.wait();   // the test signals it in every case
    };

    MessageLog log ({ &generator });
    std::thread host ([&]
    {
        hostThread = std::this_thread::get_id();
        generator.setModelFromXml (&state);
    });
    const bool reached = testsupport::pumpUntil ([&] { return held.load(); });

    generator.setCurrentPageIndex (2);
    released.signal();
    host.join();
    plugin.offlineRenderCheckpoint = nullptr;

    ASSERT_TRUE (reached);
    const auto messages = log.collect();
    EXPECT_TRUE (messages.contains ("gmPageIndex")) << messages.joinIntoString (" ");
    // the restore's own messages stay dropped; its closing message follows it
    EXPECT_EQ (messages[messages.size() - 1], "gmSetModelFromXml");
}
