/*
 * Evaluates the list language. A context maps names to function records that it owns. sp_eval and
 * sp_eval_string hand an expression to evaluate, which first runs the nested list arguments, then
 * looks up the head symbol and calls that function's operation with its own data, a fresh result
 * list and the argument nodes as written. Text-defined functions keep their text as their single
 * data element; _sp_function_eval_op parses and runs that text on every call. A per-thread
 * EvalState counts expression nesting, call nesting and steps, and abandons the whole evaluation
 * once a cap is passed. The exported functions catch exceptions and return empty results instead.
 */
#include "core/ListLanguage.h"

#include "core/ListObject.h"
#include "core/StringObject.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

// Keys are the name texts cut at their first NUL. sp_context_define deletes a replaced record, and
// sp_context_delete deletes every record left in the map.
struct _sp_context {
    std::unordered_map<std::string, sp_function_obj> functions; // owned
};

namespace sp {
namespace {

// Nesting and work of the evaluation running on this thread. Once a cap is passed the
// whole evaluation is abandoned: every level still open returns an empty result at once,
// so neither nesting nor branching recursion can run on.
struct EvalState {
    int expressionDepth = 0;
    int callDepth = 0;
    long steps = 0;
    bool abandoned = false;
};

// Thread-local, so evaluations on different threads count their depths and steps separately.
thread_local EvalState evalState;

void takeSteps(std::size_t count) noexcept {
    // The steps total is only ever raised while it still fits, or set to EvalMaxSteps, so left is
    // never negative and the unsigned cast is exact. Example: with 999,990 steps taken and count
    // 20, left is 10 < 20, so the evaluation is abandoned and steps is pinned at 1,000,000.
    const long left = EvalMaxSteps - evalState.steps;
    if (static_cast<unsigned long>(left) < count) {
        // The message is printed once per evaluation, however many more charges fail after it.
        if (!evalState.abandoned) {
            std::printf("eval: more than %ld steps, evaluation abandoned\n", EvalMaxSteps);
            evalState.abandoned = true;
        }
        evalState.steps = EvalMaxSteps;
        return;
    }
    evalState.steps += static_cast<long>(count);
}

// Raises the given depth for as long as the scope lives and flags abandonment once the depth
// passes its cap. Callers must check abandoned() themselves, because the scope goes on existing
// even past the cap.
class EvalScope {
public:
    EvalScope(int& depth, int maxDepth, const char* what) noexcept : _depth(depth) {
        if (++_depth > maxDepth && !evalState.abandoned) {
            std::printf("eval: %s nested deeper than %d levels, evaluation abandoned\n", what, maxDepth);
            evalState.abandoned = true;
        }
    }
    ~EvalScope() {
        --_depth;
        // Only the outermost scope closing brings both depths back to zero. That resets the budget
        // and the abandoned flag, so the next top-level evaluation starts afresh.
        if (evalState.expressionDepth == 0 && evalState.callDepth == 0) {
            evalState.steps = 0;
            evalState.abandoned = false;
        }
    }
    EvalScope(const EvalScope&) = delete;
    EvalScope& operator=(const EvalScope&) = delete;

