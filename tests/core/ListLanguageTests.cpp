/*
 * Tests the list language end to end: lexing text into tokens, parsing tokens into nested lists,
 * evaluating expressions against a context of built-ins, defined and C functions, the C++
 * wrappers, and the caps on nesting, call depth and steps. textOf, printed and elementsOf turn
 * runtime handles into std::string values for comparison, and tokensOf and parsedText run the
 * lexer and parser and free every intermediate. nested and callTree build inputs sized to land
 * just past or just inside a cap. The ListLanguage fixture gives each test a fresh context, and
 * its eval captures stdout, so the evaluator's messages become part of the Outcome next to the
 * result elements.
 */
#include "core/LanguageWrappers.h"
#include "core/ListLanguage.h"
#include "core/ListObject.h"
#include "core/StringObject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Tokens = std::vector<std::string>;

// Compared verbatim with captured output, so each message must match the evaluator's text byte for
// byte, trailing newline included.
const std::string NestingMessage = "eval: expressions nested deeper than 1000 levels, evaluation abandoned\n";
const std::string CallsMessage = "eval: function calls nested deeper than 250 levels, evaluation abandoned\n";
const std::string StepsMessage = "eval: more than 1000000 steps, evaluation abandoned\n";

std::string textOf(sp_string_obj string) {
    // Builds the text from the pointer and length rather than stopping at a NUL, and shows a null
    // handle as "<null>" so that it never compares equal to an empty text.
    return string.ptr != nullptr ? std::string(string.ptr->data, string.ptr->length) : "<null>";
}

// Renders the list in the form used by sp_string_new_with_list, for example "( a ( b c ) )", and
// frees the temporary string.
std::string printed(sp_list_obj list) {
    sp_string_obj text = *sp_string_new_with_list(list);
    const std::string result = textOf(text);
    sp_string_delete(&text);
    return result;
}

// The string elements of a list, in order; other elements show as "<list>" or "<other>".
std::vector<std::string> elementsOf(sp_list_obj list) {
    std::vector<std::string> elements;
    // A list whose head value is null gives no elements, so an empty result matches IsEmpty().
    if (sp_list_value_is_null(list)) {
        return elements;
    }
    for (_sp_list* node = list.ptr; node != nullptr; node = node->next) {
        // A non-owning view of one node so that the car accessors see that node's value; it is
        // never deleted.
        const sp_list_obj view{node};
        // sp_list_car_char gives null for a node that holds no string, which sends it to the
        // list-or-other branch.
        if (const char* text = sp_list_car_char(view)) {
            elements.emplace_back(text);
        } else {
            elements.emplace_back(sp_list_value_is_list(view) ? "<list>" : "<other>");
        }
    }
    return elements;
}

Tokens tokensOf(const std::string& text) {
    sp_string_obj string = *sp_string_new(text.c_str());
    sp_list_obj tokens = *sp_lexer(string);
    const Tokens result = elementsOf(tokens);
    sp_list_delete(&tokens);
    sp_string_delete(&string);
    return result;
}

// The parse result is deleted separately from the tokens, which
// ParsingLeavesTheLexersSlotToTheCaller shows it does not share.
std::string parsedText(const std::string& text) {
    sp_string_obj string = *sp_string_new(text.c_str());
    sp_list_obj tokens = *sp_lexer(string);
    sp_list_obj parsed = *sp_parser(tokens);
    const std::string result = printed(parsed);
    sp_list_delete(&parsed);
    sp_list_delete(&tokens);
    sp_string_delete(&string);
    return result;
}

sp_list_obj* newListSlot() {
    // The shared result slot for the New role; tests compare returned pointers with it to show
    // which slot an entry point answers in.
    return sp::ResultSlot<sp_list_obj, sp::SlotRole::New>();
}

std::string workingDirectory() {
    char buffer[8192];
    // A failed getcwd gives an empty text, which WorkingDirectoryGuard reads as nothing to
    // restore.
    return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// Nesting of the given depth around a body, at most 65535 bytes long: open + ... + body + ")" ...
std::string nested(const std::string& open, const std::string& body, std::size_t maxBytes = 65535) {
    // Each level costs open plus one ")" byte: for "(a " around "(display x)" with 65535 bytes,
    // levels = 65524 / 4 = 16381 and the text is exactly 65535 bytes; maxBytes must be at least
    // body.size() because the subtraction is unsigned.
    const std::size_t levels = (maxBytes - body.size()) / (open.size() + 1);
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) {
        text += open;
    }
    return text + body + std::string(levels, ')');
}

