#include "PersistenceTestHelpers.h"
#include "persistence/LoadSave.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

#include <atomic>
#include <thread>

// Rendering threads read patch pages from datastrings through the one LoadSave of the plug-in
// model while the message thread reads its last-error text after a failed file load. Each thread
// sees the reason of its own last read only: a success reads as no error, and another thread's
// failure never shows up.
TEST (LoadSaveConcurrency, PageReadsOnSeveralThreadsShareOneLoadSave)
{
    PluginModel model;
    auto& loadSave = *model.loadSave;

    auto* source = model.pages[0];
    auto* first = model.getPatternModelForId (source->patternIds[0]);
    first->setActive (1, true);
    first->setFromPatternString ("0|1V(50)|#|2B|-|3S(2)");
    std::unique_ptr<juce::XmlElement> element (loadSave.getXmlForPageModel (source, 0, true));
    const auto datastring = LoadSave::convertStringToDatastring (element->toString(), "wdp1").removeCharacters (" ");

    std::atomic<bool> failed { false };
    std::atomic<bool> foreignReasonSeen { false };
    std::vector<std::thread> workers;

    for (int t = 0; t < 2; ++t)
    {
        workers.emplace_back ([&, t]
        {
            PageModel page (&model, PageModel::patchPageIndex);
            const juce::XmlElement wrongRoot ("song");

            for (int i = 0; i < 40; ++i)
            {
                std::unique_ptr<juce::XmlElement> parsed (juce::parseXML (LoadSave::convertDatastringToString (datastring)));
                if (parsed == nullptr || ! loadSave.setPageModelFromXml (&page, parsed.get(), false, false))
                    failed = true;
                if (loadSave.getLastError().isNotEmpty())
                    foreignReasonSeen = true;

                auto* pattern = model.getPatternModelForId (page.patternIds[0]);
                if (pattern->getPatternStringForArea (0, pattern->length) != "0|1V(50)|#|2B|-|3S(2)")
                    failed = true;

                if ((i + t) % 3 == 0)
                {
                    if (loadSave.setPageModelFromXml (&page, const_cast<juce::XmlElement*> (&wrongRoot), false, false)
                        || loadSave.getLastError() != "File format not compatible.")
                        failed = true;
                }
            }
        });
    }

    // What the message thread does after a load of its own, while the workers read and fail.
    juce::StringArray seen;
    for (int i = 0; i < 2000; ++i)
        seen.addIfNotAlreadyThere (loadSave.getLastError());

    for (auto& worker : workers)
        worker.join();

    EXPECT_FALSE (failed.load());
    EXPECT_FALSE (foreignReasonSeen.load());
    EXPECT_EQ (seen, juce::StringArray (""));
    EXPECT_EQ (loadSave.getLastError(), "");
}

// Two plug-in instances render on threads of their own and import patch pages without messages.
// The kept readings of page datastrings are the process's, shared by both: more datastrings than
// are kept, so that one thread drops the kept readings while the other applies one it found.
// Every import must give the page its own datastring names.
TEST (LoadSaveConcurrency, QuietPageImportsOfTwoInstancesShareTheKeptReadings)
{
    constexpr int numDatastrings = 40;
    PluginModel models[2];

    juce::StringArray scripts, expected;
    {
        auto& model = models[0];
        auto* source = model.pages[0];
        auto* first = model.getPatternModelForId (source->patternIds[0]);
        first->setActive (1, true);
        for (int d = 0; d < numDatastrings; ++d)
        {
            const auto pattern = "0|1V(50)|#|" + juce::String (d % 7) + "|-|" + juce::String (d);
            first->setFromPatternString (pattern);
            std::unique_ptr<juce::XmlElement> element (model.loadSave->getXmlForPageModel (source, 0, true));
            scripts.add ("Preset data: " + LoadSave::convertStringToDatastring (element->toString(), "wdp1") + "\n");
            expected.add (first->getPatternStringForArea (0, first->length));
        }
    }

    std::atomic<bool> failed { false };
    std::vector<std::thread> workers;

    for (int t = 0; t < 2; ++t)
    {
        workers.emplace_back ([&, t]
        {
            auto& model = models[t];
            PageModel page (&model, PageModel::patchPageIndex);
            page.muteMessages = true;

            for (int i = 0; i < 3 * numDatastrings; ++i)
            {
                const int d = (i * (t == 0 ? 7 : 11)) % numDatastrings;
                LoadSave::handleQorString (&page, scripts[d], false);
                auto* pattern = model.getPatternModelForId (page.patternIds[0]);
                if (pattern->getPatternStringForArea (0, pattern->length) != expected[d])
                    failed = true;
            }
        });
    }

    for (auto& worker : workers)
        worker.join();

    EXPECT_FALSE (failed.load());
}
