#pragma once

// Exported text objects: at most sp_string_max_length() bytes, always followed by a zero byte.

#include "core/ObjectHandles.h"

extern "C" {

SP_EXPORT uint64_t sp_string_max_length(void);
SP_EXPORT sp_string_obj* sp_string_new(const char* text);
SP_EXPORT sp_string_obj* sp_string_new_with_length(const char* bytes, uint64_t length);
SP_EXPORT void sp_string_set_with_length(sp_string_obj* string, const char* bytes, uint64_t length);
SP_EXPORT sp_string_obj* sp_string_new_with_list(sp_list_obj list);
SP_EXPORT sp_string_obj* sp_string_copy(sp_string_obj string);
SP_EXPORT sp_string_obj* sp_string_move(sp_string_obj* string);
SP_EXPORT sp_string_obj* sp_string_lock(sp_string_obj* string);
SP_EXPORT sp_string_obj* sp_string_unlock(sp_string_obj* string);
SP_EXPORT void sp_string_delete(sp_string_obj* string);
SP_EXPORT const char* sp_string_get_char(sp_string_obj string);
SP_EXPORT uint64_t sp_string_get_length(sp_string_obj string);
SP_EXPORT bool sp_string_eq(sp_string_obj a, sp_string_obj b);
SP_EXPORT char* sp_string_to_char(sp_string_obj* string);
SP_EXPORT void sp_string_print(sp_string_obj string);

} // extern "C"

namespace sp {

constexpr uint64_t StringMaxLength = 65535;

// A new string record holding the bytes copied as a C string (a zero byte ends the copy,
// the rest of the length is zero-filled), cut to StringMaxLength. Null when memory runs out.
_sp_string* NewStringRecord(const char* bytes, uint64_t length) noexcept;
// A copy of the record, every byte of its length included; null for null or when memory runs out.
_sp_string* CopyStringRecord(const _sp_string* record) noexcept;
void DeleteStringRecord(_sp_string* record) noexcept;

} // namespace sp
