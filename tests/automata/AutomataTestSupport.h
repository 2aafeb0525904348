#pragma once

#include "automata/AutomatonInterfaces.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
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

// Calls the function with the text of each action (or symbol) it is attached for.
struct Hook : sp::ActionCallback {
    std::function<void(std::string const&)> fn;

    static void call(sp::ActionCallback& context, std::string const& text) {
        static_cast<Hook&>(context).fn(text);
    }
};

// Runs the work on a thread of its own. A deadlock ends the test program with a message rather than
// leaving it hanging; the limit is far above what the work needs.
inline void expectFinishes(std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread worker([work = std::move(work), done] {
        work();
        done->set_value();
    });
    if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fputs("deadlock: the work did not finish\n", stderr);
        std::_Exit(1);
    }
    worker.join();
}

} // namespace automata_test
