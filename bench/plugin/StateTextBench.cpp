// Hostile and heavy state documents as a host hands them over: the reader's time and the peak
// heap above what the model holds, also as a multiple of the text's size; a full capture's
// document as setStateInformation reads it. A text of many empty
// "rawDataStream" arrays once reserved half the remaining text for each; one of unclosed
// arrays must stop at the depth limit at once; a save after much captured SysEx copies none of
// it, since the document holds none.

#include "bench/support/PeakMemoryCounter.h"

#include "bench/support/CaptureFixtures.h"
#include "midi/StreamConvert.h"
#include "plugin/StateDocument.h"
#include "plugin/StateText.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

void reportMemory(benchmark::State& state, std::size_t peak, std::size_t textSize) {
    state.counters["text_MB"] = static_cast<double>(textSize) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_text"] = static_cast<double>(peak) / static_cast<double>(textSize);
}

/// The text as setStateInformation reads it, once: time and peak heap.
void parse(benchmark::State& state, const std::string& text) {
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t base = benchsupport::ResetPeak();
        try {
            benchmark::DoNotOptimize(tessolvik::StateText::Parse(text));
        } catch (const tessolvik::StateText::Error&) {
        }
        peak = std::max(peak, benchsupport::PeakSince(base));
    }
    reportMemory(state, peak, text.size());
}

/// Items of the form {"rawDataStream":[]} in one array, 21 bytes each.
void BM_ParseEmptyByteArrays(benchmark::State& state) {
    std::string text = "[";
    for (std::int64_t i = 0; i < state.range(0); ++i)
        text += R"({"rawDataStream":[]},)";
    text.back() = ']';
    parse(state, text);
}
BENCHMARK(BM_ParseEmptyByteArrays)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

/// Megabytes of '['.
void BM_ParseUnclosedArrays(benchmark::State& state) {
    parse(state, std::string(static_cast<std::size_t>(state.range(0)) << 20, '['));
}
BENCHMARK(BM_ParseUnclosedArrays)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

/// The document of a full 600-second capture of 100,000 elements, read as setStateInformation
/// reads it before it returns: the one reading of the load, whose value the posted load then
/// takes as it is.
void BM_ParseFullCapture(benchmark::State& state) {
    std::string text;
    {
        tessolvik::DataModel model;
        const benchsupport::FullCapture capture;
        sp::ElementBuffer& buffer = model.project.currentElement.elementBuffer;
        buffer.par.lengthSeconds = sp::TimeValueSeconds{600.0f};
        buffer.reset(sp::TimeValueSampleIndex{capture.length / 3});
        buffer.setStream(sp::StreamConvert::FromFiltered(capture.stored.filteredStream));
        text = tessolvik::StateDocument::Save(model);
    }
    parse(state, text);
}
BENCHMARK(BM_ParseFullCapture)->Unit(benchmark::kMillisecond);

/// A save of a model whose capture holds the given number of 1 KB SysEx messages and nothing
/// else: a document of about 1 KB.
void BM_SaveAfterSysEx(benchmark::State& state) {
    tessolvik::DataModel model;
    sp::ElementBuffer& capture = model.project.currentElement.elementBuffer;
    capture.par.lengthSeconds = sp::TimeValueSeconds{600.0f};
    sp::MIDI::NonChannelMessageTuple other;
    std::vector<std::uint8_t> payload(1024, 0x11);
    payload.front() = 0xF0;
    payload.back() = 0xF7;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        other.rawSysEx.push_back(
            {sp::RawSysExMessage(payload), sp::TimeValueSampleIndex{static_cast<std::int32_t>(i * 100)}, 0});
    capture.appendOtherElements(other);
    std::size_t peak = 0;
    std::size_t size = 0;
    for (auto _ : state) {
        const std::size_t base = benchsupport::ResetPeak();
        const std::string document = tessolvik::StateDocument::Save(model);
        peak = std::max(peak, benchsupport::PeakSince(base));
        size = document.size();
    }
    reportMemory(state, peak, size);
}
BENCHMARK(BM_SaveAfterSysEx)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
