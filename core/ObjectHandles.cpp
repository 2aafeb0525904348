/*
 * Implements the exported C interface for typed holders. A holder is a malloc'd record that pairs
 * a raw payload pointer with an object class: a type id plus create, copy and destroy callbacks.
 * Each constructor builds the record with NewHolderRecord, runs the class's create callback when
 * there is one, and returns the record through the per-thread result slot of its role. Deleting a
 * holder runs the destroy callback and then frees the record. Typed getters compare the type id
 * before reading the payload, and the lock and unlock calls take the payload slot out of a holder
 * and put it back.
 */
#include "core/ObjectHandles.h"

#include <cstdlib>

namespace sp {

namespace {

template <typename Handle>
void createHandleSlot(void** payload) {
    // If malloc fails, the payload stays null and the holder has no slot, so the typed getters
    // then return a null handle.
    auto* slot = static_cast<Handle*>(std::malloc(sizeof(Handle)));
    if (slot != nullptr) {
        slot->ptr = nullptr;
    }
    *payload = slot;
}

template <typename Handle>
void copyHandleSlot(void* destination, void* source) {
    // Assigning the struct copies only the pointer field, so both slots then refer to the same
    // string or list record.
    if (destination != nullptr && source != nullptr) {
        *static_cast<Handle*>(destination) = *static_cast<Handle*>(source);
    }
}

void destroyHandleSlot(void** payload) {
    // Clearing the payload keeps the holder from pointing at freed memory, and free(nullptr) makes
    // a payload that was never allocated harmless.
    std::free(*payload);
    *payload = nullptr;
}

template <SlotRole Role>
sp_c_object_obj* holderResult(_sp_c_object* holder) noexcept {
    return ToResultSlot<sp_c_object_obj, Role>(holder);
}

bool holderIsOfType(const _sp_c_object* holder, sp_type_id typeId) noexcept {
    // A null holder never matches. A holder made with an empty class has a null type id, which
    // differs from every TypeId address.
    return holder != nullptr && holder->objectClass.typeId == typeId;
}

template <typename Handle>
Handle heldHandle(sp_c_object_obj holder) noexcept {
    // Returns a null handle on a type mismatch, or when the holder has no slot because allocation
    // failed or the slot is locked.
    if (!holderIsOfType(holder.ptr, TypeId<Handle>::value()) || holder.ptr->raw == nullptr) {
        return Handle{nullptr};
    }
    return *static_cast<Handle*>(holder.ptr->raw);
}

template <typename Handle>
Handle* lockSlot(sp_c_object_obj* holder) noexcept {
    if (holder == nullptr || !holderIsOfType(holder->ptr, TypeId<Handle>::value())) {
        return nullptr;
    }
    // The holder's raw pointer is nulled while the slot is out, so getters and sp_c_object_raw see
    // no payload until it is unlocked.
    auto* slot = static_cast<Handle*>(holder->ptr->raw);
    holder->ptr->raw = nullptr;
    return slot;
}

template <typename Handle>
void unlockSlot(sp_c_object_obj* holder, Handle* slot) noexcept {
    // On a type mismatch the slot is not stored back into the holder.
    if (holder != nullptr && holderIsOfType(holder->ptr, TypeId<Handle>::value())) {
        holder->ptr->raw = slot;
    }
}

} // namespace

_sp_c_object* NewHolderRecord(void* raw, _sp_c_object_class objectClass) noexcept {
    auto* holder = static_cast<_sp_c_object*>(std::malloc(sizeof(_sp_c_object)));
    // The fields are set only when malloc succeeds; a null record is returned unchanged.
    if (holder != nullptr) {
        holder->raw = raw;
        holder->objectClass = objectClass;
    }
    return holder;
}

template <typename Handle>
_sp_c_object_class ObjectClassNonCopyable() {
    // The function-local static builds the class once for each handle type, and every call returns
    // a copy of it.
    static const _sp_c_object_class objectClass{TypeId<Handle>::value(), &createHandleSlot<Handle>,
                                                &copyHandleSlot<Handle>, &destroyHandleSlot};
    return objectClass;
}

// These explicit instantiations match the extern declarations in the header, so other files link
// to these two classes.
template _sp_c_object_class ObjectClassNonCopyable<sp_string_obj>();
template _sp_c_object_class ObjectClassNonCopyable<sp_list_obj>();

} // namespace sp

using sp::SlotRole;

