#include "midi/MessageFilters.h"
#include "midi/StreamConvert.h"
#include "midi/StreamIO.h"
#include "midi/TextRendering.h"
#include "midi/TimeConversions.h"
#include "plugin/Controller.h"
#include "ui/LayoutValue.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tessolvik {

namespace {

constexpr const char* Placeholder = "SELECT MIDI EVENTS";
constexpr float PlaceholderFontSize = 14.0f;
constexpr float LineHeight = 20.0f;

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

/// How the log writes a time: bar, beat and pulse in music time, else seconds.
struct TimeText {
    bool musicTime = false;
    sp::TimeSetup timeSetup;

    std::string operator()(std::int32_t samples) const {
        const sp::TimeValueSampleIndex t{samples};
        if (musicTime)
            return sp::ToValueString(sp::ToMusicPulse(t, timeSetup));
        return sp::ToValueString(sp::ToSeconds(t, timeSetup));
    }
};

template <typename Element>
void KeepSelected(const std::vector<Element>& from, const SelectedRange& range, std::vector<Element>& into) {
    into.clear();
    for (const Element& e : from)
        if (e.time.sampleIndex >= range.start && e.time.sampleIndex < range.end)
            into.push_back(e);
}

template <typename Element>
void AddOtherLines(std::string& text, const std::vector<Element>& elements, const TimeText& time,
                   const char* separator) {
    for (const Element& e : elements) {
        text += time(e.time.sampleIndex);
        text += separator;
        text += Upper(sp::ToValueString(e.message));
        text += '\n';
    }
}

/// The log text of the selected tuple in the given form; empty for an unknown form.
std::string LogTextOf(const sp::MIDI::AllMessageTuple& selected, std::int32_t form, const TimeText& time) {
    std::string text;
    switch (form) {
    case 0:
        for (const sp::MIDI::MixedElement& e : selected.liveStream) {
            // A note still sounding has no line of its own.
            if (e.message.tag == sp::MIDITypeIDOf<sp::NoteOn>)
                continue;
            text += time(e.time.sampleIndex);
            text += ' ';
            text += Upper(sp::ToValueString(e.message));
            if (e.length != -1) {
                text += " [LEN: ";
                text += time(e.length);
                text += ']';
            }
            text += '\n';
        }
        AddOtherLines(text, selected.systemCommon, time, " ");
        AddOtherLines(text, selected.realtime, time, " ");
        AddOtherLines(text, selected.rawSysEx, time, " ");
        break;
    case 1:
        for (const sp::MIDI::DiscreteElement& e :
             sp::StreamConvert::ToDiscrete(WithNoteOns(selected.liveStream))) {
            text += time(e.time.sampleIndex);
            text += " : ";
            text += Upper(sp::ToValueString(e.message));
            text += '\n';
        }
        AddOtherLines(text, selected.systemCommon, time, " : ");
        AddOtherLines(text, selected.realtime, time, " : ");
        AddOtherLines(text, selected.rawSysEx, time, " : ");
        break;
    case 2: {
        sp::MIDI::AllMessageTuple both = selected;
        both.liveStream = WithNoteOns(selected.liveStream);
        sp::StreamIO converter;
        for (const sp::MIDI::RawDataElement& e : converter.convertAllOutputStream(both)) {
            text += time(e.time.sampleIndex);
            text += " : ";
            text += sp::bytesToHexString(e.rawData.data(), e.rawData.size());
            text += '\n';
        }
        break;
    }
    default:
        break;
    }
    return text;
}

} // namespace

sp::MIDI::LiveStream WithNoteOns(const sp::MIDI::LiveStream& live) {
    sp::MIDI::FilteredStream finished;
    sp::MIDI::LiveStream sounding;
    for (const sp::MIDI::MixedElement& e : live)
        (e.message.tag == sp::MIDITypeIDOf<sp::NoteOn>
             ? static_cast<std::vector<sp::MIDI::MixedElement>&>(sounding)
             : finished)
            .push_back(e);
    sp::MIDI::LiveStream both = sp::StreamConvert::FromFiltered(finished);
    both.insert(both.end(), sounding.begin(), sounding.end());
    sp::MIDI::SortByTime(both);
    return both;
}

float UsableTempo(float bpm) {
    return std::isfinite(bpm) && bpm > 0.0f ? bpm : 120.0f;
}