    bool abandoned() const noexcept { return evalState.abandoned; }

private:
    int& _depth;
};

std::string textOf(const _sp_string* string) {
    // strnlen stops at the first NUL within the recorded length. Example: data "ab\0c" with length
    // 4 gives "ab".
    return std::string(string->data, ::strnlen(string->data, string->length));
}

// Appends the list printed as text; false when memory runs out.
bool appendPrinted(const _sp_list* list, std::string& text) {
    _sp_string* printed = PrintListRecord(list);
    if (printed == nullptr) {
        return false;
    }
    // The printed record is deleted even when appending throws, and the exception then passes on
    // to the caller.
    try {
        text += textOf(printed);
    } catch (...) {
        DeleteStringRecord(printed);
        throw;
    }
    DeleteStringRecord(printed);
    return true;
}

sp_function_obj* findFunction(sp_context_obj* context, const char* name) {
    if (context == nullptr || context->ptr == nullptr) {
        return nullptr;
    }
    // The pointer returned points at the map entry itself. sp_context_define changes that entry's
    // record in place when the name is rebound.
    const auto found = context->ptr->functions.find(name);
    return found != context->ptr->functions.end() ? &found->second : nullptr;
}

void deleteFunctionRecord(_sp_function* function) noexcept {
    if (function != nullptr) {
        sp_list_delete(&function->data);
        delete function;
    }
}

// Takes over the data list; deletes it when memory runs out.
sp_function_obj newFunction(sp_function_operation operation, sp_list_obj data) noexcept {
    // The data list is taken over in every case: it goes into the new record, or it is deleted
    // when the allocation fails. A null data list yields no record.
    auto* function = data.ptr != nullptr ? new (std::nothrow) _sp_function{operation, data} : nullptr;
    if (function == nullptr) {
        sp_list_delete(&data);
    }
    return sp_function_obj{function};
}

// A text-defined function holding a copy of the text; null for a null text or when memory
// runs out. Made without the exported constructors, so the caller's result slots keep
// their handles.
sp_function_obj newTextFunction(const _sp_string* text) noexcept {
    _sp_string* copy = CopyStringRecord(text);
    _sp_list* data = copy != nullptr ? NewListRecordHolding(copy) : nullptr;
    // Covers both failures: a failed copy, and a failed wrap whose copy is deleted here.
    if (data == nullptr) {
        DeleteStringRecord(copy);
        return sp_function_obj{nullptr};
    }
    return newFunction(&_sp_function_eval_op, sp_list_obj{data});
}

// The result of one expression; null only when memory runs out.
_sp_list* evaluate(sp_context_obj* context, sp_list_obj expression) {
    // Each expression costs one step and one level of expression depth before anything else
    // happens.
    EvalScope scope(evalState.expressionDepth, EvalMaxDepth, "expressions");
    takeSteps(1);
    if (scope.abandoned()) {
        return NewEmptyListRecord();
    }
    // A null expression, such as the one sp_eval_string passes for a text that has no leading
    // list, has no head, so it stops here. Any expression that gets past this check has a non-null
    // first node, which the loop below relies on.
    const char* name = sp_list_car_char(expression);
    if (name == nullptr) {
        std::puts("eval: null selector symbol");
        return NewEmptyListRecord();
    }
    // Arguments that are lists run first; their results are dropped.
    for (_sp_list* argument = expression.ptr->next; argument != nullptr; argument = argument->next) {
        const sp_list_obj nested = sp_list_car_list(sp_list_obj{argument});
        if (nested.ptr != nullptr) {
            // The abandonment check after each argument keeps later siblings from running once a
            // cap has been passed.
            DeleteListRecord(evaluate(context, nested));
            if (scope.abandoned()) {
                return NewEmptyListRecord();
            }
        }
    }
    sp_function_obj* function = findFunction(context, name);
    if (function == nullptr) {
        std::printf("eval: selector '%s' not found\n", name);
        return NewEmptyListRecord();
    }
    sp_list_obj result{NewEmptyListRecord()};
    // The operation may rebind names in this context, so the record is read once here, before the
    // call.
    _sp_function* record = function->ptr;
    if (result.ptr != nullptr && record->operation != nullptr) {
        // The operation receives the argument nodes as written, not the values from the loop
        // above, and it may replace the result list.
        record->operation(context, &record->data, &result, sp_list_obj{expression.ptr->next});
    }
    // A result produced while the evaluation was being abandoned is thrown away, so only an empty
    // list leaves this level.
    if (scope.abandoned()) {
        sp_list_delete(&result);
    }
    return result.ptr != nullptr ? result.ptr : NewEmptyListRecord();
}

sp_list_obj* newListResult(_sp_list* list) noexcept {
    return ToResultSlot<sp_list_obj, SlotRole::New>(list);
}

sp_string_obj* newStringResult(const std::string& text) noexcept {
    return sp_string_new_with_length(text.data(), text.size());
}

void setResultText(sp_list_obj* result, const std::string& text) {
    if (result == nullptr) {
        return;
    }
    // Ownership of the string moves into the result. The delete afterwards frees it only when
    // setSingleValue could not take it over and so left value.ptr set.
    sp_string_obj value{NewStringRecord(text.data(), text.size())};
    sp_list_value_set_string_move(result, &value);
    sp_string_delete(&value);
}

void define(sp_context_obj* context, const char* name, sp_function_operation operation) {
    sp_string_obj nameString{NewStringRecord(name, std::strlen(name))};
    sp_function_obj function = newFunction(operation, sp_list_obj{NewEmptyListRecord()});
    // sp_context_define takes the function by nulling its handle, so the following delete frees it
    // only when binding failed. The name string is always deleted, since the map keeps a text copy
    // as its key.
    sp_context_define(context, nameString, &function);
    sp_function_delete(&function);
    sp_string_delete(&nameString);
}

} // namespace

std::string CurrentFolderText() {
    std::vector<char> buffer(8192);
    // A working directory that does not fit in 8192 bytes, or any other getcwd failure, yields an
    // empty text.
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return {};
    }
    return std::string(buffer.data());
}

} // namespace sp

using sp::SlotRole;

