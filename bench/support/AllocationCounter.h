#pragma once

// Counts every heap allocation of the program through a replacement operator new.
// Include it in one source file of a benchmark program only: it replaces the global
// allocation functions.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace benchsupport {

inline std::size_t allocations = 0;

} // namespace benchsupport

void* operator new(std::size_t size) {
    ++benchsupport::allocations;
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The replacement pair is malloc and free; GCC cannot tell that it is one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
