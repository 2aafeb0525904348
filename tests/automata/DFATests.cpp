/*
 * Tests sp::DFA, DFAClass, PDA, DSPDA and ParseErrorStatus, mostly through a Recorder that logs
 * each callback with a prefix naming it. For a DFA, perform follows transitions that have no
 * action with the same symbol, stops at the first action, and otherwise ends in the default
 * callback with the symbol. Symbols with no transition anywhere reach the unsupported callback.
 * The stack automata pop and push on each transition, and unmatched symbols reach no callback at
 * all.
 */
#include "AutomataTestSupport.h"
#include "automata/DFA.h"
#include "automata/PDA.h"
#include "automata/ParseErrorStatus.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using automata_test::Recorder;
using Log = std::vector<std::string>;

// Builds a chain where go leads from s1 to s2 with the given action, then from s2 to s3 with none.
// The other transition only leaves s9, so other is a known selector that has no transition from s1
// or s2.
sp::DFAClass chain(std::string const& firstAction) {
    sp::DFAClass description;
    description.transitions = {
        {"go", "s1", "s2", firstAction}, {"go", "s2", "s3", ""}, {"other", "s9", "s1", "x"}};
    description.initial = "s1";
    return description;
}

// A fresh DFA sits in _main rather than in its initial state. Only reset moves it to the initial
// state.
TEST(DFA, StartsInMainUntilReset) {
    sp::DFA dfa(chain(""));
    EXPECT_EQ(dfa.getState(), "_main");
    dfa.reset();
    EXPECT_EQ(dfa.getState(), "s1");
}

// With no action on s1 to s2, the scan goes on with the same symbol into s2 to s3. That step has
// no action either, so one go ends in s3 with a single default call.
TEST(DFA, TransitionsWithoutActionChainAndEndInTheDefaultCallback) {
    sp::DFA dfa(chain(""));
    Recorder recorder;
    recorder.attach(dfa);
    dfa.reset();
    dfa.perform("go");
    EXPECT_EQ(dfa.getState(), "s3");
    EXPECT_EQ(recorder.log, (Log{"default:go"}));
}

// An action on the first step ends the scan there, so a second go is needed to take the step to
// s3.
TEST(DFA, AnActionEndsTheScan) {
    sp::DFA dfa(chain("moved"));
    Recorder recorder;
    recorder.attach(dfa);
    dfa.reset();
    dfa.perform("go");
    EXPECT_EQ(dfa.getState(), "s2");
    dfa.perform("go");
    EXPECT_EQ(dfa.getState(), "s3");
    EXPECT_EQ(recorder.log, (Log{"action:moved", "default:go"}));
}

// In s1, other is a known selector with no transition, so it reaches the default callback, while
// nothing is not a selector at all. A default-built DFA has no transitions, so every symbol is
// unsupported; the same recorder logs for both automata.
TEST(DFA, KnownSymbolFromAnotherStateIsDefaultUnknownIsUnsupported) {
    sp::DFA dfa(chain("moved"));
    Recorder recorder;
    recorder.attach(dfa);
    dfa.reset();
    dfa.perform("other");
    dfa.perform("nothing");
    EXPECT_EQ(dfa.getState(), "s1");
    EXPECT_EQ(recorder.log, (Log{"default:other", "unsupported:nothing"}));

    sp::DFA empty;
    recorder.attach(empty);
    empty.perform("go");
    EXPECT_EQ(recorder.log.back(), "unsupported:go");
}

// With no callbacks attached, each of the three cases prints one line to standard output. The
// expected text fixes those formats.
TEST(DFA, UnsetCallbacksPrint) {
    sp::DFA dfa(chain("moved"));
    dfa.reset();
    testing::internal::CaptureStdout();
    dfa.perform("go");
    dfa.perform("go");
    dfa.perform("zzz");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "default callback: moved\ndefault action for symbol: go\nunsupported symbol: zzz\n");
}

