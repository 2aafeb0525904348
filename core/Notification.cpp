/*
 * Wraps the C dispatch API in C++ owners of signatures, selectors, actions, queues and dispatch
 * contexts, each deleting its handle in its destructor. Selectors and actions register a holder of
 * their object or owner pointer with the process-wide common dispatch context, then unregister
 * that id when destroyed. A fired BasicSelector comes back through _op to the callable it stores.
 * A flag, set as the common context's static storage is torn down, lets late destructors and
 * firings skip the context instead of touching it.
 */
#include "core/Notification.h"

#include <atomic>
#include <cstdio>
#include <utility>

namespace sp {

namespace {

// Trivially destructible, so it can still be read after the common context is gone.
std::atomic<bool> commonContextGone{false};

// The holder's three function slots are left null and its type id is that of void; it is built
// from the raw pointer so the context can map an id back to the pointer.
Object nonOwnedHolder(void* pointer) {
    const _sp_c_object_class nonOwned{TypeId<void>::value(), nullptr, nullptr, nullptr};
    sp_c_object_obj holder{NewHolderRecord(pointer, nonOwned)};
    return Object(&holder);
}

// Destructors that run after the common context is gone get a printed message instead of reaching
// it.
void unregisterFromCommonContext(uint64_t id) noexcept {
    if (DispatchContext* context = CommonDispatchContext::instanceIfAlive()) {
        context->unregisterObject(id);
    } else {
        std::puts("! object already unregistered");
    }
}

} // namespace

// Signature

Signature::Signature() : _signature(*sp_signature_void()) {}

Signature::Signature(const Signature& other) : _signature(*sp_signature_copy(other._signature)) {}

Signature::Signature(Signature&& other) noexcept : _signature(other._signature) {
    other._signature.ptr = nullptr;
}

// Copy-and-swap: the parameter is copied or moved in, and the old handle is deleted when the
// parameter goes out of scope.
Signature& Signature::operator=(Signature other) noexcept {
    std::swap(_signature, other._signature);
    return *this;
}

Signature::~Signature() {
    sp_signature_delete(&_signature);
}

Signature Signature::Void() {
    return Signature();
}

// Selector

Selector::Selector(void* object, void (*op)(_sp_c_object*, _sp_list*), const Signature& signature)
    : _objectId(CommonDispatchContext::instance().registerObject(nonOwnedHolder(object))) {
    // The member initializer has already registered the object, so _objectId is a real id when the
    // selector record is built.
    _selector = *sp_selector_new(_objectId, op, signature.v().handle());
}

Selector::Selector(const uint64_t& objectId, void (*op)(_sp_c_object*, _sp_list*), const Signature& signature)
    : _objectId(objectId) {
    // Touches the common context first, so for a static selector the context finishes construction
    // earlier and is therefore destroyed later.
    CommonDispatchContext::instance();
    _selector = *sp_selector_new(_objectId, op, signature.v().handle());
}

Selector::~Selector() {
    _unregister();
    sp_selector_delete(&_selector);
}

void Selector::_defaultOp(_sp_c_object*, _sp_list*) {}

// The flag makes repeated calls harmless: ~BasicSelector and then ~Selector both call this, and
// only the first unregisters.
void Selector::_unregister() noexcept {
    if (!_unregistered) {
        _unregistered = true;
        unregisterFromCommonContext(_objectId);
    }
}

// BasicSelector

BasicSelector::BasicSelector(Callable callable) : Selector(static_cast<void*>(this), &_op, Signature()) {
    _callable = std::move(callable);
}

// The new object registers its own pointer under a new id instead of taking the source's id,
// because _op casts the registered pointer back to a BasicSelector.
BasicSelector::BasicSelector(BasicSelector&& other) : Selector(static_cast<void*>(this), &_op, Signature()) {
    // Connections first, so a firing that starts now already reaches the new selector.
    CommonDispatchContext::instance().moveConnections(other.v(), v());
    _callable = std::move(other._callable);
}

// Keeps this selector's own id and registration; only connections and the callable come over.
BasicSelector& BasicSelector::operator=(BasicSelector&& other) {
    if (this != &other) {
        CommonDispatchContext::instance().moveConnections(other.v(), v());
        _callable = std::move(other._callable);
    }
    return *this;
}

BasicSelector::~BasicSelector() {
    // Runs in the derived destructor body, so the id is unregistered before _callable is
    // destroyed.
    _unregister();
}

void BasicSelector::subscribeTo(const Action& action) {
    CommonDispatchContext::instance().connectWithUpdate(action.v(), v());
}

void BasicSelector::subscribeTo(const std::vector<Action*>& actions) {
    // Null entries are skipped.
    for (Action* action : actions) {
        if (action != nullptr) {
            subscribeTo(*action);
        }
    }
}

void BasicSelector::subscribeWithoutUpdateTo(const Action& action) {
    CommonDispatchContext::instance().connect(action.v(), v());
}

void BasicSelector::unsubscribeFrom(const Action& action) {
    CommonDispatchContext::instance().disconnect(action.v(), v());
}

void BasicSelector::_op(_sp_c_object* object, _sp_list*) {
    // raw is the pointer registered by the constructor, i.e. this selector; the argument list is
    // ignored.
    static_cast<BasicSelector*>(object->raw)->_callable();
}

// Action

Action::Action(void* owner, const Signature& signature)
    : _owner(std::make_unique<Object>(nonOwnedHolder(owner))) {
    // The holder is kept in _owner for as long as the action lives.
    _ownerId = CommonDispatchContext::instance().registerObject(*_owner);
    _action = *sp_action_new(_ownerId, signature.v().handle());
}

Action::Action(const uint64_t& ownerId, const Signature& signature) : _ownerId(ownerId) {
    // Same ordering touch as in the Selector id constructor.
    CommonDispatchContext::instance();
    _action = *sp_action_new(_ownerId, signature.v().handle());
}

Action::Action(Action&& other) noexcept
    : _action(other._action), _ownerId(0), _owner(std::move(other._owner)) {
    other._action.ptr = nullptr;
}

Action& Action::operator=(Action&& other) noexcept {
    if (this != &other) {
        // The old record's connections are dropped before the new record is taken.
        _release();
        _action = other._action;
        other._action.ptr = nullptr;
        _owner = std::move(other._owner);
    }
    return *this;
}

Action::~Action() {
    // The owner id goes first, then the action record and its connections.
    unregisterFromCommonContext(_ownerId);
    _release();
}

void Action::_release() noexcept {
    if (_action.ptr == nullptr) {
        return;
    }
    // Nothing can fire this action id any more, so its connection list goes too.
    if (DispatchContext* context = CommonDispatchContext::instanceIfAlive()) {
        // Reaches into the context's handle directly, since the connection list is keyed by the
        // action id.
        DropActionConnections(context->_context, _action.ptr->actionId);
    }
    sp_action_delete(&_action);
}

void Action::operator()() const {
    if (_action.ptr == nullptr) {
        return;
    }
    // A static object firing at exit, after the common context has gone, reaches nobody.
    if (DispatchContext* context = CommonDispatchContext::instanceIfAlive()) {
        context->performActionSync(v());
    }
}

// Queue

Queue::Queue() : _queue(*sp_queue_new()) {}

Queue::~Queue() {
    sp_queue_delete(&_queue);
}

// DispatchContext

bool DispatchContext::Value::objectExists(const uint64_t& id) const {
    return sp_managed_object_exists(sp_dispatch_context_obj{_record}, id);
}

bool DispatchContext::Value::objectExists(void* pointer) const {
    return sp_managed_object_exists_ptr(sp_dispatch_context_obj{_record}, pointer);
}

DispatchContext::DispatchContext() : _context(*sp_dispatch_context_new()) {}

DispatchContext::~DispatchContext() {
    sp_dispatch_context_delete(&_context);
}

uint64_t DispatchContext::registerObject(const Object& object) {
    return sp_managed_object_register(&_context, object.v());
}

bool DispatchContext::unregisterObject(const uint64_t& id) {
    // A null handle means the context record is gone, so nothing can be unregistered and false is
    // returned.
    if (_context.ptr == nullptr) {
        std::puts("! object already unregistered");
        return false;
    }
    return sp_managed_object_unregister_by_id(&_context, id);
}

bool DispatchContext::unregisterObject(const Object& object) {
    return sp_managed_object_unregister(&_context, object.v());
}

Object DispatchContext::getObject(uint64_t id) {
    // The result wraps the looked-up pointer in a new holder built the same way as at
    // registration.
    return nonOwnedHolder(sp_managed_object_get(_context, id));
}

bool DispatchContext::connect(const Action::Value& action, const Selector::Value& selector) {
    return sp_connect(&_context, action.handle(), selector.handle());
}

bool DispatchContext::connectWithUpdate(const Action::Value& action, const Selector::Value& selector) {
    return sp_connect_with_update(&_context, action.handle(), selector.handle());
}

bool DispatchContext::hasConnection(const Action::Value& action, const Selector::Value& selector) {
    return sp_has_connection(&_context, action.handle(), selector.handle());
}

bool DispatchContext::disconnect(const Action::Value& action, const Selector::Value& selector) {
    return sp_disconnect(&_context, action.handle(), selector.handle());
}

bool DispatchContext::moveConnections(const Selector::Value& from, const Selector::Value& to) {
    return sp_connection_move(&_context, from.handle(), to.handle());
}

bool DispatchContext::performSelectorSync(const Selector::Value& selector) {
    return sp_perform_selector_sync(&_context, selector.handle());
}

void DispatchContext::performActionSync(const Action::Value& action) {
    sp_perform_action_sync(&_context, action.handle());
}

void DispatchContext::performActionOnQueue(const Action::Value& action, const Queue::Value& queue) {
    // The C call takes the queue by pointer, so the handle is copied into a local first.
    sp_queue_obj handle = queue.handle();
    sp_perform_action_on_queue(&_context, &handle, action.handle());
}

void DispatchContext::performSelectorOnQueue(const Selector::Value& selector, const Queue::Value& queue) {
    sp_queue_obj handle = queue.handle();
    sp_perform_selector_on_queue(&_context, &handle, selector.handle());
}

void DispatchContext::performQueueTasks(Queue&) {}

// CommonDispatchContext

DispatchContext& CommonDispatchContext::instance() {
    struct Common {
        DispatchContext context;
        // This body runs before the context member is destroyed, so instanceIfAlive stops handing
        // out the context from that point on.
        ~Common() { commonContextGone.store(true); }
    };
    static Common common;
    return common.context;
}

DispatchContext* CommonDispatchContext::instanceIfAlive() noexcept {
    // Before the first use this constructs the context; once the flag is set it returns null and
    // never recreates it.
    return commonContextGone.load() ? nullptr : &instance();
}

} // namespace sp
