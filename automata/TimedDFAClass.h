#pragma once

#include "automata/DFA.h"

#include <string>
#include <vector>

namespace sp {

struct TransitionTimedDFA {
    struct Destination {
        float time = -1.0f;       // seconds; -1: not given
        float cancelTime = -1.0f; // seconds of the backward run; -1: the forward time
        std::string ease;         // empty: "Linear"
        std::string cancelEase;   // empty: "Linear"
        std::string destination;
        std::string action; // empty: none
    };

    std::string selector;
    std::string origin;
    std::vector<Destination> destinations; // one per arrow group; exactly one once simplified
};

// The description of a timed automaton. The order of the transitions matters in the compiled automaton.
class TimedDFAClass {
public:
    std::vector<TransitionTimedDFA> transitions;
    std::string initial = "_main";

    // Origins first, then the destinations of all entries not yet listed.
    std::vector<std::string> getStates() const;
    // One entry per transition, repeats kept.
    std::vector<std::string> getSelectors() const;
    // Distinct actions of all entries; the empty action counts once.
    std::vector<std::string> getActions() const;
    FAVerificationResult verify() const;

    // A chain of arrow groups becomes one transition on its selector and further ones on "_continue".
    TimedDFAClass toSimplified() const;
    void simplify() { *this = toSimplified(); }
};

} // namespace sp
