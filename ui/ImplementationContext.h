#pragma once

#include <mutex>

namespace AbstractUI {

namespace CType {
// One instance per type; its address is the type's id.
template <typename T>
void _CTypeIDValue() {}
} // namespace CType

using CTypeID = void (*)();

template <typename T>
CTypeID CTypeIDOf() {
    return &CType::_CTypeIDValue<T>;
}

// How the implementation slot makes, frees and copies a value of one type.
struct CTypeInterpreterInfo {
    void (*create)(void** target);
    void (*destroy)(void** target);
    void (*copy)(void* to, const void* from);
};

template <typename T>
CTypeInterpreterInfo MakeCTypeInterpreterInfo() {
    return {
        [](void** target) { *target = new T(); },
        [](void** target) {
            delete static_cast<T*>(*target);
            *target = nullptr;
        },
        [](void* to, const void* from) { *static_cast<T*>(to) = *static_cast<const T*>(from); },
    };
}

// A view's slot for whatever a rendering back end keeps with it: one value of any type,
// tagged by its type id. Starts holding an empty void*.
class ImplementationContext {
public:
    ImplementationContext() { _info.create(&_value); }
    ~ImplementationContext() {
        std::lock_guard<std::mutex> lock(_mutex);
        _info.destroy(&_value);
    }
    ImplementationContext(const ImplementationContext&) = delete;
    ImplementationContext& operator=(const ImplementationContext&) = delete;

    // Replaces the held value by a copy of value.
    template <typename T>
    void set(const T& value) {
        std::lock_guard<std::mutex> lock(_mutex);
        _info.destroy(&_value);
        _type = CTypeIDOf<T>();
        _info = MakeCTypeInterpreterInfo<T>();
        _info.create(&_value);
        _info.copy(_value, &value);
    }

    template <typename T>
    bool holds() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _type == CTypeIDOf<T>();
    }

    // A copy of the held value; throws "bad type requested" when it is not a T.
    template <typename T>
    T get() const {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_type != CTypeIDOf<T>())
            throw "bad type requested";
        T copy;
        MakeCTypeInterpreterInfo<T>().copy(&copy, _value);
        return copy;
    }

private:
    CTypeID _type = CTypeIDOf<void*>();
    CTypeInterpreterInfo _info = MakeCTypeInterpreterInfo<void*>();
    void* _value = nullptr;
    mutable std::mutex _mutex;
};

} // namespace AbstractUI
