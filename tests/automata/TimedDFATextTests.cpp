/*
 * Checks the text form of timed automata: reading statements into a TimedDFAClass description, the
 * position and wording of every parse error, compiling a description into a plain DFA, printing an
 * automaton back to text, and building one from a plain DFA plus a time table. The parse helper
 * reads text and flags any error without stopping the test. The describe and readPrinted helpers
 * support the round-trip test: print, drop the "%state" line, read again, then compare every field
 * with floats shown exactly. The decimal-comma test skips itself when its locale guard cannot
 * activate.
 */
#include "automata/TimedDFAText.h"

#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Appended to every "bad expression" message; the error cases compare whole messages, so this must
// match the parser's hint character for character.
std::string const kFormat = "selector = (>-transition time[@EaseFunction] [\\ cancel transition time "
                            "[@EaseFunction]] -> destination *) : action;";

// Returns only the description, so the automaton's current state is lost; tests that need the
// state call timedDFAFromString directly.
sp::TimedDFAClass parse(std::string const& text) {
    sp::ParseErrorStatus status;
    auto const automaton = sp::timedDFAFromString(text, status);
    EXPECT_TRUE(status.noError()) << status.getErrorText();
    return automaton.getClass();
}

TEST(TimedDFAText, ParsesTheButtonStatements) {
    sp::ParseErrorStatus status;
    // The error left in the status beforehand is cleared by a successful read, as the check below
    // expects.
    status.setError(4, 4, "left from before");
    // "%verify" makes the reader check the description; the automaton starts in its initial state
    // "off".
    auto const automaton =
        sp::timedDFAFromString("%initial = off;\n%verify;\nclick = off >-0.1-> on : switch_on;\n", status);
    EXPECT_TRUE(status.noError());
    EXPECT_EQ(automaton.getState(), "off");

    auto const description = automaton.getClass();
    EXPECT_EQ(description.initial, "off");
    ASSERT_EQ(description.transitions.size(), 1u);
    auto const& t = description.transitions[0];
    EXPECT_EQ(t.selector, "click");
    EXPECT_EQ(t.origin, "off");
    ASSERT_EQ(t.destinations.size(), 1u);
    auto const& d = t.destinations[0];
    // With no "\\" cancel part, the cancel time copies the forward time and both eases stay empty.
    EXPECT_EQ(d.time, 0.1f);
    EXPECT_EQ(d.cancelTime, 0.1f);
    EXPECT_EQ(d.ease, "");
    EXPECT_EQ(d.cancelEase, "");
    EXPECT_EQ(d.destination, "on");
    EXPECT_EQ(d.action, "switch_on");
}

TEST(TimedDFAText, BlanksMayStandAnywhere) {
    // Blanks, tabs and newlines inside a statement are dropped, even within names and numbers: "cl
    // ick" reads as "click" and "0 .1" as 0.1. The last statement needs no ';'.
    auto const spaced = parse("% init\tial = off ;\n  % verify;\n cl ick=off>- 0 .1 ->o n:switch _on");
    auto const tight = parse("%initial=off;%verify;click=off>-0.1->on:switch_on");
    sp::TimedDFA a(spaced), b(tight);
    EXPECT_EQ(sp::timedDFAToString(a), sp::timedDFAToString(b));
}

