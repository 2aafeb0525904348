#include "core/DispatchCore.h"

#include "core/ListObject.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

// Records behind the handles. Signatures are shared between an action record and its
// copies (sp_action_copy), so they carry a reference count.
struct _sp_signature {
    uint64_t count;
    sp_type_id* typeIds;
    std::atomic<uint32_t> references;
};

namespace sp {
namespace {

// A registered object. The context's registration holds one reference, every firing
// that is about to perform the object holds one more, so the entry outlives both the
// registration and the performs that were already under way when it ended.
struct ObjectEntry {
    uint64_t id = 0;
    _sp_c_object* holder = nullptr; // non-owned holder made by the context
    std::atomic<uint32_t> references{1};
    std::atomic<uint32_t> running{0}; // performs whose operation runs now, on any thread
    std::atomic<bool> removed{false};
    std::vector<uint64_t> actions; // one entry per connection naming this object (context mutex)
};

struct Connection {
    _sp_selector* selector; // owned copy
    ObjectEntry* entry;     // null when the object id was not registered when connecting
};

// What a firing performs for one connection; copied onto the firing thread's stack.
struct PendingPerform {
    ObjectEntry* entry; // pinned by the firing, or null
    uint64_t objectId;
    sp_selector_op op;
};

// The connections of one action as firings read them: made by the thread that changes the
// connections and never changed once published, so that firing takes no lock (the audio
// thread fires). A snapshot that is replaced is freed once no firing reads snapshots.
struct Snapshot {
    std::vector<PendingPerform> performs;
};

// The published snapshots, by action id: chunks of slots made on first use and kept until
// the context goes, so that a firing finds its slot without the mutex. Action ids beyond the
// table fire through the mutex instead.
constexpr uint64_t SlotsPerChunk = 4096;
constexpr uint64_t ChunkCount = 16384;
// Published when a snapshot could not be made (out of memory): firings of that action copy its
// list under the mutex, as those beyond the table do, until a snapshot is published again.
Snapshot staleSnapshot;
Snapshot* const Stale = &staleSnapshot;

struct SnapshotChunk {
    std::atomic<Snapshot*> slots[SlotsPerChunk] = {};
};

} // namespace
} // namespace sp

struct _sp_dispatch_context {
    std::mutex mutex;
    std::unordered_map<uint64_t, sp::ObjectEntry*> objects;
    std::unordered_map<const void*, uint64_t> idsByPointer;
    std::unordered_map<uint64_t, std::vector<sp::Connection>> connections;
    // Published connections; written under the mutex, read without it.
    std::unique_ptr<std::atomic<sp::SnapshotChunk*>[]> chunks;
    // Firings reading a snapshot now, on any thread.
    std::atomic<uint32_t> readers{0};

    _sp_dispatch_context() : chunks(new std::atomic<sp::SnapshotChunk*>[sp::ChunkCount]()) {}
    _sp_dispatch_context(const _sp_dispatch_context&) = delete;
    _sp_dispatch_context& operator=(const _sp_dispatch_context&) = delete;

    ~_sp_dispatch_context() {
        for (uint64_t i = 0; i < sp::ChunkCount; ++i) {
            if (sp::SnapshotChunk* chunk = chunks[i].load()) {
                for (auto& slot : chunk->slots) {
                    if (slot.load() != sp::Stale) {
                        delete slot.load();
                    }
                }
                delete chunk;
            }
        }
    }
};

struct _sp_queue {
    uint64_t id = 0;
    std::mutex mutex;
    std::deque<_sp_selector*> selectors; // owned copies
};

