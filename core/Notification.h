#pragma once

// The notification core as the program uses it. A model declares sp::Action members with
// itself as owner; an observer declares sp::BasicSelector members around callables and
// connects them. Firing an action performs its connected selectors synchronously, in
// connection order, on the firing thread, from a copy of the connection list taken when
// the firing began; the context's mutex is never held while a selector runs.
//
// Observers are known to the context by managed-object id. Destroying a selector removes
// its connections and waits for its performs running on other threads to finish.

#include "core/DispatchCore.h"
#include "core/ObjectWrappers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sp {

class Signature {
public:
    class Value {
    public:
        explicit Value(_sp_signature* record) noexcept : _record(record) {}
        uint64_t size() const noexcept { return sp_signature_get_size(handle()); }
        sp_signature_obj handle() const noexcept { return sp_signature_obj{_record}; }

    private:
        _sp_signature* _record;
    };

    Signature();
    Signature(const Signature& other);
    Signature(Signature&& other) noexcept;
    Signature& operator=(Signature other) noexcept;
    ~Signature();

    static Signature Void();
    Value v() const noexcept { return Value(_signature.ptr); }

private:
    sp_signature_obj _signature{nullptr};
};

class Action;

class Selector {
public:
    class Value {
    public:
        explicit Value(_sp_selector* record) noexcept : _record(record) {}
        sp_selector_obj handle() const noexcept { return sp_selector_obj{_record}; }
        uint64_t objectId() const noexcept { return _record != nullptr ? _record->objectId : 0; }

    private:
        _sp_selector* _record;
    };

    // Registers the object in the common context (a pointer registered before keeps its id).
    Selector(void* object, void (*op)(_sp_c_object*, _sp_list*), const Signature& signature);
    // For an object id that is already known; registers nothing.
    Selector(const uint64_t& objectId, void (*op)(_sp_c_object*, _sp_list*), const Signature& signature);
    Selector(const Selector&) = delete;
    Selector& operator=(const Selector&) = delete;
    // Unregisters the object id, which removes its connections.
    virtual ~Selector();

    Value v() const noexcept { return Value(_selector.ptr); }
    uint64_t objectId() const noexcept { return _objectId; }

    static void _defaultOp(_sp_c_object* object, _sp_list* arguments);

protected:
    // Unregisters the object id once; later calls do nothing.
    void _unregister() noexcept;

    sp_selector_obj _selector{nullptr};
    uint64_t _objectId = 0;

private:
    bool _unregistered = false;
};

class BasicSelector : public Selector {
public:
    using Callable = std::function<void()>;

    BasicSelector(Callable callable = [] {});
    // Registers itself under a new id and takes over the other's connections and callable.
    BasicSelector(BasicSelector&& other);
    // Takes over the other's connections and callable; keeps its own id.
    BasicSelector& operator=(BasicSelector&& other);
    // Unregisters (removing the connections and waiting for performs running on other
    // threads) before the callable is destroyed.
    ~BasicSelector() override;

    // Connects, then fires the action so that every observer connected to it runs now.
    void subscribeTo(const Action& action);
    void subscribeTo(const std::vector<Action*>& actions);
    // Connects without running anything; the next firing runs the callable.
    void subscribeWithoutUpdateTo(const Action& action);
    void unsubscribeFrom(const Action& action);

    static void _op(_sp_c_object* object, _sp_list* arguments);

private:
    Callable _callable;
};

class Action {
public:
    class Value {
    public:
        explicit Value(_sp_action* record) noexcept : _record(record) {}
        sp_action_obj handle() const noexcept { return sp_action_obj{_record}; }
        uint64_t actionId() const noexcept { return _record != nullptr ? _record->actionId : 0; }

    private:
        _sp_action* _record;
    };

    // All actions of one owner share the owner's managed-object id.
    explicit Action(void* owner, const Signature& signature = Signature());
    Action(const uint64_t& ownerId, const Signature& signature);
    // The new action takes the record; the owner id stays with the source.
    Action(Action&& other) noexcept;
    Action& operator=(Action&& other) noexcept;
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;
    virtual ~Action();

    // Performs every connected selector on this thread, in connection order.
    void operator()() const;

    Value v() const noexcept { return Value(_action.ptr); }
    uint64_t ownerId() const noexcept { return _ownerId; }

private:
    void _release() noexcept;

    sp_action_obj _action{nullptr};
    uint64_t _ownerId = 0;
    std::unique_ptr<Object> _owner;
};

class Queue {
public:
    class Value {
    public:
        explicit Value(_sp_queue* record) noexcept : _record(record) {}
        sp_queue_obj handle() const noexcept { return sp_queue_obj{_record}; }

    private:
        _sp_queue* _record;
    };

    Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    ~Queue();

    Value v() const noexcept { return Value(_queue.ptr); }

private:
    sp_queue_obj _queue{nullptr};
};

class DispatchContext {
public:
    class Value {
    public:
        explicit Value(_sp_dispatch_context* record) noexcept : _record(record) {}
        bool objectExists(const uint64_t& id) const;
        bool objectExists(void* pointer) const;

    private:
        _sp_dispatch_context* _record;
    };

    DispatchContext();
    DispatchContext(const DispatchContext&) = delete;
    DispatchContext& operator=(const DispatchContext&) = delete;
    ~DispatchContext();

    Value v() const noexcept { return Value(_context.ptr); }

    uint64_t registerObject(const Object& object);
    bool unregisterObject(const uint64_t& id);
    bool unregisterObject(const Object& object);
    // A non-owning holder whose raw pointer is the holder registered under the id (null if none).
    Object getObject(uint64_t id);

    bool connect(const Action::Value& action, const Selector::Value& selector);
    bool connectWithUpdate(const Action::Value& action, const Selector::Value& selector);
    bool hasConnection(const Action::Value& action, const Selector::Value& selector);
    bool disconnect(const Action::Value& action, const Selector::Value& selector);
    bool moveConnections(const Selector::Value& from, const Selector::Value& to);

    bool performSelectorSync(const Selector::Value& selector);
    void performActionSync(const Action::Value& action);
    void performActionOnQueue(const Action::Value& action, const Queue::Value& queue);
    void performSelectorOnQueue(const Selector::Value& selector, const Queue::Value& queue);
    void performQueueTasks(Queue& queue);

private:
    friend class Action;
    friend class Selector;

    sp_dispatch_context_obj _context{nullptr};
};

class CommonDispatchContext {
public:
    // The process-wide context, made on first use and destroyed at exit.
    static DispatchContext& instance();
    // The process-wide context, or null once it has been destroyed at exit.
    static DispatchContext* instanceIfAlive() noexcept;
};

} // namespace sp