TEST(TimedDFAText, TimingEaseAndTargetForms) {
    // s gives the cancel part its own ease. In t, "abc" after the number, the second '@' part and
    // the "-> ignored" tail are all dropped, and the cancel time and ease copy the forward ones.
    // In u and v, "//" inside a statement is plain text. The last statement shows that empty names
    // are allowed.
    auto const description = parse("s = a >-0.5@QuadIn \\ 0.25@SineOut-> b;\n"
                                   "t = a >-0.2abc@ElasticOut@ignored-> c -> ignored;\n"
                                   "u = a >-1-> b // not a comment;\n"
                                   "v = a >-1-> b : act // nor this;\n"
                                   "w = a >-1-> b >-2@Step-> c : done;\n"
                                   "= >-3->;\n");
    ASSERT_EQ(description.transitions.size(), 6u);
    auto const& s = description.transitions[0].destinations[0];
    EXPECT_EQ(s.time, 0.5f);
    EXPECT_EQ(s.ease, "QuadIn");
    EXPECT_EQ(s.cancelTime, 0.25f);
    EXPECT_EQ(s.cancelEase, "SineOut");

    auto const& t = description.transitions[1].destinations[0];
    EXPECT_EQ(t.time, 0.2f);
    EXPECT_EQ(t.ease, "ElasticOut");
    EXPECT_EQ(t.cancelTime, 0.2f);
    EXPECT_EQ(t.cancelEase, "ElasticOut");
    EXPECT_EQ(t.destination, "c");

    // Because blanks are dropped, "b // not a comment" becomes the single name "b//notacomment".
    EXPECT_EQ(description.transitions[2].destinations[0].destination, "b//notacomment");
    EXPECT_EQ(description.transitions[3].destinations[0].action, "act//northis");

    // A chain gives one destination per hop; only the last hop carries the action written after
    // ':'.
    auto const& w = description.transitions[4].destinations;
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].destination, "b");
    EXPECT_EQ(w[0].action, "");
    EXPECT_EQ(w[1].destination, "c");
    EXPECT_EQ(w[1].ease, "Step");
    EXPECT_EQ(w[1].action, "done");

    auto const& empty = description.transitions[5];
    EXPECT_EQ(empty.selector, "");
    EXPECT_EQ(empty.origin, "");
    EXPECT_EQ(empty.destinations[0].destination, "");
}

TEST(TimedDFAText, CommentsKeywordsAndEmptyText) {
    // A statement that starts with "//" is skipped up to its ';', so the "s = a >-1-> b" that
    // follows on the same line is still read. When "%initial" appears twice, the later one wins.
    // Empty lines and ";;" add nothing.
    auto const description = parse("// a comment; s = a >-1-> b\n%initial = a;\n%initial = b;\n\n;;");
    ASSERT_EQ(description.transitions.size(), 1u);
    EXPECT_EQ(description.transitions[0].selector, "s");
    EXPECT_EQ(description.initial, "b");

    sp::ParseErrorStatus status;
    status.setError(3, 1, "kept");
    // Unlike a text with statements, an empty text leaves the status exactly as it came;
    // getErrorText renders the status as "[line, column]: text".
    auto const empty = sp::timedDFAFromString("", status);
    EXPECT_EQ(status.getErrorText(), "[3, 1]: kept");
    EXPECT_TRUE(empty.getClass().transitions.empty());
}

// The line and column are counted from 0, as "%initial off" shows: it reports column 8, just past
// the keyword.
struct ParseErrorCase {
    std::string text;
    uint64_t line;
    uint64_t column;
    std::string message;
};

