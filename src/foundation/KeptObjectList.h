#pragma once

#include <cstddef>
#include <vector>

// Owned objects that run, in order of creation, and the ended ones kept for reuse, so that ending
// one and starting the next on the audio thread neither frees nor allocates. The storage of both
// lists only grows: a removal never hands memory back, so a list that once held n objects holds
// n again without allocating.
template <typename Object>
class KeptObjectList
{
public:
    explicit KeptObjectList (std::size_t reservedSlots)
    {
        running.reserve (reservedSlots);
        spare.reserve (reservedSlots);
    }

    ~KeptObjectList() { clear(); }

    int size() const noexcept { return (int) running.size(); }
    bool isEmpty() const noexcept { return running.empty(); }
    // nullptr outside the list.
    Object* operator[] (int index) const noexcept
    {
        return index >= 0 && index < size() ? running[(std::size_t) index] : nullptr;
    }
    Object* getUnchecked (int index) const noexcept { return running[(std::size_t) index]; }
    Object** begin() noexcept { return running.data(); }
    Object** end() noexcept { return running.data() + running.size(); }
    Object* const* begin() const noexcept { return running.data(); }
    Object* const* end() const noexcept { return running.data() + running.size(); }

    // Ownership passes to the list.
    void add (Object* object) { running.push_back (object); }
    // The object at index stops running and is kept; nullptr when index lies outside the list.
    Object* retire (int index)
    {
        if (index < 0 || index >= size())
            return nullptr;

        auto* object = running[(std::size_t) index];
        running.erase (running.begin() + index);
        spare.push_back (object);
        return object;
    }
    void retireAll()
    {
        spare.insert (spare.end(), running.begin(), running.end());
        running.clear();
    }
    int kept() const noexcept { return (int) spare.size(); }
    // The last kept object, no longer kept, or nullptr when none is; the caller adds it once it
    // is set up.
    Object* takeKept() noexcept
    {
        if (spare.empty())
            return nullptr;

        auto* object = spare.back();
        spare.pop_back();
        return object;
    }
    // Makes kept objects with makeOne until there are count of them.
    template <typename Maker>
    void keepUntil (int count, Maker&& makeOne)
    {
        while (kept() < count)
            spare.push_back (makeOne());
    }
    // Deletes every object, running and kept.
    void clear()
    {
        for (auto* object : running)
            delete object;
        for (auto* object : spare)
            delete object;

        running.clear();
        spare.clear();
    }

    KeptObjectList (const KeptObjectList&) = delete;
    KeptObjectList& operator= (const KeptObjectList&) = delete;

private:
    std::vector<Object*> running, spare;
};