extern "C" {

sp_list_obj* sp_eval(sp_context_obj* context, sp_list_obj expression) {
    try {
        return sp::newListResult(sp::evaluate(context, expression));
    } catch (...) {
        return sp::newListResult(nullptr);
    }
}

sp_list_obj* sp_eval_string(sp_context_obj* context, sp_string_obj text) {
    _sp_list* parsed = nullptr;
    try {
        // A null text parses as the empty text. If ParseText throws, parsed is still null, and
        // deleting it in the handler does nothing.
        parsed = sp::ParseText(text.ptr != nullptr ? text.ptr->data : "");
        // A text without a list expression first evaluates as the null expression.
        _sp_list* result = sp::evaluate(context, sp_list_car_list(sp_list_obj{parsed}));
        // The result is a separate record, so the parsed lists can be freed before the result is
        // returned.
        sp::DeleteListRecord(parsed);
        return sp::newListResult(result);
    } catch (...) {
        sp::DeleteListRecord(parsed);
        return sp::newListResult(nullptr);
    }
}

sp_list_obj* sp_call_function(sp_context_obj* context, sp_function_obj function, sp_list_obj arguments) {
    sp_list_obj result{sp::NewEmptyListRecord()};
    try {
        if (result.ptr != nullptr && function.ptr != nullptr && function.ptr->operation != nullptr) {
            function.ptr->operation(context, &function.ptr->data, &result, arguments);
        }
    } catch (...) {
        // When the operation throws, its partial result is discarded, and the caller gets the
        // result slot holding a null list.
        sp_list_delete(&result);
    }
    return sp::newListResult(result.ptr);
}

sp_context_obj* sp_context_new(void) {
    sp_context_obj context{new (std::nothrow) _sp_context};
    if (context.ptr != nullptr) {
        // The built-ins are loaded only when the allocation succeeded. A failed allocation still
        // returns a slot, holding a null context.
        _sp_load_builtin_library(&context);
    }
    return sp::MoveIntoSlot(&context, sp::ResultSlot<sp_context_obj, SlotRole::New>());
}

sp_context_obj* sp_context_lock(sp_context_obj* context) {
    return sp::MoveIntoSlot(context, sp::ResultSlot<sp_context_obj, SlotRole::Lock>());
}

sp_context_obj* sp_context_unlock(sp_context_obj* context) {
    return sp::MoveIntoSlot(context, sp::ResultSlot<sp_context_obj, SlotRole::Unlock>());
}

void sp_context_define(sp_context_obj* context, sp_string_obj name, sp_function_obj* function) {
    if (context == nullptr || context->ptr == nullptr || name.ptr == nullptr || function == nullptr ||
        function->ptr == nullptr) {
        return;
    }
    try {
        // operator[] can throw before the entry changes, so the failure path leaves the caller's
        // handle and record untouched.
        sp_function_obj& bound = context->ptr->functions[sp::textOf(name.ptr)];
        // Rebinding a name to the record it already holds must not delete that record.
        if (bound.ptr != function->ptr) {
            sp::deleteFunctionRecord(bound.ptr);
        }
        bound = *function;
        // Nulling the caller's handle is how the caller learns that the context now owns the
        // record.
        function->ptr = nullptr;
    } catch (...) {
        // Nothing was bound; the function stays the caller's.
    }
}

void sp_context_delete(sp_context_obj* context) {
    if (context == nullptr || context->ptr == nullptr) {
        return;
    }
    for (auto& entry : context->ptr->functions) {
        sp::deleteFunctionRecord(entry.second.ptr);
    }
    delete context->ptr;
    context->ptr = nullptr;
}

sp_function_obj* sp_function_new_with_string(sp_string_obj text) {
    return sp::ToResultSlot<sp_function_obj, SlotRole::New>(sp::newTextFunction(text.ptr).ptr);
}

void sp_function_delete(sp_function_obj* function) {
    if (function == nullptr) {
        return;
    }
    sp::deleteFunctionRecord(function->ptr);
    function->ptr = nullptr;
}

// Evaluates the expressions of the function's text in order; the last result is the
// call's result. The arguments of the call are not used.
void _sp_function_eval_op(sp_context_obj* context, sp_list_obj* data, sp_list_obj* result, sp_list_obj) {
    // Every call adds one level of call depth. On top of that, each byte of the body costs one
    // step before parsing. Example: an 11-byte body such as "(display a)" costs 11 steps, plus one
    // step per expression it evaluates.
    sp::EvalScope scope(sp::evalState.callDepth, sp::CallMaxDepth, "function calls");
    const char* text = data != nullptr ? sp_list_car_char(*data) : nullptr;
    if (text != nullptr) {
        sp::takeSteps(std::strlen(text));
    }
    // Steps already charged stay charged even when nothing runs.
    if (scope.abandoned() || text == nullptr || result == nullptr) {
        return;
    }
    _sp_list* parsed = nullptr;
    try {
        // The body is read into lists of its own first, since running it may redefine this function.
        parsed = sp::ParseText(text);
        // Elements of the body that are not lists are skipped. Each list expression replaces the
        // previous result, so only the last survives, and the loop stops as soon as a cap trips.
        for (_sp_list* node = parsed; node != nullptr && !scope.abandoned(); node = node->next) {
            const sp_list_obj expression = sp_list_car_list(sp_list_obj{node});
            if (expression.ptr != nullptr) {
                _sp_list* value = sp::evaluate(context, expression);
                sp_list_delete(result);
                result->ptr = value;
            }
        }
    } catch (...) {
        // After an exception the result is deleted here, and the check below turns it into an
        // empty list.
        sp_list_delete(result);
    }
    sp::DeleteListRecord(parsed);
    // Leaves an empty list both after abandonment and when no result exists, whether from an
    // allocation failure or from the handler above.
    if (scope.abandoned() || result->ptr == nullptr) {
        sp_list_clear(result);
    }
}

sp_string_obj* sp_get_version_string(void) {
    return sp_string_new(sp::CoreVersionText);
}

sp_string_obj* sp_get_current_folder(void) {
    try {
        return sp::newStringResult(sp::CurrentFolderText());
    } catch (...) {
        // If an exception is thrown while reading the folder, the caller still gets an empty text
        // rather than no result.
        return sp_string_new_with_length(nullptr, 0);
    }
}

} // extern "C"

