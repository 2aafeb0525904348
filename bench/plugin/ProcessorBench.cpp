// The plug-in as a host drives it: a block through the processor into a full capture, and
// the processor's construction with its parameters and state round trip.

#include "bench/support/AllocationCounter.h"
#include "bench/support/CaptureFixtures.h"
#include "plugin/juce/CommonProcessor.h"
#include "plugin/juce/PendingMIDIOutput.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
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
    std::lock_guard<std::recursive_mutex> lock(buffer.getMutex());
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

// One 64-event block at 48 kHz into a capture of 600 seconds holding range(1) elements.
// Reports the heap allocations per block once warm.
void ProcessBlock(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    CommonProcessor processor;
    processor.prepareToPlay(48000.0, length);
    FillCapture(processor, static_cast<std::int32_t>(state.range(1)));
    const juce::MidiBuffer events = SixtyFourEvents(length);
    juce::AudioBuffer<float> audio(2, length);
    juce::MidiBuffer midi;
    midi.ensureSize(64 * 1024);
    std::size_t allocated = 0;
    std::int64_t counted = 0;
    const int warmUp = 64;
    for (auto _ : state) {
        // Refilling the host's buffer is timed too: pausing the timer would cost more.
        midi.clear();
        midi.addEvents(events, 0, -1, 0);
        const std::size_t before = benchsupport::allocations;
        processor.processBlock(audio, midi);
        if (counted++ >= warmUp)
            allocated += benchsupport::allocations - before;
    }
    state.counters["allocs_per_block"] =
        static_cast<double>(allocated) / static_cast<double>(std::max<std::int64_t>(counted - warmUp, 1));
    state.counters["stored"] =
        static_cast<double>(processor.controller()
                                .dataModel.project.currentElement.elementBuffer.getStreamTuple()
                                .filteredStream.size());
}

// Arguments: block length, stored elements (0: an empty capture, for comparison).
BENCHMARK(ProcessBlock)
    ->Args({64, benchsupport::storedCount})
    ->Args({64, 0})
    ->Args({512, benchsupport::storedCount})
    ->Unit(benchmark::kMicrosecond);

// Writes over a buffer larger than the caches, as the other programs a host's audio thread
// sleeps through do, so that the next block finds its data and code cold.
void EvictCaches() {
    // Four times a core's second-level cache here, and more pages than its TLB maps.
    static std::vector<std::uint64_t> sweep(8 * 1024 * 1024 / sizeof(std::uint64_t));
    for (std::size_t i = 0; i < sweep.size(); i += 8)
        sweep[i] += i;
    benchmark::DoNotOptimize(sweep.data());
}

// Apart, so that a profiler can count the timed blocks alone
// (valgrind --tool=callgrind --toggle-collect='*TimedBlock*').
[[gnu::noinline]] void TimedBlock(CommonProcessor& processor, juce::AudioBuffer<float>& audio,
                                  juce::MidiBuffer& midi) {
    processor.processBlock(audio, midi);
}

