/*
 * Tests the text form of a layout description: brace tokens (plain stack, horizontal, vertical and
 * scroll openings, and closings) and size objects with an optional name. Token tests read one
 * piece of text into a Token and write it back. Sequence tests cover four operations. fromString
 * appends tokens and reports a status; toString writes a repaired text; verify recomputes the
 * status from the tokens; fixErrors acts on the stored status. The round-trip tests require that
 * writing, reading back and writing again gives the same tokens and the same text.
 */
#include "ui/DynamicViewSequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sp::DynamicViewSequence;
using sp::LayoutValue;
using Token = DynamicViewSequence::Token;

// Builds an object token; an empty name gives an unnamed size such as "10px".
Token object(const std::string& name, LayoutValue size) {
    return Token{name, size, Token::Object};
}
Token brace(std::uint8_t kind) {
    // Brace tokens carry a Fill size because that is what reading "{" or "}" leaves in them, and
    // sameTokens compares sizes too.
    return Token{"", LayoutValue::Fill(), kind};
}

// Compares element by element on kind, name and size; a length mismatch fails at once, so order
// matters.
bool sameTokens(const std::vector<Token>& a, const std::vector<Token>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].name != b[i].name || a[i].size != b[i].size)
            return false;
    return true;
}

TEST(DynamicViewSequenceToken, ReadsBracesAndObjects) {
    struct Case {
        const char* text;
        bool ok;
        std::uint8_t kind;
        const char* name;
        LayoutValue size;
    };
    // Text after a second colon is ignored, so "b:fill:ignored" reads as b with Fill. A failed
    // read such as "a:" or "a : 10" (no unit) still leaves kind Object and name "a" behind, so
    // callers must check the result.
    const Case cases[] = {
        {"{", true, Token::OpenStack, "", LayoutValue::Fill()},
        {" h = { ", true, Token::OpenHorizontal, "", LayoutValue::Fill()},
        {"v={", true, Token::OpenVertical, "", LayoutValue::Fill()},
        {"  scroll \t=   {  ", true, Token::OpenScroll, "", LayoutValue::Fill()},
        {"}", true, Token::Close, "", LayoutValue::Fill()},
        {"a : 10px", true, Token::Object, "a", LayoutValue::Pixels(10)},
        {"10px", true, Token::Object, "", LayoutValue::Pixels(10)},
        {"b:fill:ignored", true, Token::Object, "b", LayoutValue::Fill()},
        {"a:", false, Token::Object, "a", LayoutValue::Fill()},
        {"a : 10", false, Token::Object, "a", LayoutValue::Fill()},
    };
    for (const auto& c : cases) {
        Token t;
        // Each expectation streams the text so a failing row names itself.
        EXPECT_EQ(t.fromString(c.text), c.ok) << c.text;
        EXPECT_EQ(t.kind, c.kind) << c.text;
        EXPECT_EQ(t.name, c.name) << c.text;
        EXPECT_EQ(t.size, c.size) << c.text;
    }
}

// Text that is only white space is not a token, and the token keeps its previous kind Close.
TEST(DynamicViewSequenceToken, EmptyTextIsNoTokenAndChangesNothing) {
    Token t = brace(Token::Close);
    EXPECT_FALSE(t.fromString(" \t "));
    EXPECT_EQ(t.kind, Token::Close);
}

TEST(DynamicViewSequenceToken, WritesItsText) {
    EXPECT_EQ(brace(Token::OpenStack).toString(), "{");
    EXPECT_EQ(brace(Token::OpenHorizontal).toString(), "h = {");
    EXPECT_EQ(brace(Token::OpenVertical).toString(), "v = {");
    EXPECT_EQ(brace(Token::OpenScroll).toString(), "scroll = {");
    EXPECT_EQ(brace(Token::Close).toString(), "}");
    EXPECT_EQ(object("a", LayoutValue::Pixels(20)).toString(), "a : 20px");
    // An unnamed object writes just its size, and a fractional ratio is written with six decimals.
    EXPECT_EQ(object("", LayoutValue::Ratio(1.5f)).toString(), "1.500000x");
    // A kind the writer has no text for gives an empty string rather than failing.
    EXPECT_EQ(brace(6).toString(), "");
}

