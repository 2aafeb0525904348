/*
 * Declares the C-callable surface of the dispatch core: opaque signature, dispatch-context and
 * queue records, and visible selector and action records, each reached through a handle struct
 * that wraps one pointer. Objects are registered in a dispatch context under 64-bit ids. Actions
 * are connected to selectors within a context. Selectors and actions are then performed either at
 * once or through a queue. The creation functions return handle pointers, each paired with a
 * matching delete function.
 */
#pragma once

// Exported interface of the notification core: signatures, selectors, actions, dispatch
// contexts and queues. The class layer in Notification.h is built on it.

#include "core/ObjectHandles.h"

extern "C" {

// Only pointers to these three records appear in this interface, so their layout stays inside the
// core.
struct _sp_signature;
struct _sp_dispatch_context;
struct _sp_queue;

// Receives the target object and the argument list as raw record pointers rather than as handles.
typedef void (*sp_selector_op)(struct _sp_c_object* object, struct _sp_list* arguments);

// A selector names its target by 64-bit object id rather than by pointer, together with the
// operation to run on it and a signature.
struct _sp_selector {
    uint64_t objectId;
    sp_selector_op op;
    struct _sp_signature* signature;
};

// An action carries its own id and its owner's id. sp_action_copy takes a fresh owner id, so a
// copy can belong to a different owner than the original.
struct _sp_action {
    uint64_t actionId;
    uint64_t ownerId;
    struct _sp_signature* signature;
};

// A function that takes one of these handles by value gets a copy of the record pointer. A
// function that takes a pointer to the handle, such as each delete function, gets the caller's
// handle itself.
typedef struct {
    struct _sp_signature* ptr;
} sp_signature_obj;
typedef struct {
    struct _sp_selector* ptr;
} sp_selector_obj;
typedef struct {
    struct _sp_action* ptr;
} sp_action_obj;
typedef struct {
    struct _sp_dispatch_context* ptr;
} sp_dispatch_context_obj;
typedef struct {
    struct _sp_queue* ptr;
} sp_queue_obj;

SP_EXPORT sp_dispatch_context_obj* sp_dispatch_context_new(void);
SP_EXPORT void sp_dispatch_context_delete(sp_dispatch_context_obj* context);
SP_EXPORT sp_dispatch_context_obj* sp_dispatch_context_lock(sp_dispatch_context_obj* context);
SP_EXPORT sp_dispatch_context_obj* sp_dispatch_context_unlock(sp_dispatch_context_obj* context);

SP_EXPORT sp_signature_obj* sp_signature_void(void);
SP_EXPORT sp_signature_obj* sp_signature_copy(sp_signature_obj signature);
SP_EXPORT bool sp_signature_eq(sp_signature_obj a, sp_signature_obj b);
SP_EXPORT uint64_t sp_signature_get_size(sp_signature_obj signature);
SP_EXPORT void sp_signature_delete(sp_signature_obj* signature);

// Registration takes the context by pointer and the holder by value, and yields a 64-bit id. The
// lookups below take the context by value and find an object either by such an id or by its raw
// pointer.
SP_EXPORT uint64_t sp_managed_object_register(sp_dispatch_context_obj* context, sp_c_object_obj holder);
SP_EXPORT bool sp_managed_object_exists(sp_dispatch_context_obj context, uint64_t id);
SP_EXPORT bool sp_managed_object_exists_ptr(sp_dispatch_context_obj context, void* pointer);
SP_EXPORT struct _sp_c_object* sp_managed_object_get(sp_dispatch_context_obj context, uint64_t id);
SP_EXPORT bool sp_managed_object_unregister(sp_dispatch_context_obj* context, sp_c_object_obj holder);
SP_EXPORT bool sp_managed_object_unregister_by_id(sp_dispatch_context_obj* context, uint64_t id);

SP_EXPORT sp_selector_obj* sp_selector_new(uint64_t objectId, sp_selector_op op, sp_signature_obj signature);
SP_EXPORT sp_selector_obj* sp_selector_copy(sp_selector_obj selector);
SP_EXPORT bool sp_selector_eq(sp_selector_obj a, sp_selector_obj b);
SP_EXPORT void sp_selector_delete(sp_selector_obj* selector);

SP_EXPORT sp_action_obj* sp_action_new(uint64_t ownerId, sp_signature_obj signature);
SP_EXPORT sp_action_obj* sp_action_copy(sp_action_obj action, uint64_t ownerId);
SP_EXPORT void sp_action_delete(sp_action_obj* action);

// Receives only the two records and no dispatch context, so its answer can depend on nothing else.
SP_EXPORT bool sp_verify_connection(sp_action_obj action, sp_selector_obj selector);
SP_EXPORT bool sp_connect(sp_dispatch_context_obj* context, sp_action_obj action, sp_selector_obj selector);
SP_EXPORT bool sp_has_connection(sp_dispatch_context_obj* context, sp_action_obj action,
                                 sp_selector_obj selector);
SP_EXPORT bool sp_connect_with_update(sp_dispatch_context_obj* context, sp_action_obj action,
                                      sp_selector_obj selector);
SP_EXPORT bool sp_disconnect(sp_dispatch_context_obj* context, sp_action_obj action,
                             sp_selector_obj selector);
SP_EXPORT bool sp_connection_move(sp_dispatch_context_obj* context, sp_selector_obj from, sp_selector_obj to);
// Operations' exceptions pass through the two perform functions to the code that fired.
SP_EXPORT bool sp_perform_selector_sync(sp_dispatch_context_obj* context, sp_selector_obj selector);
// Unlike the selector form, performing an action reports no success flag.
SP_EXPORT void sp_perform_action_sync(sp_dispatch_context_obj* context, sp_action_obj action);

SP_EXPORT sp_queue_obj* sp_queue_new(void);
SP_EXPORT void sp_queue_delete(sp_queue_obj* queue);
SP_EXPORT sp_queue_obj* sp_queue_lock(sp_queue_obj* queue);
SP_EXPORT sp_queue_obj* sp_queue_unlock(sp_queue_obj* queue);
SP_EXPORT void sp_perform_selector_on_queue(sp_dispatch_context_obj* context, sp_queue_obj* queue,
                                            sp_selector_obj selector);
SP_EXPORT void sp_perform_action_on_queue(sp_dispatch_context_obj* context, sp_queue_obj* queue,
                                          sp_action_obj action);
// Exported under its plain name for outside callers; does nothing.
SP_EXPORT void sp_queue_perform_available(void);

} // extern "C"

// These two carry their parameter types in their exported names.
SP_EXPORT uint64_t sp_managed_object_id_new_from_ptr(void* pointer);
// This overload keeps C++ linkage, which lets it share the name of the no-argument C-linkage
// declaration above. It is the form that takes a context and a queue.
SP_EXPORT void sp_queue_perform_available(sp_dispatch_context_obj* context, sp_queue_obj* queue);

namespace sp {

// Performs in progress on one thread are refused beyond this depth.
constexpr int MaxNestedPerforms = 8192;

} // namespace sp

namespace sp {

// Removes the connection list of an action that can no longer fire (its record is gone).
void DropActionConnections(sp_dispatch_context_obj context, uint64_t actionId) noexcept;

} // namespace sp
