// Saving and loading the state of a full 600-second capture of 100,000 elements: time, the
// document's size and the peak heap use above what the model holds, also as a multiple of the
// document's size. Two captures (the argument "recorded"): 0, elements laid out in time order
// from the circle's start; 1, a capture recorded block by block as a session records it
// (wrapped, record position in the middle, notes held across the seam, SysEx). The reading that
// tells the host its switches before such a load, applying nothing. And the load of a project of
// 128 stored captures of 600 seconds: a small text whose captures are kept, never recorded into.

#include "bench/support/PeakMemoryCounter.h"

#include "bench/support/CaptureFixtures.h"
#include "midi/StreamConvert.h"
#include "plugin/StateDocument.h"
#include "plugin/StateText.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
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

// What the processor tells the host before the load runs: the load's reading of the document,
// captures decoded, with nothing applied. The text is parsed already, as the processor has it.
void BM_HostSwitchesOfFullCapture(benchmark::State& state) {
    nlohmann::json document;
    {
        tessolvik::DataModel source;
        fillFullCapture(source, state.range(0) != 0);
        document = tessolvik::StateText::Parse(tessolvik::StateDocument::Save(source));
    }
    tessolvik::DataModel model;
    std::size_t peak = 0;
    bool paused = false;
    for (auto _ : state) {
        const std::size_t base = benchsupport::ResetPeak();
        paused = tessolvik::StateDocument::HostSwitchesAfterLoad(model, document)[0] || paused;
        peak = std::max(peak, benchsupport::PeakSince(base));
    }
    benchmark::DoNotOptimize(paused);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_HostSwitchesOfFullCapture)->ArgName("recorded")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

/// A project as the preferences store keeps one: the current capture and 128 stored ones, all
/// of 600 seconds with the record position mid-circle, each stored one holding a controller
/// change (about 58 kB).
std::string StoredElementsDocument() {
    tessolvik::DataModel source;
    source.setup.bufferSizeSeconds.value = 600;
    const auto setUp = [](sp::ElementBuffer& buffer) {
        const sp::ElementBuffer::Hold lock = buffer.hold();
        buffer.par.lengthSeconds = sp::TimeValueSeconds{600.0f};
        buffer.reset(sp::TimeValueSampleIndex{buffer.getLengthInSamples() / 2});
    };
    setUp(source.project.currentElement.elementBuffer);
    sp::ElementBuffer& stored = source.project.storedElements.emplace_back().elementBuffer;
    setUp(stored);
    stored.setLiveStreamTuple({{}, {benchsupport::controlChange(stored.getLengthInSamples() / 4)}});
    nlohmann::json document = nlohmann::json::parse(tessolvik::StateDocument::Save(source));
    nlohmann::json& list = document["project"]["storedElements"];
    list = nlohmann::json::array({list[0]});
    while (list.size() < 128)
        list.push_back(list[0]);
    return document.dump();
}

void BM_LoadStoredElements(benchmark::State& state) {
    const std::string document = StoredElementsDocument();
    std::size_t peak = 0;
    bool loaded = true;
    std::size_t stored = 0;
    for (auto _ : state) {
        // Each load into a model of its own: a second one would append to the full list.
        state.PauseTiming();
        auto model = std::make_unique<tessolvik::DataModel>();
        state.ResumeTiming();
        const std::size_t base = benchsupport::ResetPeak();
        loaded = tessolvik::StateDocument::Load(*model, document) && loaded;
        peak = std::max(peak, benchsupport::PeakSince(base));
        state.PauseTiming();
        stored = model->project.storedElements.size();
        model.reset();
        state.ResumeTiming();
    }
    if (!loaded || stored != 128)
        state.SkipWithError("the document did not load whole");
    state.counters["stored"] = static_cast<double>(stored);
    reportMemory(state, peak, document.size());
}
BENCHMARK(BM_LoadStoredElements)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