// One expression that defines f0 with the given body and f1 to fN, each calling the one
// before it fanOut times, then calls fN: fanOut^N calls, nested only N levels deep.
std::string callTree(int levels, int fanOut, const std::string& body = "'(version)") {
    // With "version" at the head, every definition and the final call run as list arguments, left
    // to right, and the whole expression answers with the version text; callTree(2, 2) gives
    // "(version (define f0 '(version)) (define f1 '(f0) '(f0)) (define f2 '(f1) '(f1)) (f2))".
    std::string text = "(version (define f0 " + body + ")";
    for (int level = 1; level <= levels; ++level) {
        text += " (define f" + std::to_string(level);
        for (int call = 0; call < fanOut; ++call) {
            text += " '(f" + std::to_string(level - 1) + ")";
        }
        text += ")";
    }
    return text + " (f" + std::to_string(levels) + "))";
}

// One context with the built-ins; evaluates texts and keeps what they wrote.
class ListLanguage : public ::testing::Test {
protected:
    // A fresh context per test keeps definitions from leaking between tests.
    void SetUp() override { _context = *sp_context_new(); }
    void TearDown() override { sp_context_delete(&_context); }

    struct Outcome {
        std::vector<std::string> result;
        std::string output;
    };

    Outcome eval(const std::string& text) {
        sp_string_obj string = *sp_string_new(text.c_str());
        ::testing::internal::CaptureStdout();
        sp_list_obj result = *sp_eval_string(&_context, string);
        // Flushes C stdio so that everything the evaluator printed is in the capture before it is
        // read.
        std::fflush(stdout);
        Outcome outcome{elementsOf(result), ::testing::internal::GetCapturedStdout()};
        // Even a failed evaluation must return a list, which is deleted below like any other
        // result.
        EXPECT_NE(result.ptr, nullptr) << text;
        sp_list_delete(&result);
        sp_string_delete(&string);
        return outcome;
    }

    // Calls a function made from the text from outside any evaluation.
    Outcome callText(const char* text) {
        sp_string_obj string = *sp_string_new(text);
        sp_function_obj function = *sp_function_new_with_string(string);
        sp_string_delete(&string);
        ::testing::internal::CaptureStdout();
        // Runs the function with a null argument list and without any surrounding eval, so the
        // caps must hold on this entry path as well.
        sp_list_obj result = *sp_call_function(&_context, function, sp_list_obj{nullptr});
        Outcome outcome{elementsOf(result), ::testing::internal::GetCapturedStdout()};
        sp_list_delete(&result);
        sp_function_delete(&function);
        return outcome;
    }

    sp_context_obj _context{nullptr};
};

// Lexer ------------------------------------------------------------------------------------

struct LexerCase {
    std::string text;
    Tokens tokens;
};

// Lets gtest show a failing case by its text rather than by its bytes.
void PrintTo(const LexerCase& c, std::ostream* os) {
    *os << '\'' << c.text << '\'';
}

class ListLexer : public ::testing::TestWithParam<LexerCase> {};

TEST_P(ListLexer, Tokens) {
    EXPECT_EQ(tokensOf(GetParam().text), GetParam().tokens);
}

// The table fixes the lexer's rules: quoted texts keep spaces and line breaks, a quote group
// becomes one token without its quote, ";" skips to the end of the line, tabs and carriage returns
// are not separators, text between a quote and its "(" is dropped, and an unfinished text, group
// or comment drops everything after the last complete token.
INSTANTIATE_TEST_SUITE_P(
    Table, ListLexer,
    ::testing::Values(LexerCase{"(version \"a b\" next)", {"(", "version", "a b", "next", ")"}},
                      LexerCase{"word(x)", {"word", "(", "x", ")"}},
                      LexerCase{"abc;comment ( \" here\nnext", {"abc", "next"}},
                      LexerCase{"  a\n\nb  ", {"a", "b"}}, LexerCase{"a\tb\r c", {"a\tb\r", "c"}},
                      LexerCase{"'(a (b c)) after", {"(a (b c))", "after"}},
                      LexerCase{"x'junk)(a)b", {"x", "(a)", "b"}}, LexerCase{"'(a ; \"b)", {"(a ; \"b)"}},
                      LexerCase{"\"\"", {""}},
                      LexerCase{"\"line\nbreak \\ ; ( x\"y", {"line\nbreak \\ ; ( x", "y"}},
                      LexerCase{"a \"unfinished", {"a"}}, LexerCase{"a '(unfinished (group)", {"a"}},
                      LexerCase{"a ; unfinished comment", {"a"}}, LexerCase{"last", {"last"}},
                      LexerCase{")(", {")", "("}}, LexerCase{"", {}}));

TEST(ListLexerLimits, NullTextAndDeepQuoteGroups) {
    sp_list_obj tokens = *sp_lexer(sp_string_obj{nullptr});
    // A null text gives a null token list, not an empty one.
    EXPECT_EQ(tokens.ptr, nullptr);

    // A group as deep as a text can hold stays one token; an unfinished one gives none.
    const std::string group = "'" + std::string(32767, '(') + std::string(32767, ')');
    // 32767 opening and 32767 closing parentheses plus the quote fill exactly 65535 bytes, the
    // size the comment above calls as deep as a text can hold.
    ASSERT_EQ(group.size(), 65535u);
    const Tokens deep = tokensOf(group);
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0], group.substr(1));
    EXPECT_THAT(tokensOf("'" + std::string(65534, '(')), IsEmpty());
}

