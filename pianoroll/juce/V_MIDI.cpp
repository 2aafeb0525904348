#include "pianoroll/juce/V_MIDI.h"

#include "pianoroll/GridGeometry.h"
#include "ui/juce/CommonColorScheme.h"

#include <algorithm>
#include <cstring>

namespace sp::View {

namespace {

constexpr int TickMilliseconds = 8;
/// While its data keeps changing, a view waits between refreshes this many times what its last
/// new copy and picture cost: at most a tenth of the message thread goes to its drawing. Views
/// over small captures still refresh at every tick.
constexpr double DrawShare = 10.0;

std::uint32_t Bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

juce::Colour DefaultSelectionColour() {
    return juce::Colours::limegreen.withSaturation(0.5f).withAlpha(static_cast<juce::uint8>(0x80));
}

} // namespace

PianoRoll::PianoRoll(ViewModel::PianoRoll& model)
    : ViewBaseV2(model),
      viewModel(model),
      backgroundColor(juce::Colours::darkgrey),
      gridColor(juce::Colours::black),
      subdivisionColor(juce::Colours::grey),
      outlineColor(juce::Colours::white),
      noteColor(AbstractUI::ColorScheme::instance().accent),
      selectionColor(DefaultSelectionColour()),
      gridComponent(*this),
      elementsComponent(*this),
      update_colors(model.style.styleChanged, [this] { updateColors(); }),
      timerDelegate(*this) {
    labelCache.max_load_factor(1.0f);
    gridComponent.setInterceptsMouseClicks(false, false);
    elementsComponent.setOpaque(false);
    elementsComponent.setInterceptsMouseClicks(false, false);
    timerDelegate.startTimer(TickMilliseconds);
    addAndMakeVisible(gridComponent);
    addAndMakeVisible(elementsComponent);
}

PianoRoll::~PianoRoll() {
    timerDelegate.stopTimer();
}

void PianoRoll::paint(juce::Graphics&) {}

void PianoRoll::resized() {
    const int width = getWidth();
    const float zoom = viewModel.data->setup.zoomHorizontal.load();
    gridComponent.setBounds(gridComponent.getX(), 0, GridGeometry::LayerWidth(width, zoom), getHeight());
    elementsComponent.setBounds(0, 0, width, getHeight());
    // The notes were placed for the old size: the next tick places them again, paused or not.
    viewModel.data->dirty.store(true);
}

bool PianoRoll::gridCoversElements() const {
    return backgroundColor.isOpaque() && !elementsComponent.getBounds().isEmpty() &&
           gridComponent.getBounds().contains(elementsComponent.getBounds());
}

void PianoRoll::updateColors() {
    const ViewModel::PianoRoll::Style& style = viewModel.style;
    const std::pair<const std::string*, juce::Colour*> colours[] = {
        {&style.backgroundColor, &backgroundColor},
        {&style.gridColor, &gridColor},
        {&style.subdivisionColor, &subdivisionColor},
        {&style.outlineColor, &outlineColor},
        {&style.noteColor, &noteColor},
        {&style.selectionColor, &selectionColor},
    };
    for (const auto& [text, colour] : colours)
        if (!text->empty())
            *colour = juce::Colour::fromString(juce::String(*text));
}

bool PianoRoll::InAVisibleWindow(const juce::Component& component) {
    for (const juce::Component* c = &component; c != nullptr; c = c->getParentComponent()) {
        if (!c->isVisible())
            return false;
        if (c->getParentComponent() == nullptr)
            return c->isOnDesktop();
    }
    return false;
}

void PianoRoll::setWindowShown(bool shown) {
    if (shown == windowShown())
        return;
    if (!shown) {
        timerDelegate.stopTimer();
        return;
    }
    _behindWhileHidden = true;
    timerDelegate.startTimer(TickMilliseconds);
    tick();
}

void PianoRoll::tick() {
    // A view of an arrangement the window does not show draws nothing: it catches up, paused
    // or not, once it is shown.
    if (!InAVisibleWindow(*this)) {
        _behindWhileHidden = true;
        return;
    }
    PianoRollData& data = *viewModel.data;
    if (data.paused.load() && !data.dirty.load() && !_behindWhileHidden)
        return;
    const float x = GridGeometry::RecordHeadX(static_cast<float>(getWidth()), data.originPosition.load(),
                                              data.lengthSeconds.load());
    // A NaN on either side counts as a change.
    const bool changed = _behindWhileHidden || !(x == timerDelegate.lastGridOffset) || data.dirty.load();
    if (changed && !timerDelegate.updatePending.load()) {
        // A view whose drawing is dear (a full capture) refreshes only as often as keeps that
        // drawing to one part in DrawShare of the message thread; dirty stays set meanwhile.
        // Paused, the capture stands still: a redraw asked for shows what changed it (the notes
        // the pause ended, a clear) and is not held back, except while a drag keeps asking. The
        // smaller of the last two costs counts, so that one refresh held up (the thread
        // descheduled, the display busy) does not freeze the roll for ten times as long.
        const bool paused = data.paused.load();
        const double now = juce::Time::getMillisecondCounterHiRes();
        const double cost = std::min(drawCostMs(), _drawCostBeforeRefresh);
        if ((!paused || viewModel.pressed.value) && now - _lastRefreshAt < DrawShare * cost)
            return;
        timerDelegate.updatePending.exchange(true);
        _behindWhileHidden = false;
        postRefresh();
    }
    if (!data.paused.load() && changed)
        data.dirty.exchange(false);
}

void PianoRoll::postRefresh() {
    juce::MessageManager::callAsync([this, alive = livenessToken()] {
        if (alive.alive())
            refresh();
    });
}

double PianoRoll::drawCostMs() const {
    return _placingCostMs + elementsComponent.pictureCostMs();
}

void PianoRoll::refresh() {
    const double started = juce::Time::getMillisecondCounterHiRes();
    _lastRefreshAt = started;
    _drawCostBeforeRefresh = drawCostMs();
    PianoRollData& data = *viewModel.data;
    const GridSetup& grid = *viewModel.gridSetup;
    const float width = static_cast<float>(getWidth());
    const float zoom = data.setup.zoomHorizontal.load();
    const float lengthSeconds = data.lengthSeconds.load();
    const float x = GridGeometry::RecordHeadX(width, data.originPosition.load(), lengthSeconds);
    const int layerWidth = GridGeometry::LayerWidth(getWidth(), zoom);
    const int offset =
        GridGeometry::LayerOffset(width, x, grid.getTimeBase(lengthSeconds).majorDivisions, zoom, layerWidth);
    // Moving keeps the rendered strips; only a new width (a new zoom) renders them again.
    gridComponent.setBounds(-offset, 0, layerWidth, getHeight());
    timerDelegate.lastGridOffset = static_cast<float>(offset);

    // Cleared before the take: a picture published after the take sets it again, so that the
    // next tick takes that picture too, paused or not.
    data.dirty.exchange(false);
    if (InAVisibleWindow(elementsComponent)) {
        // A failed take keeps the previous copy; the buffer stays published for the next one.
        bool taken = false;
        if (data.displayBuffer.take()) {
            shownBuffer = data.displayBuffer.readSlot();
            taken = true;
        }
        // The notes are placed again only for a new copy or a new layout.
        const auto layoutKey = noteLayoutKey();
        if (taken || layoutKey != _placedLayoutKey) {
            _placedLayoutKey = layoutKey;
            buildDrawProxy();
            ++_contentGeneration;
            _placingCostMs = juce::Time::getMillisecondCounterHiRes() - started;
        }
    }
    // A layer whose picture is current has nothing new to show; moving the grid repaints
    // what it must by itself.
    if (!elementsComponent.pictureIsCurrent())
        elementsComponent.repaint();
    timerDelegate.updatePending.exchange(false);
    ++_refreshCount;
}

juce::Colour PianoRoll::fillColour(const PianoRollGeometry::NoteFill& fill) {
    // Tens of thousands of notes share a few hundred fills: each colour is worked out once
    // per note colour (a direct-mapped memo; a clash only costs the working out).
    const std::array<std::uint32_t, 5> key{fill.byChannel ? 1u : 0u, Bits(fill.hue), Bits(fill.saturation),
                                           Bits(fill.brightness), fill.alpha};
    std::uint32_t hash = noteColor.getARGB();
    for (const std::uint32_t word : key)
        hash = (hash ^ word) * 0x01000193u;
    // The product's low bits hear only the words' low bits: fold the high ones down.
    hash ^= hash >> 16;
    hash *= 0x7FEB352Du;
    hash ^= hash >> 15;
    FillMemo& memo = _fillMemo[hash % _fillMemo.size()];
    if (memo.valid && memo.key == key && memo.noteColour == noteColor.getARGB())
        return memo.colour;
    memo = {key, noteColor.getARGB(), computeFillColour(fill), true};
    return memo.colour;
}

juce::Colour PianoRoll::computeFillColour(const PianoRollGeometry::NoteFill& fill) const {
    const juce::Colour colour = fill.byChannel
                                    ? juce::Colour::fromHSV(fill.hue, fill.saturation, fill.brightness, 1.0f)
                                    : noteColor.withBrightness(fill.brightness);
    return colour.withAlpha(static_cast<juce::uint8>(fill.alpha));
}

void PianoRoll::buildDrawProxy() {
    using namespace PianoRollGeometry;
    const NoteLayout layout =
        NoteLayoutOf(viewModel.data->setup, static_cast<float>(elementsComponent.getWidth()),
                     static_cast<float>(elementsComponent.getHeight()));
    _prototypes.clear();
    _heldPrototypes.clear();
    _placedFrames.clear();
    // Full notes first, then the held ones over them.
    for (const PianoRollDisplayBuffer::NoteElement& note : shownBuffer.notes) {
        const auto placed = PlaceNote(note, layout);
        if (!placed)
            continue;
        const bool full = placed->kind == NoteKind::Full;
        const Rect r = full ? FullNoteRect(*placed, layout) : HeldNoteRect(*placed, layout);
        (full ? _prototypes : _heldPrototypes)
            .push_back({fillColour(placed->fill), {r.x, r.y, r.width, r.height}});
        const Rect frame = full ? NoteOutlineRect(*placed, layout) : HeldNoteStartLine(*placed, layout);
        _placedFrames.push_back(
            {*placed, juce::Rectangle<float>(frame.x, frame.y, frame.width, frame.height).toNearestInt(),
             note.channel});
    }
    _prototypes.insert(_prototypes.end(), _heldPrototypes.begin(), _heldPrototypes.end());
    ConvertToDrawProxy(drawProxy, _prototypes);
}

std::array<std::uint32_t, 32> PianoRoll::noteLayoutKey() const {
    const PianoRollData::Setup& setup = viewModel.data->setup;
    std::array<std::uint32_t, 32> key{};
    std::size_t n = 0;
    key[n++] = static_cast<std::uint32_t>(elementsComponent.getWidth());
    key[n++] = static_cast<std::uint32_t>(elementsComponent.getHeight());
    for (const std::atomic<std::uint64_t>* count :
         {&setup.minNoteCount, &setup.maxNoteCount, &setup.minPitchOffset}) {
        const std::uint64_t value = count->load();
        key[n++] = static_cast<std::uint32_t>(value);
        key[n++] = static_cast<std::uint32_t>(value >> 32);
    }
    key[n++] = Bits(setup.zoomVertical);
    key[n++] = Bits(setup.scrollVertical);
    key[n++] = setup.colorMode.load() ? 1u : 0u;
    key[n++] = noteColor.getARGB();
    for (const std::atomic<bool>& shown : setup.showChannel)
        key[n++] = shown.load() ? 1u : 0u;
    return key;
}

PianoRoll::TimerDelegate::TimerDelegate(PianoRoll& view) : owner(view) {}

PianoRoll::TimerDelegate::~TimerDelegate() {
    stopTimer();
}

void PianoRoll::TimerDelegate::timerCallback() {
    owner.tick();
}

} // namespace sp::View
