#include "automata/TimedDFAClass.h"

#include <algorithm>

namespace sp {

namespace {

void appendDistinct(std::vector<std::string>& list, std::string const& name) {
    if (std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}

} // namespace

std::vector<std::string> TimedDFAClass::getStates() const {
    std::vector<std::string> states;
    for (auto const& t : transitions)
        appendDistinct(states, t.origin);
    for (auto const& t : transitions)
        for (auto const& d : t.destinations)
            appendDistinct(states, d.destination);
    return states;
}

std::vector<std::string> TimedDFAClass::getSelectors() const {
    std::vector<std::string> selectors;
    for (auto const& t : transitions)
        selectors.push_back(t.selector);
    return selectors;
}

std::vector<std::string> TimedDFAClass::getActions() const {
    std::vector<std::string> actions;
    for (auto const& t : transitions)
        for (auto const& d : t.destinations)
            appendDistinct(actions, d.action);
    return actions;
}

FAVerificationResult TimedDFAClass::verify() const {
    auto const states = getStates();
    if (std::find(states.begin(), states.end(), initial) == states.end())
        return FAVerificationResult::InitialStateMissing;
    for (size_t i = 0; i < transitions.size(); ++i)
        for (size_t j = i + 1; j < transitions.size(); ++j)
            if (transitions[i].selector == transitions[j].selector && transitions[i].origin == transitions[j].origin)
                return FAVerificationResult::DuplicateTransitions;
    for (auto const& t : transitions)
        if (t.destinations.empty())
            return FAVerificationResult::NoDestination;
    return FAVerificationResult::Ok;
}

TimedDFAClass TimedDFAClass::toSimplified() const {
    if (verify() != FAVerificationResult::Ok)
        return *this;
    TimedDFAClass simplified;
    simplified.initial = initial;
    for (auto const& t : transitions) {
        simplified.transitions.push_back({t.selector, t.origin, {t.destinations.front()}});
        for (size_t k = 0; k + 1 < t.destinations.size(); ++k)
            simplified.transitions.push_back({"_continue", t.destinations[k].destination, {t.destinations[k + 1]}});
    }
    return simplified;
}

} // namespace sp
