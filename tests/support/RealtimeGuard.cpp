#include "tests/support/RealtimeGuard.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <pthread.h>

extern "C"
{
    void* __libc_malloc (size_t);
    void __libc_free (void*);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    // glibc keeps the real lock under this versioned alias.
    int orlixRealPthreadMutexLock (pthread_mutex_t*);
    __asm__ (".symver orlixRealPthreadMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
}

namespace
{
    // Plain thread-local counters: initialised statically, no allocation to reach them.
    struct ThreadCounters
    {
        bool active;
        long allocations;
        long locks;
    };

    thread_local ThreadCounters counters {};

    inline void countAllocation() noexcept
    {
        if (counters.active)
            ++counters.allocations;
    }

    void* allocateOrThrow (std::size_t size)
    {
        if (auto* p = malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        countAllocation();
        if (auto* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
}

//==============================================================================
extern "C"
{
    void* malloc (size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void free (void* p)
    {
        if (p != nullptr)
            countAllocation();
        __libc_free (p);
    }

    void* calloc (size_t count, size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        countAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        countAllocation();
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        auto* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (counters.active)
            ++counters.locks;
        return orlixRealPthreadMutexLock (mutex);
    }
}

//==============================================================================
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }

void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }

//==============================================================================
namespace orlix::test
{
    RealtimeGuard::RealtimeGuard() noexcept
        : wasActive (counters.active),
          allocationsBefore (counters.allocations),
          locksBefore (counters.locks)
    {
        counters.active = true;
    }

    RealtimeGuard::~RealtimeGuard()
    {
        counters.active = wasActive;
    }

    long RealtimeGuard::allocations() const noexcept { return counters.allocations - allocationsBefore; }
    long RealtimeGuard::locks() const noexcept { return counters.locks - locksBefore; }
}
