#pragma once

// Counts heap allocations (count) and frees (frees) made on the calling thread while a CountedScope
// lives, by replacing the global allocation functions of the test executable: operator new, and
// malloc, calloc, realloc, the aligned allocations and free, with which JUCE's containers
// (MidiBuffer, Array) and the libraries below grow and shrink. The replacements are definitions,
// so exactly one source file of a test program includes this header.
#include <atomic>
#include <cstdlib>
#include <new>

namespace alloccount
{
    inline thread_local bool counting = false;
    inline std::atomic<int> count { 0 };
    inline std::atomic<int> frees { 0 };

    inline void note()
    {
        if (counting)
            ++count;
    }

    inline void noteFree()
    {
        if (counting)
            ++frees;
    }

    inline void* allocate (std::size_t size)
    {
        // Counted by malloc.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    struct CountedScope
    {
        CountedScope() { count = 0; frees = 0; counting = true; }
        ~CountedScope() { counting = false; }
    };
}

// glibc's own entry points, which the replacements below forward to.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size)                    { alloccount::note(); return __libc_malloc (size); }
    void* calloc (std::size_t count, std::size_t size) { alloccount::note(); return __libc_calloc (count, size); }
    void* realloc (void* p, std::size_t size)          { alloccount::note(); return __libc_realloc (p, size); }
    // Aligned blocks, which libraries such as an OpenMP runtime ask for, come from the same heap.
    void* aligned_alloc (std::size_t alignment, std::size_t size) { alloccount::note(); return __libc_memalign (alignment, size); }
    void* memalign (std::size_t alignment, std::size_t size)      { alloccount::note(); return __libc_memalign (alignment, size); }
    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        alloccount::note();
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22;   // EINVAL
        *result = __libc_memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : 12;   // ENOMEM
    }
    // Freeing on the audio thread is as bad as allocating there: it may take the allocator's lock.
    void free (void* p)
    {
        if (p != nullptr)
            alloccount::noteFree();
        __libc_free (p);
    }
}

void* operator new (std::size_t size) { return alloccount::allocate (size); }
void* operator new[] (std::size_t size) { return alloccount::allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return alloccount::allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return alloccount::allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
