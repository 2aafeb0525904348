/*
 * Reads and writes the text form of a timed automaton and compiles its description into a
 * deterministic automaton. timedDFAFromString splits the text into statements, handles the
 * "%initial" and "%verify" keywords itself and gives every other statement to parseTransition,
 * then builds the TimedDFA, whose constructor compiles through dfaFromTimedDFA. Compilation turns
 * each simplified transition into four deterministic ones around a running state, and the "_start"
 * message written by timedDFAStartMessage must keep the layout that TimedDFA::_dispatch reads.
 */
#include "automata/TimedDFAText.h"

#include "core/NumberText.h"
#include "core/StringUtilities.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace sp {

namespace {

using SU = StringUtilities;

char const* const kFormat = "selector = (>-transition time[@EaseFunction] [\\ cancel transition time "
                            "[@EaseFunction]] -> destination *) : action;";

// Column 8 or 7 points just past the "%initial" or "%verify" keyword; transition errors use 0.
struct ParseError {
    uint64_t column;
    std::string text;
};

std::string badExpression(std::string const& statement, std::string const& tail) {
    return "bad expression: '" + statement + "' " + tail + kFormat;
}

// Parses one transition statement into the description; returns false with the error filled in.
bool parseTransition(std::string const& statement, TimedDFAClass& description, ParseError& error) {
    auto const fail = [&](std::string const& tail) {
        error = {0, badExpression(statement, tail)};
        return false;
    };
    auto const sides = SU::SplitStringWithDelimiter(statement, "=");
    if (sides.size() < 2)
        return fail("missing '='; format: ");
    if (sides.size() > 2)
        return fail("extra '=' symbols; format: ");
    std::string const& body = sides[1];
    if (!SU::Contains(body, ">-"))
        return fail("missing '>-'; format: ");
    if (!SU::Contains(body, "->"))
        return fail("missing '->'; format: ");

    // Example: the body " off >-1e9@SineInOut-> on : switch_on" splits into the origin " off " and
    // one group; its arrow gives time 1e9 with ease SineInOut, and ':' splits the target into
    // destination and action.
    auto const groups = SU::SplitStringWithDelimiter(body, ">-");
    TransitionTimedDFA transition{sides[0], groups[0], {}};
    for (size_t g = 1; g < groups.size(); ++g) {
        auto const arrow = SU::SplitStringWithDelimiter(groups[g], "->");
        if (arrow.size() < 2)
            return fail("missing '->'; format: ");
        auto const timing = SU::SplitStringWithDelimiter(arrow[0], "\\");
        auto const forward = SU::SplitStringWithDelimiter(timing[0], "@");
        // Without a '\' the cancel part reads the forward text again, so the cancel time and ease
        // copy the forward ones.
        auto const backward = SU::SplitStringWithDelimiter(timing.size() > 1 ? timing[1] : timing[0], "@");

        TransitionTimedDFA::Destination destination;
        if (forward.size() > 1)
            destination.ease = forward[1];
        if (backward.size() > 1)
            destination.cancelEase = backward[1];
        // A time that is not finite would never complete its transition.
        if (!NumberText::ReadLeadingFloat(forward[0], destination.time) ||
            !NumberText::ReadLeadingFloat(backward[0], destination.cancelTime) ||
            !std::isfinite(destination.time) || !std::isfinite(destination.cancelTime))
            return fail("time value is incorrect; format: ");

        auto const target = SU::SplitStringWithDelimiter(arrow[1], ":");
        // More than one ':' is rejected; without one the action stays empty.
        if (target.size() > 2)
            return fail("extra ':' symbol. format: ");
        destination.destination = target[0];
        if (target.size() > 1)
            destination.action = target[1];
        transition.destinations.push_back(std::move(destination));
    }
    description.transitions.push_back(std::move(transition));
    return true;
}

// A whole number when the fraction is negligible, otherwise six digits after the point; where that
// would read back as another number, the shortest text that reads back exactly.
std::string printNumber(float const& value) {
    // Example: 2 prints "2" and 0.5 prints "0.500000"; 1e-7 prints "0", which reads back as 0 and
    // so falls to the shortest text. Adding 0.0 turns a truncated -0 into +0, so -0 prints "0".
    std::string const text = std::fabs(std::fmod(value, 1.0f)) < 1e-5f
                                 ? NumberText::Fixed(double(std::trunc(value)) + 0.0, 0)
                                 : NumberText::Fixed(double(value), 6);
    float back = 0.0f;
    if (NumberText::ReadLeadingFloat(text, back) && back == value)
        return text;
    return NumberText::Shortest(value);
}

// An ease name ending in '>' would run into the "->" after it and make a ">-", which starts an arrow
// group; a closing '@' keeps them apart (the reader ignores what follows a second '@').
std::string printEase(std::string const& ease) {
    if (ease.empty())
        return {};
    return "@" + ease + (ease.back() == '>' ? "@" : "");
}

} // namespace

