#pragma once

// Exported lists: chains of nodes, each holding one typed object holder. The empty list
// is one node holding a null holder.

#include "core/ObjectHandles.h"

extern "C" {

SP_EXPORT sp_list_obj* sp_list_new(void);
SP_EXPORT sp_list_obj* sp_list_new_from_string(sp_string_obj* string);
SP_EXPORT sp_list_obj* sp_list_new_from_list(sp_list_obj* list);
SP_EXPORT sp_list_obj* sp_list_new_with_char(const char* text);
SP_EXPORT sp_list_obj* sp_list_copy(sp_list_obj list);
SP_EXPORT sp_list_obj* sp_list_move(sp_list_obj* list);
SP_EXPORT sp_list_obj* sp_list_lock(sp_list_obj* list);
SP_EXPORT sp_list_obj* sp_list_unlock(sp_list_obj* list);
SP_EXPORT void sp_list_delete(sp_list_obj* list);
SP_EXPORT void sp_list_clear(sp_list_obj* list);
SP_EXPORT void sp_list_value_set_null(sp_list_obj* list);
SP_EXPORT void sp_list_value_set_string_move(sp_list_obj* list, sp_string_obj* string);
SP_EXPORT void sp_list_value_set_string(sp_list_obj* list, sp_string_obj string);
SP_EXPORT void sp_list_value_set_list_move(sp_list_obj* list, sp_list_obj* value);
SP_EXPORT void sp_list_value_set_list(sp_list_obj* list, sp_list_obj value);
SP_EXPORT void sp_list_push_back_move(sp_list_obj* list, sp_list_obj* appended);
SP_EXPORT void sp_list_push_back(sp_list_obj* list, sp_list_obj appended);
SP_EXPORT uint64_t sp_list_get_length(sp_list_obj list);
SP_EXPORT bool sp_list_value_is_null(sp_list_obj list);
SP_EXPORT bool sp_list_value_is_string(sp_list_obj list);
SP_EXPORT bool sp_list_value_is_list(sp_list_obj list);
SP_EXPORT bool sp_list_value_is_c_object(sp_list_obj list);
SP_EXPORT sp_string_obj sp_list_car_string(sp_list_obj list);
SP_EXPORT sp_list_obj sp_list_car_list(sp_list_obj list);
SP_EXPORT const char* sp_list_car_char(sp_list_obj list);
SP_EXPORT sp_list_obj sp_list_cdr(sp_list_obj list);
SP_EXPORT sp_list_obj sp_list_last(sp_list_obj list);
SP_EXPORT sp_list_obj sp_list_reverse(sp_list_obj list);
SP_EXPORT void sp_list_print(sp_list_obj list);

} // extern "C"

namespace sp {

// Lists nested deeper than this are neither printed nor copied (a message says so), so
// no input can make list handling run away.
constexpr int ListMaxDepth = 1024;

// A new empty list (one node, null holder); null when memory runs out.
_sp_list* NewEmptyListRecord() noexcept;
// Makes `next` follow `node`. Every link the core makes goes through here, so that the
// refusal of cycles knows which nodes head their chains.
void LinkListNodes(_sp_list* node, _sp_list* next) noexcept;
// Deletes the chain, its holders and every string and nested list in it, without recursion.
void DeleteListRecord(_sp_list* list) noexcept;
// The list printed as text, as a new string record; null when memory runs out.
_sp_string* PrintListRecord(const _sp_list* list) noexcept;
// A deep copy as sp_list_copy makes it; null for null, when memory runs out or when the
// nesting is too deep.
_sp_list* CopyListRecord(const _sp_list* list) noexcept;
// A new one-element list taking the string, respectively the nested list; null when memory
// runs out, and then the value stays the caller's.
_sp_list* NewListRecordHolding(_sp_string* string) noexcept;
_sp_list* NewListRecordHolding(_sp_list* nested) noexcept;

} // namespace sp
