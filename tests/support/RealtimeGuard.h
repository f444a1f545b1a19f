#pragma once

// Counts what the current thread does that a real-time audio thread must not:
// heap allocations and releases (operator new/delete and the malloc family)
// and mutex locks (pthread_mutex_lock), while a guard is alive.
//
// The counting replaces the program's global allocation functions and
// pthread_mutex_lock, so RealtimeGuard.cpp belongs in a test program of its own.

namespace orlix::test
{
    class RealtimeGuard
    {
    public:
        RealtimeGuard() noexcept;
        ~RealtimeGuard();

        RealtimeGuard (const RealtimeGuard&) = delete;
        RealtimeGuard& operator= (const RealtimeGuard&) = delete;

        // Allocations and releases counted on this thread since the guard was made.
        long allocations() const noexcept;

        // pthread_mutex_lock calls counted on this thread since the guard was made.
        long locks() const noexcept;

    private:
        bool wasActive;
        long allocationsBefore, locksBefore;
    };
}
