// The conversion of a whole capture to the discrete form, as the host's save, the drag-out
// file and the log do: a live stream of notes of many lengths (so their ends are out of time
// order) and controller changes, in time order or shuffled (a stream out of order in every
// part). range(0) elements; the fitted growth and the time per element show that the
// conversion is n log n whatever the order.

#include "midi/StreamConvert.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>

namespace {

using namespace sp;
using namespace sp::MIDI;

LiveStream CaptureLike(std::int64_t count, bool shuffled) {
    std::mt19937 rng(7);
    LiveStream live;
    for (std::int64_t i = 0; i < count; ++i) {
        const auto time = static_cast<std::int32_t>(i * 100);
        const auto pitch = static_cast<std::uint8_t>(24 + rng() % 80);
        if (i % 3 == 0) {
            const auto length = static_cast<std::int32_t>(rng() % 200000);
            live.push_back({AnyMessageVariant::Of(NoteOn(1, pitch, 100)), {time}, -1, 0});
            live.push_back({AnyMessageVariant::Of(FullNote(1, pitch, 100, 64)), {time}, length, 0});
        } else {
            live.push_back({AnyMessageVariant::Of(ControlChange(1, 7, pitch)), {time}, -1, 0});
        }
    }
    if (shuffled)
        std::shuffle(live.begin(), live.end(), rng);
    return live;
}

void ToDiscrete(benchmark::State& state) {
    const LiveStream live = CaptureLike(state.range(0), state.range(1) != 0);
    StreamConvert::Workspace workspace;
    StreamConvert::DiscreteStream discrete;
    for (auto _ : state) {
        StreamConvert::ToDiscrete(live, discrete, workspace);
        benchmark::DoNotOptimize(discrete.data());
    }
    state.SetComplexityN(static_cast<std::int64_t>(live.size()));
    state.counters["seconds_per_element"] =
        benchmark::Counter(static_cast<double>(live.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: elements, shuffled.
BENCHMARK(ToDiscrete)
    ->ArgNames({"elements", "shuffled"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0}})
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ToDiscrete)
    ->ArgNames({"elements", "shuffled"})
    ->ArgsProduct({{10000, 100000, 1000000}, {1}})
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