TimedDFA timedDFAFromString(std::string const& text, ParseErrorStatus& status) {
    if (text.empty())
        return TimedDFA();

    std::vector<std::string> statements;
    // Lines are split before ';', so a line may hold several statements but no statement continues
    // onto the next line.
    for (auto const& line : SU::SplitStringWithDelimiter(SU::Strip(text), "\n"))
        for (auto const& statement : SU::SplitStringWithDelimiter(line, ";"))
            statements.push_back(statement);

    TimedDFAClass description;
    // The error position reports this count of transitions parsed so far as its line, not the line
    // of the text.
    uint64_t transitionCount = 0;
    bool verifyRequested = false;
    uint64_t verifyMark = 0;

    for (auto const& statement : statements) {
        ParseError error{0, {}};
        if (statement.empty() || SU::StartsWith(statement, "//"))
            continue;
        if (SU::StartsWith(statement, "%initial")) {
            if (!SU::Contains(statement, "=")) {
                error = {8, "%initial: bad expression (should be '%initial = state')"};
            } else {
                auto const pieces = SU::SplitStringWithDelimiter(statement, "=");
                if (pieces.size() > 2)
                    error = {8, "%initial: bad state name, contains '=' (should be '%initial = state')"};
                else
                    description.initial = pieces[1];
            }
        } else if (SU::StartsWith(statement, "%verify")) {
            // Only the bare keyword is accepted; anything after it in the statement counts as an
            // argument.
            if (statement.size() > std::string("%verify").size()) {
                error = {7, "%verify: extra arguments"};
            } else if (verifyRequested) {
                error = {7, "%verify: already specified at line " + std::to_string(verifyMark)};
            } else {
                verifyRequested = true;
                // The mark only serves the duplicate message; verification itself runs once all
                // statements are read.
                verifyMark = transitionCount;
            }
        } else if (SU::StartsWith(statement, "%")) {
            // This also rejects the "%state" line that timedDFAToString writes.
            error = {0, "unsupported keyword: '" + statement + "'"};
        } else if (parseTransition(statement, description, error)) {
            ++transitionCount;
        }
        // The first error stops the parse; the status holds it and the caller gets the empty
        // automaton.
        if (!error.text.empty()) {
            status.setError(transitionCount, error.column, error.text);
            return TimedDFA();
        }
    }

    status.reset();
    if (verifyRequested) {
        auto const result = description.verify();
        if (result != FAVerificationResult::Ok) {
            status.setError(transitionCount, 0,
                            "Verification requested and failed: " + getVerificationResultDetails(result));
            return TimedDFA();
        }
    }
    // Without "%verify" a failing description is still accepted here; its compiled automaton is
    // then empty.
    return TimedDFA(description);
}