namespace sp {
namespace {

std::atomic<uint64_t> nextActionId{0};

// Signatures

_sp_signature* newSignature(uint64_t count, const sp_type_id* typeIds) noexcept {
    auto* signature = new (std::nothrow) _sp_signature{count, nullptr, {1}};
    if (signature == nullptr) {
        return nullptr;
    }
    if (count > 0) {
        signature->typeIds = static_cast<sp_type_id*>(std::malloc(count * sizeof(sp_type_id)));
        if (signature->typeIds == nullptr) {
            delete signature;
            return nullptr;
        }
        std::memcpy(signature->typeIds, typeIds, count * sizeof(sp_type_id));
    }
    return signature;
}

_sp_signature* copySignature(const _sp_signature* signature) noexcept {
    return signature != nullptr ? newSignature(signature->count, signature->typeIds)
                                : newSignature(0, nullptr);
}

void releaseSignature(_sp_signature* signature) noexcept {
    if (signature != nullptr && signature->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::free(signature->typeIds);
        delete signature;
    }
}

bool signaturesEqual(const _sp_signature* a, const _sp_signature* b) noexcept {
    const uint64_t countA = a != nullptr ? a->count : 0;
    const uint64_t countB = b != nullptr ? b->count : 0;
    if (countA != countB) {
        return false;
    }
    return countA == 0 || std::equal(a->typeIds, a->typeIds + countA, b->typeIds);
}

// Selectors

_sp_selector* newSelector(uint64_t objectId, sp_selector_op op, const _sp_signature* signature) noexcept {
    auto* selector = static_cast<_sp_selector*>(std::malloc(sizeof(_sp_selector)));
    _sp_signature* copy = copySignature(signature);
    if (selector == nullptr || copy == nullptr) {
        std::free(selector);
        releaseSignature(copy);
        return nullptr;
    }
    *selector = _sp_selector{objectId, op, copy};
    return selector;
}

_sp_selector* copySelector(const _sp_selector* selector) noexcept {
    return newSelector(selector->objectId, selector->op, selector->signature);
}

void deleteSelector(_sp_selector* selector) noexcept {
    if (selector != nullptr) {
        releaseSignature(selector->signature);
        std::free(selector);
    }
}

bool selectorsEqual(const _sp_selector* a, const _sp_selector* b) noexcept {
    return a->objectId == b->objectId && a->op == b->op && signaturesEqual(a->signature, b->signature);
}

// Registered objects

void releaseEntry(ObjectEntry* entry) noexcept {
    if (entry != nullptr && entry->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        sp_c_object_obj holder{entry->holder};
        sp_c_object_delete(&holder);
        delete entry;
    }
}

ObjectEntry* findEntry(const _sp_dispatch_context* context, uint64_t id) noexcept {
    const auto found = context->objects.find(id);
    return found != context->objects.end() ? found->second : nullptr;
}

void removeOneActionId(ObjectEntry* entry, uint64_t actionId) noexcept {
    if (entry == nullptr) {
        return;
    }
    const auto found = std::find(entry->actions.begin(), entry->actions.end(), actionId);
    if (found != entry->actions.end()) {
        *found = entry->actions.back();
        entry->actions.pop_back();
    }
}

// Per-thread state of performing. Once a thread has reached its deepest nesting and its
// largest firing, performing allocates nothing more.
struct ThreadState {
    int depth = 0;                        // performs in progress on this thread
    std::vector<PendingPerform> pending;  // the copies taken by the firings in progress, innermost last
    std::vector<ObjectEntry*> performing; // objects whose operation runs on this thread now
    std::vector<_sp_list*> spareArgumentLists;

    // Room for firings deeper and wider than the program's own, made at the thread's first
    // firing: a thread that fires a deeper one later for the first time (the audio thread
    // when the host first changes its tempo) allocates nothing then.
    ThreadState() {
        try {
            pending.reserve(256);
            performing.reserve(64);
            spareArgumentLists.reserve(64);
            for (int i = 0; i < 16; ++i) {
                if (_sp_list* list = NewEmptyListRecord()) {
                    spareArgumentLists.push_back(list);
                }
            }
        } catch (...) {
        }
    }
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    ~ThreadState() {
        for (_sp_list* list : spareArgumentLists) {
            DeleteListRecord(list);
        }
        // Leave the vectors empty and without storage, in case a late destructor still fires.
        std::vector<PendingPerform>().swap(pending);
        std::vector<ObjectEntry*>().swap(performing);
        std::vector<_sp_list*>().swap(spareArgumentLists);
    }
};

thread_local ThreadState threadState;

// The empty argument list of one perform. A list that the operation left empty is kept for
// the next perform on this thread; one that it changed is deleted.
class ArgumentList {
public:
    explicit ArgumentList(ThreadState& state) noexcept : _state(state) {
        if (!_state.spareArgumentLists.empty()) {
            _list = _state.spareArgumentLists.back();
            _state.spareArgumentLists.pop_back();
        } else {
            _list = NewEmptyListRecord();
        }
        _holder = _list != nullptr ? _list->value : nullptr;
    }

    ~ArgumentList() {
        if (_list == nullptr) {
            return;
        }
        const bool untouched =
            _list->next == nullptr && _list->value == _holder && _holder->raw == nullptr &&
            _holder->objectClass.typeId == nullptr && _holder->objectClass.create == nullptr &&
            _holder->objectClass.copy == nullptr && _holder->objectClass.destroy == nullptr;
        if (untouched) {
            try {
                _state.spareArgumentLists.push_back(_list);
                return;
            } catch (...) {
            }
        }
        DeleteListRecord(_list);
    }

    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;