SelectedRange SelectedRangeOf(const sp::PianoRollData::Setup& show, std::int32_t length) {
    float zoom = show.zoomHorizontal.load();
    zoom = std::isnan(zoom) ? 1.0f : std::clamp(zoom, 0.0f, 1.0f);
    const auto whole = static_cast<float>(std::max<std::int32_t>(length, 0));
    const auto at = [&](float fraction) {
        if (std::isnan(fraction))
            fraction = 0.0f;
        const float sample = fraction * whole * zoom + (1.0f - zoom) * whole;
        return static_cast<std::int32_t>(std::clamp(sample, 0.0f, whole));
    };
    SelectedRange range{at(show.selectionFractionStart.load()), at(show.selectionFractionEnd.load())};
    if (range.start > range.end)
        std::swap(range.start, range.end);
    return range;
}

void Controller::_runLogJob() {
    const std::uint8_t due = _logDue.exchange(0);
    if ((due & LogText) != 0)
        _updateLogDisplay();
    if ((due & LogPlaceholder) != 0)
        _logControllerCleanup();
    if ((due & LogLabel) != 0)
        viewModel.midiMonitor.label.changed();
}

void Controller::_updateLogDisplay() {
    const sp::PianoRollData::Setup& show = dataModel.project.displayData.setup;
    if (!show.selectionMode.load()) {
        _logControllerCleanup();
        return;
    }
    // Nothing is formatted for a closed log; opening it asks for a refresh.
    if (!dataModel.log.value.load())
        return;

    sp::ElementBuffer& capture = dataModel.project.currentElement.elementBuffer;
    capture.copyTimeOrdered(_logCapture);
    TimeText time;
    {
        std::lock_guard<std::recursive_mutex> lock(capture.getMutex());
        time.timeSetup = capture.par.timeSetup;
    }
    const sp::GridSetup& grid = dataModel.project.gridSetup;
    time.musicTime = grid.mode.load() == sp::GridSetup::Mode::MusicTime;
    time.timeSetup.bpm = UsableTempo(grid.tempo.load());

    const SelectedRange range = SelectedRangeOf(show, _logCapture.lengthInSamples);
    const sp::FilterData filter = FilterFromShowFlags(show);

    // The capture as one live stream: its finished part and the notes still sounding.
    const sp::MIDI::LiveStream live = LiveStreamOf(_logCapture.stream);

    sp::MIDI::AllMessageTuple selected;
    sp::MIDI::LiveStream passing;
    sp::FilterLiveStream(filter, live, passing);
    KeepSelected(passing, range, selected.liveStream);
    std::vector<sp::MIDI::SystemCommonElement> systemCommon;
    sp::FilterSystemCommonStream(filter, _logCapture.other.systemCommon, systemCommon);
    KeepSelected(systemCommon, range, selected.systemCommon);
    std::vector<sp::MIDI::RealtimeElement> realtime;
    sp::FilterRealtimeStream(filter, _logCapture.other.realtime, realtime);
    KeepSelected(realtime, range, selected.realtime);
    std::vector<sp::MIDI::RawSysExElement> sysEx;
    sp::FilterRawSysExStream(filter, _logCapture.other.rawSysEx, sysEx);
    KeepSelected(sysEx, range, selected.rawSysEx);

    if (selected.empty()) {
        _logControllerCleanup();
        return;
    }
    const std::int32_t form = dataModel.setup.logDisplayMode;
    if (form < 0 || form > 2)
        return;
    const std::size_t count = selected.liveStream.size() + selected.systemCommon.size() +
                              selected.realtime.size() + selected.rawSysEx.size();

    sp::ViewModel::MIDIMonitor& monitor = viewModel.midiMonitor;
    monitor.label.text = LogTextOf(selected, form, time);
    monitor.label.horizontalAlignment = AbstractUI::ViewModel::Label::Start;
    monitor.label.verticalAlignment = AbstractUI::ViewModel::Label::Start;
    monitor.scroll.height = sp::LayoutValue::Pixels(static_cast<float>(count + 1) * LineHeight);
    _labelShowsPlaceholder = false;
    monitor.scroll.changed();
    monitor.label.changed();
}

void Controller::_logControllerCleanup() {
    sp::ViewModel::MIDIMonitor& monitor = viewModel.midiMonitor;
    if (_labelShowsPlaceholder && monitor.label.text == Placeholder)
        return;
    monitor.label.text = Placeholder;
    monitor.label.fontSize = PlaceholderFontSize;
    monitor.label.horizontalAlignment = AbstractUI::ViewModel::Label::Centred;
    monitor.label.verticalAlignment = AbstractUI::ViewModel::Label::Centred;
    monitor.scroll.height = sp::LayoutValue::Fill();
    _labelShowsPlaceholder = true;
    monitor.scroll.changed();
    monitor.label.changed();
}

} // namespace tessolvik
