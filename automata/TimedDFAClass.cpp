/*
 * Derives the state, selector and action lists from the transition list, checks it, and rewrites
 * each chain of arrow groups into single-destination transitions joined by "_continue", the form
 * the compiler reads.
 */
#include "automata/TimedDFAClass.h"

#include "automata/TransitionLists.h"

namespace sp {

std::vector<std::string> TimedDFAClass::getStates() const {
    std::vector<std::string> states;
    for (auto const& t : transitions)
        TransitionLists::appendDistinct(states, t.origin);
    for (auto const& t : transitions)
        for (auto const& d : t.destinations)
            TransitionLists::appendDistinct(states, d.destination);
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
            TransitionLists::appendDistinct(actions, d.action);
    return actions;
}

FAVerificationResult TimedDFAClass::verify() const {
    auto const result =
        TransitionLists::verify(getStates(), initial, transitions, TransitionLists::SameSelectorAndOrigin{});
    if (result != FAVerificationResult::Ok)
        return result;
    for (auto const& t : transitions)
        if (t.destinations.empty())
            return FAVerificationResult::NoDestination;
    return FAVerificationResult::Ok;
}

TimedDFAClass TimedDFAClass::toSimplified() const {
    // An unverified description comes back unchanged, so front() below never meets an empty list.
    if (verify() != FAVerificationResult::Ok)
        return *this;
    TimedDFAClass simplified;
    simplified.initial = initial;
    for (auto const& t : transitions) {
        simplified.transitions.push_back({t.selector, t.origin, {t.destinations.front()}});
        // Example: "a = s >-1-> x >-2-> y" gives a from s to x, then "_continue" from x to y
        // carrying the second group.
        for (size_t k = 0; k + 1 < t.destinations.size(); ++k)
            simplified.transitions.push_back(
                {"_continue", t.destinations[k].destination, {t.destinations[k + 1]}});
    }
    return simplified;
}

} // namespace sp
