#include "core/Notification.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Firing one action from one thread, with 1, 4 and 16 observers connected. The thread is
// warm after the first iterations, so this is the cost on a running audio thread.
void FireAction(benchmark::State& state) {
    int owner = 0;
    sp::Action action(&owner);
    std::uint64_t runs = 0;
    std::vector<std::unique_ptr<sp::BasicSelector>> observers;
    for (int i = 0; i < state.range(0); ++i) {
        observers.push_back(std::make_unique<sp::BasicSelector>([&runs] { ++runs; }));
        observers.back()->subscribeWithoutUpdateTo(action);
    }
    for (auto _ : state) {
        action();
    }
    benchmark::DoNotOptimize(runs);
    state.counters["observers"] = static_cast<double>(state.range(0));
    state.counters["ns_per_observer"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(FireAction)->Arg(1)->Arg(4)->Arg(16);

// The same with no observer: the look-up alone.
void FireUnconnectedAction(benchmark::State& state) {
    int owner = 0;
    sp::Action action(&owner);
    for (auto _ : state) {
        action();
    }
}

BENCHMARK(FireUnconnectedAction);

} // namespace

BENCHMARK_MAIN();
