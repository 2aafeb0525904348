#pragma once

// Counts the mutex locks a thread takes while it asks for it, and the time it spends in them,
// through replacements of pthread_mutex_lock and pthread_mutex_trylock: std::mutex, the
// recursive mutexes and JUCE's critical sections all come here. Include it in one source file
// of a program of its own; its other source files define TESSOLVIK_LOCK_COUNTERS_ONLY before
// including it.

#include <pthread.h>
#include <time.h>

#include <cstddef>
#include <cstdint>

namespace testsupport {

inline thread_local bool countLocks = false;
/// pthread_mutex_lock calls: a recursive mutex entered again by its owner counts too.
inline thread_local std::size_t lockCount = 0;
inline thread_local std::size_t tryLockCount = 0;
/// Time spent inside pthread_mutex_lock, waiting included.
inline thread_local std::uint64_t lockNanoseconds = 0;
/// Called on each counted pthread_mutex_lock, to find where it comes from.
inline thread_local void (*onCountedLock)() = nullptr;

/// Counts from zero while it lives; the counts stay afterwards.
struct CountingLocks {
    CountingLocks() {
        lockCount = 0;
        tryLockCount = 0;
        lockNanoseconds = 0;
        countLocks = true;
    }
    ~CountingLocks() { countLocks = false; }
    CountingLocks(const CountingLocks&) = delete;
    CountingLocks& operator=(const CountingLocks&) = delete;
};

inline std::uint64_t MonotonicNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

} // namespace testsupport

#ifndef TESSOLVIK_LOCK_COUNTERS_ONLY

#include <dlfcn.h>

#include <atomic>

namespace testsupport {

using MutexFunction = int (*)(pthread_mutex_t*);

/// The C library's function of that name, found once; the C library calls its own without
/// coming back here.
inline MutexFunction RealMutexFunction(const char* name) {
    return reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, name));
}

// Plain atomics rather than function statics, whose guard may itself lock: threads that meet
// here find the same function.
inline std::atomic<MutexFunction> realLock{nullptr};
inline std::atomic<MutexFunction> realTryLock{nullptr};

inline int RealLock(pthread_mutex_t* mutex) {
    MutexFunction real = realLock.load(std::memory_order_relaxed);
    if (real == nullptr) {
        real = RealMutexFunction("pthread_mutex_lock");
        realLock.store(real, std::memory_order_relaxed);
    }
    return real(mutex);
}

inline int RealTryLock(pthread_mutex_t* mutex) {
    MutexFunction real = realTryLock.load(std::memory_order_relaxed);
    if (real == nullptr) {
        real = RealMutexFunction("pthread_mutex_trylock");
        realTryLock.store(real, std::memory_order_relaxed);
    }
    return real(mutex);
}

} // namespace testsupport

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
    if (!testsupport::countLocks)
        return testsupport::RealLock(mutex);
    ++testsupport::lockCount;
    if (testsupport::onCountedLock != nullptr) {
        testsupport::countLocks = false;
        testsupport::onCountedLock();
        testsupport::countLocks = true;
    }
    const std::uint64_t start = testsupport::MonotonicNanoseconds();
    const int result = testsupport::RealLock(mutex);
    testsupport::lockNanoseconds += testsupport::MonotonicNanoseconds() - start;
    return result;
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept {
    if (testsupport::countLocks)
        ++testsupport::tryLockCount;
    return testsupport::RealTryLock(mutex);
}

#endif
