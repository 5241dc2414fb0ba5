#include "TestSupport.h"
#include "preview/SoundList.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Sound menus and instances ask for the list on their own threads while the list's thread walks the
// folders again (a SoundFont was added), and editors come and go as listeners: every list a reader
// gets is whole, a listener removed is never called, and the last list holds every sound added.
TEST (SoundListConcurrency, ReadersListenersAndNewWalksShareTheList)
{
    testsupport::TemporaryFolder folder;
    const auto sounds = folder.get().getChildFile ("sounds");
    ASSERT_TRUE (sounds.getChildFile ("sub").createDirectory().wasOk());
    ASSERT_TRUE (sounds.getChildFile ("Top.sf2").replaceWithText ("x"));
    ASSERT_TRUE (sounds.getChildFile ("sub").getChildFile ("Deep.sf2").replaceWithText ("x"));

    SoundList list ([sounds] { return juce::Array<juce::File> { sounds }; });
    ASSERT_TRUE (list.refreshAndWait (testsupport::hangGuardMilliseconds));

    constexpr int readers = 2;
    constexpr int roundsEach = 300;
    constexpr int soundsAdded = 40;
    std::atomic<int> running { readers + 2 };
    std::atomic<int> ready { 0 };
    std::atomic<int> brokenLists { 0 }, wrongFiles { 0 }, listsRead { 0 };
    std::atomic<int> callsAfterRemoval { 0 };

    auto meet = [&]
    {
        ++ready;
        while (ready.load() < readers + 2)
            std::this_thread::yield();
    };

    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r)
        threads.emplace_back ([&]
        {
            meet();
            for (int i = 0; i < roundsEach; ++i)
            {
                if (const auto now = list.current(); now.listing != nullptr)
                {
                    ++listsRead;
                    for (const auto& name : now.listing->names)
                        if (now.listing->fileOf (name) == juce::File())
                            ++brokenLists;
                }
                // A name only a subfolder holds comes from the list; while a new one is made it
                // may be unknown for a moment, never another file.
                const auto deep = list.locate ("Deep");
                if (deep.has_value() && deep->getFileName() != "Deep.sf2")
                    ++wrongFiles;
            }
            --running;
        });

    // New SoundFonts land in the folders, as an installer or a user copies them.
    threads.emplace_back ([&]
    {
        meet();
        for (int i = 0; i < soundsAdded; ++i)
        {
            sounds.getChildFile ("sub").getChildFile ("Added " + juce::String (i) + ".sf2").replaceWithText ("x");
            sounds.getChildFile ("touch").replaceWithText (juce::String (i));
            list.refresh();
        }
        --running;
    });

    // Editors opening and closing.
    threads.emplace_back ([&]
    {
        meet();
        for (int i = 0; i < roundsEach; ++i)
        {
            auto removed = std::make_shared<std::atomic<bool>> (false);
            const int id = list.addListener ([removed, &callsAfterRemoval]
            {
                if (removed->load())
                    ++callsAfterRemoval;
            });
            std::this_thread::yield();
            list.removeListener (id);
            removed->store (true);
        }
        --running;
    });

    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ (running.load(), 0);
    ASSERT_TRUE (list.refreshAndWait (testsupport::hangGuardMilliseconds));

    EXPECT_GT (listsRead.load(), 0);
    EXPECT_EQ (brokenLists.load(), 0);
    EXPECT_EQ (wrongFiles.load(), 0);
    EXPECT_EQ (callsAfterRemoval.load(), 0);

    const auto last = list.current().listing;
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->names.size(), 2 + soundsAdded);
    EXPECT_EQ (last->fileOf ("Added " + juce::String (soundsAdded - 1)).getFileName(), "Added " + juce::String (soundsAdded - 1) + ".sf2");
}

// A sounds folder that stops answering (a network disk gone) holds up the walk through it. The
// list, as an instance or the process ends, goes without waiting for that walk; the walk, once the
// folder answers again, ends on its own and calls nobody.
TEST (SoundListConcurrency, AListGoesWithoutWaitingForAWalkThatHangs)
{
    testsupport::TemporaryFolder folder;
    ASSERT_TRUE (folder.get().getChildFile ("Top.sf2").replaceWithText ("x"));

    struct Latch
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool began = false, answered = false;
    };
    auto latch = std::make_shared<Latch>();
    std::atomic<int> listenerCalls { 0 };

    auto list = std::make_unique<SoundList> ([&folder] { return juce::Array<juce::File> { folder.get() }; });
    list->addListener ([&listenerCalls] { ++listenerCalls; });
    list->setBeforeWalk ([latch]
    {
        std::unique_lock<std::mutex> lock (latch->mutex);
        latch->began = true;
        latch->changed.notify_all();
        latch->changed.wait (lock, [&] { return latch->answered; });
    });
    list->refresh();
    ASSERT_TRUE (testsupport::pumpUntil ([&]
    {
        const std::lock_guard<std::mutex> lock (latch->mutex);
        return latch->began;
    }));

    // the walk is held: the list goes all the same
    std::atomic<bool> gone { false };
    std::thread ending ([&] { list.reset(); gone = true; });
    const bool wentWithoutTheWalk = testsupport::pumpUntil ([&] { return gone.load(); });
    {
        const std::lock_guard<std::mutex> lock (latch->mutex);
        latch->answered = true;
        latch->changed.notify_all();
    }
    ending.join();
    EXPECT_TRUE (wentWithoutTheWalk);

    // the walk's thread ends on its own, and with it what it held
    std::weak_ptr<Latch> watched = latch;
    latch.reset();
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return watched.expired(); })) << "the walk's thread still holds its state";
    EXPECT_EQ (listenerCalls.load(), 0);
}
