#pragma once

#include "automata/FABase.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sp {

enum class FAVerificationResult : int {
    Ok = 0,
    InitialStateMissing = 1,
    DuplicateTransitions = 2,
    NoDestination = 3, // only timed descriptions produce it
};

std::string getVerificationResultDetails(FAVerificationResult const& result);

struct TransitionDFA {
    std::string selector;
    std::string origin;
    std::string destination;
    std::string action; // empty: none
};

// The order of the transitions matters: a symbol is looked up by an ordered scan.
class DFAClass {
public:
    std::vector<TransitionDFA> transitions;
    std::string initial = "_main";

    // Origins first, then destinations not yet listed, each in order of first appearance.
    std::vector<std::string> getStates() const;
    std::vector<std::string> getSelectors() const;
    // Non-empty actions only.
    std::vector<std::string> getActions() const;
    FAVerificationResult verify() const;
};

class DFA : public FABase {
public:
    DFA() = default;
    // Starts in "_main", not in the description's initial state, until reset().
    explicit DFA(DFAClass const& description);

    DFAClass getClass() const { return _class; }

    // Takes every matching transition in list order until one with an action; the action ends the scan.
    void perform(std::string const& symbol) override;
    void reset() override;

private:
    DFAClass _class;
};

// The key of a deterministic transition, for tables of transition times.
struct TransitionDFAOrigin {
    std::string selector;
    std::string origin;
};

bool operator==(TransitionDFAOrigin const& a, TransitionDFAOrigin const& b);

struct TransitionDFAOriginHash {
    size_t operator()(TransitionDFAOrigin const& key) const;
};

} // namespace sp
