#include "midi/TimeConversions.h"
#include "plugin/Controller.h"

#include <cstdint>
#include <limits>

namespace tessolvik {

namespace {

/// The grid's base division and subdivision for the three capture lengths.
struct BaseGrid {
    std::size_t seconds;
    std::uint8_t division;
    std::uint8_t subdivision;
};
constexpr BaseGrid BaseGrids[] = {{10, 10, 10}, {60, 4, 15}, {600, 10, 2}};

/// True when something is stored at or after position p: the circle has wrapped, so its
/// older part lies behind the record position.
bool HoldsAnythingFrom(const sp::ElementBuffer& capture, std::int32_t p) {
    const auto from = [p](const auto& elements) {
        for (const auto& e : elements)
            if (e.time.sampleIndex >= p)
                return true;
        return false;
    };
    const sp::MIDI::LiveStreamTuple& stream = capture.getStreamTuple();
    const sp::MIDI::NonChannelMessageTuple& other = capture.getNonChannelMessageTuple();
    return from(stream.filteredStream) || from(stream.activeNotes) || from(other.systemCommon) ||
           from(other.realtime) || from(other.rawSysEx);
}

} // namespace

void Controller::_resizeCapture(std::size_t seconds) {
    sp::GridSetup& grid = dataModel.project.gridSetup;
    for (const BaseGrid& base : BaseGrids) {
        if (base.seconds != seconds)
            continue;
        grid.baseGridDivision.exchange(base.division);
        grid.baseGridSubdivision.exchange(base.subdivision);
        grid.gridChanged();
    }

    sp::ViewModel::MButton* const buttons[] = {
        &viewModel.bufferLength10Button, &viewModel.bufferLength60Button, &viewModel.bufferLength600Button};
    for (std::size_t i = 0; i < 3; ++i)
        buttons[i]->value.value = BaseGrids[i].seconds == seconds;
    for (sp::ViewModel::MButton* button : buttons)
        button->value.action();

    sp::ElementBuffer& capture = dataModel.project.currentElement.elementBuffer;
    {
        const sp::ElementBuffer::Hold lock = capture.hold();
        const sp::TimeSetup timeSetup = capture.par.timeSetup;
        // A length of 0, or one whose samples do not fit a sample index, can only come from a
        // loaded state: the capture keeps the length it has.
        const double samples = static_cast<double>(seconds) * static_cast<double>(timeSetup.sampleRate);
        if (seconds == 0 ||
            !(samples >= 1.0 && samples < static_cast<double>(std::numeric_limits<std::int32_t>::max())))
            return;
        const sp::TimeValueSampleIndex newLength =
            sp::ToSampleIndex(sp::TimeValueSeconds{static_cast<float>(seconds)}, timeSetup);
        const std::int32_t previous = capture.getLengthInSamples();
        capture.par.lengthSeconds = sp::ToSeconds(newLength, timeSetup);
        const std::int32_t position = capture.par.getRecordPosition().sampleIndex;
        // A longer circle keeps what it holds only while nothing lies behind the record
        // position; after a wrap the older part would be shown with a gap that never was.
        const bool keep =
            newLength.sampleIndex > previous && previous > 0 && !HoldsAnythingFrom(capture, position);
        if (!keep) {
            capture.clear();
            capture.par.setRecordPosition({previous > 0 ? position % previous : 0});
        }
    }
    dataModel.project.displayData.lengthSeconds.exchange(static_cast<float>(seconds));
}

} // namespace tessolvik
