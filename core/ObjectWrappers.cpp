#include "core/ObjectWrappers.h"

#include <utility>

namespace sp {

Object::Object(sp_c_object_obj* slot) noexcept {
    if (slot != nullptr) {
        _handle = *slot;
        slot->ptr = nullptr;
    }
}

Object::Object(Object&& other) noexcept : _handle(other._handle) { other._handle.ptr = nullptr; }

Object& Object::operator=(Object&& other) noexcept {
    if (this != &other) {
        sp_c_object_delete(&_handle);
        _handle = other._handle;
        other._handle.ptr = nullptr;
    }
    return *this;
}

Object::~Object() { sp_c_object_delete(&_handle); }

} // namespace sp
