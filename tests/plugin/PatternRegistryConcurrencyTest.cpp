/*
 * Creates pages and patterns from several threads on one PluginModel while a Reader thread keeps
 * looking ids up. The writers wait at a go flag so that their work overlaps, and the checks start
 * only once writers and reader have been joined. They expect the new ids to follow the already
 * registered ones without a duplicate or a gap, and a lookup to yield the pattern with that id.
 */
#include "TestSupport.h"
#include "patterns/PageModel.h"
#include "patterns/PatternModel.h"
#include "plugin/PluginModel.h"

#include <atomic>
#include <set>
#include <thread>

namespace
{
    // Looks up every id up to a bound until told to stop; counts entries found under a wrong id.
    class Reader
    {
    public:
        Reader (PluginModel& m, int bound) : model (m), highestId (bound)
        {
            thread = std::thread ([this]
            {
                while (! stop.load())
                {
                    // The range begins below the first id and ends beyond the last one the test
                    // creates, so empty places are read too; null is fine there. A pattern that is
                    // found must already carry its id, so the id has to be set before the entry
                    // becomes visible.
                    for (int id = -1; id <= highestId; ++id)
                        if (auto* pattern = model.getPatternModelForId (id))
                            if (pattern->id != id)
                                ++wrongEntries;

                    ++sweeps;
                }
            });
        }

        // Destroying a thread that is still joinable ends the process, so the destructor joins as
        // well. After an explicit finish() it does nothing, because the thread is no longer
        // joinable.
        ~Reader() { finish(); }

        void finish()
        {
            // at least one whole sweep must have overlapped the writers, however fast they were
            while (thread.joinable() && sweeps.load() == 0)
                std::this_thread::yield();
            stop = true;
            if (thread.joinable())
                thread.join();
        }

        std::atomic<int> wrongEntries { 0 };
        std::atomic<int> sweeps { 0 };

    private:
        PluginModel& model;
        const int highestId;
        std::atomic<bool> stop { false };
        std::thread thread;
    };
}

TEST (PatternRegistryConcurrency, PagesBuiltOnTwoThreadsAtOnceGetUniqueIds)
{
    PluginModel model;
    constexpr int pagesPerThread = 6;
    constexpr int newPatterns = 2 * pagesPerThread * PageModel::numPatterns;

    std::vector<std::unique_ptr<PageModel>> pagesA, pagesB;
    std::atomic<bool> go { false };

    const auto build = [&] (std::vector<std::unique_ptr<PageModel>>& out)
    {
        while (! go.load())
            std::this_thread::yield();

        for (int i = 0; i < pagesPerThread; ++i)
            out.emplace_back (new PageModel (&model, PageModel::patchPageIndex));
    };

    // Taken before any writer starts: the patterns the constructor registered hold the ids below
    // this number.
    const int registered = model.patternModelsById.size();
    Reader reader (model, registered + newPatterns + 10);
    std::thread a (build, std::ref (pagesA));
    std::thread b (build, std::ref (pagesB));
    go = true;
    a.join();
    b.join();
    reader.finish();

    std::set<int> ids;
    for (auto* pages : { &pagesA, &pagesB })
    {
        for (auto& page : *pages)
        {
            for (auto id : page->patternIds)
            {
                EXPECT_TRUE (ids.insert (id).second) << "id " << id << " handed out twice";
                auto* pattern = model.getPatternModelForId (id);
                ASSERT_NE (pattern, nullptr);
                EXPECT_EQ (pattern->pageModel, page.get());
            }
        }
    }

    ASSERT_EQ ((int) ids.size(), newPatterns);
    EXPECT_EQ (*ids.begin(), registered);
    // With the count, the lowest and the highest id all as expected, distinct ids leave no gap: 2
    // * 6 pages of 30 patterns are 360 ids, from registered to registered + 359.
    EXPECT_EQ (*ids.rbegin(), registered + newPatterns - 1);
    EXPECT_EQ (model.patternModelsById.size(), registered + newPatterns);
    EXPECT_EQ (reader.wrongEntries.load(), 0);
    EXPECT_GT (reader.sweeps.load(), 0);
}

TEST (PatternRegistryConcurrency, DirectCreationsFromSeveralThreadsNeverShareAnId)
{
    PluginModel model;
    constexpr int threads = 4;
    constexpr int perThread = 150;

    // Sized up front, so each worker appends only to its own list and the outer vector never
    // moves; apart from the go flag, the model is all they share.
    std::vector<std::vector<PatternModel*>> created ((size_t) threads);
    std::atomic<bool> go { false };
    std::vector<std::thread> workers;

    const int registered = model.patternModelsById.size();
    Reader reader (model, registered + threads * perThread + 10);

    for (int t = 0; t < threads; ++t)
    {
        // t is captured by value, since the loop goes on changing it while the thread runs.
        workers.emplace_back ([&, t]
        {
            while (! go.load())
                std::this_thread::yield();

            for (int i = 0; i < perThread; ++i)
                created[(size_t) t].push_back (model.createNewPatternModelAndAddItToTheMap ("0|1"));
        });
    }

    go = true;
    for (auto& w : workers)
        w.join();
    reader.finish();

    std::set<int> ids;
    for (auto& list : created)
        for (auto* pattern : list)
        {
            EXPECT_TRUE (ids.insert (pattern->id).second) << pattern->id;
            EXPECT_EQ (model.getPatternModelForId (pattern->id), pattern);
        }

    EXPECT_EQ ((int) ids.size(), threads * perThread);
    EXPECT_EQ (*ids.begin(), registered);
    EXPECT_EQ (*ids.rbegin(), registered + threads * perThread - 1);
    EXPECT_EQ (reader.wrongEntries.load(), 0);
}
