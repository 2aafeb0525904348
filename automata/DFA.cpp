/*
 * Turns a deterministic automaton description into lists and checks, and runs it. DFA::perform
 * scans the transitions in list order for the symbol, moves the state and hands the first action
 * it meets to the callbacks inherited from FABase. The transition key, with its equality and hash,
 * lets tables be indexed by selector and origin.
 */
#include "automata/DFA.h"

#include "automata/TransitionLists.h"

#include <cstdint>
#include <functional>

namespace sp {

std::string getVerificationResultDetails(FAVerificationResult const& result) {
    switch (result) {
    case FAVerificationResult::Ok:
        return "Ok";
    case FAVerificationResult::InitialStateMissing:
        return "Init state is required but was not provided";
    case FAVerificationResult::DuplicateTransitions:
        return "Duplicate transitions";
    case FAVerificationResult::NoDestination:
        return "No destination specified for FA with multiple destination";
    }
    // Reached only for a value outside the enumerators, such as one cast from an int.
    return "Incorrect VerificationResult value";
}

std::vector<std::string> DFAClass::getStates() const {
    return TransitionLists::states(transitions);
}

std::vector<std::string> DFAClass::getSelectors() const {
    return TransitionLists::selectors(transitions);
}

std::vector<std::string> DFAClass::getActions() const {
    std::vector<std::string> actions;
    for (auto const& t : transitions)
        if (!t.action.empty())
            TransitionLists::appendDistinct(actions, t.action);
    return actions;
}

FAVerificationResult DFAClass::verify() const {
    return TransitionLists::verify(getStates(), initial, transitions,
                                   TransitionLists::SameSelectorAndOrigin{});
}

DFA::DFA(DFAClass const& description) : _class(description) {}

// A state change does not end the scan. With (a, s0 to s1, no action) listed before (a, s1 to s2,
// "go"), perform("a") in s0 moves to s1, then to s2, and calls back with "go".
void DFA::perform(std::string const& symbol) {
    bool known = false;
    for (auto const& transition : _class.transitions) {
        if (transition.selector != symbol)
            continue;
        known = true;
        if (transition.origin != state)
            continue;
        state = transition.destination;
        if (!transition.action.empty()) {
            // The callback may replace this automaton, so nothing of it is touched afterwards.
            Callback const callback = _callback;
            std::string const action = transition.action;
            callback(action);
            return;
        }
    }
    // Reached when no action was taken; any state changes made on the way are kept. The symbol
    // goes to the default callback if some transition has it as selector.
    Callback const callback = known ? _defaultCallback : _unsupportedCallback;
    callback(symbol);
}

void DFA::reset() {
    state = _class.initial;
}

bool operator==(TransitionDFAOrigin const& a, TransitionDFAOrigin const& b) {
    return a.selector == b.selector && a.origin == b.origin;
}

// Combines both field hashes in order, so swapping selector and origin usually changes the hash;
// keys equal by operator== hash equally because both use the same two fields.
size_t TransitionDFAOriginHash::operator()(TransitionDFAOrigin const& key) const {
    uint64_t const a = std::hash<std::string>{}(key.selector);
    uint64_t const b = std::hash<std::string>{}(key.origin);
    uint64_t const s = a + 0x9e3779b9u;
    return size_t(s ^ (b + 0x9e3779b9u + (s << 6) + (s >> 2)));
}

} // namespace sp