extern "C" {

_sp_c_object_class sp_c_object_class_value(sp_type_id typeId, sp_c_object_create_fn create,
                                           sp_c_object_copy_fn copy, sp_c_object_destroy_fn destroy) {
    return _sp_c_object_class{typeId, create, copy, destroy};
}

sp_c_object_obj* sp_c_object_new(_sp_c_object_class objectClass) {
    _sp_c_object* holder = sp::NewHolderRecord(nullptr, objectClass);
    // A class without a create callback leaves raw null. If create throws, the record is freed and
    // the result slot holds a null handle.
    if (holder != nullptr && objectClass.create != nullptr) {
        try {
            objectClass.create(&holder->raw);
        } catch (...) {
            std::free(holder);
            holder = nullptr;
        }
    }
    return sp::holderResult<SlotRole::New>(holder);
}

sp_c_object_obj* sp_c_object_new_null(void) {
    // The all-null class makes every type check fail, and deleting the holder frees only the
    // record.
    return sp::holderResult<SlotRole::NewNull>(sp::NewHolderRecord(nullptr, _sp_c_object_class{}));
}

sp_c_object_obj* sp_c_object_new_from_pointer(void* payload, _sp_c_object_class objectClass) {
    // No create callback runs here: the payload is stored as given, and the class's destroy
    // callback will run on it when the holder is deleted.
    return sp::holderResult<SlotRole::FromPointer>(sp::NewHolderRecord(payload, objectClass));
}

sp_c_object_obj* sp_c_object_new_from_pointer_non_owned(void* payload, sp_type_id typeId) {
    // With no callbacks, deleting this holder frees only the record and leaves the payload alone.
    return sp::holderResult<SlotRole::NonOwned>(
        sp::NewHolderRecord(payload, _sp_c_object_class{typeId, nullptr, nullptr, nullptr}));
}

sp_c_object_obj* sp_c_object_new_sp_string_obj(void) {
    return sp_c_object_new(sp::ObjectClassNonCopyable<sp_string_obj>());
}

sp_c_object_obj* sp_c_object_new_sp_list_obj(void) {
    return sp_c_object_new(sp::ObjectClassNonCopyable<sp_list_obj>());
}

void sp_c_object_delete(sp_c_object_obj* holder) {
    if (holder == nullptr || holder->ptr == nullptr) {
        return;
    }
    _sp_c_object* record = holder->ptr;
    // The caller's handle is cleared before destroy runs, so the handle never points at a freed
    // record. Exceptions from destroy are swallowed, and the record is freed either way.
    holder->ptr = nullptr;
    if (record->objectClass.destroy != nullptr) {
        try {
            record->objectClass.destroy(&record->raw);
        } catch (...) {
        }
    }
    std::free(record);
}

void* sp_c_object_raw(sp_c_object_obj holder) {
    return holder.ptr != nullptr ? holder.ptr->raw : nullptr;
}

sp_type_id sp_c_object_get_type_id(sp_c_object_obj holder) {
    // An empty handle gives a null type id, the same value a null holder reports.
    return holder.ptr != nullptr ? holder.ptr->objectClass.typeId : nullptr;
}

_sp_c_object_class sp_c_object_get_object_class(sp_c_object_obj holder) {
    return holder.ptr != nullptr ? holder.ptr->objectClass : _sp_c_object_class{};
}

bool sp_c_object_is_of_type(sp_c_object_obj holder, sp_type_id typeId) {
    return sp::holderIsOfType(holder.ptr, typeId);
}

bool sp_c_object_is_sp_string(sp_c_object_obj holder) {
    return sp::holderIsOfType(holder.ptr, sp::TypeId<sp_string_obj>::value());
}

bool sp_c_object_is_sp_list(sp_c_object_obj holder) {
    return sp::holderIsOfType(holder.ptr, sp::TypeId<sp_list_obj>::value());
}

sp_string_obj sp_c_object_get_string_value(sp_c_object_obj holder) {
    return sp::heldHandle<sp_string_obj>(holder);
}

sp_list_obj sp_c_object_get_list_value(sp_c_object_obj holder) {
    return sp::heldHandle<sp_list_obj>(holder);
}

sp_string_obj* sp_c_object_lock_string_obj(sp_c_object_obj* holder) {
    return sp::lockSlot<sp_string_obj>(holder);
}

sp_list_obj* sp_c_object_lock_list_obj(sp_c_object_obj* holder) {
    return sp::lockSlot<sp_list_obj>(holder);
}

void sp_c_object_unlock_string_obj(sp_c_object_obj* holder, sp_string_obj* slot) {
    sp::unlockSlot(holder, slot);
}

void sp_c_object_unlock_list_obj(sp_c_object_obj* holder, sp_list_obj* slot) {
    sp::unlockSlot(holder, slot);
}

void sp_hash_from_c_object(sp_c_object_obj) {}
void sp_hash_from_string(sp_string_obj) {}
void sp_hash_from_int(int64_t) {}
void sp_hash_from_list(sp_list_obj) {}
void sp_string_car(sp_string_obj) {}
void sp_string_cdr(sp_string_obj) {}
void sp_list_value_set_c_object_move(sp_list_obj*, sp_c_object_obj*) {}
void sp_list_push_front(sp_list_obj*, sp_list_obj) {}
void sp_list_push_front_move(sp_list_obj*, sp_list_obj*) {}
void sp_lexer_move(sp_list_obj*) {}
void sp_parser_move(sp_list_obj*) {}
void sp_function_new_with_list(sp_list_obj) {}
bool sp_eval_verify(sp_list_obj) {
    return false;
}

} // extern "C"
