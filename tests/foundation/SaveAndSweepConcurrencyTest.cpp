#include "TestSupport.h"
#include "WriterClockAhead.h"
#include "foundation/WholeFileWriter.h"

#include <atomic>
#include <thread>
#include <vector>

// Threads saving one file over and over while another removes left-over hidden files without
// pause, as instances starting beside a saving one do: no save ever fails, and nothing is left.
// Every file counts as old enough to go, and every save takes a hidden name (as on a disk that
// makes no file without one), so that only the writers' locks keep theirs.
TEST (SaveAndSweepConcurrency, ASweepNeverTakesASaveInFlight)
{
    testsupport::TemporaryFolder folder;
    const testsupport::WriterClockAhead later;
    WholeFileWriter::setUnnamedFilesForTests (false);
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

    WholeFileWriter::setUnnamedFilesForTests (true);
    EXPECT_EQ (failedSaves.load(), 0) << firstFailure;
    EXPECT_GT (sweeps.load(), 0);
    // Every save went; nothing of one is left.
    juce::StringArray left;
    for (const auto& file : folder.get().findChildFiles (juce::File::findFiles, false, "*"))
        left.add (file.getFileName());
    EXPECT_EQ (left, juce::StringArray ({ "settings.xml" }));
}

// An export's clips wait in a batch, written but not yet renamed, while another instance starting
// sweeps the folder: every clip of every batch reaches its name, and no hidden file is left. As
// above, only the locks keep them.
TEST (SaveAndSweepConcurrency, ASweepNeverTakesFilesWaitingInABatch)
{
    testsupport::TemporaryFolder folder;
    const testsupport::WriterClockAhead later;
    WholeFileWriter::setUnnamedFilesForTests (false);
    constexpr int batches = 40;
    constexpr int filesEach = 12;

    std::atomic<bool> exporting { true };
    std::atomic<bool> sweeperReady { false };
    std::atomic<int> sweeps { 0 };
    std::thread sweeper ([&]
    {
        sweeperReady = true;
        while (exporting.load())
        {
            int budget = 1000;
            WholeFileWriter::removeLeftOverParts (folder.get(), 0, budget);
            ++sweeps;
        }
    });
    while (! sweeperReady.load())
        std::this_thread::yield();

    int placed = 0;
    juce::StringArray failures;
    for (int b = 0; b < batches; ++b)
    {
        WholeFileBatch batch;
        for (int f = 0; f < filesEach; ++f)
        {
            auto writer = std::make_unique<WholeFileWriter> (folder.get().getChildFile ("clip " + juce::String (f) + ".mid"));
            writer->writeText ("batch " + juce::String (b), false, false, nullptr);
            if (const auto added = batch.add (std::move (writer)); added.failed())
                failures.add (added.getErrorMessage());
        }
        if (const auto committed = batch.commit(); committed.failed())
            failures.add (committed.getErrorMessage());
        placed += batch.committedFiles().size();
    }
    exporting = false;
    sweeper.join();
    WholeFileWriter::setUnnamedFilesForTests (true);

    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
    EXPECT_EQ (placed, batches * filesEach);
    EXPECT_GT (sweeps.load(), 0);
    juce::StringArray left;
    for (const auto& file : folder.get().findChildFiles (juce::File::findFiles, false, "*"))
        if (file.getFileName().startsWithChar ('.'))
            left.add (file.getFileName());
    EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (", ");
    EXPECT_EQ (folder.get().getChildFile ("clip 0.mid").loadFileAsString(), "batch " + juce::String (batches - 1));
}
