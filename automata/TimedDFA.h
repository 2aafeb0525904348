#pragma once

#include "automata/AutomatonInterfaces.h"
#include "automata/DFA.h"
#include "automata/EaseFunctions.h"
#include "automata/TimedDFAClass.h"

#include <atomic>
#include <mutex>
#include <string>

namespace sp {

// The run-time timed automaton: the compiled automaton keeps the states, while the one running
// transition advances on the automaton timer thread. Symbols are performed from the message thread.
//
// The transition lock is re-entrant: an owner's callback, which runs with it held, may perform on
// this automaton or read its state and fraction.
class TimedDFA : public IAutomaton {
public:
    struct TransitionState {
        std::atomic<float> duration{0.0f};
        float cancelDuration = 0.0f;
        std::atomic<float> rate{0.0f}; // 0 idle, > 0 forward, < 0 backward
        std::atomic<float> elapsed{0.0f};
        EaseFunctorClass ease;
        EaseFunctorClass cancelEase;
        mutable std::recursive_mutex mutex;

        TransitionState() = default;
        // Copies the numbers and the eases, never the lock.
        TransitionState(TransitionState const& other) { *this = other; }
        TransitionState& operator=(TransitionState const& other);
    };

    TimedDFA();
    explicit TimedDFA(TimedDFAClass const& description);
    // A copy starts without user callback.
    TimedDFA(TimedDFA const& other);
    TimedDFA(TimedDFA&& other);
    // The target keeps its own user callback.
    TimedDFA& operator=(TimedDFA const& other);
    TimedDFA& operator=(TimedDFA&& other);
    ~TimedDFA() override;

    void perform(std::string const& symbol) override;
    // Back to the initial state; a running transition stops.
    void reset() override;
    void setCallback(ActionCallback& context, ActionCallbackFunction const& fn) override;
    void setDefaultCallback(ActionCallback& context, ActionCallbackFunction const& fn) override;
    void setUnsupportedSymbolCallback(ActionCallback& context, ActionCallbackFunction const& fn) override;
    // During a transition: origin + "_" + destination.
    std::string getState() const override;

    TimedDFAClass getClass() const;
    // The copy's action callback still leads to this automaton's dispatcher.
    DFA getDFA() const;

    // Advances the running transition by dt seconds; called by the automaton timer.
    void performTimer(float const& dt);
    // Sends a running transition back to its origin at unit speed.
    void performCancel();
    // The eased progress of the running transition; 0 while idle.
    float getFraction() const;

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    static void _dispatch(ActionCallback& context, std::string const& action);
    static void _ignore(ActionCallback&, std::string const&) {}
    void _start(float const& time, float const& cancelTime, std::string const& ease,
                std::string const& cancelEase);
    void _advance(float const& dt);
    void _cancel();
    void _invert();
    void _stop();
    void _attach();

    TimedDFAClass _description;
    DFA _dfa;
    TransitionState _transition;
    ActionCallback* _userContext = nullptr;
    ActionCallbackFunction _userFunction = nullptr;
};

} // namespace sp
