#pragma once

#include "automata/AutomatonInterfaces.h"

#include <string>
#include <vector>

namespace automata_test {

// Records what an automaton hands to each of its three callbacks, in one shared log.
struct Recorder : sp::ActionCallback {
    std::vector<std::string> log;

    static void action(sp::ActionCallback& context, std::string const& text) {
        static_cast<Recorder&>(context).log.push_back("action:" + text);
    }
    static void fallback(sp::ActionCallback& context, std::string const& text) {
        static_cast<Recorder&>(context).log.push_back("default:" + text);
    }
    static void unsupported(sp::ActionCallback& context, std::string const& text) {
        static_cast<Recorder&>(context).log.push_back("unsupported:" + text);
    }

    void attach(sp::IAutomaton& automaton) {
        automaton.setCallback(*this, &Recorder::action);
        automaton.setDefaultCallback(*this, &Recorder::fallback);
        automaton.setUnsupportedSymbolCallback(*this, &Recorder::unsupported);
    }
};

} // namespace automata_test
