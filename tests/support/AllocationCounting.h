#pragma once

// Counts the heap allocations a thread makes while it asks for it, and can make them fail,
// through replacements of the global allocation functions. Include it in one source file
// of a test program of its own: it replaces them for the whole program. Its other source
// files define TESSOLVIK_ALLOCATION_COUNTERS_ONLY before including it.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace testsupport {

inline thread_local bool countAllocations = false;
inline thread_local std::size_t allocationCount = 0;
/// Every operator new of the thread throws std::bad_alloc (the nothrow ones give null).
inline thread_local bool failAllocations = false;
/// Called on each counted allocation, to find where it comes from.
inline thread_local void (*onCountedAllocation)() = nullptr;

/// Counts from zero while it lives; allocationCount holds the count afterwards too.
struct CountingAllocations {
    CountingAllocations() {
        allocationCount = 0;
        countAllocations = true;
    }
    ~CountingAllocations() { countAllocations = false; }
    CountingAllocations(const CountingAllocations&) = delete;
    CountingAllocations& operator=(const CountingAllocations&) = delete;
};

} // namespace testsupport

#ifndef TESSOLVIK_ALLOCATION_COUNTERS_ONLY

void* operator new(std::size_t size) {
    if (testsupport::failAllocations)
        throw std::bad_alloc();
    if (testsupport::countAllocations) {
        ++testsupport::allocationCount;
        if (testsupport::onCountedAllocation != nullptr) {
            testsupport::countAllocations = false;
            testsupport::onCountedAllocation();
            testsupport::countAllocations = true;
        }
    }
    if (void* memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

#endif
