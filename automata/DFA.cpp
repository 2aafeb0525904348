#include "automata/DFA.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace sp {

namespace {

void appendDistinct(std::vector<std::string>& list, std::string const& name) {
    if (std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}

} // namespace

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
    return "Incorrect VerificationResult value";
}

std::vector<std::string> DFAClass::getStates() const {
    std::vector<std::string> states;
    for (auto const& t : transitions)
        appendDistinct(states, t.origin);
    for (auto const& t : transitions)
        appendDistinct(states, t.destination);
    return states;
}

std::vector<std::string> DFAClass::getSelectors() const {
    std::vector<std::string> selectors;
    for (auto const& t : transitions)
        appendDistinct(selectors, t.selector);
    return selectors;
}

std::vector<std::string> DFAClass::getActions() const {
    std::vector<std::string> actions;
    for (auto const& t : transitions)
        if (!t.action.empty())
            appendDistinct(actions, t.action);
    return actions;
}

FAVerificationResult DFAClass::verify() const {
    auto const states = getStates();
    if (std::find(states.begin(), states.end(), initial) == states.end())
        return FAVerificationResult::InitialStateMissing;
    for (size_t i = 0; i < transitions.size(); ++i)
        for (size_t j = i + 1; j < transitions.size(); ++j)
            if (transitions[i].selector == transitions[j].selector && transitions[i].origin == transitions[j].origin)
                return FAVerificationResult::DuplicateTransitions;
    return FAVerificationResult::Ok;
}

DFA::DFA(DFAClass const& description) : _class(description) {}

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
    Callback const callback = known ? _defaultCallback : _unsupportedCallback;
    callback(symbol);
}

void DFA::reset() { state = _class.initial; }

bool operator==(TransitionDFAOrigin const& a, TransitionDFAOrigin const& b) {
    return a.selector == b.selector && a.origin == b.origin;
}

size_t TransitionDFAOriginHash::operator()(TransitionDFAOrigin const& key) const {
    uint64_t const a = std::hash<std::string>{}(key.selector);
    uint64_t const b = std::hash<std::string>{}(key.origin);
    uint64_t const s = a + 0x9e3779b9u;
    return size_t(s ^ (b + 0x9e3779b9u + (s << 6) + (s >> 2)));
}

} // namespace sp
