/*
 * Checks that the core library file named by TESSOLVIK_CORE_LIBRARY defines each C interface
 * function as a global symbol with default visibility. PlainNames are looked up in the raw symbol
 * names that testsupport::DefinedFunctions returns, and their visibility is read by parsing
 * readelf's symbol table. TypedNames are looked up in the demangled names, and one of them must
 * not also appear under its plain name. A name missing from either set only fails its own
 * expectation, so one run reports every name that is missing.
 */
#include "support/LibrarySymbols.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

// The runtime's C interface must be reachable by outside callers linking the static
// library: every function defined, global, of default visibility, under its plain C name
// (or, for the few that carry their parameter types, under that C++ name).

namespace {

// Each name must appear exactly once among the raw defined function names and be listed by readelf
// as GLOBAL, defined and DEFAULT.
const char* const PlainNames[] = {
    "sp_action_copy",
    "sp_action_delete",
    "sp_action_new",
    "sp_c_object_class_value",
    "sp_c_object_delete",
    "sp_c_object_get_list_value",
    "sp_c_object_get_object_class",
    "sp_c_object_get_string_value",
    "sp_c_object_get_type_id",
    "sp_c_object_is_of_type",
    "sp_c_object_is_sp_list",
    "sp_c_object_is_sp_string",
    "sp_c_object_lock_list_obj",
    "sp_c_object_lock_string_obj",
    "sp_c_object_new",
    "sp_c_object_new_from_pointer",
    "sp_c_object_new_from_pointer_non_owned",
    "sp_c_object_new_null",
    "sp_c_object_new_sp_list_obj",
    "sp_c_object_new_sp_string_obj",
    "sp_c_object_raw",
    "sp_c_object_unlock_list_obj",
    "sp_c_object_unlock_string_obj",
    "sp_connect",
    "sp_connect_with_update",
    "sp_connection_move",
    "sp_disconnect",
    "sp_dispatch_context_delete",
    "sp_dispatch_context_lock",
    "sp_dispatch_context_new",
    "sp_dispatch_context_unlock",
    "sp_eval_verify",
    "sp_function_new_with_list",
    "sp_has_connection",
    "sp_hash_from_c_object",
    "sp_hash_from_int",
    "sp_hash_from_list",
    "sp_hash_from_string",
    "sp_lexer_move",
    "sp_list_car_char",
    "sp_list_car_list",
    "sp_list_car_string",
    "sp_list_cdr",
    "sp_list_clear",
    "sp_list_copy",
    "sp_list_delete",
    "sp_list_get_length",
    "sp_list_last",
    "sp_list_lock",
    "sp_list_move",
    "sp_list_new",
    "sp_list_new_from_list",
    "sp_list_new_from_string",
    "sp_list_new_with_char",
    "sp_list_print",
    "sp_list_push_back",
    "sp_list_push_back_move",
    "sp_list_push_front",
    "sp_list_push_front_move",
    "sp_list_reverse",
    "sp_list_unlock",
    "sp_list_value_is_c_object",
    "sp_list_value_is_list",
    "sp_list_value_is_null",
    "sp_list_value_is_string",
    "sp_list_value_set_c_object_move",
    "sp_list_value_set_list",
    "sp_list_value_set_list_move",
    "sp_list_value_set_null",
    "sp_list_value_set_string",
    "sp_list_value_set_string_move",
    "sp_managed_object_exists",
    "sp_managed_object_exists_ptr",
    "sp_managed_object_get",
    "sp_managed_object_register",
    "sp_managed_object_unregister",
    "sp_managed_object_unregister_by_id",
    "sp_parser_move",
    "sp_perform_action_on_queue",
    "sp_perform_action_sync",
    "sp_perform_selector_on_queue",
    "sp_perform_selector_sync",
    "sp_queue_delete",
    "sp_queue_lock",
    "sp_queue_new",
    "sp_queue_perform_available",
    "sp_queue_unlock",
    "sp_selector_copy",
    "sp_selector_delete",
    "sp_selector_eq",
    "sp_selector_new",
    "sp_signature_copy",
    "sp_signature_delete",
    "sp_signature_eq",
    "sp_signature_get_size",
    "sp_signature_void",
    "sp_string_car",
    "sp_string_cdr",
    "sp_string_copy",
    "sp_string_delete",
    "sp_string_eq",
    "sp_string_get_char",
    "sp_string_get_length",
    "sp_string_lock",
    "sp_string_max_length",
    "sp_string_move",
    "sp_string_new",
    "sp_string_new_with_length",
    "sp_string_new_with_list",
    "sp_string_print",
    "sp_string_set_with_length",
    "sp_string_to_char",
    "sp_string_unlock",
    "sp_verify_connection",
};

// Compared for exact equality with demangled names, so the spacing and parameter spelling must
// match the demangler's output character for character.
const char* const TypedNames[] = {
    "sp_managed_object_id_new_from_ptr(void*)",
    "sp_queue_perform_available(sp_dispatch_context_obj*, sp_queue_obj*)",
};

// With demangle false the set holds raw symbol names, and with true it holds demangled ones; being
// a set, any count taken from it is 0 or 1.
std::set<std::string> definedFunctions(bool demangle) {
    return testsupport::DefinedFunctions(TESSOLVIK_CORE_LIBRARY, demangle);
}

// The visibility of each global function symbol, as readelf lists it.
std::map<std::string, std::string> functionVisibility() {
    std::map<std::string, std::string> visibility;
    // TESSOLVIK_CORE_LIBRARY must be a string literal because it is joined to the command by
    // literal concatenation; stderr is discarded, so a failed run gives an empty map and every
    // visibility expectation fails.
    const std::string command = "readelf --syms --wide '" TESSOLVIK_CORE_LIBRARY "' 2>/dev/null";
    std::istringstream lines(testsupport::CommandOutput(command));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string number, value, size, type, bind, vis, index, name;
        // readelf rows run Num, Value, Size, Type, Bind, Vis, Ndx, Name, so a row such as "5:
        // 0000000000000000 42 FUNC GLOBAL DEFAULT 1 sp_list_new" maps sp_list_new to DEFAULT;
        // headers and short rows fail the extraction and are skipped.
        if (fields >> number >> value >> size >> type >> bind >> vis >> index >> name && type == "FUNC" &&
            bind == "GLOBAL" && index != "UND") {
            // When a name appears in more than one row, the later row's visibility replaces the
            // earlier one.
            visibility[name] = vis;
        }
    }
    return visibility;
}

TEST(ExportedNames, PlainCNamesAreDefinedAndVisible) {
    const std::set<std::string> defined = definedFunctions(false);
    // An empty set points to the tool or the path rather than to missing names, so the test stops
    // here instead of failing once for each name.
    ASSERT_FALSE(defined.empty()) << "nm found nothing in " TESSOLVIK_CORE_LIBRARY;
    const std::map<std::string, std::string> visibility = functionVisibility();
    for (const char* name : PlainNames) {
        EXPECT_EQ(defined.count(name), 1u) << name;
        const auto found = visibility.find(name);
        // The found check comes first so that a name missing from the map fails the expectation
        // without dereferencing end().
        EXPECT_TRUE(found != visibility.end() && found->second == "DEFAULT") << name;
    }
}

TEST(ExportedNames, TypedNamesCarryTheirParameterTypes) {
    const std::set<std::string> demangled = definedFunctions(true);
    for (const char* name : TypedNames) {
        EXPECT_EQ(demangled.count(name), 1u) << name;
    }
    // The typed one is not also exported under its plain name.
    EXPECT_EQ(definedFunctions(false).count("sp_managed_object_id_new_from_ptr"), 0u);
}

} // namespace
