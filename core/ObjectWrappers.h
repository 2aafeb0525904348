#pragma once

#include "core/ObjectHandles.h"

namespace sp {

// Owns one object holder and deletes it when destroyed.
class Object {
public:
    Object() = default;
    // Takes the handle held in a result slot (or any handle variable), clearing it there.
    explicit Object(sp_c_object_obj* slot) noexcept;
    Object(Object&& other) noexcept;
    Object& operator=(Object&& other) noexcept;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object();

    sp_c_object_obj v() const noexcept { return _handle; }

private:
    sp_c_object_obj _handle{nullptr};
};

} // namespace sp
