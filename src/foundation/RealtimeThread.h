#pragma once

// Marks the calling thread, for the length of a scope, as one that must not allocate: the live
// engine's audio thread while it runs a block. Caches shared by every thread (transformed chords)
// then work out what they lack without storing it, since storing allocates. Nesting restores the
// mark that was there before.
namespace RealtimeThread
{
    namespace detail
    {
        inline bool& mark() noexcept
        {
            // Constant-initialised: taking it costs no allocation on any thread.
            thread_local bool marked = false;
            return marked;
        }
    }

    inline bool isMarked() noexcept { return detail::mark(); }

    class Scope
    {
    public:
        explicit Scope (bool realtime) noexcept : previous (detail::mark()) { detail::mark() = realtime; }
        ~Scope() { detail::mark() = previous; }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        const bool previous;
    };
}
