#include "support/realtime_guard.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OLVENTRA_SANITIZED 1
#else
#define OLVENTRA_SANITIZED 0
#endif

#define OLVENTRA_EXPORT __attribute__((visibility("default")))

namespace {

// Plain thread-local counters: constant-initialised and in the executable's static TLS block,
// so touching them never allocates, not even from inside malloc.
struct Tally {
    std::uint64_t allocations;
    std::uint64_t deallocations;
    std::uint64_t locks;
    std::uint64_t waits;
    int armed;
};
__attribute__((tls_model("initial-exec"))) thread_local Tally tally{0, 0, 0, 0, 0};

inline void countAllocation()
{
    if (tally.armed > 0) {
        ++tally.allocations;
    }
}

inline void countDeallocation(const volatile void* pointer)
{
    if (pointer != nullptr && tally.armed > 0) {
        ++tally.deallocations;
    }
}

inline void countLock()
{
    if (tally.armed > 0) {
        ++tally.locks;
    }
}

inline void countWait()
{
    if (tally.armed > 0) {
        ++tally.waits;
    }
}

olventra::test::RealtimeCounts snapshot()
{
    return {tally.allocations, tally.deallocations, tally.locks, tally.waits};
}

// The next definition of a function after this executable: libc's, or a sanitizer's
// interceptor, which must keep seeing the call. Resolved once; the dynamic linker's own
// locking does not come back through these wrappers.
template <typename Function>
Function next(std::atomic<Function>& cache, const char* name, const char* version = nullptr)
{
    Function function = cache.load(std::memory_order_acquire);
    if (function == nullptr) {
        void* symbol = version != nullptr ? dlvsym(RTLD_NEXT, name, version) : nullptr;
        if (symbol == nullptr) {
            symbol = dlsym(RTLD_NEXT, name);
        }
        if (symbol == nullptr) {
            std::abort();
        }
        function = reinterpret_cast<Function>(symbol);
        cache.store(function, std::memory_order_release);
    }
    return function;
}

} // namespace

namespace olventra::test {

RealtimeCoverage realtimeCoverage()
{
    return {true, true, true};
}

RealtimeGuard::RealtimeGuard() : start_(snapshot())
{
    ++tally.armed;
}

RealtimeGuard::~RealtimeGuard()
{
    stop();
}

RealtimeCounts RealtimeGuard::counts() const
{
    if (!armed_) {
        return final_;
    }
    const RealtimeCounts now = snapshot();
    return {now.allocations - start_.allocations, now.deallocations - start_.deallocations, now.locks - start_.locks,
            now.waits - start_.waits};
}

RealtimeCounts RealtimeGuard::stop()
{
    if (armed_) {
        final_ = counts();
        armed_ = false;
        --tally.armed;
    }
    return final_;
}

} // namespace olventra::test

// ---- Allocation ---------------------------------------------------------------------------

#if OLVENTRA_SANITIZED

// The sanitizer owns malloc and operator new; its allocator reports every block to these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

void onSanitizerMalloc(const volatile void* /*pointer*/, std::size_t /*size*/)
{
    countAllocation();
}

void onSanitizerFree(const volatile void* pointer)
{
    countDeallocation(pointer);
}

__attribute__((constructor)) void installSanitizerHooks()
{
    __sanitizer_install_malloc_and_free_hooks(onSanitizerMalloc, onSanitizerFree);
}

} // namespace

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's aligned allocations bypass the hooks; count them on the way to its allocator.
extern "C" OLVENTRA_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    static std::atomic<void* (*)(std::size_t, std::size_t)> real{nullptr};
    countAllocation();
    return next(real, "aligned_alloc")(alignment, size);
}

extern "C" OLVENTRA_EXPORT void* memalign(std::size_t alignment, std::size_t size)
{
    static std::atomic<void* (*)(std::size_t, std::size_t)> real{nullptr};
    countAllocation();
    return next(real, "memalign")(alignment, size);
}

extern "C" OLVENTRA_EXPORT int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    static std::atomic<int (*)(void**, std::size_t, std::size_t)> real{nullptr};
    countAllocation();
    return next(real, "posix_memalign")(result, alignment, size);
}
#endif

#else

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);

OLVENTRA_EXPORT void* malloc(std::size_t size)
{
    countAllocation();
    return __libc_malloc(size);
}

OLVENTRA_EXPORT void* calloc(std::size_t count, std::size_t size)
{
    countAllocation();
    return __libc_calloc(count, size);
}

OLVENTRA_EXPORT void* realloc(void* pointer, std::size_t size)
{
    countAllocation();
    return __libc_realloc(pointer, size);
}

OLVENTRA_EXPORT void free(void* pointer)
{
    countDeallocation(pointer);
    __libc_free(pointer);
}

OLVENTRA_EXPORT void* memalign(std::size_t alignment, std::size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

OLVENTRA_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

OLVENTRA_EXPORT int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    countAllocation();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *result = pointer;
    return 0;
}
} // extern "C"

