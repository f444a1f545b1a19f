/*
 * Counts heap and mutex activity per thread by replacing malloc, calloc, realloc, free, every form
 * of operator new and delete, and pthread_mutex_lock for the whole program. Each replacement
 * forwards to glibc's own entry points or, for locks, to the next definition the dynamic linker
 * finds. Each counter is thread_local and rises only while guardDepth is above zero. A
 * RealtimeGuard records the counters when it is built and reports the differences, so nested
 * guards each see what happened since their own start. A guard has to be destroyed on the thread
 * that built it, because the depth it lowers belongs to that thread.
 */
#include "tests/support/RealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

// Replacements of the allocation and locking functions that count calls made on
// a thread while a RealtimeGuard is alive there, then forward to the C library.

extern "C"
{
    // These are glibc's internal allocator entry points; forwarding to them instead of malloc and
    // free keeps the calls from coming back into the replacements below.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
}

namespace
{
    // Nesting depth of live guards on this thread; counting happens at any depth above zero, so an
    // inner guard ending leaves an outer one still counting.
    thread_local int guardDepth = 0;
    thread_local long allocationCount = 0;
    thread_local long lockCount = 0;
    thread_local long waitCount = 0;

    inline void countAllocation() noexcept
    {
        if (guardDepth > 0)
            ++allocationCount;
    }

    using MutexLockFunction = int (*) (pthread_mutex_t*);

    // The pthread_mutex_lock defined below hides the C library's; RTLD_NEXT finds the next
    // definition in search order, and the static keeps the first lookup for every later call.
    MutexLockFunction realMutexLock() noexcept
    {
        static MutexLockFunction function = reinterpret_cast<MutexLockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        return function;
    }

    // Resolved before main, while nothing is counted yet.
    [[maybe_unused]] const MutexLockFunction resolvedAtStart = realMutexLock();

    void* allocateOrThrow (std::size_t size)
    {
        countAllocation();
        // Zero bytes become one so the request is never for an empty block, and a null result from
        // malloc is turned into bad_alloc.
        if (void* p = __libc_malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        countAllocation();
        void* p = nullptr;
        // posix_memalign reports failure by a non-zero return rather than a null pointer; its
        // blocks are freed with the same __libc_free as the others.
        if (posix_memalign (&p, static_cast<std::size_t> (alignment), size == 0 ? 1 : size) != 0)
            throw std::bad_alloc();
        return p;
    }

    void release (void* p) noexcept
    {
        // Freeing null does nothing and is not counted; any other free counts as one event, so a
        // guard around one new and one delete reports 2.
        if (p != nullptr)
            countAllocation();
        __libc_free (p);
    }
}

// Default visibility keeps these definitions exported even when the program is built with hidden
// symbols, so they take the place of the C library's.
#define ORLIX_EXPORT __attribute__ ((visibility ("default")))

extern "C"
{
    ORLIX_EXPORT void* malloc (size_t size)                { countAllocation(); return __libc_malloc (size); }
    ORLIX_EXPORT void* calloc (size_t count, size_t size)  { countAllocation(); return __libc_calloc (count, size); }
    // realloc counts once whatever it does, whether the pointer is null or the block only shrinks.
    ORLIX_EXPORT void* realloc (void* p, size_t size)      { countAllocation(); return __libc_realloc (p, size); }
    ORLIX_EXPORT void free (void* p)                       { release (p); }

    ORLIX_EXPORT int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (guardDepth > 0)
        {
            ++lockCount;

            // A mutex that is free is taken at once; one held elsewhere means waiting.
            if (pthread_mutex_trylock (mutex) == 0)
                return 0;

            // Reached only when trylock failed; the real lock below then blocks, so this call adds
            // 1 to locks and 1 to waits.
            ++waitCount;
        }
        // Outside a guard, and after a failed trylock, the call goes straight to the C library's
        // lock.
        return realMutexLock() (mutex);
    }
}

ORLIX_EXPORT void* operator new (std::size_t size)                                      { return allocateOrThrow (size); }
ORLIX_EXPORT void* operator new[] (std::size_t size)                                    { return allocateOrThrow (size); }
// The nothrow forms count in the same way but return null on failure instead of throwing.
ORLIX_EXPORT void* operator new (std::size_t size, const std::nothrow_t&) noexcept      { countAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
ORLIX_EXPORT void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept    { countAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
ORLIX_EXPORT void* operator new (std::size_t size, std::align_val_t a)                  { return allocateAligned (size, a); }
ORLIX_EXPORT void* operator new[] (std::size_t size, std::align_val_t a)                { return allocateAligned (size, a); }
// Every delete form goes to release: __libc_free needs no size or alignment and takes blocks from
// both malloc and posix_memalign.
ORLIX_EXPORT void operator delete (void* p) noexcept                                    { release (p); }
ORLIX_EXPORT void operator delete[] (void* p) noexcept                                  { release (p); }
ORLIX_EXPORT void operator delete (void* p, std::size_t) noexcept                       { release (p); }
ORLIX_EXPORT void operator delete[] (void* p, std::size_t) noexcept                     { release (p); }
ORLIX_EXPORT void operator delete (void* p, std::align_val_t) noexcept                  { release (p); }
ORLIX_EXPORT void operator delete[] (void* p, std::align_val_t) noexcept                { release (p); }
ORLIX_EXPORT void operator delete (void* p, std::size_t, std::align_val_t) noexcept     { release (p); }
ORLIX_EXPORT void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept   { release (p); }

namespace orlix::test
{
    // Baselines are taken before the depth rises; from here this guard reports only the growth
    // past them, even while an outer guard keeps counting.
    RealtimeGuard::RealtimeGuard() noexcept
        : allocationsAtStart (allocationCount), locksAtStart (lockCount), waitsAtStart (waitCount)
    {
        ++guardDepth;
    }

    RealtimeGuard::~RealtimeGuard()
    {
        --guardDepth;
    }

    // Differences from the baselines: a baseline of 5 and a counter now at 8 give 3.
    int RealtimeGuard::allocations() const noexcept  { return (int) (allocationCount - allocationsAtStart); }
    int RealtimeGuard::locks() const noexcept        { return (int) (lockCount - locksAtStart); }
    int RealtimeGuard::waits() const noexcept        { return (int) (waitCount - waitsAtStart); }
}
