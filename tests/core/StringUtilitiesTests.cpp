/*
 * Checks the sp::StringUtilities helpers against tables of inputs using gtest parameterized
 * suites. The areas covered are splitting on one or several delimiters, joining, token
 * replacement, stripping, substring predicates, case conversion, marker-based formatting and file
 * round trips. Each row struct has a PrintTo overload that passes its text through visible, so the
 * runner names cases readably even when they hold newlines or high bytes.
 */
#include "core/StringUtilities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using sp::StringUtilities;
using Pieces = std::vector<std::string>;

// Case names shown by the test runner: the input text with control and high bytes escaped.
std::string visible(const std::string& text) {
    // Wraps the text in single quotes and escapes bytes below 0x20 or from 0x7f up as \xNN, so
    // "a\n" becomes 'a\x0a'.
    std::string out = "'";
    for (const char c : text) {
        // Going through unsigned char keeps %02x to two hex digits; a negative char promoted to
        // int would print as eight digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            // Eight bytes is room for the five that "\xNN" plus its terminator need.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "'";
}

struct SplitCase {
    std::string text;
    std::string delimiter;
    Pieces expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << visible(c.text) + " at " + visible(c.delimiter);
}

class SplitWithDelimiter : public ::testing::TestWithParam<SplitCase> {};

// The join-back check means every row must be lossless: empty pieces are kept, so ";" splits into
// two empty strings.
TEST_P(SplitWithDelimiter, KeepsEmptyPiecesAndJoinsBack) {
    const auto& c = GetParam();
    const auto pieces = StringUtilities::SplitStringWithDelimiter(c.text, c.delimiter);
    EXPECT_EQ(pieces, c.expected);
    EXPECT_EQ(StringUtilities::JoinStringsWithDelimiter(pieces, c.delimiter), c.text);
}

// Matches are taken left to right without overlap. "a>>-b" on ">-" matches at the second '>',
// leaving "a>". In "xaaay", "aa" takes the first two a's, so the third stays in "ay".
INSTANTIATE_TEST_SUITE_P(
    Table, SplitWithDelimiter,
    ::testing::Values(SplitCase{"", ";", {""}}, SplitCase{"abc", ";", {"abc"}},
                      SplitCase{"a;b", ";", {"a", "b"}}, SplitCase{"a;", ";", {"a", ""}},
                      SplitCase{";a", ";", {"", "a"}}, SplitCase{"a;;b", ";", {"a", "", "b"}},
                      SplitCase{";", ";", {"", ""}}, SplitCase{"a>->-b", ">-", {"a", "", "b"}},
                      SplitCase{"a>>-b", ">-", {"a>", "b"}}, SplitCase{"xaaay", "aa", {"x", "ay"}}));

// An empty delimiter or token makes no match at all rather than matching everywhere.
TEST(StringUtilities, SplitWithEmptyDelimiterReturnsTheTextWhole) {
    EXPECT_EQ(StringUtilities::SplitStringWithDelimiter("a;b", ""), Pieces{"a;b"});
    EXPECT_EQ(StringUtilities::ReplaceTokenInString("abc", "", "-"), "abc");
}

struct MultiSplitCase {
    std::string text;
    Pieces delimiters;
    // Chooses whether each matched delimiter also comes out as a piece of its own.
    bool keep;
    Pieces expected;
};

void PrintTo(const MultiSplitCase& c, std::ostream* os) {
    *os << visible(c.text) + (c.keep ? " keep" : "");
}

class SplitWithMultipleDelimiters : public ::testing::TestWithParam<MultiSplitCase> {};

TEST_P(SplitWithMultipleDelimiters, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(StringUtilities::SplitStringWithMultipleDelimiters(c.text, c.delimiters, c.keep), c.expected);
}

// Empty pieces are dropped in both modes, and empty text gives no pieces. A newline splits even
// when it is not listed and is never kept, as "ab\ncd\n\n" and "a,\n,b" show. An empty entry in
// the delimiter list is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitWithMultipleDelimiters,
    ::testing::Values(MultiSplitCase{"a{b,c}", {"{", "}", ","}, true, {"a", "{", "b", ",", "c", "}"}},
                      MultiSplitCase{"a{b,c}", {"{", "}", ","}, false, {"a", "b", "c"}},
                      MultiSplitCase{"a,,b", {","}, false, {"a", "b"}},
                      MultiSplitCase{"a,,b", {","}, true, {"a", ",", ",", "b"}},
                      MultiSplitCase{"a,,b", {",,"}, false, {"a,,b"}},
                      MultiSplitCase{"a,b", {"", ","}, false, {"a", "b"}},
                      MultiSplitCase{"ab\ncd\n\n", {}, false, {"ab", "cd"}},
                      MultiSplitCase{"a,\n,b", {","}, true, {"a", ",", ",", "b"}},
                      MultiSplitCase{"", {","}, true, {}}));

