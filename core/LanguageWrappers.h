#pragma once

// C++ front ends of the list language and the runtime's debug entry points.

#include "core/ListLanguage.h"
#include "core/ObjectWrappers.h"

namespace sp {

// Owns one list-language context, built-ins included.
class Context {
public:
    Context() noexcept;
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    sp_context_obj v() const noexcept { return _handle; }

    List eval(const List& expression) noexcept;
    // Evaluates the first expression of the text.
    List eval(const String& text) noexcept;

private:
    sp_context_obj _handle{nullptr};
};

class Core {
public:
    static List Lexer(const String& text) noexcept;
    static List Parser(const List& tokens) noexcept;
    // The working directory; empty when it cannot be read.
    static String CurrentFolder() noexcept;
    static String VersionString() noexcept;

    static void MemoryLeakReset();
    static bool MemoryLeakTest();
};

} // namespace sp
