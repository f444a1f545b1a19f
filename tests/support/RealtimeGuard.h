#pragma once

// Counts heap allocations and mutex locks made on the current thread while a
// guard is alive, to prove that audio-thread code neither allocates nor locks.
//
// The counting comes from replacements of operator new/delete, malloc, calloc,
// realloc, free and pthread_mutex_lock in tests/support/RealtimeGuard.cpp.
// Those replace the functions for the whole program, so only a test program of
// its own lists RealtimeGuard.cpp among its sources (it is not part of the
// shared test support library).

namespace orlix::test
{
    class RealtimeGuard
    {
    public:
        RealtimeGuard() noexcept;
        ~RealtimeGuard();

        RealtimeGuard (const RealtimeGuard&) = delete;
        RealtimeGuard& operator= (const RealtimeGuard&) = delete;

        // Allocations (new, malloc, calloc, realloc) and frees made on this thread since construction.
        int allocations() const noexcept;

        // pthread_mutex_lock calls made on this thread since construction.
        int locks() const noexcept;

        // Of those, the ones that found the mutex held by another thread, so
        // that the caller had to wait.
        int waits() const noexcept;

    private:
        long allocationsAtStart;
        long locksAtStart;
        long waitsAtStart;
    };
}
