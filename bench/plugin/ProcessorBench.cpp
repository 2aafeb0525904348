// The plug-in as a host drives it: a block through the processor into a full capture, and
// the processor's construction with its parameters and state round trip.
//
// A block has two halves: processBlock on the audio thread, which passes the block on and hands
// it over, and the road thread's recording of it into the capture. Here the road thread is
// stopped and each block is recorded with catchUp right after processBlock, on this thread, so
// that every row is the same from run to run, each block finds the capture its row describes,
// and the allocations counted are those of the half timed. The rows named ...Block time
// processBlock alone (the host's filling of its buffer left out); their ...Road siblings the
// recording alone; BurstBlock both.

#include "bench/support/AllocationCounter.h"
#include "bench/support/CaptureFixtures.h"
#include "plugin/juce/CommonProcessor.h"
#include "plugin/juce/PendingMIDIOutput.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// 64 events: 16 notes played inside the block (32 events) and 32 controller changes.
juce::MidiBuffer SixtyFourEvents(int length) {
    juce::MidiBuffer midi;
    for (int k = 0; k < 16; ++k) {
        const auto pitch = static_cast<std::uint8_t>(60 + k);
        const std::uint8_t on[] = {0x90, pitch, 100};
        const std::uint8_t off[] = {0x80, pitch, 0};
        midi.addEvent(on, 3, (k * 2) % length);
        midi.addEvent(off, 3, (k * 2 + 1) % length);
    }
    for (int k = 0; k < 32; ++k) {
        const std::uint8_t cc[] = {0xB0, 1, static_cast<std::uint8_t>(k)};
        midi.addEvent(cc, 3, (k * 3) % length);
    }
    return midi;
}

// Fills the capture with stored elements spread over a 600-second circle.
void FillCapture(CommonProcessor& processor, std::int32_t count) {
    auto& model = processor.controller().dataModel;
    model.setup.bufferSizeSeconds.value = 600;
    model.setup.bufferSizeSeconds.action();
    auto& buffer = model.project.currentElement.elementBuffer;
    const sp::ElementBuffer::Hold lock = buffer.hold();
    buffer.par.lengthSeconds = {600.0f};
    const std::int32_t length = buffer.getLengthInSamples();
    sp::MIDI::LiveStreamTuple stored;
    const std::int32_t spacing = length / std::max(count, 1);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto pitch = static_cast<std::uint8_t>(36 + i % 48);
        const std::int32_t time = i * spacing;
        stored.filteredStream.push_back(i % 3 == 0 ? benchsupport::wholeNote(pitch, time, 1000)
                                                   : benchsupport::controlChange(time));
    }
    buffer.setLiveStreamTuple(stored);
}

// Writes over a buffer larger than the caches, as the other programs a host's audio thread
// sleeps through do, so that the next block finds its data and code cold.
void EvictCaches() {
    // Four times a core's second-level cache here, and more pages than its TLB maps.
    static std::vector<std::uint64_t> sweep(8 * 1024 * 1024 / sizeof(std::uint64_t));
    for (std::size_t i = 0; i < sweep.size(); i += 8)
        sweep[i] += i;
    benchmark::DoNotOptimize(sweep.data());
}

// Apart, so that a profiler can count the timed halves alone
// (valgrind --tool=callgrind --toggle-collect='*TimedBlock*', or '*TimedRoad*').
[[gnu::noinline]] void TimedBlock(CommonProcessor& processor, juce::AudioBuffer<float>& audio,
                                  juce::MidiBuffer& midi) {
    processor.processBlock(audio, midi);
}
[[gnu::noinline]] void TimedRoad(CommonProcessor& processor) {
    processor.catchUp();
}

enum Half { AudioHalf, RoadHalf };

struct HalfFigures {
    double seconds = 0.0;
    std::size_t allocations = 0;
};

// A processor at 48 kHz whose blocks are recorded only when a row asks, on this thread.
struct Rig {
    CommonProcessor processor;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;

    explicit Rig(int length) : audio(2, length) {
        // Without the display's publishing thread either: its allocations would count as the
        // block's, and its hold of the capture would time as the road's. block() makes the storage it would.
        processor.controller().getPianoRollViewController().stopPublishingThread();
        processor.stopRoadThread();
        processor.prepareToPlay(48000.0, length);
        midi.ensureSize(64 * 1024);
    }

    /// The block in midi through both halves, each timed with the allocations it made. profiled:
    /// through TimedBlock and TimedRoad, for a profiler to count. sweep: the caches swept (not
    /// timed) before that half, as the thread that runs it finds them at a host's pace.
    std::array<HalfFigures, 2> block(bool profiled, std::optional<Half> sweep = std::nullopt) {
        std::array<HalfFigures, 2> figures;
        for (const Half half : {AudioHalf, RoadHalf}) {
            if (sweep == half)
                EvictCaches();
            const std::size_t before = benchsupport::allocations;
            const auto start = std::chrono::steady_clock::now();
            if (half == AudioHalf)
                profiled ? TimedBlock(processor, audio, midi) : processor.processBlock(audio, midi);
            else
                profiled ? TimedRoad(processor) : processor.catchUp();
            figures[half].seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            figures[half].allocations = benchsupport::allocations - before;
        }
        // What the publishing thread does for the road between blocks, untimed: the capture's
        // storage made ahead of the recording. Not its pictures, which no view takes here.
        processor.controller().dataModel.project.currentElement.elementBuffer.topUpStorage();
        return figures;
    }
};