TEST(ListLexerLimits, ReturnsTheListUnlockSlot) {
    sp_string_obj text = *sp_string_new("a");
    sp_list_obj* slot = sp_lexer(text);
    // The lexer answers in the same slot that sp_list_unlock returns, and unlocking that slot
    // returns it unchanged.
    EXPECT_EQ(slot, sp_list_unlock(slot));
    sp_list_delete(slot);
    sp_string_delete(&text);
}

// Parser -----------------------------------------------------------------------------------

struct ParserCase {
    std::string text;
    std::string printed;
};

void PrintTo(const ParserCase& c, std::ostream* os) {
    *os << '\'' << c.text << '\'';
}

class ListParser : public ::testing::TestWithParam<ParserCase> {};

TEST_P(ListParser, Nests) {
    EXPECT_EQ(parsedText(GetParam().text), GetParam().printed);
}

// Every parse result is a root list around the top-level elements, so one expression prints doubly
// wrapped and bare words sit directly in the root.
INSTANTIATE_TEST_SUITE_P(
    Table, ListParser,
    ::testing::Values(ParserCase{"(version)", "( ( version ) )"},
                      ParserCase{"(a (b c) d)", "( ( a ( b c ) d ) )"},
                      ParserCase{"(a) (b)", "( ( a ) ( b ) )"}, ParserCase{"()", "( ( ) )"},
                      ParserCase{"a b", "( a b )"}, ParserCase{"", "( )"},
                      // A ")" with nothing open is ignored.
                      ParserCase{") (a) ) b", "( ( a ) b )"},
                      // An unbalanced text gives the innermost list still open.
                      ParserCase{"(a (b c", "( b c )"}, ParserCase{"(a (b) (c", "( c )"},
                      // A quote group and a quoted text beginning with a parenthesis stay words.
                      ParserCase{"(display '(x (y)))", "( ( display (x (y)) ) )"},
                      ParserCase{"(a \"(b\" \")c\")", "( ( a (b )c ) )"}));

TEST(ListParserLimits, NullTokensGiveAnEmptyRootInTheMoveSlot) {
    sp_list_obj* slot = sp_parser(sp_list_obj{nullptr});
    // An empty root comes back in the move slot, which sp_list_move returns unchanged.
    EXPECT_EQ(slot, sp_list_move(slot));
    ASSERT_NE(slot->ptr, nullptr);
    EXPECT_EQ(sp_list_get_length(*slot), 0u);
    sp_list_delete(slot);
}

TEST(ListParserLimits, ParsingLeavesTheLexersSlotToTheCaller) {
    sp_string_obj text = *sp_string_new("(a b c) (d e)");
    sp_list_obj* tokens = sp_lexer(text);
    const _sp_list* tokenRecord = tokens->ptr;
    sp_list_obj parsed = *sp_parser(*tokens);
    // Parsing reads the tokens in place and leaves the lexer's slot as it was, so the caller still
    // deletes it.
    EXPECT_EQ(tokens->ptr, tokenRecord);
    sp_list_delete(tokens); // the tokens, not a node of the parse result
    EXPECT_EQ(printed(parsed), "( ( a b c ) ( d e ) )");
    sp_list_delete(&parsed);
    sp_string_delete(&text);
}

TEST_F(ListLanguage, TextFunctionsAndDefinitionsLeaveTheCallersSlotsAlone) {
    sp_string_obj text = *sp_string_new("(version)");
    sp_string_obj* copied = sp_string_copy(text);
    sp_list_obj* unlocked = sp_list_new_with_char("mine");
    const _sp_string* copiedRecord = copied->ptr;
    const _sp_list* unlockedRecord = unlocked->ptr;
    // Making a function from text and evaluating a definition must leave the copy and unlock slots
    // the caller is still holding untouched.
    sp_function_obj function = *sp_function_new_with_string(text);
    EXPECT_EQ(copied->ptr, copiedRecord);
    EXPECT_EQ(unlocked->ptr, unlockedRecord);

    sp_function_obj* made = sp_function_new_with_string(text);
    const _sp_function* madeRecord = made->ptr;
    eval("(define f (z) y)");
    EXPECT_EQ(made->ptr, madeRecord);
    EXPECT_EQ(unlocked->ptr, unlockedRecord);

    sp_function_delete(made);
    sp_function_delete(&function);
    sp_list_delete(unlocked);
    sp_string_delete(copied);
    sp_string_delete(&text);
}

