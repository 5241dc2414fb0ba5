#pragma once

#include "JuceIncludes.h"

#include <atomic>
#include <memory>
#include <vector>

// One record that writers replace whole and that readers on any thread, the audio thread among
// them, read without waiting, allocating or freeing. A writer builds the next record aside and
// publishes it with one pointer swap; the record it replaced stays alive until no reader is inside
// a Read, and is then freed by a writer (at a later publish, collect() or destruction), never by a
// reader.
//
// A Read sees one record from its start to its end: the whole old one or the whole new one.
// Readers hold a Read for the few operations that use the record, so that there are moments
// without one in which the replaced records can go.
template <typename Record>
class PublishedRecord
{
public:
    PublishedRecord() : current (new Record()) {}

    ~PublishedRecord()
    {
        jassert (readers.load() == 0);
        delete current.load();
    }

    // Takes the record over and publishes it; called by writers only.
    void publish (std::unique_ptr<Record> next)
    {
        jassert (next != nullptr);
        const juce::ScopedLock lock (writerLock);
        retired.emplace_back (current.exchange (next.release()));
        collectLocked();
    }

    // A record made aside for a publish inside a hold that must neither allocate nor free: room
    // for the record it replaces is made when it is prepared, before the hold, and the replaced
    // record waits for a later collect().
    class Prepared
    {
    public:
        Prepared() = default;

    private:
        friend class PublishedRecord;
        std::unique_ptr<Record> record;
    };

    Prepared prepare (std::unique_ptr<Record> next)
    {
        jassert (next != nullptr);
        const juce::ScopedLock lock (writerLock);
        retired.reserve (retired.size() + 1);
        Prepared prepared;
        prepared.record = std::move (next);
        return prepared;
    }

    void publishPrepared (Prepared& prepared) noexcept
    {
        const juce::ScopedLock lock (writerLock);
        jassert (prepared.record != nullptr && retired.size() < retired.capacity());
        retired.emplace_back (current.exchange (prepared.record.release()));
    }

    // Frees the replaced records that no reader can still be reading.
    void collect()
    {
        const juce::ScopedLock lock (writerLock);
        collectLocked();
    }

    class Read
    {
    public:
        explicit Read (const PublishedRecord& source) noexcept : owner (source)
        {
            // Counted first and loaded after: a writer that then finds no reader knows that every
            // later Read loads what it published.
            owner.readers.fetch_add (1);
            record = owner.current.load();
        }

        ~Read() { owner.readers.fetch_sub (1); }

        const Record& operator*() const noexcept { return *record; }
        const Record* operator->() const noexcept { return record; }

    private:
        const PublishedRecord& owner;
        const Record* record;
        JUCE_DECLARE_NON_COPYABLE (Read)
    };

private:
    void collectLocked()
    {
        // The swap came before this load, so a reader that is not counted now can only load a
        // record that is still published.
        if (! retired.empty() && readers.load() == 0)
            retired.clear();
    }

    std::atomic<Record*> current;
    mutable std::atomic<int> readers { 0 };
    juce::CriticalSection writerLock;
    std::vector<std::unique_ptr<Record>> retired; // guarded by writerLock

    JUCE_DECLARE_NON_COPYABLE (PublishedRecord)
};
