#include "TestSupport.h"
#include "foundation/WholeFileWriter.h"

#include <atomic>
#include <thread>
#include <vector>

// Threads saving one file over and over while another removes left-over hidden files without
// pause, as instances starting beside a saving one do: no save ever fails, and nothing is left.
TEST (SaveAndSweepConcurrency, ASweepNeverTakesASaveInFlight)
{
    testsupport::TemporaryFolder folder;
    const auto target = folder.get().getChildFile ("settings.xml");
    constexpr int savers = 2;
    constexpr int savesEach = 150;

    std::atomic<int> ready { 0 };
    std::atomic<int> saving { savers };
    std::atomic<int> failedSaves { 0 };
    std::atomic<int> sweeps { 0 };
    juce::String firstFailure;
    std::mutex failureLock;

    std::vector<std::thread> threads;
    for (int s = 0; s < savers; ++s)
        threads.emplace_back ([&, s]
        {
            ++ready;
            while (ready.load() < savers + 1)
                std::this_thread::yield();
            for (int i = 0; i < savesEach; ++i)
            {
                const auto text = "<save by=\"" + juce::String (s) + "\" number=\"" + juce::String (i) + "\"/>";
                if (const auto written = WholeFileWriter::replaceWithText (target, text, nullptr); written.failed())
                {
                    ++failedSaves;
                    const std::lock_guard<std::mutex> lock (failureLock);
                    if (firstFailure.isEmpty())
                        firstFailure = written.getErrorMessage();
                }
            }
            --saving;
        });

    threads.emplace_back ([&]
    {
        ++ready;
        while (ready.load() < savers + 1)
                std::this_thread::yield();
        while (saving.load() > 0)
        {
            int budget = 1000;
            WholeFileWriter::removeLeftOverParts (folder.get(), 0, budget);
            ++sweeps;
        }
    });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failedSaves.load(), 0) << firstFailure;
    EXPECT_GT (sweeps.load(), 0);
    // Every save went; nothing of one is left.
    juce::StringArray left;
    for (const auto& file : folder.get().findChildFiles (juce::File::findFiles, false, "*"))
        left.add (file.getFileName());
    EXPECT_EQ (left, juce::StringArray ({ "settings.xml" }));
}