TEST(ListParserLimits, KeepsTheKindOfEachElement) {
    sp_string_obj text = *sp_string_new("(display '(x y) (a) b)");
    sp_list_obj tokens = *sp_lexer(text);
    sp_list_obj parsed = *sp_parser(tokens);
    ASSERT_TRUE(sp_list_value_is_list(parsed));
    const sp_list_obj expression = sp_list_car_list(parsed);
    // The quote group stays a string element, "(x y)", while "(a)" becomes a nested list.
    EXPECT_THAT(elementsOf(expression), ElementsAre("display", "(x y)", "<list>", "b"));
    sp_list_delete(&parsed);
    sp_list_delete(&tokens);
    sp_string_delete(&text);
}

// Evaluation -------------------------------------------------------------------------------

TEST_F(ListLanguage, BuiltInsAnswerWithTheirResultsAndTexts) {
    const Outcome version = eval("(version)");
    // version answers with its text and prints nothing.
    EXPECT_THAT(version.result, ElementsAre("tl core 0.0.1"));
    EXPECT_EQ(version.output, "");

    const Outcome folder = eval("(current_folder)");
    EXPECT_THAT(folder.result, ElementsAre(workingDirectory()));
    EXPECT_EQ(folder.output, "");

    // display prints its arguments as one list and answers with an empty list.
    const Outcome display = eval("(display a b)");
    EXPECT_THAT(display.result, IsEmpty());
    EXPECT_EQ(display.output, "( a b )\n");

    EXPECT_EQ(eval("(display)").output, "()\n");
    // The list argument "(z)" runs first and reports that z is missing, then display prints all
    // arguments as written, the quoted ones as plain words.
    EXPECT_EQ(eval("(display \"two words\" '(x y) (z))").output,
              "eval: selector 'z' not found\n( two words (x y) ( z ) )\n");
}

TEST_F(ListLanguage, ListArgumentsRunFirstInOrderAndArePassedAsWritten) {
    // Each list argument runs left to right before the head, yet the head receives them
    // unevaluated, so the outer display prints them as written.
    const Outcome outcome = eval("(display (display a) x (display b))");
    EXPECT_EQ(outcome.output, "( a )\n( b )\n( ( display a ) x ( display b ) )\n");
    EXPECT_THAT(outcome.result, IsEmpty());
}

TEST_F(ListLanguage, ExpressionsThatCannotRunSayWhyAndGiveAnEmptyList) {
    struct Case {
        std::string text;
        std::string output;
    };
    // The head of the first expression must be a word naming a selector; a bare word, a list in
    // head position, an empty text or an unbalanced one gives "null selector symbol", and lookup
    // is case-sensitive.
    const Case cases[] = {
        {"(nothing here)", "eval: selector 'nothing' not found\n"},
        {"(Version)", "eval: selector 'Version' not found\n"},
        {"((version))", "eval: null selector symbol\n"},
        {"(\"\")", "eval: selector '' not found\n"},
        {"()", "eval: null selector symbol\n"},
        {"", "eval: null selector symbol\n"},
        {"version", "eval: null selector symbol\n"},
        {"; (version)", "eval: null selector symbol\n"},
        {"(version", "eval: null selector symbol\n"},
        // Only the first expression of a text runs.
        {"(nothing) (display a)", "eval: selector 'nothing' not found\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = eval(c.text);
        EXPECT_EQ(outcome.output, c.output) << c.text;
        EXPECT_THAT(outcome.result, IsEmpty()) << c.text;
    }
}

TEST_F(ListLanguage, EvalTakesParsedListsAndAnswersInTheNewSlot) {
    sp_list_obj expression = *sp_list_new_with_char("version");
    // A list whose first element is a word is itself an expression, so sp_eval runs it; the answer
    // comes in the New slot.
    sp_list_obj* slot = sp_eval(&_context, expression);
    EXPECT_EQ(slot, newListSlot());
    EXPECT_THAT(elementsOf(*slot), ElementsAre("tl core 0.0.1"));
    sp_list_delete(slot);
    sp_list_delete(&expression);

    sp_string_obj text = *sp_string_new("(version)");
    ::testing::internal::CaptureStdout();
    sp_list_obj none = *sp_eval(&_context, sp_list_obj{nullptr});
    sp_context_obj noContext{nullptr};
    // With a null context no built-ins are bound, so even version is not found, and both failed
    // calls still return empty, non-null lists.
    sp_list_obj unbound = *sp_eval_string(&noContext, text);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "eval: null selector symbol\neval: selector 'version' not found\n");
    EXPECT_EQ(sp_list_get_length(none), 0u);
    EXPECT_EQ(sp_list_get_length(unbound), 0u);
    sp_list_delete(&none);
    sp_list_delete(&unbound);
    sp_string_delete(&text);
}

// Defined functions -----------------------------------------------------------------------

