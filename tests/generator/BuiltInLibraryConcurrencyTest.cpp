#include "PatchLibraryFixture.h"
#include "TestSupport.h"

#include <atomic>
#include <thread>

using namespace patchlibrarytest;

// Hosts make instances on several threads at once. The first reading of the built-in library is
// kept for the process and the resource texts are made once; every instance that starts meanwhile
// either reads for itself or takes what another published, and each must end with the list that
// reading the text gives.
TEST (BuiltInLibraryConcurrency, InstancesStartingTogetherEachGetTheReadList)
{
    ModelLibrary reference;
    readBuiltInTextAsItStands (reference);
    const auto expected = describeList (reference.patches);
    ASSERT_GT (expected.size(), 100) << "this test needs the built-in library";

    // In the first round the instances read at once and one reading is kept; in the second they
    // all make their lists from the kept one at once.
    constexpr int numThreads = 4;
    for (int round = 0; round < 2; ++round)
    {
        std::vector<ModelLibrary> libraries (numThreads);
        std::atomic<int> waiting { numThreads };
        std::vector<std::thread> threads;
        for (int i = 0; i < numThreads; ++i)
            threads.emplace_back ([&, i]
            {
                // All start at once, so that the readings overlap.
                --waiting;
                while (waiting.load() > 0)
                    std::this_thread::yield();
                loadBuiltIn (libraries[(size_t) i]);
            });

        for (auto& thread : threads)
            thread.join();

        for (int i = 0; i < numThreads; ++i)
            EXPECT_EQ (describeList (libraries[(size_t) i].patches), expected) << "round " << round << ", instance " << i;
    }
}