    _sp_list* get() const noexcept { return _list; }

private:
    ThreadState& _state;
    _sp_list* _list = nullptr;
    _sp_c_object* _holder = nullptr;
};

// Performs one selector whose object entry the caller has pinned (or found missing).
bool performPending(ThreadState& state, const PendingPerform& perform) {
    if (state.depth >= MaxNestedPerforms) {
        std::printf("sp_core: %s\n", "max recursion reached");
        return false;
    }
    const bool outermost = state.depth == 0;
    struct DepthCount {
        int& depth;
        explicit DepthCount(int& d) : depth(d) { ++depth; }
        ~DepthCount() { --depth; }
    } depthCount(state.depth);

    ObjectEntry* entry = perform.entry;
    if (entry == nullptr) {
        std::printf("sp_core: selector's managed object is not available: %p\n",
                    reinterpret_cast<void*>(static_cast<uintptr_t>(perform.objectId)));
        return false;
    }

    // Unregistering polls this count rather than being woken: waking it would take a lock.
    entry->running.fetch_add(1);
    struct RunningCount {
        ObjectEntry* entry;
        ~RunningCount() { entry->running.fetch_sub(1); }
    } runningCount{entry};

    if (entry->removed.load()) {
        return false; // unregistered after this firing began: it went away, nothing to say
    }
    if (perform.op == nullptr) {
        std::printf("sp_core: %s\n", "empty op!");
        return false;
    }

    try {
        state.performing.push_back(entry);
    } catch (...) {
        return false;
    }
    struct Performing {
        std::vector<ObjectEntry*>& performing;
        ~Performing() { performing.pop_back(); }
    } performing{state.performing};

    ArgumentList arguments(state);
    perform.op(entry->holder, arguments.get());
    return outermost;
}

// Releases the pins of one firing's copy and takes the copy off the thread's stack.
struct PendingRange {
    ThreadState& state;
    std::size_t begin;
    ~PendingRange() {
        for (std::size_t i = begin; i < state.pending.size(); ++i) {
            releaseEntry(state.pending[i].entry);
        }
        state.pending.resize(begin);
    }
};

std::atomic<Snapshot*>* findSlot(const _sp_dispatch_context* context, uint64_t actionId) noexcept {
    if (actionId / SlotsPerChunk >= ChunkCount) {
        return nullptr;
    }
    SnapshotChunk* chunk = context->chunks[actionId / SlotsPerChunk].load(std::memory_order_acquire);
    return chunk != nullptr ? &chunk->slots[actionId % SlotsPerChunk] : nullptr;
}

// Under the mutex. The slot of an action id, made when missing; null beyond the table.
std::atomic<Snapshot*>* makeSlot(_sp_dispatch_context* context, uint64_t actionId) {
    if (actionId / SlotsPerChunk >= ChunkCount) {
        return nullptr;
    }
    std::atomic<SnapshotChunk*>& chunk = context->chunks[actionId / SlotsPerChunk];
    if (chunk.load() == nullptr) {
        chunk.store(new SnapshotChunk(), std::memory_order_release);
    }
    return &chunk.load()->slots[actionId % SlotsPerChunk];
}

// Under the mutex, after the action's connection list changed: publishes a snapshot of it and
// frees the one it replaces once no firing reads it. Out of memory, it publishes Stale rather
// than leave a snapshot that may name objects about to be freed.
void publish(_sp_dispatch_context* context, uint64_t actionId) noexcept {
    std::atomic<Snapshot*>* slot = findSlot(context, actionId);
    if (slot == nullptr) {
        return; // beyond the table, or never connected: fired through the mutex
    }
    Snapshot* fresh = nullptr;
    const auto found = context->connections.find(actionId);
    if (found != context->connections.end() && !found->second.empty()) {
        try {
            fresh = new Snapshot();
            fresh->performs.reserve(found->second.size());
            for (const Connection& connection : found->second) {
                fresh->performs.push_back(
                    {connection.entry, connection.selector->objectId, connection.selector->op});
            }
        } catch (...) {
            delete fresh;
            fresh = Stale;
        }
    }
    Snapshot* old = slot->exchange(fresh);
    if (old == nullptr || old == Stale) {
        return;
    }
    // A firing that counted itself in after the exchange reads the new snapshot; those
    // counted in before it finish their copy in a few steps and never wait for anything.
    while (context->readers.load() != 0) {
        std::this_thread::yield();
    }
    delete old;
}

void pinInto(ThreadState& state, const PendingPerform& perform) noexcept {
    if (perform.entry != nullptr) {
        perform.entry->references.fetch_add(1, std::memory_order_relaxed);
    }
    state.pending.push_back(perform); // within capacity: does not throw
}

// Copies the action's connections onto the thread's stack, pinning their objects; false
// when the action has none. Reads the published snapshot without a lock; the stack grows
// between tries.
bool takeConnections(_sp_dispatch_context* context, ThreadState& state, uint64_t actionId) {
    // An action whose snapshot is Stale is copied under the mutex below.
    bool stale = false;
    while (!stale && actionId / SlotsPerChunk < ChunkCount) {
        struct Reading {
            _sp_dispatch_context* context;
            explicit Reading(_sp_dispatch_context* c) : context(c) { context->readers.fetch_add(1); }
            ~Reading() { context->readers.fetch_sub(1); }
        };
        std::size_t needed = 0;
        {
            Reading reading(context);
            const std::atomic<Snapshot*>* slot = findSlot(context, actionId);
            const Snapshot* snapshot = slot != nullptr ? slot->load() : nullptr;
            if (snapshot == nullptr) {
                return false;
            }
            if (snapshot == Stale) {
                stale = true;
                continue;
            }
            needed = state.pending.size() + snapshot->performs.size();
            if (needed <= state.pending.capacity()) {
                for (const PendingPerform& perform : snapshot->performs) {
                    pinInto(state, perform);
                }
                return true;
            }
        }
        state.pending.reserve(std::max(needed, 2 * state.pending.capacity()));
    }
    std::unique_lock<std::mutex> lock(context->mutex);
    for (;;) {
        const auto found = context->connections.find(actionId);
        if (found == context->connections.end() || found->second.empty()) {
            return false;
        }
        const std::vector<Connection>& connections = found->second;
        const std::size_t needed = state.pending.size() + connections.size();
        if (needed <= state.pending.capacity()) {
            for (const Connection& connection : connections) {
                pinInto(state, {connection.entry, connection.selector->objectId, connection.selector->op});
            }
            return true;
        }
        lock.unlock();
        state.pending.reserve(std::max(needed, 2 * state.pending.capacity()));
        lock.lock();
    }
}

void performAction(_sp_dispatch_context* context, uint64_t actionId) {
    ThreadState& state = threadState;
    PendingRange range{state, state.pending.size()};
    try {
        if (!takeConnections(context, state, actionId)) {
            return;
        }
    } catch (...) {
        return; // out of memory for the copy: nothing is performed
    }
    const std::size_t end = state.pending.size();
    for (std::size_t i = range.begin; i < end; ++i) {
        // By value: nested firings may move the stack.
        const PendingPerform perform = state.pending[i];
        performPending(state, perform);
    }
}

// Removes every connection naming the entry; the removed selector copies go to `removed`.
void dropConnectionsOf(_sp_dispatch_context* context, ObjectEntry* entry,
                       std::vector<_sp_selector*>& removed) {
    for (const uint64_t actionId : entry->actions) {
        const auto found = context->connections.find(actionId);
        if (found == context->connections.end()) {
            continue;
        }
        auto& list = found->second;
        const auto kept = std::remove_if(list.begin(), list.end(), [&](const Connection& connection) {
            if (connection.entry != entry) {
                return false;
            }
            try {
                removed.push_back(connection.selector);
            } catch (...) {
                deleteSelector(connection.selector); // out of memory: free it here, under the mutex
            }
            return true;
        });
        list.erase(kept, list.end());
        if (list.empty()) {
            context->connections.erase(found);
        }
        publish(context, actionId);
    }
    entry->actions.clear();
}

bool unregisterEntry(_sp_dispatch_context* context, std::unique_lock<std::mutex>& lock, ObjectEntry* entry) {
    context->objects.erase(entry->id);
    context->idsByPointer.erase(entry->holder->raw);
    entry->removed.store(true);

    std::vector<_sp_selector*> removed;
    try {
        removed.reserve(entry->actions.size());
    } catch (...) {
    }
    dropConnectionsOf(context, entry, removed);

    // Performs of this object running on other threads finish first; those running
    // further up this thread's own stack cannot be waited for.
    const ThreadState& state = threadState;
    const auto own =
        static_cast<uint32_t>(std::count(state.performing.begin(), state.performing.end(), entry));
    lock.unlock();
    // Polled: a perform that ends takes no lock to say so. No new one starts, since the
    // entry is out of every snapshot and marked removed.
    for (int round = 0; entry->running.load() > own; ++round) {
        if (round < 64) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    for (_sp_selector* selector : removed) {
        deleteSelector(selector);
    }
    releaseEntry(entry);
    return true;
}

void reportNotRegistered() {
    std::printf("sp_core: %s\n", "object was not registered");
}

template <SlotRole Role, typename Handle, typename Record>
Handle* result(Record* record) noexcept {
    return ToResultSlot<Handle, Role>(record);
}

} // namespace
} // namespace sp

using sp::SlotRole;

uint64_t sp_managed_object_id_new_from_ptr(void*) {
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1) + 1;
}

