#include "pianoroll/PianoRollViewController.h"

#include "core/Bindings.h"
#include "pianoroll/DisplayBufferConversion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace sp {

namespace {

/// A zoom the pictures can be cut with: 0 to 1, all when it is not a number.
float UsableZoom(float zoom) {
    return std::isnan(zoom) ? 1.0f : std::clamp(zoom, 0.0f, 1.0f);
}

/// Where the zoomed part of a capture of length samples starts: the newest part is shown.
std::int64_t ZoomedStart(std::int64_t length, float zoom) {
    const auto start = static_cast<std::int64_t>(static_cast<float>(length) * (1.0f - UsableZoom(zoom)));
    return std::clamp<std::int64_t>(start, 0, length);
}

/// How often the publishing thread looks for a picture it owes: well within the view's
/// 8 ms poll.
constexpr std::chrono::milliseconds PublishingPeriod{2};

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
    _single.liveStream.reserve(1024);
    _publisher = std::thread([this] { _publishLoop(); });
}

PianoRollViewController::~PianoRollViewController() {
    stopPublishingThread();
    _impl.reset();
}

void PianoRollViewController::stopPublishingThread() {
    {
        std::lock_guard<std::mutex> lock(_publisherMutex);
        _stopping = true;
    }
    _publisherSignal.notify_all();
    // Seen under the mutex before the thread's last look, or ending its sleep after it.
    _wake.post();
    if (_publisher.joinable())
        _publisher.join();
}

bool PianoRollViewController::_picturesWanted() const {
    return _shown.load() && (_mainWanted.load() || _overviewWanted.load());
}

void PianoRollViewController::setShown(bool shown) {
    if (!shown) {
        _shown.store(false);
        return;
    }
    _shownAgain.store(true);
    if (overviewViewModel != nullptr)
        _overviewWanted.store(true);
    _mainWanted.store(true);
    _shown.store(true);
    // After the requests: a publisher about to sleep sees them, or its announcement is taken here.
    _wakePublisher();
}

// While a picture is owed (blocks keep coming, or the reader has not taken the last one yet)
// the thread looks every PublishingPeriod; once none is, it sleeps until the next block asks
// for one, with no tick. With the audio thread quiet and no reader, an instance then costs
// nothing.
void PianoRollViewController::_publishLoop() {
    std::unique_lock<std::mutex> lock(_publisherMutex);
    const auto stopping = [this] { return _stopping; };
    while (!_stopping) {
        lock.unlock();
        publishDisplay();
        _publishingPasses.fetch_add(1);
        lock.lock();
        if (_picturesWanted()) {
            _publisherSignal.wait_for(lock, PublishingPeriod, stopping);
            continue;
        }
        // Announced before the last look at what is owed; a block asks for its picture
        // before it takes the announcement. So either this look sees the block's request or
        // the block takes the announcement and posts (both sequentially consistent).
        _publisherAsleep.store(true);
        if (_stopping || _picturesWanted()) {
            // A block that took the announcement meanwhile posts: that post is taken here,
            // so that it does not end the next sleep.
            if (!_publisherAsleep.exchange(false)) {
                lock.unlock();
                _wake.wait();
                lock.lock();
            }
            continue;
        }
        lock.unlock();
        // Ended by the block that takes the announcement, or by the stop.
        _wake.wait();
        lock.lock();
    }
}

// The recording thread may be the host's audio thread (a controller without a processor of
// its own): it neither waits nor allocates here, and posts only when the publishing thread
// announced its sleep. Whoever takes the announcement posts, once.
void PianoRollViewController::_wakePublisher() const {
    if (!_publisherAsleep.load())
        return;
    if (_publisherAsleep.exchange(false))
        _wake.post();
}

// A record operation that went through has caught up and read the shape under its one
// try-lock; one that found the capture busy leaves the shape as last seen, and the next block
// catches up. So a recorded block takes the capture's mutex once.
MIDI::AllMessageTuple PianoRollViewController::processConst(const MIDI::AllMessageTuple& block) const {
    recorder.tryRecordAllMessages(block, timeRange);
    showShape(recorder.lastShape());
    return {};
}

MIDI::LiveStream PianoRollViewController::processConst(const MIDI::LiveStream& stream) const {
    // Copied into storage that is kept, so that this road never waits either.
    _single.liveStream = stream;
    recorder.tryRecordAllMessages(_single, timeRange);
    showShape(recorder.lastShape());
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
    // What was kept while a reader held the capture goes in first; then the shape is read
    // again, or taken as last seen while the capture is busy.
    recorder.tryCatchUp();
    showShape(recorder.tryReadShape());
}