// A block as the real-time bench plays them: 64 samples at 48 kHz with range(0) events (16
// notes struck and released inside the block and 32 controller changes; 0: an idle block),
// into a capture kept at about 100,000 elements, filled through the road beforehand so that it
// has wrapped and records from the middle of its circle. Allocations per block once warm.
// range(1) 0: back to back, warm; 1: the caches swept before each block (not timed), as a
// block at a host's pace finds them: what the block's memory costs shows there.
void KeptCaptureBlock(benchmark::State& state) {
    constexpr int length = 64;
    constexpr int notes = 16, controllers = 32, kept = 100000;
    const bool idle = state.range(0) == 0;
    const bool cold = state.range(1) != 0;
    CommonProcessor processor;
    processor.prepareToPlay(48000.0, length);
    auto& capture = processor.controller().dataModel.project.currentElement.elementBuffer;
    {
        std::lock_guard<std::recursive_mutex> lock(capture.getMutex());
        capture.par.lengthSeconds = {static_cast<float>(kept / ((notes + controllers) * 48000.0 / length))};
    }
    juce::AudioBuffer<float> audio(2, length);
    juce::MidiBuffer midi;
    midi.ensureSize(64 * 1024);
    std::uint64_t sent = 0;
    const auto block = [&](bool withEvents, bool timed) {
        midi.clear();
        if (withEvents) {
            for (int k = 0; k < notes; ++k) {
                const auto pitch = static_cast<std::uint8_t>(36 + (sent + k) % 48);
                const std::uint8_t on[3] = {0x90, pitch, 100};
                const std::uint8_t off[3] = {0x80, pitch, 0};
                midi.addEvent(on, 3, k * 4);
                midi.addEvent(off, 3, k * 4 + 2);
            }
            for (int k = 0; k < controllers; ++k) {
                const std::uint8_t cc[3] = {0xB0, 1, static_cast<std::uint8_t>((sent + k) & 0x7F)};
                midi.addEvent(cc, 3, k * 2 + 1);
            }
        }
        ++sent;
        if (timed)
            TimedBlock(processor, audio, midi);
        else
            processor.processBlock(audio, midi);
    };
    const int circleBlocks = kept / (notes + controllers);
    for (int i = 0; i < circleBlocks + circleBlocks / 2; ++i)
        block(true, false);
    std::size_t allocated = 0;
    std::int64_t counted = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            EvictCaches();
            state.ResumeTiming();
        }
        const std::size_t before = benchsupport::allocations;
        block(!idle, true);
        allocated += benchsupport::allocations - before;
        ++counted;
    }
    state.counters["allocs_per_block"] =
        static_cast<double>(allocated) / static_cast<double>(std::max<std::int64_t>(counted, 1));
}

// Arguments: events per block, caches swept before each block. Filling the host's buffer is
// timed too (RefillHostBuffer).
BENCHMARK(KeptCaptureBlock)
    ->ArgNames({"events", "cold"})
    ->ArgsProduct({{64, 0}, {0, 1}})
    // A fixed count: the untimed sweeps would make a run to a minimum time last minutes.
    ->Iterations(4000)
    ->Unit(benchmark::kMicrosecond);

// A burst: range(0) events in one 512-sample block, as a host catching up after a stall or a
// dense file played through gives them, into a full capture. Kind 0: notes struck and
// released inside the block (on 2,048 keys), controller changes, bends and program changes;
// kind 1: note-ons and note-offs only. Each iteration times the block alone; a block's cost
// grows linearly with its events when the time per event stays flat.
void BurstBlock(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const bool notesOnly = state.range(1) != 0;
    constexpr int length = 512;
    CommonProcessor processor;
    processor.prepareToPlay(48000.0, length);
    FillCapture(processor, benchsupport::storedCount);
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
    juce::AudioBuffer<float> audio(2, length);
    juce::MidiBuffer midi;
    for (auto _ : state) {
        midi = burst;
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock(audio, midi);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(midi.data.begin());
    }
    state.counters["events_out"] = static_cast<double>(midi.getNumEvents());
    state.counters["seconds_per_event"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: events in the block, kind.
BENCHMARK(BurstBlock)
    ->ArgNames({"events", "notes_only"})
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What ProcessBlock spends refilling the host's buffer, to take off its figures.
void RefillHostBuffer(benchmark::State& state) {
    const juce::MidiBuffer events = SixtyFourEvents(static_cast<int>(state.range(0)));
    juce::MidiBuffer midi;
    midi.ensureSize(64 * 1024);
    for (auto _ : state) {
        midi.clear();
        midi.addEvents(events, 0, -1, 0);
        benchmark::DoNotOptimize(midi.data.begin());
    }
}

BENCHMARK(RefillHostBuffer)->Arg(64)->Unit(benchmark::kMicrosecond);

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