// One 64-event block at 48 kHz into a capture of 600 seconds holding range(1) elements (each
// block adds its 48). Reports the heap allocations per block of the half timed once warm.
void ProcessBlockHalf(benchmark::State& state, Half timed) {
    const int length = static_cast<int>(state.range(0));
    Rig rig(length);
    FillCapture(rig.processor, static_cast<std::int32_t>(state.range(1)));
    const juce::MidiBuffer events = SixtyFourEvents(length);
    std::size_t allocated = 0;
    std::int64_t counted = 0;
    const int warmUp = 64;
    for (auto _ : state) {
        rig.midi.clear();
        rig.midi.addEvents(events, 0, -1, 0);
        const HalfFigures figures = rig.block(false)[timed];
        state.SetIterationTime(figures.seconds);
        if (counted++ >= warmUp)
            allocated += figures.allocations;
    }
    state.counters["allocs_per_block"] =
        static_cast<double>(allocated) / static_cast<double>(std::max<std::int64_t>(counted - warmUp, 1));
    state.counters["stored"] =
        static_cast<double>(rig.processor.controller()
                                .dataModel.project.currentElement.elementBuffer.getStreamTuple()
                                .filteredStream.size());
}

// processBlock: the audio thread's half.
void ProcessBlock(benchmark::State& state) {
    ProcessBlockHalf(state, AudioHalf);
}
// The road's recording of the same block: the road thread's half.
void ProcessBlockRoad(benchmark::State& state) {
    ProcessBlockHalf(state, RoadHalf);
}

// Arguments: block length, stored elements (0: an empty capture, for comparison). A fixed
// count: the capture grows by each block, and the untimed half would make a run to a minimum
// time of the other half last long.
void ProcessBlockRows(benchmark::internal::Benchmark* rows) {
    rows->Args({64, benchsupport::storedCount})
        ->Args({64, 0})
        ->Args({512, benchsupport::storedCount})
        ->Iterations(4000)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}
BENCHMARK(ProcessBlock)->Apply(ProcessBlockRows);
BENCHMARK(ProcessBlockRoad)->Apply(ProcessBlockRows);

// A block as the real-time bench plays them: 64 samples at 48 kHz with range(0) events (16
// notes struck and released inside the block and 32 controller changes; 0: an idle block),
// into a capture kept at about 100,000 elements, filled through the road beforehand so that it
// has wrapped and records from the middle of its circle. Allocations per block once warm.
// range(1) 0: back to back, warm; 1: the caches swept before the half timed (not timed), as
// the thread that runs it finds them at a host's pace: what the block's memory costs shows
// there.
void KeptCaptureHalf(benchmark::State& state, Half timed) {
    constexpr int length = 64;
    constexpr int notes = 16, controllers = 32, kept = 100000;
    const bool idle = state.range(0) == 0;
    const bool cold = state.range(1) != 0;
    Rig rig(length);
    auto& capture = rig.processor.controller().dataModel.project.currentElement.elementBuffer;
    {
        const sp::ElementBuffer::Hold lock = capture.hold();
        capture.par.lengthSeconds = {static_cast<float>(kept / ((notes + controllers) * 48000.0 / length))};
    }
    std::uint64_t sent = 0;
    const auto fill = [&](bool withEvents) {
        rig.midi.clear();
        if (withEvents) {
            for (int k = 0; k < notes; ++k) {
                const auto pitch = static_cast<std::uint8_t>(36 + (sent + k) % 48);
                const std::uint8_t on[3] = {0x90, pitch, 100};
                const std::uint8_t off[3] = {0x80, pitch, 0};
                rig.midi.addEvent(on, 3, k * 4);
                rig.midi.addEvent(off, 3, k * 4 + 2);
            }
            for (int k = 0; k < controllers; ++k) {
                const std::uint8_t cc[3] = {0xB0, 1, static_cast<std::uint8_t>((sent + k) & 0x7F)};
                rig.midi.addEvent(cc, 3, k * 2 + 1);
            }
        }
        ++sent;
    };
    const int circleBlocks = kept / (notes + controllers);
    for (int i = 0; i < circleBlocks + circleBlocks / 2; ++i) {
        fill(true);
        rig.block(false);
    }
    std::size_t allocated = 0;
    std::int64_t counted = 0;
    for (auto _ : state) {
        fill(!idle);
        const HalfFigures figures = rig.block(true, cold ? std::optional<Half>(timed) : std::nullopt)[timed];
        state.SetIterationTime(figures.seconds);
        allocated += figures.allocations;
        ++counted;
    }
    state.counters["allocs_per_block"] =
        static_cast<double>(allocated) / static_cast<double>(std::max<std::int64_t>(counted, 1));
    state.counters["stored"] = static_cast<double>(capture.getStreamTuple().filteredStream.size());
}