// Text to tokens and back for every status the reader reports.
TEST(DynamicViewSequence, ReadsAndWritesTextWithEveryStatus) {
    struct Case {
        const char* text;
        std::uint8_t status;
        std::vector<Token> tokens;
        const char* written;
    };
    // Worked statuses: "{ a : 20px" is MoreOpenings and is written with the missing "}" added.
    // "{a:fill}}" is MoreClosings and the surplus "}" is dropped when written. "a:fill, b:fill" is
    // StartsWithObject and is written without braces. A lone "a:2x" counts as Balanced. Objects
    // are joined by ", ", but an object followed by a plain "{" gets no comma, as in "a : 1px {
    // }".
    const Case cases[] = {
        {"{a:20px,b:fill}",
         DynamicViewSequence::Balanced,
         {brace(Token::OpenStack), object("a", LayoutValue::Pixels(20)), object("b", LayoutValue::Fill()),
          brace(Token::Close)},
         "{ a : 20px, b : fill }"},
        {"{a:fill,b:50%}",
         DynamicViewSequence::Balanced,
         {brace(Token::OpenStack), object("a", LayoutValue::Fill()), object("b", LayoutValue::Percent(50)),
          brace(Token::Close)},
         "{ a : fill, b : 50% }"},
        {"{ a : 20px",
         DynamicViewSequence::MoreOpenings,
         {brace(Token::OpenStack), object("a", LayoutValue::Pixels(20))},
         "{ a : 20px }"},
        {"{{a:fill}",
         DynamicViewSequence::MoreOpenings,
         {brace(Token::OpenStack), brace(Token::OpenStack), object("a", LayoutValue::Fill()),
          brace(Token::Close)},
         "{ { a : fill } }"},
        {"{a:fill}}",
         DynamicViewSequence::MoreClosings,
         {brace(Token::OpenStack), object("a", LayoutValue::Fill()), brace(Token::Close),
          brace(Token::Close)},
         "{ a : fill }"},
        {"", DynamicViewSequence::EmptyOrFailed, {}, ""},
        {"a:fill, b:fill",
         DynamicViewSequence::StartsWithObject,
         {object("a", LayoutValue::Fill()), object("b", LayoutValue::Fill())},
         "a : fill, b : fill"},
        {"a:2x", DynamicViewSequence::Balanced, {object("a", LayoutValue::Ratio(2))}, "a : 2x"},
        {"{\na : 1px,\n{\n}\n}",
         DynamicViewSequence::Balanced,
         {brace(Token::OpenStack), object("a", LayoutValue::Pixels(1)), brace(Token::OpenStack),
          brace(Token::Close), brace(Token::Close)},
         "{ a : 1px { } }"},
    };
    for (const auto& c : cases) {
        DynamicViewSequence s;
        EXPECT_EQ(s.fromString(c.text), c.status) << c.text;
        EXPECT_EQ(s.status, c.status) << c.text;
        EXPECT_TRUE(sameTokens(s.tokens, c.tokens)) << c.text;
        EXPECT_EQ(s.toString(), c.written) << c.text;
        // Calling toString twice must give the same text, so writing once leaves the sequence in a
        // state that writes identically.
        EXPECT_EQ(s.toString(), c.written) << "a second repair changes nothing: " << c.text;
    }
}

// Tokens are set directly, so verify is needed to set the status before it is checked. The unnamed
// 1.5x ratio must survive writing and reading unchanged.
TEST(DynamicViewSequence, WrittenTextReadsBackToTheSameTokens) {
    DynamicViewSequence s;
    s.tokens = {brace(Token::OpenStack), object("a", LayoutValue::Pixels(20)),
                object("", LayoutValue::Ratio(1.5f)), object("c", LayoutValue::Percent(25)),
                brace(Token::Close)};
    s.verify();
    ASSERT_EQ(s.status, DynamicViewSequence::Balanced);
    DynamicViewSequence back;
    EXPECT_EQ(back.fromString(s.toString()), DynamicViewSequence::Balanced);
    EXPECT_TRUE(sameTokens(back.tokens, s.tokens)) << s.toString();
}

// The expected text shows where commas go. A horizontal, vertical or scroll opening after an
// object gets one ("a : 20px, h = {"). A plain "{" after an object does not ("b : fill { }"), and
// neither does an object after a closing ("} 50%").
TEST(DynamicViewSequence, RowAndScrollOpeningsAfterAnObjectAreWrittenWithACommaAndReadBack) {
    DynamicViewSequence s;
    s.tokens = {brace(Token::OpenVertical),   object("a", LayoutValue::Pixels(20)),
                brace(Token::OpenHorizontal), object("b", LayoutValue::Fill()),
                brace(Token::OpenStack),      brace(Token::Close),
                brace(Token::Close),          object("", LayoutValue::Percent(50)),
                brace(Token::OpenScroll),     brace(Token::Close),
                brace(Token::Close)};
    s.verify();
    const std::string written = s.toString();
    EXPECT_EQ(written, "v = { a : 20px, h = { b : fill { } } 50%, scroll = { } }");
    DynamicViewSequence back;
    EXPECT_EQ(back.fromString(written), DynamicViewSequence::Balanced);
    EXPECT_TRUE(sameTokens(back.tokens, s.tokens)) << written;
}