TEST(TimedDFAText, EveryErrorText) {
    std::vector<ParseErrorCase> const cases{
        {"%initial off", 0, 8, "%initial: bad expression (should be '%initial = state')"},
        {"a = x >-1-> y;\n%initial = a = b", 1, 8,
         "%initial: bad state name, contains '=' (should be '%initial = state')"},
        {"%verify x", 0, 7, "%verify: extra arguments"},
        {"a = x >-1-> y;\n%verify;\nb = x >-1-> y;\n%verify;", 2, 7, "%verify: already specified at line 1"},
        {"%verif;", 0, 0, "unsupported keyword: '%verif'"},
        {"%state = on;", 0, 0, "unsupported keyword: '%state=on'"},
        {"click off >-0.1-> on", 0, 0, "bad expression: 'clickoff>-0.1->on' missing '='; format: " + kFormat},
        {"a = b = c >-1-> d", 0, 0, "bad expression: 'a=b=c>-1->d' extra '=' symbols; format: " + kFormat},
        {"a = b -> c", 0, 0, "bad expression: 'a=b->c' missing '>-'; format: " + kFormat},
        {"a = b >- c", 0, 0, "bad expression: 'a=b>-c' missing '->'; format: " + kFormat},
        {"a = b >-1-> c >-2 d", 0, 0, "bad expression: 'a=b>-1->c>-2d' missing '->'; format: " + kFormat},
        {"a = b >--> c", 0, 0, "bad expression: 'a=b>-->c' time value is incorrect; format: " + kFormat},
        {"a = b >-x1-> c", 0, 0, "bad expression: 'a=b>-x1->c' time value is incorrect; format: " + kFormat},
        {"a = b >-1e39-> c", 0, 0,
         "bad expression: 'a=b>-1e39->c' time value is incorrect; format: " + kFormat},
        {"a = b >-nan-> c", 0, 0,
         "bad expression: 'a=b>-nan->c' time value is incorrect; format: " + kFormat},
        {"a = b >-inf-> c", 0, 0,
         "bad expression: 'a=b>-inf->c' time value is incorrect; format: " + kFormat},
        {"a = b >-1 \\ -infinity-> c", 0, 0,
         "bad expression: 'a=b>-1\\-infinity->c' time value is incorrect; format: " + kFormat},
        {"a = b >-1-> c >-NAN(1)@Step-> d", 0, 0,
         "bad expression: 'a=b>-1->c>-NAN(1)@Step->d' time value is incorrect; format: " + kFormat},
        {"a = b >-1 \\ z-> c", 0, 0,
         "bad expression: 'a=b>-1\\z->c' time value is incorrect; format: " + kFormat},
        {"a = b >-1-> c : d : e", 0, 0,
         "bad expression: 'a=b>-1->c:d:e' extra ':' symbol. format: " + kFormat},
        {"a = b >-1-> c;\r\n", 1, 0, "bad expression: '\r' missing '='; format: " + kFormat},
        {"a=b>-1->c;\n// comment\n%initial=b;d=e>-1->f;\ng=h>-1-", 2, 0,
         "bad expression: 'g=h>-1-' missing '->'; format: " + kFormat},
        {"\n%verify;\n", 0, 0,
         "Verification requested and failed: Init state is required but was not provided"},
        {"%initial = x; a = x >-1-> y; a = x >-1-> z; %verify", 2, 0,
         "Verification requested and failed: Duplicate transitions"},
    };
    for (auto const& c : cases) {
        sp::ParseErrorStatus status;
        auto const automaton = sp::timedDFAFromString(c.text, status);
        EXPECT_EQ(status.text, c.message) << c.text;
        EXPECT_EQ(status.line, c.line) << c.text;
        EXPECT_EQ(status.column, c.column) << c.text;
        EXPECT_TRUE(automaton.getClass().transitions.empty()) << c.text;
        EXPECT_EQ(automaton.getClass().initial, "_main") << c.text;
        EXPECT_EQ(automaton.getState(), "_main") << c.text;
    }
}

// A timed step from off to on compiles into an intermediate state "off_on". The selector enters it
// with a start message, and the same selector there gives "_invert". "_complete" finishes on "on"
// with the action, and "_cancelled" returns to "off" with no action.
TEST(TimedDFAText, CompilesATransitionIntoFourAndAStartMessage) {
    auto const dfa =
        sp::dfaFromTimedDFA(parse("%initial = off;\n%verify;\nclick = off >-0.1-> on : switch_on;"));
    auto const compiled = dfa.getClass();
    EXPECT_EQ(compiled.initial, "off");
    ASSERT_EQ(compiled.transitions.size(), 4u);
    struct Expected {
        char const* selector;
        char const* origin;
        char const* destination;
        char const* action;
    };
    // Both times print with six decimals, each empty ease becomes "Linear", and the message ends
    // with a space.
    Expected const expected[] = {{"click", "off", "off_on", "_start 0.100000:Linear 0.100000:Linear "},
                                 {"click", "off_on", "off_on", "_invert"},
                                 {"_complete", "off_on", "on", "switch_on"},
                                 {"_cancelled", "off_on", "off", ""}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(compiled.transitions[i].selector, expected[i].selector) << i;
        EXPECT_EQ(compiled.transitions[i].origin, expected[i].origin) << i;
        EXPECT_EQ(compiled.transitions[i].destination, expected[i].destination) << i;
        EXPECT_EQ(compiled.transitions[i].action, expected[i].action) << i;
    }
    // The compiled automaton reports "_main" as its state, not the description's initial "off".
    EXPECT_EQ(dfa.getState(), "_main");
}

