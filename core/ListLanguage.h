#pragma once

// Evaluating the list language: contexts of named functions, functions made from C
// operations or from texts, and the built-in library.

#include "core/ListSyntax.h"

#include <string>

// An operation receives the context, the function's own data list, the result list (which
// it may replace) and the first argument node, arguments as written.
typedef void (*sp_function_operation)(sp_context_obj* context, sp_list_obj* data, sp_list_obj* result,
                                      sp_list_obj arguments);

extern "C" {

struct _sp_function {
    sp_function_operation operation;
    sp_list_obj data; // owned; a text-defined function keeps its text as the one element
};

// Evaluates one expression: a list whose first element names a function. Returns the
// list new slot; the result is empty when the expression cannot run.
SP_EXPORT sp_list_obj* sp_eval(sp_context_obj* context, sp_list_obj expression);
// Evaluates the first expression of the text.
SP_EXPORT sp_list_obj* sp_eval_string(sp_context_obj* context, sp_string_obj text);
SP_EXPORT sp_list_obj* sp_call_function(sp_context_obj* context, sp_function_obj function,
                                        sp_list_obj arguments);

// A context holding the built-in functions.
SP_EXPORT sp_context_obj* sp_context_new(void);
SP_EXPORT sp_context_obj* sp_context_lock(sp_context_obj* context);
SP_EXPORT sp_context_obj* sp_context_unlock(sp_context_obj* context);
// Binds the name (which stays the caller's) to the function, which the context takes over.
SP_EXPORT void sp_context_define(sp_context_obj* context, sp_string_obj name, sp_function_obj* function);
SP_EXPORT void sp_context_delete(sp_context_obj* context);

// A function that evaluates the expressions of the text when it is called.
SP_EXPORT sp_function_obj* sp_function_new_with_string(sp_string_obj text);
SP_EXPORT void sp_function_delete(sp_function_obj* function);
SP_EXPORT void _sp_function_eval_op(sp_context_obj* context, sp_list_obj* data, sp_list_obj* result,
                                    sp_list_obj arguments);

SP_EXPORT sp_string_obj* sp_get_version_string(void);
// The working directory; an empty text when it cannot be read.
SP_EXPORT sp_string_obj* sp_get_current_folder(void);

} // extern "C"

// These keep C++ linkage, so their exported names carry their parameter types.
SP_EXPORT sp_context_obj* sp_context_move(sp_context_obj* context);
SP_EXPORT sp_function_obj* sp_function_new_with_c_function_ptr(sp_function_operation operation);
SP_EXPORT void _sp_load_builtin_library(sp_context_obj* context);
SP_EXPORT void _lib_version(sp_context_obj* context, sp_list_obj* data, sp_list_obj* result,
                            sp_list_obj arguments);
SP_EXPORT void _lib_current_folder(sp_context_obj* context, sp_list_obj* data, sp_list_obj* result,
                                   sp_list_obj arguments);
SP_EXPORT void _lib_define(sp_context_obj* context, sp_list_obj* data, sp_list_obj* result,
                           sp_list_obj arguments);

namespace sp {

constexpr const char* CoreVersionText = "tl core 0.0.1";

// Evaluation past these depths is abandoned as a whole, so no text can exhaust the stack.
// Every call nests at least one expression, so the call cap lies below the expression cap.
constexpr int EvalMaxDepth = 1000;
constexpr int CallMaxDepth = 250;
// Evaluation past this many steps is abandoned as a whole too, so no text can run for
// practically ever through functions that call each other many times. A step is one
// expression evaluated or one byte of a function's text read when it is called. Calling
// a function of one short expression takes about 25 steps, one of ten such expressions
// 150, so real texts stay thousands of times below the budget; spending it takes a
// tenth of a second of short calls, at most half a second for long texts of many words.
constexpr long EvalMaxSteps = 1000000;

// The process's working directory; empty when it cannot be read.
std::string CurrentFolderText();

} // namespace sp
