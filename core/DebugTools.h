#pragma once

// Process-wide debugging aids: a counter of registered object addresses that reports what
// is left over, and names for threads and object instances.

#include "core/ObjectHandles.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace sp {
namespace Debug {

class MemoryLeakTester {
public:
    static MemoryLeakTester& instance();

    // An address added twice is still counted once.
    void addObject(void* object);
    void removeObject(void* object);
    void reset();
    bool testLeak() const;
    // Silent while nothing is registered.
    void printLeak() const;

    MemoryLeakTester(const MemoryLeakTester&) = delete;
    MemoryLeakTester& operator=(const MemoryLeakTester&) = delete;

private:
    MemoryLeakTester() = default;
    // Runs at process exit and reports what is still registered.
    ~MemoryLeakTester();

    void printLeakLocked() const;

    mutable std::mutex _mutex;
    std::set<uint64_t> _objects;
};

// Records a name for the calling thread, replacing an earlier one.
void MarkThisThreadAs(const std::string& name);
// Records a name for an object address, replacing an earlier one.
void MarkInstanceAs(void* object, const std::string& name);
// Returns when the calling thread was marked with this name; otherwise throws a std::string
// "AF: thread not registered for debug: " followed by the name.
void VerifyThisThreadIs(const std::string& name);

} // namespace Debug

void MemoryLeakPrint();

} // namespace sp

extern "C" {

SP_EXPORT void sp_debug_memory_leak_reset(void);
SP_EXPORT bool sp_debug_memory_leak_test(void);
SP_EXPORT void sp_debug_memory_leak_print(void);

} // extern "C"
