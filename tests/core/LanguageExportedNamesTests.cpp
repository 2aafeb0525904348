#include "support/LibrarySymbols.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// The list language and the debug entry points are reachable by outside callers linking the
// core library: plain C names, and for a few functions C++ names carrying their parameter types.

namespace {

std::set<std::string> definedFunctions(bool demangle) {
    return testsupport::DefinedFunctions(TESSOLVIK_CORE_LIBRARY, demangle);
}

TEST(LanguageExportedNames, PlainAndTypedNames) {
    const std::set<std::string> plain = definedFunctions(false);
    ASSERT_FALSE(plain.empty()) << "nm found nothing in " TESSOLVIK_CORE_LIBRARY;
    for (const char* name :
         {"sp_lexer", "sp_parser", "sp_eval", "sp_eval_string", "sp_call_function", "sp_context_new",
          "sp_context_lock", "sp_context_unlock", "sp_context_define", "sp_context_delete",
          "sp_function_new_with_string", "sp_function_delete", "_sp_function_eval_op",
          "sp_get_version_string", "sp_get_current_folder", "sp_debug_memory_leak_reset",
          "sp_debug_memory_leak_test", "sp_debug_memory_leak_print"}) {
        EXPECT_EQ(plain.count(name), 1u) << name;
    }

    const std::set<std::string> demangled = definedFunctions(true);
    const std::string operation = "(sp_context_obj*, sp_list_obj*, sp_list_obj*, sp_list_obj)";
    for (const std::string& name :
         {std::string("sp_context_move(sp_context_obj*)"),
          "sp_function_new_with_c_function_ptr(void (*)" + operation + ")",
          std::string("_sp_load_builtin_library(sp_context_obj*)"), "_lib_version" + operation,
          "_lib_current_folder" + operation, "_lib_define" + operation}) {
        EXPECT_EQ(demangled.count(name), 1u) << name;
        EXPECT_EQ(plain.count(name.substr(0, name.find('('))), 0u) << name;
    }
}

} // namespace
