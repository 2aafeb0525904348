/*
 * Measures, with Google Benchmark, one timer tick over 100 registered automata either all idle or
 * all running, reading the eased fraction of a running transition, and parsing the button text.
 */
#include "automata/MediaAutomataTimer.h"
#include "automata/TimedDFAText.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Runs long enough never to complete while measured.
char const* const kButton =
    "%initial = off; click = off >-1e9@SineInOut-> on : switch_on; click = on >-1e9-> off";

sp::TimedDFA button() {
    sp::ParseErrorStatus status;
    return sp::timedDFAFromString(kButton, status);
}

// One tick of a timer over many registered automata, idle or all running.
void TimerTick(benchmark::State& state) {
    bool const running = state.range(1) != 0;
    sp::MediaAutomataTimer timer(60.0f, false);
    std::vector<std::unique_ptr<sp::TimedDFA>> automata;
    for (int64_t i = 0; i < state.range(0); ++i) {
        // Each automaton lives on the heap so its address stays fixed while the vector grows and
        // it is registered with the timer.
        automata.push_back(std::make_unique<sp::TimedDFA>(button()));
        timer.addTimedDFA(*automata.back());
        if (running)
            automata.back()->perform("click");
    }
    for (auto _ : state)
        timer.tick();
    // Removed from the timer before the vector destroys them.
    for (auto& automaton : automata)
        timer.removeTimedDFA(*automaton);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TimerTick)->Args({100, 0})->Args({100, 1});

void FractionWhilePainting(benchmark::State& state) {
    auto automaton = button();
    automaton.perform("click");
    // One second in, so getFraction measures the forward branch with x near 1e-9 rather than the
    // idle early return.
    automaton.performTimer(1.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(automaton.getFraction());
}
BENCHMARK(FractionWhilePainting);

void ParseButtonText(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(button());
}
BENCHMARK(ParseButtonText);

} // namespace

BENCHMARK_MAIN();