std::string timedDFAToString(TimedDFA const& automaton) {
    auto const description = automaton.getClass();
    std::string text = "%initial = " + description.initial + ";\n";
    text += "%state = " + automaton.getState() + ";\n";
    for (auto const& transition : description.transitions) {
        text += transition.selector + " = " + transition.origin;
        for (size_t i = 0; i < transition.destinations.size(); ++i) {
            auto const& d = transition.destinations[i];
            // The time is written also when it is -1 ("not given"): an empty time does not read.
            text += " >-" + printNumber(d.time) + printEase(d.ease);
            // Without a cancel part the reader copies the forward time and ease into it, which gives
            // back a cancel time of -1 only when the forward time is -1 too.
            bool const impliedCancel = d.cancelTime == -1.0f && d.time == -1.0f && d.cancelEase == d.ease;
            if (!impliedCancel)
                text += " \\ " + printNumber(d.cancelTime) + printEase(d.cancelEase);
            text += "-> " + d.destination;
            bool const last = i + 1 == transition.destinations.size();
            // The last group always ends with " : " and its action, even an empty one; earlier
            // groups only when they carry an action.
            if (last || !d.action.empty())
                text += " : " + d.action;
        }
        text += ";\n";
    }
    return text;
}

std::string timedDFAStartMessage(TransitionTimedDFA::Destination const& d) {
    // A time of -1 becomes a zero-length run, which completes on the next timer step.
    if (d.time == -1.0f)
        return "_start 0:Linear 0:Linear";
    float const cancelTime = d.cancelTime == -1.0f ? d.time : d.cancelTime;
    std::string const ease = d.ease.empty() ? "Linear" : d.ease;
    std::string const cancelEase = d.cancelEase.empty() ? "Linear" : d.cancelEase;
    // Example: time 0.5, cancel time -1 and no eases give "_start 0.500000:Linear 0.500000:Linear
    // ".
    return "_start " + NumberText::Fixed(d.time, 6) + ":" + ease + " " + NumberText::Fixed(cancelTime, 6) +
           ":" + cancelEase + " ";
}

DFA dfaFromTimedDFA(TimedDFA const& automaton) {
    return dfaFromTimedDFA(automaton.getClass());
}

DFA dfaFromTimedDFA(TimedDFAClass const& description) {
    // An unverified description could hold an empty destination list, which the front() calls
    // below would read.
    if (description.verify() != FAVerificationResult::Ok)
        return DFA();
    auto const simplified = description.toSimplified();
    DFAClass compiled;
    compiled.initial = simplified.initial;
    compiled.transitions.reserve(simplified.transitions.size() * 4);
    for (auto const& transition : simplified.transitions) {
        auto const& entry = transition.destinations.front();
        std::string const& origin = transition.origin;
        std::string const& destination = entry.destination;
        // Example: "click" from off to on makes off go to "off_on" sending the start message;
        // "click" in "off_on" sends "_invert"; "_complete" takes it to on with the action and
        // "_cancelled" back to off.
        std::string const running = origin + "_" + destination;
        compiled.transitions.push_back({transition.selector, origin, running, timedDFAStartMessage(entry)});
        compiled.transitions.push_back({transition.selector, running, running, "_invert"});
        compiled.transitions.push_back({"_complete", running, destination, entry.action});
        compiled.transitions.push_back({"_cancelled", running, origin, ""});
    }
    return DFA(compiled);
}

TimedDFA timedDFAFromDFAWithTime(DFA const& dfa, TransitionTimes const& times) {
    auto const plain = dfa.getClass();
    TimedDFAClass description;
    description.initial = plain.initial;
    for (auto const& t : plain.transitions) {
        TransitionTimedDFA::Destination entry;
        // A transition missing from the table keeps time -1 and so runs for zero seconds.
        auto const found = times.find({t.selector, t.origin});
        if (found != times.end())
            entry.time = found->second;
        entry.destination = t.destination;
        entry.action = t.action;
        description.transitions.push_back({t.selector, t.origin, {entry}});
    }
    return TimedDFA(description);
}

} // namespace sp