// A default destination gives the short message with no trailing space. Setting only the cancel
// time to 3 does not change that, because the short form depends on the forward time alone.
TEST(TimedDFAText, StartMessages) {
    sp::TransitionTimedDFA::Destination d;
    EXPECT_EQ(sp::timedDFAStartMessage(d), "_start 0:Linear 0:Linear");
    d.cancelTime = 3.0f;
    EXPECT_EQ(sp::timedDFAStartMessage(d), "_start 0:Linear 0:Linear");
    d.time = 0.25f;
    d.cancelEase = "BackIn";
    EXPECT_EQ(sp::timedDFAStartMessage(d), "_start 0.250000:Linear 3.000000:BackIn ");
    // A negative cancel time takes the forward time, 0.25, but keeps its own ease "BackIn".
    d.cancelTime = -1.0f;
    d.ease = "Step";
    EXPECT_EQ(sp::timedDFAStartMessage(d), "_start 0.250000:Step 0.250000:BackIn ");

    // ">--1" reads as time -1, which compiles to the short zero-time message.
    auto const compiled = sp::dfaFromTimedDFA(parse("%initial = a; s = a >--1-> b")).getClass();
    ASSERT_EQ(compiled.transitions.size(), 4u);
    EXPECT_EQ(compiled.transitions[0].action, "_start 0:Linear 0:Linear");
}

// toSimplified splits the three-hop chain into three single-destination transitions. Each later
// hop starts on "_continue" from the previous hop's destination. Compiling gives 3 × 4 = 12 plain
// transitions.
TEST(TimedDFAText, ChainsCompileThroughContinueAndFailuresCompileToNothing) {
    auto const description = parse("%initial=a; s = a >-1-> b >-2-> c >-3-> d : done");
    auto const simplified = description.toSimplified();
    ASSERT_EQ(simplified.transitions.size(), 3u);
    EXPECT_EQ(simplified.transitions[1].selector, "_continue");
    EXPECT_EQ(simplified.transitions[1].origin, "b");
    EXPECT_EQ(simplified.transitions[2].origin, "c");
    EXPECT_EQ(simplified.transitions[2].destinations[0].destination, "d");
    EXPECT_EQ(simplified.transitions[2].destinations[0].action, "done");
    for (auto const& t : simplified.transitions)
        EXPECT_EQ(t.destinations.size(), 1u);
    EXPECT_EQ(sp::dfaFromTimedDFA(description).getClass().transitions.size(), 12u);

    auto copy = description;
    copy.simplify();
    EXPECT_EQ(copy.transitions.size(), 3u);

    // Only the initial state changes, to one no transition mentions. toSimplified then keeps a
    // single transition, and compiling yields none.
    sp::TimedDFAClass unverified = description;
    unverified.initial = "nowhere";
    EXPECT_EQ(unverified.toSimplified().transitions.size(), 1u);
    EXPECT_TRUE(sp::dfaFromTimedDFA(unverified).getClass().transitions.empty());
}

TEST(TimedDFAText, DescriptionQueriesAndVerification) {
    auto description = parse("%initial=x; a = x >-1-> y : p; b = y >-1-> z; a = z >-1-> >-1-> w : p");
    // States come in order of first appearance without duplicates, including the empty destination
    // of the first hop of "a = z >-1-> >-1-> w". Selectors keep one entry per transition,
    // duplicates included. Actions are deduplicated, so "p" appears once and "" once.
    EXPECT_EQ(description.getStates(), (Log{"x", "y", "z", "", "w"}));
    EXPECT_EQ(description.getSelectors(), (Log{"a", "b", "a"}));
    EXPECT_EQ(description.getActions(), (Log{"p", ""}));
    EXPECT_EQ(description.verify(), sp::FAVerificationResult::Ok);

    // A transition with an empty destination list fails as NoDestination. A second "a" from "x"
    // fails as DuplicateTransitions, and a default class fails as InitialStateMissing.
    description.transitions.push_back({"c", "x", {}});
    EXPECT_EQ(description.verify(), sp::FAVerificationResult::NoDestination);
    description.transitions.push_back({"a", "x", {{}}});
    EXPECT_EQ(description.verify(), sp::FAVerificationResult::DuplicateTransitions);
    EXPECT_EQ(sp::TimedDFAClass().verify(), sp::FAVerificationResult::InitialStateMissing);
}