// Whatever reads is written as a text that reads back to the same (repaired) sequence, and
// writing that again gives the same text.
TEST(DynamicViewSequence, WrittenTextReadsBackToTheSameSequence) {
    // Unbalanced, empty, object-first and unterminated texts are all included, so the property is
    // checked for every status.
    const char* const texts[] = {
        "{a:20px,b:fill}",
        "{{a:fill}}",
        "{}",
        "{{}{}}",
        "{ a : 1px, { }, { b : 2x { c : 50% } } }",
        "{ 10px, 1.5x, 12.5%, fill }",
        "{\n\t{ a : fill }\n}\n",
        "{{a:fill}",
        "{a:fill}}",
        "}{a:fill}}{b:fill}}",
        "",
        "a:fill, b:fill",
        "a:2x",
        "}",
        "h = {a:fill}",
        "{ h={ a:fill, v = {}, b:2px, scroll\t=\n{ c:fill } } }",
        "v = { scroll = { h = {",
    };
    for (const char* text : texts) {
        DynamicViewSequence first;
        EXPECT_EQ(first.fromString(text) == DynamicViewSequence::EmptyOrFailed, *text == '\0')
            << text << ": every text but the empty one reads";
        const std::string written = first.toString();
        // verify runs after toString, so the second read is compared with the sequence as it
        // stands after writing, not as first read.
        first.verify();
        DynamicViewSequence second;
        EXPECT_EQ(second.fromString(written), first.status) << text << " written as " << written;
        EXPECT_TRUE(sameTokens(second.tokens, first.tokens)) << text << " written as " << written;
        EXPECT_EQ(second.toString(), written) << text;
    }
}

// Each text has a piece that is no token: a named opening with nothing after it, an opening right
// after an object without a comma, an unknown size word, or a bare colon.
TEST(DynamicViewSequence, UnreadablePieceEmptiesTheSequence) {
    for (const char* text :
         {"h = , {a:fill}", "{h = }", "{a:fill h = {b:fill}}", "{a:fill, b:huge}", "{a:fill,:}"}) {
        DynamicViewSequence s;
        // A token is preset so the test shows that a failed read clears tokens already held, not
        // only those it read.
        s.tokens = {brace(Token::OpenStack)};
        testing::internal::CaptureStdout();
        EXPECT_EQ(s.fromString(text), DynamicViewSequence::EmptyOrFailed) << text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "parse error\n") << text;
        EXPECT_TRUE(s.tokens.empty()) << text;
    }
}

// The second read appends to the first, and the status covers all three tokens together, so
// "{a:fill" followed by "}" is Balanced.
TEST(DynamicViewSequence, ReadingAppendsToTheTokensItHas) {
    DynamicViewSequence s;
    EXPECT_EQ(s.fromString("{a:fill"), DynamicViewSequence::MoreOpenings);
    EXPECT_EQ(s.fromString("}"), DynamicViewSequence::Balanced);
    EXPECT_EQ(s.tokens.size(), 3u);
}

// Surplus closing tokens are removed, last first; objects after them stay.
TEST(DynamicViewSequence, FixErrorsRemovesOnlySurplusClosingTokens) {
    // One surplus closing follows the first group; fixErrors drops it and leaves b, which comes
    // after it, in place.
    DynamicViewSequence s;
    ASSERT_EQ(s.fromString("{a:fill}}b:2px"), DynamicViewSequence::MoreClosings);
    s.fixErrors();
    EXPECT_TRUE(sameTokens(s.tokens, {brace(Token::OpenStack), object("a", LayoutValue::Fill()),
                                      brace(Token::Close), object("b", LayoutValue::Pixels(2))}));

    DynamicViewSequence threeSurplus;
    ASSERT_EQ(threeSurplus.fromString("}{a:fill}}{b:fill}}"), DynamicViewSequence::MoreClosings);
    // Worked case: the text has five closings and two openings, so three are surplus. Removing the
    // last first drops the final "}", the one after b, and the one directly after "{a:fill}". The
    // leading "}" and the first group's own closing are kept.
    EXPECT_EQ(threeSurplus.toString(), "} { a : fill } { b : fill");
}

// The two tokens hold one opening and no closing, yet neither stored status makes fixErrors remove
// anything.
TEST(DynamicViewSequence, FixErrorsLeavesBalancedFailedAndObjectFirstSequences) {
    DynamicViewSequence s;
    s.tokens = {object("a", LayoutValue::Fill()), brace(Token::OpenStack)};
    s.status = DynamicViewSequence::StartsWithObject;
    s.fixErrors();
    EXPECT_EQ(s.tokens.size(), 2u);
    s.status = DynamicViewSequence::Balanced;
    s.fixErrors();
    EXPECT_EQ(s.tokens.size(), 2u) << "the stored status decides, not the counts";
}

} // namespace