TEST_F(ListLanguage, DefinedFunctionRunsItsBodyWhenCalled) {
    // The list arguments of a definition run once when it is made, as every call's do.
    EXPECT_EQ(eval("(define greet (display hello world))").output, "( hello world )\n");
    const Outcome call = eval("(greet ignored (display arguments))");
    // The call's own list argument runs first; ignored is passed to greet but not used.
    EXPECT_EQ(call.output, "( arguments )\n( hello world )\n");
    EXPECT_THAT(call.result, IsEmpty());

    EXPECT_THAT(eval("(define v (version))").result, IsEmpty());
    // The body "(version)" ran once at definition, yet it is kept as written, so each call runs it
    // again.
    EXPECT_THAT(eval("(v)").result, ElementsAre("tl core 0.0.1"));
}

TEST_F(ListLanguage, DefinedFunctionRunsEveryExpressionOfItsBodyAndAnswersWithTheLast) {
    eval("(define two (display a) (version))");
    const Outcome call = eval("(two)");
    // All body expressions run in order, and only the last one gives the result.
    EXPECT_EQ(call.output, "( a )\n");
    EXPECT_THAT(call.result, ElementsAre("tl core 0.0.1"));
}

TEST_F(ListLanguage, QuotedBodyRunsOnlyWhenCalledAndDefinitionsCallEachOther) {
    // A quoted body is kept as text, so defining prints nothing.
    EXPECT_EQ(eval("(define inner '(display inner))").output, "");
    EXPECT_EQ(eval("(define outer '(inner))").output, "");
    EXPECT_EQ(eval("(outer)").output, "( inner )\n");

    // A redefinition replaces the earlier function, also for callers defined before it.
    eval("(define inner '(version))");
    // outer looks inner up by name at each call, so it picks up the new definition.
    const Outcome call = eval("(outer)");
    EXPECT_EQ(call.output, "");
    EXPECT_THAT(call.result, ElementsAre("tl core 0.0.1"));
}

TEST_F(ListLanguage, DefinitionsWithoutNameOrBody) {
    EXPECT_EQ(eval("(define)").output, "");
    // The list in name position runs as an argument, reporting that nameless is missing, and
    // defines no function under that name.
    EXPECT_EQ(eval("(define (nameless) (version))").output, "eval: selector 'nameless' not found\n");
    EXPECT_EQ(eval("(nameless)").output, "eval: selector 'nameless' not found\n");

    eval("(define empty)");
    eval("(define word version)");
    for (const char* call : {"(empty)", "(word)"}) {
        const Outcome outcome = eval(call);
        EXPECT_EQ(outcome.output, "") << call;
        EXPECT_THAT(outcome.result, IsEmpty()) << call;
    }
}

TEST_F(ListLanguage, FunctionMayRedefineItselfWhileItRuns) {
    eval("(define again '(define again (version)))");
    // The first call only runs the inner define, whose result is empty; the second call runs the
    // replaced body.
    EXPECT_THAT(eval("(again)").result, IsEmpty());
    EXPECT_THAT(eval("(again)").result, ElementsAre("tl core 0.0.1"));
}

TEST_F(ListLanguage, TextFunctionsKeepACopyOfTheirTextAndRunThroughCallFunction) {
    sp_string_obj text = *sp_string_new("(display called) (version)");
    sp_function_obj function = *sp_function_new_with_string(text);
    ASSERT_NE(function.ptr, nullptr);
    // A text function runs through _sp_function_eval_op and stores its text as one string element.
    EXPECT_EQ(function.ptr->operation, &_sp_function_eval_op);
    EXPECT_THAT(elementsOf(function.ptr->data), ElementsAre("(display called) (version)"));
    // Different pointers show that the function holds its own copy of the text, not the caller's
    // buffer.
    EXPECT_NE(sp_list_car_char(function.ptr->data), sp_string_get_char(text));

    sp_list_obj arguments = *sp_list_new_with_char("unused");
    ::testing::internal::CaptureStdout();
    // The arguments are ignored; the call runs every expression of the text and answers with the
    // last one, in the New slot.
    sp_list_obj* slot = sp_call_function(&_context, function, arguments);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "( called )\n");
    EXPECT_EQ(slot, newListSlot());
    EXPECT_THAT(elementsOf(*slot), ElementsAre("tl core 0.0.1"));
    sp_list_delete(slot);

    // Once defined, the context owns it and the caller's handle is cleared; the name stays.
    sp_string_obj name = *sp_string_new("mine");
    sp_context_define(&_context, name, &function);
    EXPECT_EQ(function.ptr, nullptr);
    EXPECT_EQ(textOf(name), "mine");
    EXPECT_THAT(eval("(mine)").result, ElementsAre("tl core 0.0.1"));

    sp_list_delete(&arguments);
    sp_string_delete(&name);
    sp_string_delete(&text);
    // A null text gives a function handle whose pointer is null.
    EXPECT_EQ(sp_function_new_with_string(sp_string_obj{nullptr})->ptr, nullptr);
}