void PianoRollViewController::showShape(const PlainBufferRecorder::Shape& shape) const {
    PianoRollData& main = model;
    PianoRollData& overview = overviewData;
    const bool hasOverview = overviewViewModel != nullptr;
    float lengthSeconds = shape.lengthSeconds;
    float fraction = shape.fraction;
    std::int64_t length = shape.length;
    // A capture without samples (a length or rate of 0, negative or not finite) shows
    // nothing, at offset 0.
    if (length <= 0 || fraction < 0.0f) {
        lengthSeconds = std::isfinite(lengthSeconds) && lengthSeconds > 0.0f ? lengthSeconds : 0.0f;
        fraction = 1.0f;
        length = 0;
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
    const auto zoomedStart = static_cast<std::int32_t>(ZoomedStart(length, main.setup.zoomHorizontal.load()));
    if (hasOverview) {
        if (zoomedStart >= 1) {
            overview.setup.selectionFractionStart.store(static_cast<float>(zoomedStart) /
                                                        static_cast<float>(whole));
            overview.setup.selectionFractionEnd.store(1.0f);
            overview.setup.selectionMode.store(true);
            overview.dirty.store(true);
        } else {
            overview.setup.selectionMode.store(false);
        }
        _overviewWanted.store(true);
    }
    _mainWanted.store(true);
    _wakePublisher();
}

namespace {

using Clock = std::chrono::steady_clock;

/// The write slot of a hand-over that is due for a new picture: one whose reader took
/// the last, or one whose untaken picture is stale; null otherwise.
PianoRollDisplayBuffer* DueSlot(PianoRollData& data, Clock::time_point lastPublished, Clock::time_point now) {
    using Hand = ValueWithRate<PianoRollDisplayBuffer>;
    Hand& hand = data.displayBuffer;
    const std::uint8_t state = hand.state.load();
    if (state == Hand::Free)
        return hand.tryAcquireWriteSlot();
    if (state != Hand::Ready || now - lastPublished < PianoRollViewController::StalePicture)
        return nullptr;
    // Past the rate, the hand-over grants the slot over a waiting picture.
    PianoRollDisplayBuffer* slot = nullptr;
    for (std::uint64_t attempt = 0; slot == nullptr && attempt <= hand.rate; ++attempt)
        slot = hand.tryAcquireWriteSlot();
    return slot;
}

} // namespace

bool PianoRollViewController::publishDisplay() const {
    // The capture's storage is made here, ahead of the audio thread's recording.
    elementBuffer.topUpStorage();
    std::lock_guard<std::mutex> publishing(_publishing);
    PianoRollData& main = model;
    PianoRollData& overview = overviewData;
    const Clock::time_point now = Clock::now();
    const bool mainWanted = _mainWanted.load(std::memory_order_acquire);
    const bool overviewWanted = _overviewWanted.load(std::memory_order_acquire);
    // Wanted stays set while no window shows: the window that shows next finds it so.
    if (!_shown.load())
        return false;
    PianoRollDisplayBuffer* mainSlot = mainWanted ? DueSlot(main, _mainPublished, now) : nullptr;
    PianoRollDisplayBuffer* overviewSlot =
        overviewWanted ? DueSlot(overview, _overviewPublished, now) : nullptr;
    if (mainSlot == nullptr && overviewSlot == nullptr)
        return false;
    // Asked for again by any block recorded from here on.
    if (mainSlot != nullptr)
        _mainWanted.store(false);
    if (overviewSlot != nullptr)
        _overviewWanted.store(false);

    // The length, the time setup and the copy are read under the capture's one lock, so a
    // length change or a state load never falls between them.
    TimeSetup timeSetup;
    PictureMark built;
    {
        const ElementBuffer::Hold lock = elementBuffer.hold();
        timeSetup = elementBuffer.conversionTimeSetup;
        built.position = elementBuffer.par.getRecordPosition().sampleIndex;
        elementBuffer.copyTimeOrdered(_capture);
    }
    built.length = _capture.lengthInSamples;
    built.counts = {_capture.stream.activeNotes.size(), _capture.stream.filteredStream.size(),
                    _capture.other.systemCommon.size(), _capture.other.realtime.size(),
                    _capture.other.rawSysEx.size()};
    const std::int32_t whole = _capture.lengthInSamples;
    const auto zoomedStart = static_cast<std::int32_t>(ZoomedStart(whole, main.setup.zoomHorizontal.load()));
    const auto convert = [&](PianoRollDisplayBuffer& slot, std::int32_t start) {
        ConvertToPianoRollDisplayBuffer(slot, _capture.stream, {start, whole - start}, timeSetup,
                                        _capture.other);
    };
    if (mainSlot != nullptr)
        convert(*mainSlot, zoomedStart);
    if (overviewSlot != nullptr) {
        // Unzoomed, the overview shows the main picture.
        if (zoomedStart == 0 && mainSlot != nullptr)
            *overviewSlot = *mainSlot;
        else
            convert(*overviewSlot, 0);
        built.start = 0;
        _publish(overview, _overviewShows, built);
        _overviewPublished = now;
    }
    if (mainSlot != nullptr) {
        built.start = zoomedStart;
        _publish(main, _mainShows, built);
        _mainPublished = now;
        // After the publication, as _publish marks it.
        if (_shownAgain.exchange(false)) {
            main.dirty.store(true);
            if (overviewViewModel != nullptr)
                overview.dirty.store(true);
        }
    }
    _picturesBuilt.fetch_add((mainSlot != nullptr ? 1 : 0) + (overviewSlot != nullptr ? 1 : 0));
    return true;
}

void PianoRollViewController::_publish(PianoRollData& data, PictureMark& shows, const PictureMark& built) {
    data.displayBuffer.publish();
    // After the publication, so that the redraw finds this picture or a later one.
    if (data.paused.load() && !(built == shows))
        data.dirty.store(true);
    shows = built;
}

void PianoRollViewController::markDirty() {
    model.dirty.store(true);
    if (overviewViewModel != nullptr)
        overviewData.dirty.store(true);
}

void PianoRollViewController::clear(const TimeValueSampleIndex& t) {
    recorder.tryClear(t);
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