TEST(TimedDFAText, PrinterWritesWholeAndNegativeNumbers) {
    sp::TimedDFA automaton(parse("%initial=off;\n"
                                 "click = off >-0.1@QuadIn\\0.2-> on : switch_on;\n"
                                 "back = on >-2-> off;\n"
                                 "neg = on >--0.5 \\ -1.5@SineIn-> x >--3-> y : far"));
    // Whole times print without a fraction and others with six decimals. An empty action still
    // prints as " : ", and the current state gets its own "%state" line.
    EXPECT_EQ(sp::timedDFAToString(automaton),
              "%initial = off;\n"
              "%state = off;\n"
              "click = off >-0.100000@QuadIn \\ 0.200000-> on : switch_on;\n"
              "back = on >-2 \\ 2-> off : ;\n"
              "neg = on >--0.500000 \\ -1.500000@SineIn-> x >--3 \\ -3-> y : far;\n");
    // After "click" the automaton sits in the intermediate state "off_on", and the printer reports
    // that state.
    automaton.perform("click");
    EXPECT_NE(sp::timedDFAToString(automaton).find("%state = off_on;\n"), std::string::npos);

    sp::TimedDFAClass untimed;
    untimed.transitions.push_back({"s", "a", {{}}});
    untimed.transitions[0].destinations[0].destination = "b";
    // A destination left at its defaults prints with time -1 and no cancel part.
    EXPECT_EQ(sp::timedDFAToString(sp::TimedDFA(untimed)),
              "%initial = _main;\n%state = _main;\ns = a >--1-> b : ;\n");
}

// Every field, floats by their exact value, for comparing descriptions with a readable difference.
std::string describe(sp::TimedDFAClass const& description) {
    // "%a" prints the float's exact binary value in hex, so a round trip that changes even one bit
    // shows up in the comparison.
    auto const number = [](float value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%a", double(value + 0.0f)); // -0 is 0 here
        return std::string(buffer);
    };
    std::string text = "initial '" + description.initial + "'\n";
    for (auto const& t : description.transitions) {
        text += "'" + t.selector + "' from '" + t.origin + "'\n";
        for (auto const& d : t.destinations)
            text += "  " + number(d.time) + "@'" + d.ease + "' \\ " + number(d.cancelTime) + "@'" +
                    d.cancelEase + "' -> '" + d.destination + "' : '" + d.action + "'\n";
    }
    return text;
}

// The printer's "%state" line is for people; the parser refuses it, so it is left out when reading.
sp::TimedDFAClass readPrinted(std::string const& printed) {
    auto const start = printed.find("%state = ");
    EXPECT_NE(start, std::string::npos) << printed;
    std::string text = printed;
    // The erased length runs from "%state = " up to and including its newline.
    text.erase(start, text.find('\n', start) + 1 - start);
    return parse(text);
}