// processBlock: the audio thread's half.
void KeptCaptureBlock(benchmark::State& state) {
    KeptCaptureHalf(state, AudioHalf);
}
// The road's recording of the same block: the road thread's half (which, at a host's pace,
// records the one or two blocks of each of its 2 ms ticks).
void KeptCaptureRoad(benchmark::State& state) {
    KeptCaptureHalf(state, RoadHalf);
}

// Arguments: events per block, caches swept before the half timed. A fixed count: the untimed
// sweeps would make a run to a minimum time last minutes.
void KeptCaptureRows(benchmark::internal::Benchmark* rows) {
    rows->ArgNames({"events", "cold"})
        ->ArgsProduct({{64, 0}, {0, 1}})
        ->Iterations(4000)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}
BENCHMARK(KeptCaptureBlock)->Apply(KeptCaptureRows);
BENCHMARK(KeptCaptureRoad)->Apply(KeptCaptureRows);

// A burst: range(0) events in one 512-sample block, as a host catching up after a stall or a
// dense file played through gives them, into a full capture. Kind 0: notes struck and
// released inside the block (on 2,048 keys), controller changes, bends and program changes;
// kind 1: note-ons and note-offs only. Each iteration times the block's processBlock alone and,
// as the road_ counters, its recording; each half grows linearly with the block's events when
// its time per event stays flat.
void BurstBlock(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const bool notesOnly = state.range(1) != 0;
    constexpr int length = 512;
    Rig rig(length);
    FillCapture(rig.processor, benchsupport::storedCount);
    juce::MidiBuffer burst;
    {
        sp::InOrderMIDIAppender appender(burst);
        for (int i = 0; i < count; ++i) {
            const auto channel = static_cast<std::uint8_t>((i / 2 / 128) % 16);
            const auto pitch = static_cast<std::uint8_t>((i / 2) % 128);
            const int sample = static_cast<int>(static_cast<std::int64_t>(i) * length / count);
            std::uint8_t bytes[3] = {static_cast<std::uint8_t>((i % 2 == 0 ? 0x90 : 0x80) | channel), pitch,
                                     100};
            if (!notesOnly && i % 4 >= 2) {
                const std::uint8_t other[] = {0xB0, 0xE0, 0xC0, 0xB0};
                bytes[0] = static_cast<std::uint8_t>(other[(i / 4) % 4] | channel);
                bytes[1] = static_cast<std::uint8_t>(i % 120);
            }
            appender.add(bytes, 3, sample);
        }
    }
    // Untimed: the storage both halves reserve for 2,048 events grows once to the burst's.
    rig.midi = burst;
    rig.block(false);
    double roadSeconds = 0.0;
    std::array<std::size_t, 2> allocated{};
    for (auto _ : state) {
        rig.midi = burst;
        const auto figures = rig.block(false);
        state.SetIterationTime(figures[AudioHalf].seconds);
        roadSeconds += figures[RoadHalf].seconds;
        for (const Half half : {AudioHalf, RoadHalf})
            allocated[half] += figures[half].allocations;
        benchmark::DoNotOptimize(rig.midi.data.begin());
    }
    const auto blocks = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["events_out"] = static_cast<double>(rig.midi.getNumEvents());
    state.counters["seconds_per_event"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["road_ms"] = 1e3 * roadSeconds / blocks;
    state.counters["road_seconds_per_event"] = roadSeconds / blocks / static_cast<double>(count);
    state.counters["allocs_per_block"] = static_cast<double>(allocated[AudioHalf]) / blocks;
    // The capture's storage a burst needs beyond what was made ahead between blocks.
    state.counters["road_allocs_per_block"] = static_cast<double>(allocated[RoadHalf]) / blocks;
}

// Arguments: events in the block, kind. A fixed count per size, so that each row adds about as
// many elements to the capture (a million events) however fast its audio half runs.
benchmark::internal::Benchmark* BurstRows(int events) {
    return benchmark::RegisterBenchmark("BurstBlock", BurstBlock)
        ->ArgNames({"events", "notes_only"})
        ->ArgsProduct({{events}, {0, 1}})
        ->Iterations(1000000 / events)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}
benchmark::internal::Benchmark* const Bursts[] = {BurstRows(1000), BurstRows(10000), BurstRows(100000)};

// What a host waits for when it creates the plug-in: the controller, the 28 parameters and
// the state saved and loaded once.
void Construct(benchmark::State& state) {
    for (auto _ : state) {
        CommonProcessor processor;
        benchmark::DoNotOptimize(&processor);
    }
}

BENCHMARK(Construct)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
