#include "pianoroll/PianoRollViewController.h"

#include "core/Bindings.h"
#include "pianoroll/DisplayBufferConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace sp {

namespace {

/// A zoom the pictures can be cut with: 0 to 1, all when it is not a number.
float UsableZoom(float zoom) {
    return std::isnan(zoom) ? 1.0f : std::clamp(zoom, 0.0f, 1.0f);
}

} // namespace

struct PianoRollViewController::Impl {
    explicit Impl(PianoRollViewController& controller);

    bool selecting() const { return owner.model.setup.selectionMode.load(); }
    void setSelection(float start, float end) {
        owner.model.setup.selectionFractionStart.store(start);
        owner.model.setup.selectionFractionEnd.store(end);
    }
    void copyGridIntoOverview();

    PianoRollViewController& owner;
    /// Where the current selection gesture began, snapped.
    float anchorX = 0.0f;
    /// The pointer y last used for zooming.
    float lastY = 0.0f;
    ConnectTo action_hitDown;
    ConnectTo action_hitChanged;
    ConnectTo action_hitDouble;
    BasicSelector selector_updateTempo;
};

PianoRollViewController::Impl::Impl(PianoRollViewController& controller)
    : owner(controller),
      action_hitDown(controller.viewModel.hitDown.action,
                     [this] {
                         const Hit& hit = owner.viewModel.hitDown.value;
                         if (selecting()) {
                             const float x = owner.viewModel.snapX(hit.x);
                             setSelection(x, x);
                             anchorX = x;
                         } else {
                             lastY = hit.y;
                         }
                     }),
      action_hitChanged(controller.viewModel.hitChange.action,
                        [this] {
                            const Hit& hit = owner.viewModel.hitChange.value;
                            if (selecting()) {
                                const float x = owner.viewModel.snapX(hit.x);
                                setSelection(std::min(anchorX, x), std::max(anchorX, x));
                            } else {
                                std::atomic<float>& zoom = owner.model.setup.zoomHorizontal;
                                const float zoomed = zoom.load() - hit.y + lastY;
                                if (!std::isnan(zoomed))
                                    zoom.store(std::clamp(zoomed, 0.1f, 1.0f));
                                lastY = hit.y;
                            }
                            owner.markDirty();
                        }),
      action_hitDouble(controller.viewModel.hitDouble.action,
                       [this] {
                           if (selecting())
                               setSelection(0.0f, 1.0f);
                           else
                               owner.model.setup.zoomHorizontal.store(1.0f);
                           owner.markDirty();
                       }),
      selector_updateTempo([this] { copyGridIntoOverview(); }) {}

void PianoRollViewController::Impl::copyGridIntoOverview() {
    ViewModel::PianoRoll* overview = owner.overviewViewModel;
    if (overview == nullptr || owner.gridSetup == nullptr || overview->gridSetup == owner.gridSetup)
        return;
    const GridSetup& from = *owner.gridSetup;
    GridSetup& to = *overview->gridSetup;
    to.baseGridDivision.store(from.baseGridDivision.load());
    to.baseGridSubdivision.store(from.baseGridSubdivision.load());
    to.subdivision.store(from.subdivision.load());
    to.triplet.store(from.triplet.load());
    to.mode.store(from.mode.load());
    to.tempo.store(from.tempo.load());
    to.hostTempo.value.exchange(from.hostTempo.value.load());
    to.hostTempo.action();
    to.localTempo.store(from.localTempo.load());
    to.gridChanged();
    to.modeChanged();
    to.setupChanged();
    overview->repaintGrid();
}

PianoRollViewController::PianoRollViewController(PianoRollData& mainData, ViewModel::PianoRoll& mainViewModel,
                                                 ElementBuffer& buffer, GridSetup& productGridSetup)
    : model(mainData),
      viewModel(mainViewModel),
      elementBuffer(buffer),
      recorder(buffer),
      action_updateStyle([this] {
          if (overviewViewModel == nullptr)
              return;
          ViewModel::PianoRoll::Style& overview = overviewViewModel->style;
          overview.backgroundColor = viewModel.style.backgroundColor;
          overview.selectionColor = viewModel.style.selectionColor;
          overview.noteColor = "0xFFE0E0E0";
          overview.styleChanged();
      }) {
    _impl = std::make_unique<Impl>(*this);
    viewModel.data = &model;
    viewModel.gridSetup = &productGridSetup;
    const std::vector<Action*> gridActions = {&productGridSetup.gridChanged, &productGridSetup.modeChanged,
                                              &productGridSetup.setupChanged};
    viewModel.selector_updateGrid.subscribeTo(gridActions);
    gridSetup = &productGridSetup;
    overviewData.setup.isOverview.store(true);
    _impl->selector_updateTempo.subscribeTo(gridActions);
}

PianoRollViewController::~PianoRollViewController() {
    _impl.reset();
}

MIDI::AllMessageTuple PianoRollViewController::processConst(const MIDI::AllMessageTuple& block) const {
    recorder.recordAllMessages(block, timeRange);
    updateOverview();
    return {};
}

MIDI::LiveStream PianoRollViewController::processConst(const MIDI::LiveStream& stream) const {
    recorder.recordMessages(stream, timeRange);
    updateOverview();
    return {};
}

