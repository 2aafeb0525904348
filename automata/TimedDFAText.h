#pragma once

#include "automata/DFA.h"
#include "automata/ParseErrorStatus.h"
#include "automata/TimedDFA.h"
#include "automata/TimedDFAClass.h"

#include <string>
#include <unordered_map>

namespace sp {

// Parses the automaton text. On an error the status records it and the result is the empty automaton;
// an empty text leaves the status untouched.
TimedDFA timedDFAFromString(std::string const& text, ParseErrorStatus& status);

// A text for reading: its "%state" line is not accepted by the parser. Without that line, the text of
// a description the parser gave reads back to the same description.
std::string timedDFAToString(TimedDFA const& automaton);

// Four deterministic transitions per timed one; a description that fails verification compiles to none.
DFA dfaFromTimedDFA(TimedDFA const& automaton);
DFA dfaFromTimedDFA(TimedDFAClass const& description);

// The message with which a compiled transition starts its run.
std::string timedDFAStartMessage(TransitionTimedDFA::Destination const& destination);

using TransitionTimes = std::unordered_map<TransitionDFAOrigin, float, TransitionDFAOriginHash>;

// One timed transition per deterministic one, timed from the table (-1 where it has no entry).
TimedDFA timedDFAFromDFAWithTime(DFA const& dfa, TransitionTimes const& times);

} // namespace sp