// The copy keeps the callbacks that point at the original's recorder, so its action lands in the
// same log, while the original's state stays s1.
TEST(DFA, CopiesKeepCallbacksAndState) {
    sp::DFA dfa(chain("moved"));
    Recorder recorder;
    recorder.attach(dfa);
    dfa.reset();
    sp::DFA copy(dfa);
    copy.perform("go");
    EXPECT_EQ(copy.getState(), "s2");
    EXPECT_EQ(dfa.getState(), "s1");
    EXPECT_EQ(recorder.log, (Log{"action:moved"}));
    EXPECT_EQ(copy.getClass().transitions.size(), 3u);
}

// Each list keeps the order of first appearance and skips repeats. The empty destination counts as
// a state, but the empty action is left out of getActions.
TEST(DFAClass, StatesSelectorsActionsInOrderOfFirstAppearance) {
    sp::DFAClass description;
    description.transitions = {
        {"a", "x", "y", "p"}, {"b", "y", "z", ""}, {"a", "z", "", "q"}, {"b", "x", "w", "p"}};
    EXPECT_EQ(description.getStates(), (Log{"x", "y", "z", "", "w"}));
    EXPECT_EQ(description.getSelectors(), (Log{"a", "b"}));
    EXPECT_EQ(description.getActions(), (Log{"p", "q"}));
}

// A class with no initial state and no transitions fails verification. Once _main appears as a
// destination, the class verifies Ok even though initial is still unset.
TEST(DFAClass, Verification) {
    sp::DFAClass empty;
    EXPECT_EQ(empty.verify(), sp::FAVerificationResult::InitialStateMissing);

    sp::DFAClass onlyAsDestination;
    onlyAsDestination.transitions = {{"a", "x", "_main", ""}};
    EXPECT_EQ(onlyAsDestination.verify(), sp::FAVerificationResult::Ok);

    sp::DFAClass duplicate = onlyAsDestination;
    // This entry shares symbol a and state x with the first, so verify reports duplicates even
    // though the destination and action differ.
    duplicate.transitions.push_back({"a", "x", "y", "other"});
    EXPECT_EQ(duplicate.verify(), sp::FAVerificationResult::DuplicateTransitions);

    struct Case {
        int code;
        char const* text;
    };
    // Code 4 and code -1 both fall outside the named results and get the same fallback text.
    for (auto const& c :
         {Case{0, "Ok"}, Case{1, "Init state is required but was not provided"},
          Case{2, "Duplicate transitions"},
          Case{3, "No destination specified for FA with multiple destination"},
          Case{4, "Incorrect VerificationResult value"}, Case{-1, "Incorrect VerificationResult value"}})
        EXPECT_EQ(sp::getVerificationResultDetails(static_cast<sp::FAVerificationResult>(c.code)), c.text)
            << c.code;
}

// The expected value redoes the combine step by hand. It seeds with the first name's hash plus the
// constant, then mixes in the second name's hash with the shifted seed. Because of this the order
// of the names matters.
TEST(DFAClass, OriginKeyHashCombinesBothNames) {
    sp::TransitionDFAOriginHash hash;
    size_t const a = std::hash<std::string>{}("click");
    size_t const b = std::hash<std::string>{}("off");
    size_t const s = a + 0x9e3779b9u;
    EXPECT_EQ(hash({"click", "off"}), s ^ (b + 0x9e3779b9u + (s << 6) + (s >> 2)));
    EXPECT_NE(hash({"click", "off"}), hash({"off", "click"}));
    EXPECT_TRUE((sp::TransitionDFAOrigin{"a", "b"} == sp::TransitionDFAOrigin{"a", "b"}));
    EXPECT_FALSE((sp::TransitionDFAOrigin{"a", "b"} == sp::TransitionDFAOrigin{"a", "c"}));
}

