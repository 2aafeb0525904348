#include "plugin/Controller.h"
#include "plugin/MIDILog.h"
#include "ui/LayoutValue.h"

#include <chrono>

namespace tessolvik {

void Controller::setWindowShown(bool shown) {
    _windowShown.store(shown);
    _pianoRollViewController.setShown(shown);
    // After the switch: a request made meanwhile is found here, or posts itself.
    if (shown && _logDue.load() != 0)
        _post(LogHop);
}

void Controller::_runLogJob() {
    // What is due waits for a window to show it.
    if (!_windowShown.load())
        return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    std::uint8_t due = 0;
    if (now < _nextLogText) {
        // The text waits for its turn; the rest is served now. A placeholder asked for
        // meanwhile has taken the text's place and is served now too.
        due = static_cast<std::uint8_t>(_logDue.fetch_and(DueLogText) & ~DueLogText);
        if ((_logDue.load() & DueLogText) != 0 && _hops[LogHop] != nullptr)
            _hops[LogHop]->requestAfter(_nextLogText - now);
    } else {
        due = _logDue.exchange(0);
    }
    if ((due & DueLogText) != 0) {
        _updateLogDisplay();
        const Clock::time_point end = Clock::now();
        _nextLogText = end + (end - now) * LogTextPace;
    }
    if ((due & DueLogPlaceholder) != 0)
        _logControllerCleanup();
    // A text built or still due repaints the label when it is set: a repaint now would only
    // draw the same text again, at the pace of the blocks.
    const bool textDue = (due & DueLogText) != 0 || (_logDue.load() & DueLogText) != 0;
    if ((due & DueLogLabel) != 0 && !textDue)
        viewModel.midiMonitor.label.changed();
}

MIDILogSetup Controller::_logSetup() const {
    const sp::PianoRollData::Setup& show = dataModel.project.displayData.setup;
    const sp::GridSetup& grid = dataModel.project.gridSetup;
    MIDILogSetup setup;
    setup.filter = FilterFromShowFlags(show);
    setup.displayMode = dataModel.setup.logDisplayMode;
    setup.selectionMode = show.selectionMode.load();
    setup.zoomHorizontal = show.zoomHorizontal.load();
    setup.selectionFractionStart = show.selectionFractionStart.load();
    setup.selectionFractionEnd = show.selectionFractionEnd.load();
    setup.musicTime = grid.mode.load() == sp::GridSetup::Mode::MusicTime;
    setup.tempo = grid.tempo.load();
    const sp::ElementBuffer& capture = dataModel.project.currentElement.elementBuffer;
    const sp::ElementBuffer::Hold lock = capture.hold();
    setup.timeSetup = capture.par.timeSetup;
    return setup;
}

void Controller::_updateLogDisplay() {
    // Nothing is formatted for a closed log; opening it asks for a refresh.
    if (dataModel.project.displayData.setup.selectionMode.load() && !dataModel.log.value.load())
        return;
    dataModel.project.currentElement.elementBuffer.copyTimeOrdered(_logCapture);
    const MIDILogText& log = _logBuilder.build(_logCapture, _logSetup());
    switch (log.kind) {
    case MIDILogText::Kind::Nothing:
        return;
    case MIDILogText::Kind::Placeholder:
        _logControllerCleanup();
        return;
    case MIDILogText::Kind::Lines:
        break;
    }
    sp::ViewModel::MIDIMonitor& monitor = viewModel.midiMonitor;
    _logBuilder.handOverText(monitor.label.text);
    monitor.label.horizontalAlignment = AbstractUI::ViewModel::Label::Start;
    monitor.label.verticalAlignment = AbstractUI::ViewModel::Label::Start;
    monitor.scroll.height = sp::LayoutValue::Pixels(log.height());
    _labelShowsPlaceholder = false;
    monitor.scroll.changed();
    monitor.label.changed();
}

void Controller::_logControllerCleanup() {
    sp::ViewModel::MIDIMonitor& monitor = viewModel.midiMonitor;
    if (_labelShowsPlaceholder && monitor.label.text == LogPlaceholder)
        return;
    monitor.label.text = LogPlaceholder;
    monitor.label.fontSize = LogPlaceholderFontHeight;
    monitor.label.horizontalAlignment = AbstractUI::ViewModel::Label::Centred;
    monitor.label.verticalAlignment = AbstractUI::ViewModel::Label::Centred;
    monitor.scroll.height = sp::LayoutValue::Fill();
    _labelShowsPlaceholder = true;
    monitor.scroll.changed();
    monitor.label.changed();
}

} // namespace tessolvik
