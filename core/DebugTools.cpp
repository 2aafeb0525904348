/*
 * Provides two process-wide singletons, each guarded by its own mutex. MemoryLeakTester keeps a
 * set of registered addresses, and its destructor at static destruction reports how many are left.
 * DebugData maps thread ids and object addresses to names, and VerifyThisThreadIs checks against
 * those names. The extern "C" functions forward to the tester instance.
 */
#include "core/DebugTools.h"

#include <cstdio>
#include <thread>
#include <unordered_map>

namespace sp {
namespace Debug {

// A function-local static is built on first call, its initialization is thread-safe, and it is
// destroyed at process exit.
MemoryLeakTester& MemoryLeakTester::instance() {
    static MemoryLeakTester tester;
    return tester;
}

MemoryLeakTester::~MemoryLeakTester() {
    std::lock_guard<std::mutex> lock(_mutex);
    printLeakLocked();
    _objects.clear();
}

void MemoryLeakTester::addObject(void* object) {
    std::lock_guard<std::mutex> lock(_mutex);
    // Stored as integers in a std::set, so inserting an address again changes nothing and erasing
    // an unknown one is a no-op.
    _objects.insert(reinterpret_cast<uint64_t>(object));
}

void MemoryLeakTester::removeObject(void* object) {
    std::lock_guard<std::mutex> lock(_mutex);
    _objects.erase(reinterpret_cast<uint64_t>(object));
}

void MemoryLeakTester::reset() {
    std::lock_guard<std::mutex> lock(_mutex);
    _objects.clear();
}

bool MemoryLeakTester::testLeak() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return !_objects.empty();
}

void MemoryLeakTester::printLeak() const {
    std::lock_guard<std::mutex> lock(_mutex);
    printLeakLocked();
}

// The caller must hold _mutex. std::mutex is not recursive, so the destructor and printLeak lock
// once and call this instead of each other.
void MemoryLeakTester::printLeakLocked() const {
    if (!_objects.empty()) {
        // Cast to unsigned long to match %lu.
        std::printf("sp_core: memory leak, object count: %lu\n", static_cast<unsigned long>(_objects.size()));
    }
}

namespace {

class DebugData {
public:
    static DebugData& instance() {
        static DebugData data;
        return data;
    }

    void markThread(std::thread::id thread, const std::string& name) {
        std::lock_guard<std::mutex> lock(_mutex);
        _threadNames[thread] = name;
    }

    void markInstance(void* object, const std::string& name) {
        std::lock_guard<std::mutex> lock(_mutex);
        _instanceNames[object] = name;
    }

    // Uses find rather than operator[] so a const lookup of an unmarked thread returns false
    // without inserting it.
    bool threadIs(std::thread::id thread, const std::string& name) const {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto found = _threadNames.find(thread);
        return found != _threadNames.end() && found->second == name;
    }

private:
    mutable std::mutex _mutex;
    std::unordered_map<std::thread::id, std::string> _threadNames;
    std::unordered_map<void*, std::string> _instanceNames;
};

} // namespace

void MarkThisThreadAs(const std::string& name) {
    DebugData::instance().markThread(std::this_thread::get_id(), name);
}

void MarkInstanceAs(void* object, const std::string& name) {
    DebugData::instance().markInstance(object, name);
}

void VerifyThisThreadIs(const std::string& name) {
    if (!DebugData::instance().threadIs(std::this_thread::get_id(), name)) {
        // Throws a std::string, not a std::exception, so only a handler catching std::string or
        // (...) stops it.
        throw std::string("AF: thread not registered for debug: ") + name;
    }
}

} // namespace Debug

void MemoryLeakPrint() {
    Debug::MemoryLeakTester::instance().printLeak();
}

} // namespace sp

extern "C" {

void sp_debug_memory_leak_reset(void) {
    sp::Debug::MemoryLeakTester::instance().reset();
}

bool sp_debug_memory_leak_test(void) {
    return sp::Debug::MemoryLeakTester::instance().testLeak();
}

void sp_debug_memory_leak_print(void) {
    sp::Debug::MemoryLeakTester::instance().printLeak();
}

} // extern "C"
