#include "pianoroll/juce/V_MIDI.h"

#include "pianoroll/GridGeometry.h"
#include "ui/juce/CommonColorScheme.h"

namespace sp::View {

namespace {

constexpr int TickMilliseconds = 8;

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

void PianoRoll::tick() {
    PianoRollData& data = *viewModel.data;
    if (data.paused.load() && !data.dirty.load())
        return;
    const float x = GridGeometry::RecordHeadX(static_cast<float>(getWidth()), data.originPosition.load(),
                                              data.lengthSeconds.load());
    // A NaN on either side counts as a change.
    const bool changed = !(x == timerDelegate.lastGridOffset) || data.dirty.load();
    if (changed && !timerDelegate.updatePending.load()) {
        timerDelegate.updatePending.exchange(true);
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

void PianoRoll::refresh() {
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

    if (elementsComponent.isShowing()) {
        // A failed take keeps the previous copy; the buffer stays published for the next one.
        if (data.displayBuffer.take())
            shownBuffer = data.displayBuffer.readSlot();
        buildDrawProxy();
    }
    elementsComponent.repaint();
    data.dirty.exchange(false);
    timerDelegate.updatePending.exchange(false);
    ++_refreshCount;
}

juce::Colour PianoRoll::fillColour(const PianoRollGeometry::NoteFill& fill) const {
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
    // Full notes first, then the held ones over them.
    for (const PianoRollDisplayBuffer::NoteElement& note : shownBuffer.notes) {
        const auto placed = PlaceNote(note, layout);
        if (!placed)
            continue;
        const bool full = placed->kind == NoteKind::Full;
        const Rect r = full ? FullNoteRect(*placed, layout) : HeldNoteRect(*placed, layout);
        (full ? _prototypes : _heldPrototypes)
            .push_back({fillColour(placed->fill), {r.x, r.y, r.width, r.height}});
    }
    _prototypes.insert(_prototypes.end(), _heldPrototypes.begin(), _heldPrototypes.end());
    ConvertToDrawProxy(drawProxy, _prototypes);
}

PianoRoll::TimerDelegate::TimerDelegate(PianoRoll& view) : owner(view) {}

PianoRoll::TimerDelegate::~TimerDelegate() {
    stopTimer();
}

void PianoRoll::TimerDelegate::timerCallback() {
    owner.tick();
}

} // namespace sp::View