namespace {

/// Records a block of one kind of system message, in its own place of the tuple.
template <typename Vector>
Vector RecordOther(PlainBufferRecorder& recorder, Vector MIDI::NonChannelMessageTuple::*place,
                   const Vector& elements, const TimeRangeSampleIndex& range) {
    MIDI::NonChannelMessageTuple other;
    other.*place = elements;
    recorder.recordOtherMessages(other, range);
    return {};
}

} // namespace

std::vector<MIDI::SystemCommonElement>
PianoRollViewController::processConst(const std::vector<MIDI::SystemCommonElement>& elements) const {
    return RecordOther(recorder, &MIDI::NonChannelMessageTuple::systemCommon, elements, timeRange);
}

std::vector<MIDI::RealtimeElement>
PianoRollViewController::processConst(const std::vector<MIDI::RealtimeElement>& elements) const {
    return RecordOther(recorder, &MIDI::NonChannelMessageTuple::realtime, elements, timeRange);
}

std::vector<MIDI::RawSysExElement>
PianoRollViewController::processConst(const std::vector<MIDI::RawSysExElement>& elements) const {
    return RecordOther(recorder, &MIDI::NonChannelMessageTuple::rawSysEx, elements, timeRange);
}

void PianoRollViewController::updateOverview() const {
    PianoRollData& main = model;
    PianoRollData& overview = overviewData;
    const bool hasOverview = overviewViewModel != nullptr;

    // The length, the position and the copy are read under the capture's one lock, so a
    // length change or a state load on another thread never falls between them.
    float lengthSeconds = 0.0f;
    float fraction = -1.0f;
    std::int64_t length = 0;
    std::int64_t start = 0;
    PianoRollDisplayBuffer* mainSlot = nullptr;
    PianoRollDisplayBuffer* overviewSlot = nullptr;
    TimeSetup timeSetup;
    {
        std::lock_guard<std::recursive_mutex> lock(elementBuffer.getMutex());
        lengthSeconds = elementBuffer.par.lengthSeconds.seconds;
        fraction = recorder.getRecordPositionFraction();
        timeSetup = elementBuffer.conversionTimeSetup;
        length = elementBuffer.getLengthInSamples();
        // A capture without samples (a length or rate of 0, negative or not finite) shows
        // nothing, at offset 0.
        if (length > 0 && fraction >= 0.0f) {
            const float zoom = UsableZoom(main.setup.zoomHorizontal.load());
            start = static_cast<std::int64_t>(static_cast<float>(length) * (1.0f - zoom));
            start = std::clamp<std::int64_t>(start, 0, length);
            if (start >= 1 && hasOverview)
                overviewSlot = overview.displayBuffer.tryAcquireWriteSlot();
            mainSlot = main.displayBuffer.tryAcquireWriteSlot();
            if (mainSlot != nullptr || overviewSlot != nullptr)
                elementBuffer.copyTimeOrdered(_capture);
        } else {
            lengthSeconds = std::isfinite(lengthSeconds) && lengthSeconds > 0.0f ? lengthSeconds : 0.0f;
            fraction = 1.0f;
            length = 0;
        }
    }

    main.lengthSeconds.store(lengthSeconds);
    main.originPosition.store(lengthSeconds * (1.0f - fraction));

    if (hasOverview) {
        overview.setup.zoomHorizontal.store(1.0f);
        overview.paused.store(main.paused.load());
        overview.originPosition.store(main.originPosition.load());
        overview.lengthSeconds.store(main.lengthSeconds.load());
        // Only ever adds a redraw: a redraw the overview still owes stays owed.
        if (main.dirty.load())
            overview.dirty.store(true);
    }
    if (length == 0)
        return;

    const auto whole = static_cast<std::int32_t>(length);
    const auto zoomedStart = static_cast<std::int32_t>(start);
    if (zoomedStart >= 1 && hasOverview) {
        overview.setup.selectionFractionStart.store(static_cast<float>(zoomedStart) /
                                                    static_cast<float>(whole));
        overview.setup.selectionFractionEnd.store(1.0f);
        overview.setup.selectionMode.store(true);
        if (overviewSlot != nullptr) {
            ConvertToPianoRollDisplayBuffer(*overviewSlot, _capture.stream, {0, whole}, timeSetup,
                                            _capture.other);
            overview.displayBuffer.publish();
        }
        overview.dirty.store(true);
    }

    if (mainSlot == nullptr)
        return;
    ConvertToPianoRollDisplayBuffer(*mainSlot, _capture.stream, {zoomedStart, whole - zoomedStart}, timeSetup,
                                    _capture.other);
    if (zoomedStart == 0 && hasOverview) {
        overview.displayBuffer.store(*mainSlot);
        overview.setup.selectionMode.store(false);
    }
    main.displayBuffer.publish();
}

void PianoRollViewController::markDirty() {
    model.dirty.store(true);
    if (overviewViewModel != nullptr)
        overviewData.dirty.store(true);
}

void PianoRollViewController::clear(const TimeValueSampleIndex& t) {
    elementBuffer.reset(t);
    elementBuffer.clear();
    markDirty();
}

void PianoRollViewController::repaint() {
    markDirty();
}

void PianoRollViewController::sync() {
    elementBuffer.reset({0});
    markDirty();
}

void PianoRollViewController::clearBuffer() {
    elementBuffer.clear();
    markDirty();
}

ElementBuffer PianoRollViewController::getInputBuffer() const {
    return ElementBuffer(elementBuffer);
}

} // namespace sp