void sp_queue_perform_available(sp_dispatch_context_obj* context, sp_queue_obj* queue) {
    if (queue == nullptr || queue->ptr == nullptr) {
        return;
    }
    std::deque<_sp_selector*> taken;
    {
        std::lock_guard<std::mutex> lock(queue->ptr->mutex);
        taken.swap(queue->ptr->selectors);
    }
    struct Taken {
        std::deque<_sp_selector*>& selectors;
        ~Taken() {
            for (_sp_selector* selector : selectors) {
                sp::deleteSelector(selector);
            }
        }
    } owner{taken};
    while (!taken.empty()) {
        _sp_selector* selector = taken.front();
        taken.pop_front();
        struct One {
            _sp_selector* selector;
            ~One() { sp::deleteSelector(selector); }
        } one{selector};
        sp_perform_selector_sync(context, sp_selector_obj{selector});
    }
}

extern "C" {

sp_dispatch_context_obj* sp_dispatch_context_new(void) {
    return sp::result<SlotRole::New, sp_dispatch_context_obj>(new (std::nothrow) _sp_dispatch_context());
}

void sp_dispatch_context_delete(sp_dispatch_context_obj* context) {
    if (context == nullptr || context->ptr == nullptr) {
        return;
    }
    _sp_dispatch_context* record = context->ptr;
    context->ptr = nullptr;
    for (auto& [id, entry] : record->objects) {
        (void)id;
        entry->removed.store(true);
        sp::releaseEntry(entry);
    }
    for (auto& [actionId, connections] : record->connections) {
        (void)actionId;
        for (const sp::Connection& connection : connections) {
            sp::deleteSelector(connection.selector);
        }
    }
    delete record;
}

sp_dispatch_context_obj* sp_dispatch_context_lock(sp_dispatch_context_obj* context) {
    return sp::MoveIntoSlot(context, sp::ResultSlot<sp_dispatch_context_obj, SlotRole::Lock>());
}

sp_dispatch_context_obj* sp_dispatch_context_unlock(sp_dispatch_context_obj* context) {
    return sp::MoveIntoSlot(context, sp::ResultSlot<sp_dispatch_context_obj, SlotRole::Lock>());
}

sp_signature_obj* sp_signature_void(void) {
    return sp::result<SlotRole::New, sp_signature_obj>(sp::newSignature(0, nullptr));
}

sp_signature_obj* sp_signature_copy(sp_signature_obj signature) {
    return sp::result<SlotRole::Copy, sp_signature_obj>(
        signature.ptr != nullptr ? sp::copySignature(signature.ptr) : nullptr);
}

bool sp_signature_eq(sp_signature_obj a, sp_signature_obj b) {
    return sp::signaturesEqual(a.ptr, b.ptr);
}

uint64_t sp_signature_get_size(sp_signature_obj signature) {
    return signature.ptr != nullptr ? signature.ptr->count : 0;
}

void sp_signature_delete(sp_signature_obj* signature) {
    if (signature != nullptr) {
        sp::releaseSignature(signature->ptr);
        signature->ptr = nullptr;
    }
}

uint64_t sp_managed_object_register(sp_dispatch_context_obj* context, sp_c_object_obj holder) {
    if (context == nullptr || context->ptr == nullptr || holder.ptr == nullptr ||
        holder.ptr->raw == nullptr) {
        return 0;
    }
    _sp_dispatch_context* record = context->ptr;
    void* raw = holder.ptr->raw;
    try {
        std::lock_guard<std::mutex> lock(record->mutex);
        const auto known = record->idsByPointer.find(raw);
        if (known != record->idsByPointer.end()) {
            return known->second;
        }
        auto* entry = new sp::ObjectEntry();
        // Not through the exported constructor, whose result slot may hold the caller's holder.
        const _sp_c_object_class nonOwned{holder.ptr->objectClass.typeId, nullptr, nullptr, nullptr};
        entry->holder = sp::NewHolderRecord(raw, nonOwned);
        if (entry->holder == nullptr) {
            delete entry;
            return 0;
        }
        entry->id = sp_managed_object_id_new_from_ptr(raw);
        try {
            record->objects.emplace(entry->id, entry);
            record->idsByPointer.emplace(raw, entry->id);
        } catch (...) {
            record->objects.erase(entry->id);
            sp::releaseEntry(entry);
            return 0;
        }
        return entry->id;
    } catch (...) {
        return 0;
    }
}

bool sp_managed_object_exists(sp_dispatch_context_obj context, uint64_t id) {
    if (context.ptr == nullptr || id == 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(context.ptr->mutex);
    return context.ptr->objects.count(id) != 0;
}

bool sp_managed_object_exists_ptr(sp_dispatch_context_obj context, void* pointer) {
    if (context.ptr == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(context.ptr->mutex);
    return context.ptr->idsByPointer.count(pointer) != 0;
}

_sp_c_object* sp_managed_object_get(sp_dispatch_context_obj context, uint64_t id) {
    if (context.ptr == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(context.ptr->mutex);
    sp::ObjectEntry* entry = sp::findEntry(context.ptr, id);
    return entry != nullptr ? entry->holder : nullptr;
}

bool sp_managed_object_unregister(sp_dispatch_context_obj* context, sp_c_object_obj holder) {
    if (context != nullptr && context->ptr != nullptr && holder.ptr != nullptr) {
        std::unique_lock<std::mutex> lock(context->ptr->mutex);
        const auto known = context->ptr->idsByPointer.find(holder.ptr->raw);
        if (known != context->ptr->idsByPointer.end()) {
            std::puts("deleting registered object");
            return sp::unregisterEntry(context->ptr, lock, sp::findEntry(context->ptr, known->second));
        }
    }
    sp::reportNotRegistered();
    return false;
}

bool sp_managed_object_unregister_by_id(sp_dispatch_context_obj* context, uint64_t id) {
    if (context != nullptr && context->ptr != nullptr) {
        std::unique_lock<std::mutex> lock(context->ptr->mutex);
        if (sp::ObjectEntry* entry = sp::findEntry(context->ptr, id)) {
            return sp::unregisterEntry(context->ptr, lock, entry);
        }
    }
    sp::reportNotRegistered();
    return false;
}

sp_selector_obj* sp_selector_new(uint64_t objectId, sp_selector_op op, sp_signature_obj signature) {
    return sp::result<SlotRole::New, sp_selector_obj>(sp::newSelector(objectId, op, signature.ptr));
}

sp_selector_obj* sp_selector_copy(sp_selector_obj selector) {
    return sp::result<SlotRole::New, sp_selector_obj>(selector.ptr != nullptr ? sp::copySelector(selector.ptr)
                                                                              : nullptr);
}

bool sp_selector_eq(sp_selector_obj a, sp_selector_obj b) {
    if (a.ptr == nullptr || b.ptr == nullptr) {
        return a.ptr == b.ptr;
    }
    return sp::selectorsEqual(a.ptr, b.ptr);
}

void sp_selector_delete(sp_selector_obj* selector) {
    if (selector != nullptr) {
        sp::deleteSelector(selector->ptr);
        selector->ptr = nullptr;
    }
}

sp_action_obj* sp_action_new(uint64_t ownerId, sp_signature_obj signature) {
    auto* action = static_cast<_sp_action*>(std::malloc(sizeof(_sp_action)));
    _sp_signature* copy = sp::copySignature(signature.ptr);
    if (action == nullptr || copy == nullptr) {
        std::free(action);
        sp::releaseSignature(copy);
        action = nullptr;
    } else {
        *action = _sp_action{sp::nextActionId.fetch_add(1), ownerId, copy};
    }
    return sp::result<SlotRole::New, sp_action_obj>(action);
}

sp_action_obj* sp_action_copy(sp_action_obj action, uint64_t ownerId) {
    _sp_action* copy = nullptr;
    if (action.ptr != nullptr) {
        copy = static_cast<_sp_action*>(std::malloc(sizeof(_sp_action)));
        if (copy != nullptr) {
            *copy = _sp_action{action.ptr->actionId, ownerId, action.ptr->signature};
            if (copy->signature != nullptr) {
                copy->signature->references.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
    return sp::result<SlotRole::New, sp_action_obj>(copy);
}

void sp_action_delete(sp_action_obj* action) {
    if (action != nullptr && action->ptr != nullptr) {
        sp::releaseSignature(action->ptr->signature);
        std::free(action->ptr);
        action->ptr = nullptr;
    }
}

bool sp_verify_connection(sp_action_obj action, sp_selector_obj selector) {
    return action.ptr != nullptr && selector.ptr != nullptr &&
           sp::signaturesEqual(action.ptr->signature, selector.ptr->signature);
}

bool sp_connect(sp_dispatch_context_obj* context, sp_action_obj action, sp_selector_obj selector) {
    if (context == nullptr || context->ptr == nullptr || !sp_verify_connection(action, selector)) {
        return false;
    }
    _sp_selector* copy = sp::copySelector(selector.ptr);
    if (copy == nullptr) {
        return false;
    }
    bool duplicate = false;
    try {
        std::lock_guard<std::mutex> lock(context->ptr->mutex);
        sp::makeSlot(context->ptr, action.ptr->actionId);
        auto& list = context->ptr->connections[action.ptr->actionId];
        duplicate = std::any_of(list.begin(), list.end(), [&](const sp::Connection& connection) {
            return sp::selectorsEqual(connection.selector, selector.ptr);
        });
        if (!duplicate) {
            sp::ObjectEntry* entry = sp::findEntry(context->ptr, selector.ptr->objectId);
            if (entry != nullptr) {
                entry->actions.push_back(action.ptr->actionId);
            }
            try {
                list.push_back({copy, entry});
            } catch (...) {
                sp::removeOneActionId(entry, action.ptr->actionId);
                throw;
            }
            sp::publish(context->ptr, action.ptr->actionId);
            return true;
        }
    } catch (...) {
        sp::deleteSelector(copy);
        return false;
    }
    sp::deleteSelector(copy);
    std::printf("sp_core: %s\n", "warning: connection already exists");
    return false;
}

bool sp_has_connection(sp_dispatch_context_obj* context, sp_action_obj action, sp_selector_obj selector) {
    if (context == nullptr || context->ptr == nullptr || action.ptr == nullptr || selector.ptr == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(context->ptr->mutex);
    const auto found = context->ptr->connections.find(action.ptr->actionId);
    return found != context->ptr->connections.end() &&
           std::any_of(found->second.begin(), found->second.end(), [&](const sp::Connection& connection) {
               return sp::selectorsEqual(connection.selector, selector.ptr);
           });
}

bool sp_connect_with_update(sp_dispatch_context_obj* context, sp_action_obj action,
                            sp_selector_obj selector) {
    const bool connected = sp_connect(context, action, selector);
    if (connected) {
        sp_perform_action_sync(context, action);
    }
    return connected;
}

bool sp_disconnect(sp_dispatch_context_obj* context, sp_action_obj action, sp_selector_obj selector) {
    if (context == nullptr || context->ptr == nullptr || action.ptr == nullptr || selector.ptr == nullptr) {
        return false;
    }
    _sp_selector* removed = nullptr;
    {
        std::lock_guard<std::mutex> lock(context->ptr->mutex);
        const auto found = context->ptr->connections.find(action.ptr->actionId);
        if (found == context->ptr->connections.end()) {
            return false;
        }
        auto& list = found->second;
        const auto connection = std::find_if(list.begin(), list.end(), [&](const sp::Connection& c) {
            return sp::selectorsEqual(c.selector, selector.ptr);
        });
        if (connection == list.end()) {
            return false;
        }
        removed = connection->selector;
        sp::removeOneActionId(connection->entry, action.ptr->actionId);
        list.erase(connection);
        if (list.empty()) {
            context->ptr->connections.erase(found);
        }
        sp::publish(context->ptr, action.ptr->actionId);
    }
    sp::deleteSelector(removed);
    return true;
}

bool sp_connection_move(sp_dispatch_context_obj* context, sp_selector_obj from, sp_selector_obj to) {
    if (context == nullptr || context->ptr == nullptr || from.ptr == nullptr || to.ptr == nullptr) {
        return false;
    }
    std::vector<_sp_selector*> removed;
    bool moved = false;
    try {
        std::lock_guard<std::mutex> lock(context->ptr->mutex);
        sp::ObjectEntry* toEntry = sp::findEntry(context->ptr, to.ptr->objectId);
        for (auto& idAndList : context->ptr->connections) {
            // Named copies rather than a structured binding: the lambda below captures the id.
            const uint64_t actionId = idAndList.first;
            std::vector<sp::Connection>& list = idAndList.second;
            std::size_t count = 0;
            for (const sp::Connection& connection : list) {
                count += sp::selectorsEqual(connection.selector, from.ptr) ? 1 : 0;
            }
            if (count == 0) {
                continue;
            }
            // Make the copies first so that a failure leaves this list as it was.
            std::vector<sp::Connection> added;
            added.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                _sp_selector* copy = sp::copySelector(to.ptr);
                if (copy == nullptr) {
                    for (const sp::Connection& c : added) {
                        sp::deleteSelector(c.selector);
                    }
                    throw std::bad_alloc();
                }
                added.push_back({copy, toEntry});
            }
            removed.reserve(removed.size() + count);
            list.reserve(list.size() + count);
            if (toEntry != nullptr) {
                toEntry->actions.reserve(toEntry->actions.size() + count);
            }
            const auto kept = std::remove_if(list.begin(), list.end(), [&](const sp::Connection& connection) {
                if (!sp::selectorsEqual(connection.selector, from.ptr)) {
                    return false;
                }
                removed.push_back(connection.selector);
                sp::removeOneActionId(connection.entry, actionId);
                return true;
            });
            list.erase(kept, list.end());
            for (const sp::Connection& connection : added) {
                list.push_back(connection);
                if (toEntry != nullptr) {
                    toEntry->actions.push_back(actionId);
                }
            }
            sp::publish(context->ptr, actionId);
            moved = true;
        }
    } catch (...) {
    }
    for (_sp_selector* selector : removed) {
        sp::deleteSelector(selector);
    }
    return moved;
}

bool sp_perform_selector_sync(sp_dispatch_context_obj* context, sp_selector_obj selector) {
    if (context == nullptr || context->ptr == nullptr || selector.ptr == nullptr) {
        return false;
    }
    sp::ThreadState& state = sp::threadState;
    sp::PendingPerform perform{nullptr, selector.ptr->objectId, selector.ptr->op};
    {
        std::lock_guard<std::mutex> lock(context->ptr->mutex);
        perform.entry = sp::findEntry(context->ptr, perform.objectId);
        if (perform.entry != nullptr) {
            perform.entry->references.fetch_add(1, std::memory_order_relaxed);
        }
    }
    struct Pin {
        sp::ObjectEntry* entry;
        ~Pin() { sp::releaseEntry(entry); }
    } pin{perform.entry};
    return sp::performPending(state, perform);
}

void sp_perform_action_sync(sp_dispatch_context_obj* context, sp_action_obj action) {
    if (context == nullptr || context->ptr == nullptr || action.ptr == nullptr) {
        return;
    }
    sp::performAction(context->ptr, action.ptr->actionId);
}

sp_queue_obj* sp_queue_new(void) {
    return sp::result<SlotRole::New, sp_queue_obj>(new (std::nothrow) _sp_queue());
}

void sp_queue_delete(sp_queue_obj* queue) {
    if (queue == nullptr || queue->ptr == nullptr) {
        return;
    }
    for (_sp_selector* selector : queue->ptr->selectors) {
        sp::deleteSelector(selector);
    }
    delete queue->ptr;
    queue->ptr = nullptr;
}

sp_queue_obj* sp_queue_lock(sp_queue_obj* queue) {
    return sp::MoveIntoSlot(queue, sp::ResultSlot<sp_queue_obj, SlotRole::Lock>());
}

sp_queue_obj* sp_queue_unlock(sp_queue_obj* queue) {
    return sp::MoveIntoSlot(queue, sp::ResultSlot<sp_queue_obj, SlotRole::Lock>());
}

void sp_perform_selector_on_queue(sp_dispatch_context_obj*, sp_queue_obj* queue, sp_selector_obj selector) {
    if (queue == nullptr || queue->ptr == nullptr || selector.ptr == nullptr) {
        return;
    }
    _sp_selector* copy = sp::copySelector(selector.ptr);
    if (copy == nullptr) {
        return;
    }
    try {
        std::lock_guard<std::mutex> lock(queue->ptr->mutex);
        queue->ptr->selectors.push_back(copy);
    } catch (...) {
        sp::deleteSelector(copy);
    }
}

void sp_perform_action_on_queue(sp_dispatch_context_obj* context, sp_queue_obj* queue, sp_action_obj action) {
    if (context == nullptr || context->ptr == nullptr || queue == nullptr || queue->ptr == nullptr ||
        action.ptr == nullptr) {
        return;
    }
    std::vector<_sp_selector*> copies;
    try {
        {
            std::lock_guard<std::mutex> lock(context->ptr->mutex);
            const auto found = context->ptr->connections.find(action.ptr->actionId);
            if (found == context->ptr->connections.end()) {
                return;
            }
            copies.reserve(found->second.size());
            for (const sp::Connection& connection : found->second) {
                if (_sp_selector* copy = sp::copySelector(connection.selector)) {
                    copies.push_back(copy);
                }
            }
        }
        std::lock_guard<std::mutex> lock(queue->ptr->mutex);
        queue->ptr->selectors.insert(queue->ptr->selectors.end(), copies.begin(), copies.end());
        copies.clear();
    } catch (...) {
    }
    for (_sp_selector* selector : copies) {
        sp::deleteSelector(selector);
    }
}

void sp_queue_perform_available(void) {}

} // extern "C"

namespace sp {

void DropActionConnections(sp_dispatch_context_obj context, uint64_t actionId) noexcept {
    if (context.ptr == nullptr) {
        return;
    }
    std::vector<Connection> removed;
    {
        std::lock_guard<std::mutex> lock(context.ptr->mutex);
        const auto found = context.ptr->connections.find(actionId);
        if (found == context.ptr->connections.end()) {
            return;
        }
        removed.swap(found->second);
        context.ptr->connections.erase(found);
        for (const Connection& connection : removed) {
            removeOneActionId(connection.entry, actionId);
        }
        publish(context.ptr, actionId);
    }
    for (const Connection& connection : removed) {
        deleteSelector(connection.selector);
    }
}

} // namespace sp