sp_context_obj* sp_context_move(sp_context_obj* context) {
    return sp::MoveIntoSlot(context, sp::ResultSlot<sp_context_obj, SlotRole::Move>());
}

// The new function holds an empty data list, and its record is handed out through the FromPointer
// result slot.
sp_function_obj* sp_function_new_with_c_function_ptr(sp_function_operation operation) {
    sp_function_obj function = sp::newFunction(operation, sp_list_obj{sp::NewEmptyListRecord()});
    return sp::MoveIntoSlot(&function, sp::ResultSlot<sp_function_obj, SlotRole::FromPointer>());
}

void _sp_load_builtin_library(sp_context_obj* context) {
    // A lambda without captures converts to the plain function-pointer type. This built-in prints
    // its argument nodes as written.
    sp_function_operation display = [](sp_context_obj*, sp_list_obj*, sp_list_obj*, sp_list_obj arguments) {
        sp_list_print(arguments);
    };
    // The built-ins are bound in order: version, current_folder, display, define. An exception
    // skips the rest, while names already bound stay.
    try {
        sp::define(context, "version", &_lib_version);
        sp::define(context, "current_folder", &_lib_current_folder);
        sp::define(context, "display", display);
        sp::define(context, "define", &_lib_define);
    } catch (...) {
        // A built-in that could not be made stays unbound.
    }
}

void _lib_version(sp_context_obj*, sp_list_obj*, sp_list_obj* result, sp_list_obj) {
    sp::setResultText(result, sp::CoreVersionText);
}

void _lib_current_folder(sp_context_obj*, sp_list_obj*, sp_list_obj* result, sp_list_obj) {
    try {
        sp::setResultText(result, sp::CurrentFolderText());
    } catch (...) {
        // The result stays empty.
    }
}

// Binds the name to a function whose text is the rest of the arguments as written, one
// blank between them; the function runs that text when it is called.
void _lib_define(sp_context_obj* context, sp_list_obj*, sp_list_obj*, sp_list_obj arguments) {
    // The first argument must be a string naming the function; otherwise nothing is bound. The
    // result list is not touched.
    const sp_string_obj name = sp_list_car_string(arguments);
    if (name.ptr == nullptr) {
        return;
    }
    std::string body;
    try {
        for (_sp_list* node = arguments.ptr->next; node != nullptr; node = node->next) {
            const sp_list_obj argument{node};
            if (!body.empty()) {
                body += ' ';
            }
            if (const sp_string_obj word = sp_list_car_string(argument); word.ptr != nullptr) {
                body += sp::textOf(word.ptr);
            } else if (sp_list_value_is_list(argument)) {
                if (!sp::appendPrinted(sp_list_car_list(argument).ptr, body)) {
                    // If printing runs out of memory, the whole definition is dropped.
                    return;
                }
            }
        }
    } catch (...) {
        return;
    }
    sp_string_obj text{sp::NewStringRecord(body.data(), body.size())};
    // When the function cannot be made, its handle is null, so sp_context_define binds nothing and
    // the delete below has nothing to free.
    sp_function_obj function = sp::newTextFunction(text.ptr);
    sp_string_delete(&text);
    sp_context_define(context, name, &function);
    sp_function_delete(&function);
}
