#pragma once

// Tracks the heap bytes in use and their peak through replacement allocation functions (glibc's
// malloc_usable_size gives the size of a block being freed). Include it in one source file of a
// benchmark program only: it replaces the global allocation functions.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace benchsupport {

inline std::atomic<std::size_t> liveBytes{0};
inline std::atomic<std::size_t> peakBytes{0};

/// Starts a new peak from the bytes in use now; PeakSince gives how far use rose above them.
inline std::size_t ResetPeak() {
    const std::size_t now = liveBytes.load();
    peakBytes.store(now);
    return now;
}

inline std::size_t PeakSince(std::size_t base) {
    const std::size_t peak = peakBytes.load();
    return peak > base ? peak - base : 0;
}

} // namespace benchsupport

void* operator new(std::size_t size) {
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    const std::size_t now = benchsupport::liveBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = benchsupport::peakBytes.load();
    while (now > peak && !benchsupport::peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

// The replacement pair is malloc and free; GCC cannot tell that it is one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (p != nullptr)
        benchsupport::liveBytes.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
#pragma GCC diagnostic pop
