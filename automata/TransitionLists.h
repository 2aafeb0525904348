#pragma once

#include "automata/DFA.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// What the automaton descriptions share about their transition lists: names in order of first
// appearance and the verification rules.
namespace sp::TransitionLists {

inline void appendDistinct(std::vector<std::string>& list, std::string const& name) {
    if (std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}

// Origins first, then destinations not yet listed.
template <typename Transitions>
std::vector<std::string> states(Transitions const& transitions) {
    std::vector<std::string> names;
    for (auto const& t : transitions)
        appendDistinct(names, t.origin);
    for (auto const& t : transitions)
        appendDistinct(names, t.destination);
    return names;
}

template <typename Transitions>
std::vector<std::string> selectors(Transitions const& transitions) {
    std::vector<std::string> names;
    for (auto const& t : transitions)
        appendDistinct(names, t.selector);
    return names;
}

struct SameSelectorAndOrigin {
    template <typename Transition>
    bool operator()(Transition const& a, Transition const& b) const {
        return a.selector == b.selector && a.origin == b.origin;
    }
};

// The initial state must be one of the states, and no two transitions may share a key.
template <typename Transitions, typename SameKey>
FAVerificationResult verify(std::vector<std::string> const& states, std::string const& initial,
                            Transitions const& transitions, SameKey sameKey) {
    if (std::find(states.begin(), states.end(), initial) == states.end())
        return FAVerificationResult::InitialStateMissing;
    for (size_t i = 0; i < transitions.size(); ++i)
        for (size_t j = i + 1; j < transitions.size(); ++j)
            if (sameKey(transitions[i], transitions[j]))
                return FAVerificationResult::DuplicateTransitions;
    return FAVerificationResult::Ok;
}

} // namespace sp::TransitionLists
