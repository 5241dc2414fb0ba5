#include "UiTestSupport.h"
#include "RecordingPlatformServices.h"
#include "../generator/GeneratorTestSupport.h"
#include "patches/PatchModel.h"
#include "ui/TagSearchPanel.h"

#include <atomic>
#include <thread>

namespace
{
    class RestoreConcurrencyTest : public ::testing::Test
    {
    protected:
        // A saved state on the edit page (the main page would invalidate the whole library) with
        // a search text, selected tags and an active patch.
        static std::unique_ptr<juce::XmlElement> stateWith (const juce::String& search, const juce::StringArray& tags,
                                                           const juce::String& activePatch)
        {
            auto xml = std::make_unique<juce::XmlElement> ("Generator");
            auto* general = xml->createNewChildElement ("general");
            general->setAttribute ("currentPageIndex", 1);
            general->setAttribute ("searchString", search);
            general->setAttribute ("selectedTags", tags.joinIntoString (GeneratorModel::tagSeparator));
            general->setAttribute ("activePatchModelName", activePatch);
            return xml;
        }

        testsupport::RecordingPlatformServices platform;
        PluginModel plugin;
        GeneratorModel& generator = *plugin.generatorModel;
    };
}

// The host restores projects on a thread of its own while the user types into the tag search panel
// and clicks its tags. The restore reads and renders on its thread and leaves the search text, the
// tags and the filter to the message thread, so the panel never reads them while they change; the
// sanitizer reports any such read. The last restore is what stays.
TEST_F (RestoreConcurrencyTest, RestoresOnTheHostsThreadWhileTheSearchPanelIsTypedInto)
{
    ASSERT_TRUE (uitest::screenAvailable);
    const auto tags = generator.allTags;
    ASSERT_GE (tags.size(), 3);
    ASSERT_GE (generator.patchModels.size(), 2);

    TagSearchPanel panel (&plugin);
    panel.setWidthForCalculation (334);
    panel.setBounds (0, 0, 334, panel.getHeightCalculated());
    panel.addToDesktop (0);
    panel.setVisible (true);
    // The left column mirrors every generator message into its panels; the panel stands alone here.
    struct Mirror : public juce::ActionListener
    {
        Mirror (GeneratorModel& model, TagSearchPanel& p) : generator (model), shown (p) { generator.addActionListener (this); }
        ~Mirror() override { generator.removeActionListener (this); }
        void actionListenerCallback (const juce::String& message) override { shown.setDisplayFromModel (message); }
        GeneratorModel& generator;
        TagSearchPanel& shown;
    } mirror (generator, panel);

    juce::StringArray lastTags (tags[1]);
    lastTags.add (tags[2]);
    const auto first = stateWith ("a", juce::StringArray (tags[0]), generator.patchModels[0]->name);
    const auto last = stateWith ({}, lastTags, generator.patchModels[1]->name);
    // The host restores only after the panel had an input since its last restore, so inputs and
    // restores interleave on any machine; typing stops once the last restore begins, so that one
    // replaces whatever was typed before it.
    constexpr int restores = 6;
    std::atomic<int> inputs { 0 };
    std::atomic<bool> lastRestoreBegun { false };
    std::thread host ([&]
    {
        for (int i = 0; i < restores; ++i)
        {
            while (inputs.load() <= i)
                std::this_thread::yield();
            lastRestoreBegun = i == restores - 1;
            generator.setModelFromXml (i % 2 == 0 ? first.get() : last.get());
            // a save between the restore and the message thread's part of it
            generator.getXmlFromModel();
        }
    });

    const juce::StringArray typed { "pad", "bass", "", "arp" };
    bool delivered = true;
    for (int input = 0; ! lastRestoreBegun.load() && delivered; ++input)
    {
        panel.searchEditor.setText (typed[input % typed.size()], true);
        panel.searchEditor.onReturnKey();
        if (auto* chip = panel.tagLabels[tags[input % 3]][0]; chip != nullptr && chip->onClick != nullptr)
            chip->onClick();
        delivered = testsupport::flushMessages();
        ++inputs;
    }
    if (! delivered)
        inputs = restores;
    host.join();
    ASSERT_TRUE (delivered);
    // The restore's part for the message thread, then the messages that part sends to the panel.
    ASSERT_TRUE (testsupport::flushMessages());
    ASSERT_TRUE (testsupport::flushMessages());

    EXPECT_EQ (generator.searchString, "");
    EXPECT_EQ (generator.selectedTags, lastTags);
    EXPECT_EQ (panel.searchEditor.getText(), "");
    EXPECT_EQ (generator.activePatchModel.load(), generator.patchModels[1]);
    EXPECT_TRUE (generator.patchModels[1]->hasGeneratedData) << "the restore rendered the active patch on its thread";
    EXPECT_EQ (static_cast<int> (generator.currentPageIndex), 1);
}
