/*
 * Provides C++ owners over the core handles. Each wrapper moves its handle out of a result slot
 * into its own field and releases it in its destructor with the matching delete call. Constructing
 * from a slot pointer empties that slot, so only one owner frees the record. String and List make
 * changes through a lock/unlock pair and then take their handle back from the unlock result. A
 * List::Value keeps a pointer to the node it reads, and that pointer is redirected to the view's
 * own copy when the view holds the node itself.
 */
#include "core/ObjectWrappers.h"

#include <utility>

namespace sp {

// Object

Object::Object(sp_c_object_obj* slot) noexcept {
    if (slot != nullptr) {
        // Nulling the slot means a later delete through the slot does nothing, so the record is
        // freed only by this wrapper.
        _handle = *slot;
        slot->ptr = nullptr;
    }
}

Object::Object(Object&& other) noexcept : _handle(other._handle) {
    other._handle.ptr = nullptr;
}

Object& Object::operator=(Object&& other) noexcept {
    // The self-check stops the object from deleting its own record and then adopting the null it
    // just left.
    if (this != &other) {
        sp_c_object_delete(&_handle);
        _handle = other._handle;
        other._handle.ptr = nullptr;
    }
    return *this;
}

Object::~Object() {
    sp_c_object_delete(&_handle);
}

// String

String::String(sp_string_obj* slot) noexcept {
    if (slot != nullptr) {
        _handle = *slot;
        slot->ptr = nullptr;
    }
}

// The handle is copied out of the result slot right away, because the next string constructor on
// this thread overwrites that slot.
String::String(const char* text) noexcept : _handle(*sp_string_new(text)) {}

String::String(String&& other) noexcept : _handle(*sp_string_move(&other._handle)) {}

String::String(const String& other) noexcept : _handle(*sp_string_copy(other._handle)) {}

String::~String() {
    sp_string_delete(&_handle);
}

void String::set(const char* bytes, const unsigned long& length) noexcept {
    sp_string_obj* locked = sp_string_lock(&_handle);
    sp_string_set_with_length(locked, bytes, length);
    // The handle is reassigned from the unlock result, so it refers to the record the set call
    // left behind.
    _handle = *sp_string_unlock(locked);
}

// List::Value

List::Value::Value(const Value& other) noexcept
    : _held(other._held), _source(other._source == &other._held ? &_held : other._source) {}

List::Value& List::Value::operator=(const Value& other) noexcept {
    _held = other._held;
    // A source that pointed at the other view's own held node is redirected to this view's held
    // node. Otherwise it would point into the other view and dangle once that view is destroyed.
    _source = other._source == &other._held ? &_held : other._source;
    return *this;
}

List::Value List::Value::Holding(_sp_list* node) noexcept {
    Value view(node);
    view._held = node;
    // The view reads through its own copy of the node pointer, which the copy operations keep
    // pointing at the view's own field.
    view._source = &view._held;
    return view;
}

// List

List::List() noexcept : _handle(*sp_list_new()) {}

List::List(sp_list_obj* slot) noexcept {
    if (slot != nullptr) {
        _handle = *slot;
        slot->ptr = nullptr;
    }
}

List::List(List&& other) noexcept : _handle(*sp_list_move(&other._handle)) {}

List::List(const List& other) noexcept : _handle(*sp_list_copy(other._handle)) {}

List::~List() {
    sp_list_delete(&_handle);
}

template <typename Function>
void List::_locked(Function&& function) noexcept {
    sp_list_obj* locked = sp_list_lock(&_handle);
    // Every list change runs between lock and unlock. The function receives the locked handle, and
    // _handle is then taken back from the unlock result.
    function(locked);
    _handle = *sp_list_unlock(locked);
}

void List::setNull() noexcept {
    _locked([](sp_list_obj* list) { sp_list_value_set_null(list); });
}

void List::setString(const String& string) noexcept {
    // The copy lets the caller's string keep its own handle. Whatever the move leaves in the copy
    // is released by the delete that follows.
    sp_string_obj copy = *sp_string_copy(string._handle);
    _locked([&](sp_list_obj* list) { sp_list_value_set_string_move(list, &copy); });
    // Deleting the copy after the move step releases anything it still holds.
    sp_string_delete(&copy);
}

void List::setString(String&& string) noexcept {
    _locked([&](sp_list_obj* list) { sp_list_value_set_string_move(list, &string._handle); });
}

void List::setList(const List& other) noexcept {
    sp_list_obj copy = *sp_list_copy(other._handle);
    _locked([&](sp_list_obj* list) { sp_list_value_set_list_move(list, &copy); });
    sp_list_delete(&copy);
}

void List::setList(List&& other) noexcept {
    if (&other == this) {
        return; // a list cannot hold itself
    }
    _locked([&](sp_list_obj* list) { sp_list_value_set_list_move(list, &other._handle); });
}

void List::setObject(Object&&) noexcept {}

void List::clear() noexcept {
    _locked([](sp_list_obj* list) { sp_list_clear(list); });
}

} // namespace sp
