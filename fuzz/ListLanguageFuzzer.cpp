// Texts of the list language lexed, parsed, printed and evaluated.
//
// Input: the whole text is lexed, parsed and printed; then each line is evaluated in turn in one
// context, so that definitions reach the lines after them.
//
// Checks: nothing crashes, leaks or runs away; every evaluation answers with a list slot; a
// printed text keeps to the string cap and lexes and parses again; the context still answers
// afterwards.

#include "FuzzCheck.h"

#include "core/ListLanguage.h"
#include "core/ListObject.h"
#include "core/StringObject.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using fuzzsupport::check;

constexpr std::uint64_t StringCap = 65535;
// Enough lines to define functions and call them; more would only slow each run.
constexpr int MaxLines = 64;

std::uint64_t printedLength(sp_list_obj list) {
    sp_string_obj text = *sp_string_new_with_list(list);
    const std::uint64_t length = sp_string_get_length(text);
    sp_string_delete(&text);
    return length;
}

// Lexes and parses the text; returns the root, which the caller deletes.
sp_list_obj parse(const char* bytes, std::size_t size) {
    sp_string_obj text = *sp_string_new_with_length(bytes, size);
    sp_list_obj tokens = *sp_lexer(text);
    sp_list_obj root = *sp_parser(tokens);
    sp_list_delete(&tokens);
    sp_string_delete(&text);
    return root;
}

void readAndPrint(const char* bytes, std::size_t size) {
    sp_list_obj root = parse(bytes, size);
    sp_string_obj printed = *sp_string_new_with_list(root);
    check(sp_string_get_length(printed) <= StringCap, "a printed list keeps to the string cap");
    sp_list_obj again = parse(sp_string_get_char(printed), sp_string_get_length(printed));
    check(printedLength(again) <= StringCap, "a printed list keeps to the string cap");
    sp_list_delete(&again);
    sp_string_delete(&printed);
    sp_list_delete(&root);
}

void evaluate(sp_context_obj& context, const char* bytes, std::size_t size) {
    sp_string_obj text = *sp_string_new_with_length(bytes, size);
    sp_list_obj* slot = sp_eval_string(&context, text);
    check(slot != nullptr, "an evaluation answers with a list slot");
    sp_list_obj result = *slot;
    sp_list_delete(&result);
    sp_string_delete(&text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    readAndPrint(text, size);

    sp_context_obj context = *sp_context_new();
    const char* end = text + size;
    for (int line = 0; line < MaxLines && text < end; ++line) {
        const char* lineEnd =
            static_cast<const char*>(std::memchr(text, '\n', static_cast<std::size_t>(end - text)));
        if (lineEnd == nullptr)
            lineEnd = end;
        evaluate(context, text, static_cast<std::size_t>(lineEnd - text));
        text = lineEnd + 1;
    }

    sp_string_obj version = *sp_string_new("(version)");
    sp_list_obj answer = *sp_eval_string(&context, version);
    // Unless the text itself defined "version" anew.
    const char* versionText = sp_list_car_char(answer);
    if (std::string(reinterpret_cast<const char*>(data), size).find("version") == std::string::npos)
        check(versionText != nullptr && std::string(versionText) == sp::CoreVersionText,
              "the context still answers after any text");
    sp_list_delete(&answer);
    sp_string_delete(&version);
    sp_context_delete(&context);
    return 0;
}