// An operation that keeps the arguments it received, printed.
std::vector<std::string> receivedArguments;

void recordArguments(sp_context_obj*, sp_list_obj* data, sp_list_obj* result, sp_list_obj arguments) {
    receivedArguments.push_back(printed(arguments));
    EXPECT_EQ(sp_list_get_length(*data), 0u);
    EXPECT_EQ(sp_list_get_length(*result), 0u);
    sp_list_obj answer = *sp_list_new_with_char("answer");
    // The operation frees the empty result list it received before storing its own, so the runtime
    // gets back a list it can delete.
    sp_list_delete(result);
    *result = answer;
}

TEST_F(ListLanguage, COperationsReceiveArgumentsAsWrittenAndMayReplaceTheResult) {
    receivedArguments.clear();
    sp_function_obj function = *sp_function_new_with_c_function_ptr(&recordArguments);
    ASSERT_NE(function.ptr, nullptr);
    sp_string_obj name = *sp_string_new("record");
    sp_context_define(&_context, name, &function);
    sp_string_delete(&name);

    const Outcome outcome = eval("(record a (version) b)");
    EXPECT_THAT(outcome.result, ElementsAre("answer"));
    EXPECT_THAT(eval("(record)").result, ElementsAre("answer"));
    // Arguments arrive as written, "(version)" among them, and an empty argument list prints as
    // "()".
    EXPECT_THAT(receivedArguments, ElementsAre("( a ( version ) b )", "()"));
}

TEST_F(ListLanguage, ContextSlotsAndDefineReplacingABinding) {
    sp_context_obj* moved = sp_context_move(&_context);
    EXPECT_EQ(_context.ptr, nullptr);
    // Move, lock and unlock each answer in a slot of their own, and the move clears the context it
    // came from.
    sp_context_obj* locked = sp_context_lock(moved);
    sp_context_obj* unlocked = sp_context_unlock(locked);
    EXPECT_NE(moved, locked);
    EXPECT_NE(locked, unlocked);
    EXPECT_EQ(moved->ptr, nullptr);
    EXPECT_EQ(sp_context_unlock(unlocked), unlocked);
    // Puts the context back into the fixture and clears the unlock slot, so TearDown is the only
    // place that deletes it.
    _context = *unlocked;
    unlocked->ptr = nullptr;

    sp_string_obj text = *sp_string_new("(display first)");
    sp_function_obj first = *sp_function_new_with_string(text);
    sp_string_delete(&text);
    sp_function_obj second = *sp_function_new_with_c_function_ptr(&_lib_version);
    sp_string_obj name = *sp_string_new("f");
    sp_context_define(&_context, name, &first);
    sp_context_define(&_context, name, &second);
    // Each define takes the function and clears the caller's handle, and the second replaces the
    // first binding under "f".
    EXPECT_EQ(first.ptr, nullptr);
    EXPECT_EQ(second.ptr, nullptr);
    EXPECT_THAT(eval("(f)").result, ElementsAre("tl core 0.0.1"));

    // Nothing to bind into: the function stays the caller's.
    sp_context_obj none{nullptr};
    sp_function_obj kept = *sp_function_new_with_c_function_ptr(&_lib_version);
    // A null context takes nothing, so the function stays the caller's to delete.
    sp_context_define(&none, name, &kept);
    EXPECT_NE(kept.ptr, nullptr);
    sp_function_delete(&kept);
    EXPECT_EQ(kept.ptr, nullptr);

    // A function without an operation runs nothing.
    sp_function_obj empty = *sp_function_new_with_c_function_ptr(nullptr);
    sp_context_define(&_context, name, &empty);
    const Outcome outcome = eval("(f)");
    EXPECT_EQ(outcome.output, "");
    EXPECT_THAT(outcome.result, IsEmpty());
    sp_string_delete(&name);

    // Deleting a null context is allowed, and deleting a real one clears the handle.
    sp_context_delete(&none);
    sp_context_obj own = *sp_context_new();
    sp_context_delete(&own);
    EXPECT_EQ(own.ptr, nullptr);
}

TEST(ListLanguageStrings, VersionAndFolderTexts) {
    sp_string_obj version = *sp_get_version_string();
    EXPECT_EQ(textOf(version), "tl core 0.0.1");
    // "tl core 0.0.1" is 13 bytes, with no terminator counted.
    EXPECT_EQ(sp_string_get_length(version), 13u);
    sp_string_obj folder = *sp_get_current_folder();
    EXPECT_EQ(textOf(folder), workingDirectory());
    EXPECT_FALSE(textOf(folder).empty());
    sp_string_delete(&version);
    sp_string_delete(&folder);
}