// Whatever reads is printed as a text that reads back to the same description and prints the same.
TEST(TimedDFAText, PrintedTextReadsBackToTheSameDescription) {
    // The cases include names containing '>' and '@', extreme and hex-written times, and texts
    // that fail to read, such as "%verify" with no initial state. A failed read yields the fresh
    // "_main" automaton, and that must round-trip too.
    char const* const texts[] = {
        "",
        "%initial = off;\n%verify;\nclick = off >-0.1-> on : switch_on;",
        "%initial = ; = >-0-> ;",
        "s = a >-0.5@QuadIn \\ 0.25@SineOut-> b : done; t = a >-2@Step-> c; u = a >-1 \\ 1@BackIn-> d",
        "s = a >--1-> b; t = b >--1@Step-> c; u = c >--1 \\ 3-> d; v = d >-2 \\ -1@QuadIn-> e",
        "s = a >-1-> b : x >-2-> c : y >-3-> d; t = a >-1-> b >-2-> c : y",
        "s = a >-1@>@-> b; t = b >-1@x> \\ 2@>@-> c : d>; u = c> >-1-> d> >-2-> e> : f>",
        "s = a >-0.1234567-> b; t = a >-1.0000001 \\ -2.0000002-> c; u = a >-1e-7 \\ 3e38-> d",
        "s = a >-0x1p-3-> b; t = a >-2abc-> c; u = a >--0-> d",
        "// a comment\n%initial = x; a = x >-1-> y; a = x >-1-> z",
        "s = a >-1-> b // not a comment; t = a->b >-1-> c",
        "%verify",
    };
    for (char const* text : texts) {
        sp::ParseErrorStatus status;
        // The status is not checked: whatever automaton comes back, failed or not, must survive
        // the round trip.
        sp::TimedDFA const read = sp::timedDFAFromString(text, status);
        auto const printed = sp::timedDFAToString(read);
        auto const back = readPrinted(printed);
        EXPECT_EQ(describe(back), describe(read.getClass())) << text << "\nprinted as\n" << printed;
        EXPECT_EQ(sp::timedDFAToString(sp::TimedDFA(back)), printed) << text;
    }
}

// A host may set a locale with a decimal comma; the automaton texts are the program's own.
TEST(TimedDFAText, TimesReadAndPrintTheSameUnderADecimalCommaLocale) {
    // While the guard is active, times must still be read and printed with '.', as the
    // expectations below require.
    testsupport::DecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma is available or can be compiled here";
    auto const description = parse("click = off >-0.1@QuadIn \\ 0.25-> on : switch_on;");
    ASSERT_EQ(description.transitions.size(), 1u);
    auto const& d = description.transitions[0].destinations[0];
    EXPECT_EQ(d.time, 0.1f);
    EXPECT_EQ(d.cancelTime, 0.25f);
    EXPECT_EQ(sp::timedDFAStartMessage(d), "_start 0.100000:QuadIn 0.250000:Linear ");
    EXPECT_EQ(
        sp::timedDFAToString(sp::TimedDFA(description)),
        "%initial = _main;\n%state = _main;\nclick = off >-0.100000@QuadIn \\ 0.250000-> on : switch_on;\n");
}

// Times are looked up by the (selector, origin) pair. The listed transition gets 0.25 with cancel
// time -1, and the unlisted one gets time -1.
TEST(TimedDFAText, FromPlainAutomatonWithTimes) {
    sp::DFAClass plain;
    plain.initial = "off";
    plain.transitions = {{"click", "off", "on", "switched"}, {"back", "on", "off", ""}};
    sp::TransitionTimes times{{{"click", "off"}, 0.25f}};
    auto const timed = sp::timedDFAFromDFAWithTime(sp::DFA(plain), times);
    EXPECT_EQ(timed.getState(), "off");
    auto const description = timed.getClass();
    ASSERT_EQ(description.transitions.size(), 2u);
    EXPECT_EQ(description.transitions[0].destinations[0].time, 0.25f);
    EXPECT_EQ(description.transitions[0].destinations[0].cancelTime, -1.0f);
    EXPECT_EQ(description.transitions[0].destinations[0].action, "switched");
    EXPECT_EQ(description.transitions[1].destinations[0].time, -1.0f);

    auto const compiled = timed.getDFA().getClass();
    // Two timed transitions compile to 2 × 4 = 8. The untimed second one starts at index 4 with
    // the zero-time message.
    ASSERT_EQ(compiled.transitions.size(), 8u);
    EXPECT_EQ(compiled.transitions[0].action, "_start 0.250000:Linear 0.250000:Linear ");
    EXPECT_EQ(compiled.transitions[4].action, "_start 0:Linear 0:Linear");

    EXPECT_EQ(describe(readPrinted(sp::timedDFAToString(timed))), describe(description));
}

} // namespace
