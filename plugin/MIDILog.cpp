#include "plugin/MIDILog.h"

#include "midi/TextRendering.h"
#include "midi/TimeConversions.h"

#include <cmath>
#include <limits>

namespace tessolvik {

using namespace sp;
using namespace sp::MIDI;

namespace {

/// Truncated toward zero; not a number gives 0, and the far ends saturate.
std::int32_t truncatedSample(float samples) {
    if (std::isnan(samples))
        return 0;
    if (samples >= 2147483520.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (samples <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(samples);
}

bool inRange(const TimeValueSampleIndex& time, const SampleRange& range) {
    return time.sampleIndex >= range.start && time.sampleIndex < range.end;
}

/// Replaces out with the elements in the range that pass, in order.
template <typename Elements, typename Passes>
void selectInto(const Elements& elements, const SampleRange& range, Elements& out, Passes passes) {
    out.clear();
    for (const auto& element : elements)
        if (inRange(element.time, range) && passes(element))
            out.push_back(element);
}

/// Upper-cases what was appended from the given position on, as the C library's
/// upper-case conversion does in the "C" locale, whatever the process locale.
void upperCaseFrom(std::string& text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

template <typename Message>
void appendUpperCase(std::string& text, const Message& message) {
    const std::size_t from = text.size();
    AppendValueString(text, message);
    upperCaseFrom(text, from);
}

} // namespace

SampleRange SelectedRange(std::int32_t lengthInSamples, float zoomHorizontal, float fractionStart,
                          float fractionEnd) {
    const float length = static_cast<float>(lengthInSamples);
    const float hidden = (1.0f - zoomHorizontal) * length;
    return {truncatedSample(fractionStart * length * zoomHorizontal + hidden),
            truncatedSample(fractionEnd * length * zoomHorizontal + hidden)};
}

float UsableTempo(float bpm) {
    return std::isfinite(bpm) && bpm > 0.0f ? bpm : 120.0f;
}

const MIDILogText& MIDILogBuilder::build(const ElementBuffer::TimeOrderedCopy& capture,
                                         const MIDILogSetup& setup) {
    _result.text.clear();
    _result.elementCount = 0;
    const auto form = static_cast<LogForm>(setup.displayMode);
    if (form != LogForm::Event && form != LogForm::Message && form != LogForm::Hex) {
        _result.kind = MIDILogText::Kind::Nothing;
        return _result;
    }
    _result.kind = MIDILogText::Kind::Placeholder;
    if (!setup.selectionMode)
        return _result;

    _select(capture, setup);
    _result.elementCount = _selected.liveStream.size() + _selected.systemCommon.size() +
                           _selected.realtime.size() + _selected.rawSysEx.size();
    if (_result.elementCount == 0)
        return _result;

    _result.kind = MIDILogText::Kind::Lines;
    _timeSetup = setup.timeSetup;
    _timeSetup.bpm = UsableTempo(setup.tempo);
    _musicTime = setup.musicTime;
    switch (form) {
    case LogForm::Event:
        _appendEventLines();
        _appendOtherLines(_selected.systemCommon, " ");
        _appendOtherLines(_selected.realtime, " ");
        _appendOtherLines(_selected.rawSysEx, " ");
        break;
    case LogForm::Message:
        _appendMessageLines();
        _appendOtherLines(_selected.systemCommon, " : ");
        _appendOtherLines(_selected.realtime, " : ");
        _appendOtherLines(_selected.rawSysEx, " : ");
        break;
    case LogForm::Hex:
        _appendHexLines();
        break;
    }
    return _result;
}

void MIDILogBuilder::_select(const ElementBuffer::TimeOrderedCopy& capture, const MIDILogSetup& setup) {
    const SampleRange range = SelectedRange(capture.lengthInSamples, setup.zoomHorizontal,
                                            setup.selectionFractionStart, setup.selectionFractionEnd);
    const FilterData& filter = setup.filter;
    _all = StreamConvert::FromLiveStreamTuple(capture.stream);
    selectInto(_all, range, _selected.liveStream,
               [&](const MixedElement& e) { return PassesFilter(filter, e.message); });
    const auto whole = [](bool passes) { return [passes](const auto&) { return passes; }; };
    selectInto(capture.other.systemCommon, range, _selected.systemCommon, whole(filter.systemCommon));
    selectInto(capture.other.realtime, range, _selected.realtime, whole(filter.realtime));
    selectInto(capture.other.rawSysEx, range, _selected.rawSysEx, whole(filter.sysEx));
}

void MIDILogBuilder::_appendTime(std::int32_t samples) {
    if (_musicTime)
        AppendValueString(_result.text, ToMusicPulse(TimeValueSampleIndex{samples}, _timeSetup));
    else
        AppendValueString(_result.text, ToSeconds(TimeValueSampleIndex{samples}, _timeSetup));
}

void MIDILogBuilder::_appendEventLines() {
    std::string& text = _result.text;
    for (const MixedElement& element : _selected.liveStream) {
        // A note-on stands for a note still sounding or the start of a whole note of its
        // own: counted, not printed.
        if (element.message.holds<NoteOn>())
            continue;
        _appendTime(element.time.sampleIndex);
        text += ' ';
        appendUpperCase(text, element.message);
        if (element.length != -1) {
            text += " [LEN: ";
            _appendTime(element.length);
            text += ']';
        }
        text += '\n';
    }
}

void MIDILogBuilder::_appendMessageLines() {
    std::string& text = _result.text;
    StreamConvert::ToDiscrete(_selected.liveStream, _discrete, _workspace);
    for (const DiscreteElement& element : _discrete) {
        _appendTime(element.time.sampleIndex);
        text += " : ";
        appendUpperCase(text, element.message);
        text += '\n';
    }
}

template <typename Elements>
void MIDILogBuilder::_appendOtherLines(const Elements& elements, const char* separator) {
    std::string& text = _result.text;
    for (const auto& element : elements) {
        _appendTime(element.time.sampleIndex);
        text += separator;
        appendUpperCase(text, element.message);
        text += '\n';
    }
}

void MIDILogBuilder::_appendHexLines() {
    std::string& text = _result.text;
    _streamIO.convertAllOutputStream(_selected, _raw);
    for (const RawDataElement& element : _raw) {
        _appendTime(element.time.sampleIndex);
        text += " : ";
        AppendHexString(text, element.rawData.data(), element.rawData.size());
        text += '\n';
    }
}

} // namespace tessolvik
