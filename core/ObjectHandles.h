#pragma once

// Opaque object handles of the core runtime and their exported C interface: typed
// object holders. Strings and lists are in StringObject.h and ListObject.h.
//
// Every function that makes a handle returns the address of a per-thread result slot
// holding the new handle; take the handle out before calling that family again.

#include <stdbool.h>
#include <stdint.h>

#define SP_EXPORT __attribute__((visibility("default")))

extern "C" {

// A type id is the address of a function that exists once per type (sp::TypeId).
typedef void (*sp_type_id)(void);

typedef void (*sp_c_object_create_fn)(void** payload);
typedef void (*sp_c_object_copy_fn)(void* destination, void* source);
typedef void (*sp_c_object_destroy_fn)(void** payload);

struct _sp_string {
    char* data;      // length bytes followed by one zero byte, allocated with malloc
    uint64_t length; // text bytes, without the zero byte
};

struct _sp_c_object_class {
    sp_type_id typeId;
    sp_c_object_create_fn create;
    sp_c_object_copy_fn copy;
    sp_c_object_destroy_fn destroy;
};

struct _sp_c_object {
    void* raw;
    struct _sp_c_object_class objectClass;
};

struct _sp_list {
    struct _sp_c_object* value; // never null; the empty list holds a null holder
    struct _sp_list* next;
};

struct _sp_context;  // list-language context
struct _sp_function; // list-language function

typedef struct {
    struct _sp_string* ptr;
} sp_string_obj;
typedef struct {
    struct _sp_list* ptr;
} sp_list_obj;
typedef struct {
    struct _sp_c_object* ptr;
} sp_c_object_obj;
typedef struct {
    struct _sp_context* ptr;
} sp_context_obj;
typedef struct {
    struct _sp_function* ptr;
} sp_function_obj;

// Holders
SP_EXPORT struct _sp_c_object_class sp_c_object_class_value(sp_type_id typeId, sp_c_object_create_fn create,
                                                            sp_c_object_copy_fn copy,
                                                            sp_c_object_destroy_fn destroy);
SP_EXPORT sp_c_object_obj* sp_c_object_new(struct _sp_c_object_class objectClass);
SP_EXPORT sp_c_object_obj* sp_c_object_new_null(void);
SP_EXPORT sp_c_object_obj* sp_c_object_new_from_pointer(void* payload, struct _sp_c_object_class objectClass);
SP_EXPORT sp_c_object_obj* sp_c_object_new_from_pointer_non_owned(void* payload, sp_type_id typeId);
SP_EXPORT sp_c_object_obj* sp_c_object_new_sp_string_obj(void);
SP_EXPORT sp_c_object_obj* sp_c_object_new_sp_list_obj(void);
SP_EXPORT void sp_c_object_delete(sp_c_object_obj* holder);
SP_EXPORT void* sp_c_object_raw(sp_c_object_obj holder);
SP_EXPORT sp_type_id sp_c_object_get_type_id(sp_c_object_obj holder);
SP_EXPORT struct _sp_c_object_class sp_c_object_get_object_class(sp_c_object_obj holder);
SP_EXPORT bool sp_c_object_is_of_type(sp_c_object_obj holder, sp_type_id typeId);
SP_EXPORT bool sp_c_object_is_sp_string(sp_c_object_obj holder);
SP_EXPORT bool sp_c_object_is_sp_list(sp_c_object_obj holder);
SP_EXPORT sp_string_obj sp_c_object_get_string_value(sp_c_object_obj holder);
SP_EXPORT sp_list_obj sp_c_object_get_list_value(sp_c_object_obj holder);
SP_EXPORT sp_string_obj* sp_c_object_lock_string_obj(sp_c_object_obj* holder);
SP_EXPORT sp_list_obj* sp_c_object_lock_list_obj(sp_c_object_obj* holder);
SP_EXPORT void sp_c_object_unlock_string_obj(sp_c_object_obj* holder, sp_string_obj* slot);
SP_EXPORT void sp_c_object_unlock_list_obj(sp_c_object_obj* holder, sp_list_obj* slot);

// Exported for outside callers; they have no effect.
SP_EXPORT void sp_hash_from_c_object(sp_c_object_obj holder);
SP_EXPORT void sp_hash_from_string(sp_string_obj string);
SP_EXPORT void sp_hash_from_int(int64_t value);
SP_EXPORT void sp_hash_from_list(sp_list_obj list);
SP_EXPORT void sp_string_car(sp_string_obj string);
SP_EXPORT void sp_string_cdr(sp_string_obj string);
SP_EXPORT void sp_list_value_set_c_object_move(sp_list_obj* list, sp_c_object_obj* holder);
SP_EXPORT void sp_list_push_front(sp_list_obj* list, sp_list_obj front);
SP_EXPORT void sp_list_push_front_move(sp_list_obj* list, sp_list_obj* front);
SP_EXPORT void sp_lexer_move(sp_list_obj* tokens);
SP_EXPORT void sp_parser_move(sp_list_obj* parsed);
SP_EXPORT void sp_function_new_with_list(sp_list_obj list);
SP_EXPORT bool sp_eval_verify(sp_list_obj expression);

} // extern "C"

namespace sp {

// One empty function per type; its address is the type id.
template <typename T>
struct TypeId {
    static void _typeIdFn() {}
    static sp_type_id value() { return &_typeIdFn; }
};

// The object class of holders whose payload is a heap slot of one handle. Destroying
// the holder frees the slot only, never the string or list the slot refers to.
template <typename Handle>
_sp_c_object_class ObjectClassNonCopyable();

extern template _sp_c_object_class ObjectClassNonCopyable<sp_string_obj>();
extern template _sp_c_object_class ObjectClassNonCopyable<sp_list_obj>();

// Roles of the per-thread result slots.
enum class SlotRole {
    New = 0,
    Copy = 1,
    Move = 2,
    Lock = 3,
    Unlock = 4,
    NewNull = 5,
    FromPointer = 6,
    NonOwned = 7
};

// The per-thread result slot of one handle type and role.
template <typename Handle, SlotRole Role>
Handle* ResultSlot() noexcept {
    thread_local Handle slot{};
    return &slot;
}

// Stores a new record in the slot of its family and returns the slot.
template <typename Handle, SlotRole Role, typename Record>
Handle* ToResultSlot(Record* record) noexcept {
    Handle* slot = ResultSlot<Handle, Role>();
    slot->ptr = record;
    return slot;
}

// A new holder record; null when memory runs out. The runtime builds its own holders with
// this rather than through the exported functions, so a caller's result slots keep what
// the caller put there.
_sp_c_object* NewHolderRecord(void* raw, _sp_c_object_class objectClass) noexcept;

// Moves the handle from the caller's variable into a slot; a slot given itself stays as it is.
template <typename Handle>
Handle* MoveIntoSlot(Handle* from, Handle* slot) noexcept {
    if (from != slot) {
        if (from != nullptr) {
            *slot = *from;
            from->ptr = nullptr;
        } else {
            slot->ptr = nullptr;
        }
    }
    return slot;
}

} // namespace sp
