#pragma once

#include "automata/DFA.h"

#include <list>
#include <string>
#include <vector>

namespace sp {

struct TransitionPDA {
    std::string selector;
    std::string origin;
    std::string pop; // empty: none
    std::string destination;
    std::string push; // empty: none
    std::string action;
};

class PDAClass {
public:
    std::vector<TransitionPDA> unusedTransitions; // kept with the description, read by nothing
    std::vector<TransitionPDA> transitions;
    std::string initial = "_main";

    std::vector<std::string> getStates() const;
    std::vector<std::string> getSelectors() const;
    // The empty action counts like any other.
    std::vector<std::string> getActions() const;
    std::vector<std::string> getStackSymbols() const;
    FAVerificationResult verify() const;
};

// A pushdown automaton; the top of the stack is the front of the list.
class PDA : public FABase {
public:
    PDA() = default;
    explicit PDA(PDAClass const& description);

    PDAClass getClass() const { return _class; }
    std::list<std::string> const& getStack() const { return _stack; }

    // Takes the first qualifying transition; with none, nothing happens and no callback runs.
    void perform(std::string const& symbol) override;
    // The stack is kept.
    void reset() override;

private:
    PDAClass _class;
    std::list<std::string> _stack;
};

struct TransitionDSPDA {
    std::string selector;
    std::string origin;
    std::string pop1;
    std::string pop2;
    std::string destination;
    std::string push1;
    std::string push2;
    std::string action;
};

class DSPDAClass {
public:
    std::vector<TransitionDSPDA> transitions;
    std::string initial = "_main";

    std::vector<std::string> getStates() const;
    std::vector<std::string> getSelectors() const;
    std::vector<std::string> getActions() const;
    FAVerificationResult verify() const;
};

// A pushdown automaton with two stacks.
class DSPDA : public FABase {
public:
    DSPDA() = default;
    explicit DSPDA(DSPDAClass const& description);

    DSPDAClass getClass() const { return _class; }
    std::list<std::string> const& getStack1() const { return _stack1; }
    std::list<std::string> const& getStack2() const { return _stack2; }

    void perform(std::string const& symbol) override;
    void reset() override;

private:
    DSPDAClass _class;
    std::list<std::string> _stack1;
    std::list<std::string> _stack2;
};

} // namespace sp
