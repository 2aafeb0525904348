// The plug-in's main road: a block of raw MIDI parsed into a tuple, through the four
// output filters and generated back to raw MIDI. Reports the time per event and the
// heap allocations per block once warm (a counting operator new), split between the
// filter stage and the rest.

#include "bench/support/AllocationCounter.h"
#include "midi/MIDIElementStreamAdapter.h"
#include "midi/MIDIOutputFilter.h"
#include "midi/MessageFilters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {

using benchsupport::allocations;

using namespace sp;
using namespace sp::MIDI;
using Block = std::vector<RawDataElement>;

constexpr std::int32_t kBlockSamples = 512;
constexpr int kNotes = 20;

/// The output filters of the plug-in returning a new tuple, counting what it allocates.
class FiltersByValue : public IUnaryFunctor<AllMessageTuple> {
public:
    FilterData filter;
    mutable std::size_t allocationsInside = 0;

    AllMessageTuple processConst(const AllMessageTuple& input) const override {
        const std::size_t before = allocations;
        AllMessageTuple output;
        output.liveStream = FilterLiveStream(filter, input.liveStream);
        output.systemCommon = FilterSystemCommonStream(filter, input.systemCommon);
        output.realtime = FilterRealtimeStream(filter, input.realtime);
        output.rawSysEx = FilterRawSysExStream(filter, input.rawSysEx);
        allocationsInside += allocations - before;
        return output;
    }
};

/// The same filters writing into the adapter's tuple.
class FiltersInto : public IUnaryFunctorInto<AllMessageTuple> {
public:
    FilterData filter;
    mutable std::size_t allocationsInside = 0;

    void processInto(const AllMessageTuple& input, AllMessageTuple& output) const override {
        const std::size_t before = allocations;
        FilterLiveStream(filter, input.liveStream, output.liveStream);
        FilterSystemCommonStream(filter, input.systemCommon, output.systemCommon);
        FilterRealtimeStream(filter, input.realtime, output.realtime);
        FilterRawSysExStream(filter, input.rawSysEx, output.rawSysEx);
        allocationsInside += allocations - before;
    }
};

/// The same filters handing the adapter their filter: the adapter passes on the input's
/// own messages, in input order, instead of regenerating the filtered tuple.
class FiltersPassingOn : public FiltersInto, public IMIDIOutputFilter {
public:
    FilterData outputFilter() const override { return filter; }
};

RawDataElement event(std::vector<std::uint8_t> bytes) {
    RawDataElement element;
    element.rawData = MIDIRawData(std::move(bytes));
    return element;
}

/// 64 events: 20 note-offs ending the notes of the block before, 20 note-ons, 12
/// controllers, 6 pitch bends, 4 clocks and 2 channel pressures, interleaved and in
/// time order. The two pitch sets alternate, so every note lasts into the next block.
Block makeBlock(int parity) {
    const int startPitch = parity == 0 ? 36 : 60;
    const int endPitch = parity == 0 ? 60 : 36;
    Block block;
    for (int j = 0; j < kNotes; ++j) {
        const auto channel = static_cast<std::uint8_t>(j % 4);
        block.push_back(
            event({static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(endPitch + j), 64}));
        block.push_back(
            event({static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(startPitch + j),
                   static_cast<std::uint8_t>(60 + j)}));
    }
    for (int j = 0; j < 12; ++j)
        block.push_back(event({static_cast<std::uint8_t>(0xB0 | (j % 4)),
                               static_cast<std::uint8_t>(1 + j % 3), static_cast<std::uint8_t>(j * 10)}));
    for (int j = 0; j < 6; ++j)
        block.push_back(
            event({static_cast<std::uint8_t>(0xE0 | (j % 4)), 0x00, static_cast<std::uint8_t>(0x20 + j)}));
    for (int j = 0; j < 4; ++j)
        block.push_back(event({0xF8}));
    for (int j = 0; j < 2; ++j)
        block.push_back(event({0xD0, 0x40}));

    // Interleave the kinds, keeping each note-off ahead of the note-on of its index.
    std::mt19937 rng(7);
    std::shuffle(block.begin() + 2 * kNotes, block.end(), rng);
    Block mixed;
    std::size_t notes = 0;
    std::size_t others = 2 * kNotes;
    while (mixed.size() < block.size()) {
        const bool takeNote = others == block.size() || (notes < 2 * kNotes && rng() % 64 < 40);
        mixed.push_back(block[takeNote ? notes++ : others++]);
    }
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i].time = TimeValueSampleIndex{static_cast<std::int32_t>(i * (kBlockSamples / 64))};
    return mixed;
}

