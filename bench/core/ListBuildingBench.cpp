#include "core/ListObject.h"

#include <benchmark/benchmark.h>

namespace {

// Building a list of n one-word elements through the exported interface, adding each at
// the front, respectively at the back through a view of the last node. Linear growth
// shows as a flat time per element across the sizes.
void buildAndDelete(benchmark::State& state, bool atFront) {
    const auto length = state.range(0);
    for (auto _ : state) {
        sp_list_obj list = *sp_list_new();
        sp_list_obj tail = list;
        for (std::int64_t i = 0; i < length; ++i) {
            sp_list_obj element = *sp_list_new_with_char("w");
            if (atFront) {
                sp_list_push_back_move(&element, &list);
                list = element;
            } else {
                sp_list_push_back_move(&tail, &element);
                tail = sp_list_last(tail);
            }
        }
        benchmark::DoNotOptimize(list.ptr);
        sp_list_delete(&list);
    }
    state.SetComplexityN(length);
    state.counters["ns_per_element"] =
        benchmark::Counter(static_cast<double>(state.iterations() * length),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BuildListAtFront(benchmark::State& state) {
    buildAndDelete(state, true);
}

void BuildListAtBack(benchmark::State& state) {
    buildAndDelete(state, false);
}

BENCHMARK(BuildListAtFront)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BuildListAtBack)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