// Restores the working directory when the test ends, whatever happened.
class WorkingDirectoryGuard {
public:
    // Saves the working directory at construction; an empty save means it could not be read, and
    // nothing is restored.
    WorkingDirectoryGuard() : _saved(workingDirectory()) {}
    ~WorkingDirectoryGuard() {
        if (!_saved.empty()) {
            EXPECT_EQ(::chdir(_saved.c_str()), 0);
        }
    }

private:
    std::string _saved;
};

TEST_F(ListLanguage, CurrentFolderIsEmptyWhenTheWorkingDirectoryCannotBeRead) {
    WorkingDirectoryGuard guard;
    std::string folder = ::testing::TempDir() + "core-lang-cwd-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so the string's own writable buffer is passed.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    // Removing the directory the process is in makes getcwd fail on Linux, which is the condition
    // under test.
    ASSERT_EQ(::rmdir(folder.c_str()), 0);

    const Outcome outcome = eval("(current_folder)");
    // Each level, the built-in, the C text, sp::CurrentFolderText and the wrapper, must give an
    // empty text, not a null one.
    EXPECT_THAT(outcome.result, ElementsAre(""));
    EXPECT_EQ(outcome.output, "");
    sp_string_obj text = *sp_get_current_folder();
    ASSERT_NE(text.ptr, nullptr);
    EXPECT_EQ(sp_string_get_length(text), 0u);
    sp_string_delete(&text);
    EXPECT_EQ(sp::CurrentFolderText(), "");
    const sp::String wrapped = sp::Core::CurrentFolder();
    EXPECT_EQ(wrapped.value().getLength(), 0u);
}

// Wrappers -------------------------------------------------------------------------------

TEST(ListLanguageWrappers, ContextEvaluatesListsAndTexts) {
    sp::Context context;
    ASSERT_NE(context.v().ptr, nullptr);
    // Only the first expression of a text runs, so "(display never)" contributes nothing to the
    // result.
    EXPECT_THAT(elementsOf(context.eval(sp::String("(version) (display never)")).v()),
                ElementsAre("tl core 0.0.1"));

    // A parse root of words is itself an expression.
    const sp::List tokens = sp::Core::Lexer(sp::String("display a \"b c\""));
    EXPECT_THAT(elementsOf(tokens.v()), ElementsAre("display", "a", "b c"));
    const sp::List root = sp::Core::Parser(tokens);
    ::testing::internal::CaptureStdout();
    const sp::List result = context.eval(root);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "( a b c )\n");
    // display answers with an empty list, which the wrapper shows as a null value.
    EXPECT_TRUE(result.value().isNull());
    EXPECT_NE(context.v().ptr, nullptr);

    sp::List expression;
    // A one-element list holding the word is evaluated as the expression "(current_folder)".
    expression.setString(sp::String("current_folder"));
    EXPECT_THAT(elementsOf(context.eval(expression).v()), ElementsAre(workingDirectory()));
}

TEST(ListLanguageWrappers, CoreTexts) {
    const sp::String version = sp::Core::VersionString();
    EXPECT_EQ(textOf(version.v()), "tl core 0.0.1");
    EXPECT_EQ(textOf(sp::Core::CurrentFolder().v()), workingDirectory());
}

// Depth caps ------------------------------------------------------------------------------
// These run on the test's own thread with its ordinary stack: the caps alone keep them safe.

TEST_F(ListLanguage, DeeplyNestedCallsAreAbandonedAtTheNestingCap) {
    const std::string text = nested("(a ", "(display x)");
    ASSERT_LE(text.size(), 65535u);
    ASSERT_GT(text.size(), 65000u);
    // Over 16,000 levels are nested; the output holds only the nesting message, so nothing inside
    // ran, neither the unknown head a nor the innermost display.
    const Outcome outcome = eval(text);
    EXPECT_EQ(outcome.output, NestingMessage);
    EXPECT_THAT(outcome.result, IsEmpty());

    // Just inside the cap everything runs.
    const Outcome inside = eval(nested("(display ", "(display x)", 999 * 10 + 11));
    EXPECT_THAT(inside.output, ::testing::StartsWith("( x )\n( ( display x ) )\n"));
    EXPECT_THAT(inside.output, ::testing::Not(HasSubstr("abandoned")));

    // The context is whole afterwards.
    EXPECT_THAT(eval("(version)").result, ElementsAre("tl core 0.0.1"));
}

