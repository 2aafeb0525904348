#pragma once

// Reading the list language: texts to flat token lists, token lists to nested lists.

#include "core/ObjectHandles.h"

extern "C" {

// Tokens of the text: "(", ")", words, double-quoted texts without their quotes, and
// quote groups ('(...) kept whole, parentheses included). Comments run from ";" to the
// line end. Returns the list unlock slot.
SP_EXPORT sp_list_obj* sp_lexer(sp_string_obj text);

// Nests the tokens: "(" opens a list, ")" closes it, every other token (a quote group
// included) becomes a string element. Returns the list move slot holding the root, or
// the innermost list still open when the text is unbalanced.
SP_EXPORT sp_list_obj* sp_parser(sp_list_obj tokens);

} // extern "C"

namespace sp {

// The same as sp_lexer and sp_parser, handing over records instead of result slots; null
// only when memory runs out.
_sp_list* LexText(const char* text);
_sp_list* ParseTokens(const _sp_list* tokens);
// The text lexed and parsed.
_sp_list* ParseText(const char* text);

} // namespace sp