TEST(StringUtilities, JoinAndReplace) {
    EXPECT_EQ(StringUtilities::JoinStringsWithDelimiter({}, ","), "");
    EXPECT_EQ(StringUtilities::JoinStringsWithDelimiter({"one"}, ","), "one");
    EXPECT_EQ(StringUtilities::JoinStringsWithDelimiter({"a", "", "b"}, ", "), "a, , b");
    EXPECT_EQ(StringUtilities::ReplaceTokenInString("aXbXc", "X", "--"), "a--b--c");
    // Replacement is non-overlapping from the left, so "aaaa" holds two matches of "aa", not
    // three.
    EXPECT_EQ(StringUtilities::ReplaceTokenInString("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(StringUtilities::ReplaceTokenInString("Xa", "X", ""), "a");
}

TEST(StringUtilities, StripRemovesOnlySpacesAndTabs) {
    EXPECT_EQ(StringUtilities::Strip(" a \tb "), "ab");
    // Spaces and tabs are removed anywhere in the text, not only at its ends; newlines and
    // carriage returns stay.
    EXPECT_EQ(StringUtilities::Strip("a\nb c\r"), "a\nbc\r");
    EXPECT_EQ(StringUtilities::Strip(" \t "), "");
}

struct PredicateCase {
    std::string text;
    std::string part;
    bool contains;
    bool startsWith;
    bool endsWith;
};

void PrintTo(const PredicateCase& c, std::ostream* os) {
    *os << visible(c.text) + " " + visible(c.part);
}

class Predicates : public ::testing::TestWithParam<PredicateCase> {};

TEST_P(Predicates, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(StringUtilities::Contains(c.text, c.part), c.contains);
    EXPECT_EQ(StringUtilities::StartsWith(c.text, c.part), c.startsWith);
    EXPECT_EQ(StringUtilities::EndsWith(c.text, c.part), c.endsWith);
}

// An empty part counts as contained in, and as a prefix and suffix of, any text, the empty one
// included. A part longer than the text fails all three predicates.
INSTANTIATE_TEST_SUITE_P(Table, Predicates,
                         ::testing::Values(PredicateCase{"abc", "", true, true, true},
                                           PredicateCase{"", "", true, true, true},
                                           PredicateCase{"ab", "abc", false, false, false},
                                           PredicateCase{"abc", "ab", true, true, false},
                                           PredicateCase{"abc", "bc", true, false, true},
                                           PredicateCase{"abc", "b", true, false, false},
                                           PredicateCase{"abc", "abc", true, true, true},
                                           PredicateCase{"abc", "x", false, false, false}));

struct CaseConversion {
    std::string text;
    std::string camel;
    std::string title;
    std::string snake;
};

void PrintTo(const CaseConversion& c, std::ostream* os) {
    *os << visible(c.text);
}

class CaseConversions : public ::testing::TestWithParam<CaseConversion> {};

TEST_P(CaseConversions, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(StringUtilities::ToCamelCase(c.text), c.camel);
    EXPECT_EQ(StringUtilities::ToTitleCase(c.text), c.title);
    EXPECT_EQ(StringUtilities::ToSnakeCase(c.text), c.snake);
}

// '.' and ':' become '_' and still start a capitalised word in camel and title case. Runs of
// spaces collapse and leading ones are dropped. Snake case prefixes '_' to a leading digit and
// splits before each capital, so "ABC" gives "a_b_c".
INSTANTIATE_TEST_SUITE_P(
    Table, CaseConversions,
    ::testing::Values(CaseConversion{"hello big world", "helloBigWorld", "HelloBigWorld", "hello_big_world"},
                      CaseConversion{"note_on", "noteOn", "NoteOn", "note_on"},
                      CaseConversion{"note on", "noteOn", "NoteOn", "note_on"},
                      CaseConversion{"a.b", "a_B", "A_B", "a_b"}, CaseConversion{"a:b", "a_B", "A_B", "a_b"},
                      CaseConversion{"NoteOn", "NoteOn", "NoteOn", "note_on"},
                      CaseConversion{"Foo Bar", "FooBar", "FooBar", "foo_bar"},
                      CaseConversion{"foo bar", "fooBar", "FooBar", "foo_bar"},
                      CaseConversion{"9lives", "9lives", "9lives", "_9lives"},
                      CaseConversion{"  9lives", "9lives", "9lives", "_9lives"},
                      CaseConversion{"ABC", "ABC", "ABC", "a_b_c"}, CaseConversion{"a  b", "aB", "AB", "a_b"},
                      CaseConversion{"", "", "", ""}));

TEST(StringUtilities, SnakeCaseNeverTakesHighBytesForDigits) {
    // Bytes above 0x7f must pass through unchanged, with no '_' prefix like the one a leading
    // digit gets.
    const std::string text = "\xc3\xa9t\xc3\xa9";
    EXPECT_EQ(StringUtilities::ToSnakeCase(text), text);
}

TEST(StringUtilities, FormatReplacesKeysInMapOrder) {
    // std::map visits keys in sorted order. Replacing a gives "{{b}}-{{b}}-{{c}}-{{d}}", then b
    // gives "x-x-{{c}}-{{d}}", then c brings back "{{a}}", and d, which has no key, stays.
    const std::map<std::string, std::string> values{{"a", "{{b}}"}, {"b", "x"}, {"c", "{{a}}"}};
    // "a" is replaced before "b", so its value's marker is filled later; "c" comes last and
    // its value's marker stays.
    EXPECT_EQ(StringUtilities::Format("{{a}}-{{b}}-{{c}}-{{d}}", values, "{{", "}}"), "x-x-{{a}}-{{d}}");
    EXPECT_EQ(StringUtilities::Format("$k$", {{"k", "v"}}, "$", "$"), "v");
    EXPECT_EQ(StringUtilities::Format("abc", {{"", "v"}}, "", ""), "abc");
}

TEST(StringUtilities, FileRoundTripAndMissingFile) {
    // The test name and the address of a local are added to the path, so concurrent runs do not
    // share a file.
    const std::string path = ::testing::TempDir() + "tessolvik_string_utilities_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(reinterpret_cast<std::uintptr_t>(&path));
    // The explicit length of 13 keeps the embedded '\0'; built from a C string, the text would
    // stop after "line\n".
    const std::string bytes("line\n\0binary\xff", 13);
    // Writing a longer content first shows that the second ToFile replaces the file rather than
    // leaving its tail behind.
    StringUtilities::ToFile(path, "a much longer first content");
    StringUtilities::ToFile(path, bytes);
    EXPECT_EQ(StringUtilities::FromFile(path), bytes);
    std::remove(path.c_str());
    // A missing file reads back as an empty string.
    EXPECT_EQ(StringUtilities::FromFile(path), "");
    // Writing under a folder that does not exist must not throw, and reading that path gives an
    // empty string.
    StringUtilities::ToFile(path + "/no/such/folder", "x");
    EXPECT_EQ(StringUtilities::FromFile(path + "/no/such/folder"), "");
}

} // namespace