namespace {

void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    if (size == 0) {
        size = 1;
    }
    for (;;) {
        countAllocation();
        void* pointer = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size) : __libc_malloc(size);
        if (pointer != nullptr) {
            return pointer;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* allocateOrNull(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return allocateOrThrow(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void release(void* pointer) noexcept
{
    countDeallocation(pointer);
    __libc_free(pointer);
}

} // namespace

OLVENTRA_EXPORT void* operator new(std::size_t size)
{
    return allocateOrThrow(size, 0);
}
OLVENTRA_EXPORT void* operator new[](std::size_t size)
{
    return allocateOrThrow(size, 0);
}
OLVENTRA_EXPORT void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, 0);
}
OLVENTRA_EXPORT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, 0);
}
OLVENTRA_EXPORT void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
OLVENTRA_EXPORT void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
OLVENTRA_EXPORT void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
OLVENTRA_EXPORT void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
OLVENTRA_EXPORT void operator delete(void* pointer) noexcept
{
    release(pointer);
}
OLVENTRA_EXPORT void operator delete[](void* pointer) noexcept
{
    release(pointer);
}
OLVENTRA_EXPORT void operator delete(void* pointer, std::size_t) noexcept
{
    release(pointer);
}
OLVENTRA_EXPORT void operator delete[](void* pointer, std::size_t) noexcept
{
    release(pointer);
}
OLVENTRA_EXPORT void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    release(pointer);
}
OLVENTRA_EXPORT void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    release(pointer);
}
OLVENTRA_EXPORT void operator delete(void* pointer, std::align_val_t) noexcept
{
    release(pointer);
}
OLVENTRA_EXPORT void operator delete[](void* pointer, std::align_val_t) noexcept
{
    release(pointer);
}
OLVENTRA_EXPORT void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    release(pointer);
}
OLVENTRA_EXPORT void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    release(pointer);
}
OLVENTRA_EXPORT void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(pointer);
}
OLVENTRA_EXPORT void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(pointer);
}

#endif

// ---- Locks and waits ----------------------------------------------------------------------

#define OLVENTRA_FORWARD(counter, result, name, parameters, arguments, ...)                                            \
    extern "C" OLVENTRA_EXPORT result name parameters                                                                  \
    {                                                                                                                  \
        static std::atomic<result(*) parameters> real{nullptr};                                                        \
        counter();                                                                                                     \
        return next(real, #name __VA_OPT__(, ) __VA_ARGS__) arguments;                                                 \
    }

OLVENTRA_FORWARD(countLock, int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
OLVENTRA_FORWARD(countLock, int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
OLVENTRA_FORWARD(countLock, int, pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t))
OLVENTRA_FORWARD(countLock, int, pthread_mutex_clocklock, (pthread_mutex_t * m, clockid_t c, const struct timespec* t),
                 (m, c, t))
OLVENTRA_FORWARD(countLock, int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
OLVENTRA_FORWARD(countLock, int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
OLVENTRA_FORWARD(countLock, int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
OLVENTRA_FORWARD(countLock, int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
OLVENTRA_FORWARD(countLock, int, pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const struct timespec* t), (l, t))
OLVENTRA_FORWARD(countLock, int, pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const struct timespec* t), (l, t))
OLVENTRA_FORWARD(countLock, int, pthread_spin_lock, (pthread_spinlock_t * l), (l))
OLVENTRA_FORWARD(countLock, int, pthread_spin_trylock, (pthread_spinlock_t * l), (l))
// The condition-variable calls exist in two versions; callers bind to the current one.
OLVENTRA_FORWARD(countWait, int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m), "GLIBC_2.3.2")
OLVENTRA_FORWARD(countWait, int, pthread_cond_timedwait,
                 (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t), (c, m, t), "GLIBC_2.3.2")
OLVENTRA_FORWARD(countWait, int, pthread_cond_clockwait,
                 (pthread_cond_t * c, pthread_mutex_t* m, clockid_t k, const struct timespec* t), (c, m, k, t))

// Futex waits issued through syscall(), as the C++ library's atomic waits, semaphores and
// latches do. syscall() takes at most six arguments after the number; passing all six on is
// what the C library's own syscall() reads anyway.
extern "C" OLVENTRA_EXPORT long syscall(long number, ...)
{
    static std::atomic<long (*)(long, ...)> real{nullptr};
    __builtin_va_list list;
    __builtin_va_start(list, number);
    long a[6];
    for (long& argument : a) {
        argument = __builtin_va_arg(list, long);
    }
    __builtin_va_end(list);
    if (number == SYS_futex) {
        const int operation = static_cast<int>(a[1]) & FUTEX_CMD_MASK;
        if (operation == FUTEX_WAIT || operation == FUTEX_WAIT_BITSET || operation == FUTEX_LOCK_PI ||
            operation == FUTEX_WAIT_REQUEUE_PI) {
            countWait();
        }
    }
    return next(real, "syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