TEST_F(ListLanguage, DeeplyNestedTextsParsePrintAndDeleteWithinBounds) {
    // Nothing but parentheses: the head of the expression is a list.
    EXPECT_EQ(eval(std::string(32767, '(') + std::string(32767, ')')).output, "eval: null selector symbol\n");
    EXPECT_EQ(eval(std::string(65535, '(')).output, "eval: null selector symbol\n");

    // An argument that is itself not runnable is printed as it stands, cut at the printing cap.
    const std::size_t depth = (65535 - 10) / 2;
    const Outcome display = eval("(display " + std::string(depth, '(') + std::string(depth, ')') + ")");
    // The argument's own run fails first, then display prints it, cut at the printing cap with its
    // message.
    EXPECT_THAT(display.output, ::testing::StartsWith("eval: null selector symbol\n"));
    EXPECT_THAT(display.output, HasSubstr("sp_core: list nesting too deep\n"));
    EXPECT_THAT(display.result, IsEmpty());

    // The parse result of such a text is copied only up to the nesting cap, and deleted without recursion.
    const sp::List root = sp::Core::Parser(sp::Core::Lexer(sp::String(nested("(", "x").c_str())));
    ASSERT_TRUE(root.value().isList());
    ::testing::internal::CaptureStdout();
    const sp::List copy(root);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "sp_core: list nesting too deep\n");
    // The copy is refused whole, so it holds a null list rather than a partial one.
    EXPECT_EQ(copy.v().ptr, nullptr);
}

TEST_F(ListLanguage, DeepBodyOfADefinedFunctionStopsAtTheNestingCap) {
    // nested with a 65000-byte limit gives (65000 - 9) / 4 = 16247 levels; quoted, it is stored
    // without running, and the cap applies only when it is called.
    EXPECT_EQ(eval("(define deep '" + nested("(a ", "(version)", 65000) + ")").output, "");
    const Outcome call = eval("(deep)");
    EXPECT_EQ(call.output, NestingMessage);
    EXPECT_THAT(call.result, IsEmpty());
}

TEST_F(ListLanguage, FunctionsCallingThemselvesForeverStopAtTheCallCap) {
    // The unquoted body runs once at definition, before loop exists; calling loop afterwards
    // recurses until the call cap.
    EXPECT_EQ(eval("(define loop (loop))").output, "eval: selector 'loop' not found\n");
    Outcome call = eval("(loop)");
    EXPECT_EQ(call.output, CallsMessage);
    EXPECT_THAT(call.result, IsEmpty());

    // Each call branching twice would run 2^250 calls without abandoning the whole evaluation.
    eval("(define fork '(display (fork) (fork)))");
    // The whole evaluation is abandoned the first time depth passes the cap, so the message is
    // printed once, not once per branch.
    call = eval("(fork)");
    EXPECT_EQ(call.output, CallsMessage);
    EXPECT_THAT(call.result, IsEmpty());

    eval("(define ping '(pong))");
    eval("(define pong '(ping))");
    // Mutual recursion also hits the call cap, and display never prints because the whole
    // evaluation is abandoned.
    EXPECT_EQ(eval("(display (ping) after)").output, CallsMessage);

    // Called from outside an evaluation too.
    call = callText("(loop)");
    EXPECT_EQ(call.output, CallsMessage);
    EXPECT_THAT(call.result, IsEmpty());

    EXPECT_THAT(eval("(version)").result, ElementsAre("tl core 0.0.1"));
}

TEST_F(ListLanguage, ManyCallsStopAtTheStepBudget) {
    // 8^9 calls: practically forever, though nothing nests deeper than ten calls.
    const std::string tree = callTree(9, 8);
    ASSERT_LT(tree.size(), 600u);
    const Outcome outcome = eval(tree);
    EXPECT_EQ(outcome.output, StepsMessage);
    EXPECT_THAT(outcome.result, IsEmpty());

    EXPECT_THAT(eval("(version)").result, ElementsAre("tl core 0.0.1"));
}

TEST_F(ListLanguage, EveryByteOfAFunctionsTextReadCountsAsAStep) {
    // 4096 calls of a function whose text is 60,000 bytes long.
    const Outcome outcome = eval(callTree(4, 8, std::string(60000, 'w') + " '(version)"));
    EXPECT_EQ(outcome.output, StepsMessage);
    EXPECT_THAT(outcome.result, IsEmpty());

    // Called from outside an evaluation too.
    const Outcome call = callText("(f4)");
    EXPECT_EQ(call.output, StepsMessage);
    EXPECT_THAT(call.result, IsEmpty());

    // One call of f0 reads only about 60,000 bytes, well within the budget.
    EXPECT_THAT(eval("(f0)").result, ElementsAre("tl core 0.0.1"));
}

TEST_F(ListLanguage, EachEvaluationHasAStepBudgetOfItsOwn) {
    // About 550,000 steps each: together they would pass the budget.
    for (int run = 0; run < 2; ++run) {
        // callTree(5, 8) makes 8^5 = 32,768 calls of f0; both runs finishing shows that the budget
        // starts again for each evaluation.
        const Outcome outcome = eval(callTree(5, 8));
        EXPECT_EQ(outcome.output, "");
        EXPECT_THAT(outcome.result, ElementsAre("tl core 0.0.1"));
    }
}

} // namespace