/// A few clocks at the end of the block before: a host block with little in it.
Block makeQuietBlock(const Block& before) {
    Block quiet;
    for (int j = 0; j < 4; ++j)
        quiet.push_back(event({0xF8}));
    for (RawDataElement& element : quiet)
        element.time = before.back().time;
    return quiet;
}

/// Moves the blocks one round on.
void advance(std::vector<Block>& blocks) {
    for (Block& block : blocks)
        for (RawDataElement& element : block)
            element.time.sampleIndex += 2 * kBlockSamples;
}

/// Into: the adapter writes into the caller's block. Quiet: a quiet block follows each
/// full one, so the number of events changes from block to block as it does in a host.
template <typename Stage, bool Into, bool Quiet>
void AdapterRoundTrip(benchmark::State& state) {
    Stage filters;
    MIDIElementStreamAdapter adapter(&filters);
    std::vector<Block> blocks{makeBlock(0), makeBlock(1)};
    for (RawDataElement& element : blocks[1])
        element.time.sampleIndex += kBlockSamples;
    if (Quiet)
        blocks = {blocks[0], makeQuietBlock(blocks[0]), blocks[1], makeQuietBlock(blocks[1])};
    Block out;

    auto run = [&](const Block& block) {
        if constexpr (Into)
            adapter.processInto(block, out);
        else
            out = adapter.processConst(block);
    };

    // Warm up: buckets, buffers and caches reach their working size.
    for (int i = 0; i < 8; ++i) {
        for (const Block& block : blocks)
            run(block);
        advance(blocks);
    }
    if (out.size() != blocks.back().size())
        state.SkipWithError("every event of the block should pass the filters");

    const std::size_t before = allocations;
    filters.allocationsInside = 0;
    std::int64_t processed = 0;
    std::int64_t events = 0;
    for (auto _ : state) {
        const Block& block = blocks[static_cast<std::size_t>(processed) % blocks.size()];
        run(block);
        benchmark::DoNotOptimize(out.data());
        events += static_cast<std::int64_t>(block.size());
        if (++processed % static_cast<std::int64_t>(blocks.size()) == 0)
            advance(blocks);
    }
    const double perBlock = 1.0 / static_cast<double>(processed);
    const auto total = static_cast<double>(allocations - before);
    const auto inFilters = static_cast<double>(filters.allocationsInside);

    state.SetItemsProcessed(events);
    state.counters["time_per_event"] = benchmark::Counter(
        static_cast<double>(events), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_block"] = total * perBlock;
    state.counters["allocs_in_filters"] = inFilters * perBlock;
    state.counters["allocs_in_adapter"] = (total - inFilters) * perBlock;
}

// processConst returns a new raw block: one vector plus one byte vector per event.
BENCHMARK_TEMPLATE(AdapterRoundTrip, FiltersByValue, false, false)->Name("AdapterRoundTrip64/processConst");
// processInto writes into the caller's block; the filters return a new tuple.
BENCHMARK_TEMPLATE(AdapterRoundTrip, FiltersByValue, true, false)->Name("AdapterRoundTrip64/processInto");
// The filters write into the adapter's tuple as well: the plug-in's road.
BENCHMARK_TEMPLATE(AdapterRoundTrip, FiltersInto, true, false)
    ->Name("AdapterRoundTrip64/processInto+filtersInto");
// The plug-in's road: the input passed on in its own order.
BENCHMARK_TEMPLATE(AdapterRoundTrip, FiltersPassingOn, true, false)
    ->Name("AdapterRoundTrip64/processInto+outputFilter");
// The same with 64 and 4 events in turn.
BENCHMARK_TEMPLATE(AdapterRoundTrip, FiltersByValue, true, true)->Name("AdapterRoundTrip64and4/processInto");
BENCHMARK_TEMPLATE(AdapterRoundTrip, FiltersInto, true, true)
    ->Name("AdapterRoundTrip64and4/processInto+filtersInto");
BENCHMARK_TEMPLATE(AdapterRoundTrip, FiltersPassingOn, true, true)
    ->Name("AdapterRoundTrip64and4/processInto+outputFilter");

} // namespace

BENCHMARK_MAIN();
