#pragma once

// Owning wrappers of the runtime's handles: each holds one handle and deletes it when
// destroyed.

#include "core/ListObject.h"
#include "core/ObjectHandles.h"
#include "core/StringObject.h"

#include <cstdint>

namespace sp {

// Owns one object holder.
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

class String {
public:
    // A view of one string record.
    class Value {
    public:
        explicit Value(_sp_string* record) noexcept : _record(record) {}
        const char* getChar() const noexcept { return sp_string_get_char(handle()); }
        uint64_t getLength() const noexcept { return sp_string_get_length(handle()); }
        void print() const { sp_string_print(handle()); }
        bool operator==(const Value& other) const noexcept { return sp_string_eq(handle(), other.handle()); }
        void car() const noexcept {}
        void cdr() const noexcept {}

    private:
        sp_string_obj handle() const noexcept { return sp_string_obj{_record}; }
        _sp_string* _record;
    };

    explicit String(sp_string_obj* slot) noexcept;
    explicit String(const char* text) noexcept;
    String(String&& other) noexcept;
    String(const String& other) noexcept;
    String& operator=(const String&) = delete;
    String& operator=(String&&) = delete;
    ~String();

    sp_string_obj v() const noexcept { return _handle; }
    Value value() const noexcept { return Value(_handle.ptr); }
    void set(const char* bytes, const unsigned long& length) noexcept;

private:
    friend class List;
    sp_string_obj _handle{nullptr};
};

class List {
public:
    // A view of a list. Built from a handle variable it follows that variable (and is valid
    // only while it lives); the views it returns hold their node themselves.
    class Value {
    public:
        explicit Value(_sp_list* const& handle) noexcept : _source(&handle) {}
        Value(const Value& other) noexcept;
        Value& operator=(const Value& other) noexcept;

        uint64_t length() const noexcept { return sp_list_get_length(handle()); }
        bool isNull() const noexcept { return sp_list_value_is_null(handle()); }
        bool isList() const noexcept { return sp_list_value_is_list(handle()); }
        bool isString() const noexcept { return sp_list_value_is_string(handle()); }
        bool isCObject() const noexcept { return sp_list_value_is_c_object(handle()); }
        void print() const { sp_list_print(handle()); }
        // The first element's nested list.
        Value car() const noexcept { return Holding(sp_list_car_list(handle()).ptr); }
        Value cdr() const noexcept { return Holding(sp_list_cdr(handle()).ptr); }
        Value last() const noexcept { return Holding(sp_list_last(handle()).ptr); }
        // Reverses the chain in place; the view holds the new first node.
        Value reverse() const noexcept { return Holding(sp_list_reverse(handle()).ptr); }
        _sp_list* node() const noexcept { return *_source; }

    private:
        static Value Holding(_sp_list* node) noexcept;
        sp_list_obj handle() const noexcept { return sp_list_obj{*_source}; }

        _sp_list* _held = nullptr;
        _sp_list* const* _source = &_held;
    };

    List() noexcept;
    explicit List(sp_list_obj* slot) noexcept;
    List(List&& other) noexcept;
    List(const List& other) noexcept;
    List& operator=(const List&) = delete;
    List& operator=(List&&) = delete;
    ~List();

    sp_list_obj& v() noexcept { return _handle; }
    const sp_list_obj& v() const noexcept { return _handle; }
    Value value() const noexcept { return Value(_handle.ptr); }

    void setNull() noexcept;
    void setString(const String& string) noexcept;
    void setString(String&& string) noexcept;
    void setList(const List& list) noexcept;
    void setList(List&& list) noexcept;
    // Holders are not taken into lists this way; the list and the object stay as they are.
    void setObject(Object&& object) noexcept;
    void clear() noexcept;

private:
    // Runs one list function on the handle taken out with lock and put back with unlock.
    template <typename Function>
    void _locked(Function&& function) noexcept;

    sp_list_obj _handle{nullptr};
};

} // namespace sp