// Fields run: symbol, state, pop, destination, push, action. An empty pop or push leaves the stack
// alone, and the empty symbol is listed among the stack symbols.
TEST(PDA, PopsPushesAndIgnoresUnmatchedSymbols) {
    sp::PDAClass description;
    description.transitions = {{"open", "_main", "", "_main", "(", "opened"},
                               {"close", "_main", "(", "_main", "", "closed"},
                               {"close", "_main", "[", "_main", "", "wrong"}};
    EXPECT_EQ(description.getStackSymbols(), (Log{"", "(", "["}));
    EXPECT_EQ(description.getActions(), (Log{"opened", "closed", "wrong"}));
    EXPECT_EQ(description.verify(), sp::FAVerificationResult::Ok);

    sp::PDA pda(description);
    Recorder recorder;
    recorder.attach(pda);
    pda.perform("open");
    pda.perform("open");
    EXPECT_EQ(pda.getStack(), (std::list<std::string>{"(", "("}));
    pda.perform("close");
    EXPECT_EQ(pda.getStack(), (std::list<std::string>{"("}));
    // No transition matches, and unlike the DFA nothing is logged: the log still holds only the
    // three actions.
    pda.perform("nothing");
    EXPECT_EQ(recorder.log, (Log{"action:opened", "action:opened", "action:closed"}));

    // A pop on an empty stack is taken and removes nothing.
    pda.perform("close");
    // The first close pops the last (. The second finds the stack empty and still takes the (
    // transition, so the last entry is closed, not wrong.
    pda.perform("close");
    EXPECT_TRUE(pda.getStack().empty());
    EXPECT_EQ(recorder.log.back(), "action:closed");
}

// Fields run: symbol, state, pop1, pop2, destination, push1, push2, action. a pushes x onto stack
// 1 and has no action, so it logs nothing. b pops that x and pushes y onto stack 2.
TEST(PDA, TwoStacksMoveIndependently) {
    sp::DSPDAClass description;
    description.transitions = {{"a", "_main", "", "", "s", "x", "", ""},
                               {"b", "s", "x", "", "_main", "", "y", "done"}};
    sp::DSPDA dspda(description);
    Recorder recorder;
    recorder.attach(dspda);
    dspda.perform("a");
    EXPECT_EQ(dspda.getState(), "s");
    EXPECT_EQ(dspda.getStack1(), (std::list<std::string>{"x"}));
    dspda.perform("b");
    EXPECT_EQ(dspda.getState(), "_main");
    EXPECT_TRUE(dspda.getStack1().empty());
    EXPECT_EQ(dspda.getStack2(), (std::list<std::string>{"y"}));
    EXPECT_EQ(recorder.log, (Log{"action:done"}));

    // This has the same symbol, state and both pops as the first transition, so verify reports
    // duplicates though the destination differs.
    description.transitions.push_back({"a", "_main", "", "", "t", "", "", ""});
    EXPECT_EQ(description.verify(), sp::FAVerificationResult::DuplicateTransitions);
}

// The error text puts line and column in brackets before the message. reset brings back the
// no-error state and empty text.
TEST(ParseErrorStatus, TextLineAndColumn) {
    sp::ParseErrorStatus status;
    EXPECT_TRUE(status.noError());
    EXPECT_EQ(status.getErrorText(), "");
    status.setError(2, 0, "something broke");
    EXPECT_FALSE(status.noError());
    EXPECT_EQ(status.getErrorText(), "[2, 0]: something broke");
    status.reset();
    EXPECT_TRUE(status.noError());
    EXPECT_EQ(status.getErrorText(), "");
}

// Repeat calls on one thread return the same object, and another thread gets its own, error-free
// one. The error set here is reset at the end so later tests on this thread start clean.
TEST(ParseErrorStatus, EachThreadHasItsOwn) {
    sp::ParseErrorStatus* mine = &sp::SharedParseErrorStatus();
    EXPECT_EQ(mine, &sp::SharedParseErrorStatus());
    mine->setError(1, 1, "here");
    sp::ParseErrorStatus* theirs = nullptr;
    bool theirsClean = false;
    std::thread other([&] {
        theirs = &sp::SharedParseErrorStatus();
        theirsClean = theirs->noError();
    });
    other.join();
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(theirsClean);
    mine->reset();
}

} // namespace
