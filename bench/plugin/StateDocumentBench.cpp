// Saving and loading the state of a full 600-second capture of 100,000 elements: time, the
// document's size and the peak heap use above what the model holds, also as a multiple of the
// document's size. Two captures (the argument "recorded"): 0, elements laid out in time order
// from the circle's start; 1, a capture recorded block by block as a session records it
// (wrapped, record position in the middle, notes held across the seam, SysEx).

#include "bench/support/PeakMemoryCounter.h"

#include "bench/support/CaptureFixtures.h"
#include "midi/StreamConvert.h"
#include "plugin/StateDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

void fillFullCapture(tessolvik::DataModel& model, bool recorded) {
    sp::ElementBuffer& buffer = model.project.currentElement.elementBuffer;
    if (recorded) {
        benchsupport::RecordSession(buffer);
        return;
    }
    const benchsupport::FullCapture capture;
    buffer.par.lengthSeconds = sp::TimeValueSeconds{600.0f};
    buffer.reset(sp::TimeValueSampleIndex{capture.length / 3});
    buffer.setStream(sp::StreamConvert::FromFiltered(capture.stored.filteredStream));
}

void reportMemory(benchmark::State& state, std::size_t peak, std::size_t documentSize) {
    state.counters["document_MB"] = static_cast<double>(documentSize) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_document"] = static_cast<double>(peak) / static_cast<double>(documentSize);
}

void BM_SaveFullCapture(benchmark::State& state) {
    tessolvik::DataModel model;
    fillFullCapture(model, state.range(0) != 0);
    std::size_t peak = 0;
    std::size_t size = 0;
    for (auto _ : state) {
        const std::size_t base = benchsupport::ResetPeak();
        std::string document = tessolvik::StateDocument::Save(model);
        peak = std::max(peak, benchsupport::PeakSince(base));
        size = document.size();
        benchmark::DoNotOptimize(document.data());
    }
    reportMemory(state, peak, size);
    // What makes the recorded capture a session's: notes still sounding, and notes stored
    // across the circle's seam (their start plus length past its end).
    const sp::ElementBuffer& buffer = model.project.currentElement.elementBuffer;
    const sp::MIDI::LiveStreamTuple stored = buffer.getStreamTuple();
    const std::int64_t length = buffer.getLengthInSamples();
    state.counters["sounding"] = static_cast<double>(stored.activeNotes.size());
    state.counters["across_seam"] = static_cast<double>(
        std::count_if(stored.filteredStream.begin(), stored.filteredStream.end(), [&](const auto& e) {
            return e.message.template holds<sp::FullNote>() &&
                   std::int64_t{e.time.sampleIndex} + e.length >= length;
        }));
}
BENCHMARK(BM_SaveFullCapture)->ArgName("recorded")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_LoadFullCapture(benchmark::State& state) {
    std::string document;
    {
        tessolvik::DataModel source;
        fillFullCapture(source, state.range(0) != 0);
        document = tessolvik::StateDocument::Save(source);
    }
    tessolvik::DataModel model;
    std::size_t peak = 0;
    bool loaded = true;
    for (auto _ : state) {
        const std::size_t base = benchsupport::ResetPeak();
        loaded = tessolvik::StateDocument::Load(model, document) && loaded;
        peak = std::max(peak, benchsupport::PeakSince(base));
    }
    if (!loaded)
        state.SkipWithError("the document did not load");
    state.counters["stored"] = static_cast<double>(
        model.project.currentElement.elementBuffer.getTimeOrderedCopy().stream.filteredStream.size());
    reportMemory(state, peak, document.size());
}
BENCHMARK(BM_LoadFullCapture)->ArgName("recorded")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
