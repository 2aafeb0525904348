#include "core/LanguageWrappers.h"

#include "core/DebugTools.h"

namespace sp {

Context::Context() noexcept : _handle(*sp_context_new()) {}

Context::~Context() {
    sp_context_delete(&_handle);
}

// The handle is handed to the evaluation in place rather than through the lock slot, which a
// C operation evaluating in another context on this thread would overwrite.
List Context::eval(const List& expression) noexcept {
    return List(sp_eval(&_handle, expression.v()));
}

List Context::eval(const String& text) noexcept {
    return List(sp_eval_string(&_handle, text.v()));
}

List Core::Lexer(const String& text) noexcept {
    return List(sp_lexer(text.v()));
}

List Core::Parser(const List& tokens) noexcept {
    return List(sp_parser(tokens.v()));
}

String Core::CurrentFolder() noexcept {
    return String(sp_get_current_folder());
}

String Core::VersionString() noexcept {
    return String(sp_get_version_string());
}

void Core::MemoryLeakReset() {
    Debug::MemoryLeakTester::instance().reset();
}

bool Core::MemoryLeakTest() {
    return Debug::MemoryLeakTester::instance().testLeak();
}

} // namespace sp
