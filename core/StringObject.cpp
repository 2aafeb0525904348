/*
 * Builds, copies and frees string records: a malloc'd byte buffer that ends in a zero byte, plus
 * its length. C functions expose these records through handle objects. The creating functions give
 * each new record to a result slot picked by SlotRole, while move, lock and unlock pass an
 * existing handle into such a slot. The readers take handles by value and answer an empty handle
 * with null, zero or an error line.
 */
#include "core/StringObject.h"

#include "core/ListObject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sp {

_sp_string* NewStringRecord(const char* bytes, uint64_t length) noexcept {
    // Null bytes are refused only when bytes are asked for, so null with length 0 gives an empty
    // string.
    if (bytes == nullptr && length > 0) {
        return nullptr;
    }
    // Longer input is cut, not refused: a length of 70000 becomes 65535 bytes plus the zero byte,
    // in a 65536-byte buffer.
    if (length > StringMaxLength) {
        length = StringMaxLength;
    }
    auto* record = static_cast<_sp_string*>(std::malloc(sizeof(_sp_string)));
    char* data = static_cast<char*>(std::malloc(length + 1));
    // If either allocation fails, both are freed (freeing null does nothing), so no half-built
    // record is returned.
    if (record == nullptr || data == nullptr) {
        std::free(record);
        std::free(data);
        return nullptr;
    }
    if (length > 0) {
        // strncpy stops at a zero byte inside the input and pads the rest of the length with
        // zeros, so the stored length can exceed the text's strlen.
        std::strncpy(data, bytes, length);
    }
    data[length] = '\0';
    record->data = data;
    record->length = length;
    return record;
}

_sp_string* CopyStringRecord(const _sp_string* record) noexcept {
    if (record == nullptr) {
        return nullptr;
    }
    auto* copy = static_cast<_sp_string*>(std::malloc(sizeof(_sp_string)));
    char* data = static_cast<char*>(std::malloc(record->length + 1));
    if (copy == nullptr || data == nullptr) {
        std::free(copy);
        std::free(data);
        return nullptr;
    }
    // Length + 1 bytes are copied so the zero byte comes along.
    std::memcpy(data, record->data, record->length + 1);
    copy->data = data;
    copy->length = record->length;
    return copy;
}

void DeleteStringRecord(_sp_string* record) noexcept {
    if (record != nullptr) {
        std::free(record->data);
        std::free(record);
    }
}

} // namespace sp

namespace {

template <sp::SlotRole Role>
sp_string_obj* stringResult(_sp_string* record) noexcept {
    return sp::ToResultSlot<sp_string_obj, Role>(record);
}

} // namespace

extern "C" {

uint64_t sp_string_max_length(void) {
    return sp::StringMaxLength;
}

sp_string_obj* sp_string_new(const char* text) {
    // A null text gives a null record, which is passed to the result slot the same way a failed
    // allocation is.
    _sp_string* record = text != nullptr ? sp::NewStringRecord(text, std::strlen(text)) : nullptr;
    return stringResult<sp::SlotRole::New>(record);
}

sp_string_obj* sp_string_new_with_length(const char* bytes, uint64_t length) {
    return stringResult<sp::SlotRole::New>(sp::NewStringRecord(bytes, length));
}

void sp_string_set_with_length(sp_string_obj* string, const char* bytes, uint64_t length) {
    if (string == nullptr) {
        return;
    }
    // The new record is built first, so when that fails the string keeps its old text.
    _sp_string* replacement = sp::NewStringRecord(bytes, length);
    if (replacement == nullptr) {
        return;
    }
    if (string->ptr == nullptr) {
        string->ptr = replacement;
        return;
    }
    // Swap the buffers so the old text is released only after the new one is in place.
    std::free(string->ptr->data);
    // A filled handle keeps its record: only the buffer and length move over, and the emptied
    // replacement shell is freed.
    string->ptr->data = replacement->data;
    string->ptr->length = replacement->length;
    std::free(replacement);
}

sp_string_obj* sp_string_new_with_list(sp_list_obj list) {
    return stringResult<sp::SlotRole::New>(sp::PrintListRecord(list.ptr));
}

sp_string_obj* sp_string_copy(sp_string_obj string) {
    return stringResult<sp::SlotRole::Copy>(sp::CopyStringRecord(string.ptr));
}

sp_string_obj* sp_string_move(sp_string_obj* string) {
    return sp::MoveIntoSlot(string, sp::ResultSlot<sp_string_obj, sp::SlotRole::Move>());
}

sp_string_obj* sp_string_lock(sp_string_obj* string) {
    return sp::MoveIntoSlot(string, sp::ResultSlot<sp_string_obj, sp::SlotRole::Lock>());
}

sp_string_obj* sp_string_unlock(sp_string_obj* string) {
    return sp::MoveIntoSlot(string, sp::ResultSlot<sp_string_obj, sp::SlotRole::Unlock>());
}

void sp_string_delete(sp_string_obj* string) {
    if (string == nullptr || string->ptr == nullptr) {
        return;
    }
    sp::DeleteStringRecord(string->ptr);
    string->ptr = nullptr;
}

const char* sp_string_get_char(sp_string_obj string) {
    return string.ptr != nullptr ? string.ptr->data : nullptr;
}

uint64_t sp_string_get_length(sp_string_obj string) {
    return string.ptr != nullptr ? string.ptr->length : 0;
}

bool sp_string_eq(sp_string_obj a, sp_string_obj b) {
    // Two empty handles compare equal, and an empty and a filled one do not; filled ones must
    // first match in length.
    if (a.ptr == nullptr || b.ptr == nullptr) {
        return a.ptr == b.ptr;
    }
    return a.ptr->length == b.ptr->length && std::strncmp(a.ptr->data, b.ptr->data, a.ptr->length) == 0;
}

char* sp_string_to_char(sp_string_obj* string) {
    if (string == nullptr || string->ptr == nullptr) {
        return nullptr;
    }
    // The caller gets its own malloc'd copy, zero byte included, and the string is deleted and its
    // handle cleared; if allocation fails the string is left as it was.
    char* text = static_cast<char*>(std::malloc(string->ptr->length + 1));
    if (text == nullptr) {
        return nullptr;
    }
    std::memcpy(text, string->ptr->data, string->ptr->length + 1);
    sp_string_delete(string);
    return text;
}

void sp_string_print(sp_string_obj string) {
    if (string.ptr == nullptr) {
        std::puts("() ;string error");
        return;
    }
    std::fputs(string.ptr->data, stdout);
    std::fputc('\n', stdout);
}

} // extern "C"
