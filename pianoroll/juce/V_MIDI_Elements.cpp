#include "pianoroll/ElementGeometry.h"
#include "pianoroll/juce/PixelOverlay.h"
#include "pianoroll/juce/V_MIDI.h"

#include <algorithm>
#include <cmath>

namespace sp::View {

namespace {

using namespace ElementGeometry;

constexpr juce::uint8 HalfAlpha = 0x80;
constexpr float LaneThickness = 2.0f;
/// Lanes with points closer than this many pixels on average are drawn per pixel column.
constexpr std::size_t DenseLaneSpacing = 4;

juce::Rectangle<int> ToJuce(const IntRect& r) {
    return {r.x, r.y, r.width, r.height};
}

juce::Rectangle<float> ToJuce(const PianoRollGeometry::Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

/// Outlines and lanes in channel colour mode: the channel's hue, light and opaque.
juce::Colour ChannelLineColour(std::uint8_t channel) {
    return juce::Colour::fromHSV(static_cast<float>(channel) * PianoRollGeometry::ChannelHueStep, 0.2f, 1.0f,
                                 1.0f);
}

bool ChannelShown(const PianoRollData::Setup& setup, std::uint8_t channel) {
    return channel >= 1 && channel <= 16 && setup.showChannel[channel - 1u].load();
}

} // namespace

PianoRoll::ElementsComponent::ElementsComponent(PianoRoll& view) : owner(view) {}

void PianoRoll::ElementsComponent::paint(juce::Graphics& g) {
    if (!isShowing())
        return;
    const PianoRollData::Setup& setup = owner.viewModel.data->setup;
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    paintSelection(g, width, height);
    if (setup.showNotes.load())
        paintNotes(g, width, height);
    paintLanes(g);
    paintMarkers(g, width, height);
}

void PianoRoll::ElementsComponent::paintSelection(juce::Graphics& g, float width, float height) {
    const PianoRollData::Setup& setup = owner.viewModel.data->setup;
    const bool mode = setup.selectionMode.load();
    const float start = setup.selectionFractionStart.load();
    const float end = setup.selectionFractionEnd.load();
    if (const auto band = SelectionBand(mode, start, end, width, height)) {
        g.setColour(owner.selectionColor);
        g.fillRect(ToJuce(*band));
    }
    const ViewModel::PianoRoll& model = owner.viewModel;
    if (const auto outline = DragOutline(mode, start, end, setup.isOverview.load(), model.pressed.value,
                                         model.hitDown.value.x, model.hitChange.value.x, width, height)) {
        g.setColour(owner.outlineColor.withAlpha(HalfAlpha));
        g.drawRect(ToJuce(*outline), 1);
    }
}

void PianoRoll::ElementsComponent::paintNotes(juce::Graphics& g, float width, float height) {
    using namespace PianoRollGeometry;
    const PianoRollData::Setup& setup = owner.viewModel.data->setup;
    {
        std::lock_guard<std::mutex> lock(owner.drawProxy.mutex);
        for (const DrawProxy::Element& element : owner.drawProxy.elements) {
            g.setColour(element.color);
            g.fillRectList(element.rects);
        }
    }
    // The fills are the draw proxy's; here come the outlines of the full notes and the start
    // lines of the held ones.
    const NoteLayout layout = NoteLayoutOf(setup, width, height);
    const bool selectionMode = setup.selectionMode.load();
    const float start = setup.selectionFractionStart.load();
    const float end = setup.selectionFractionEnd.load();
    // Opaque whole-pixel outlines go through the overlay: tens of thousands of notes would
    // otherwise cost a path fill each.
    const bool opaque = layout.colorMode || owner.outlineColor.isOpaque();
    PixelOverlay* overlay = opaque && _overlay.begin(getWidth(), getHeight(), g) ? &_overlay : nullptr;
    juce::Colour colour = owner.outlineColor;
    g.setColour(colour);
    for (const PianoRollDisplayBuffer::NoteElement& note : owner.shownBuffer.notes) {
        const auto placed = PlaceNote(note, layout);
        if (!placed)
            continue;
        const bool full = placed->kind == NoteKind::Full;
        if (full && !HasOutline(*placed, selectionMode, start, end, width))
            continue;
        if (layout.colorMode) {
            colour = ChannelLineColour(note.channel);
            g.setColour(colour);
        }
        const juce::Rectangle<int> frame =
            ToJuce(full ? NoteOutlineRect(*placed, layout) : HeldNoteStartLine(*placed, layout))
                .toNearestInt();
        if (overlay != nullptr)
            overlay->outline(frame, colour);
        else
            g.drawRect(frame, 1);
    }
    if (overlay != nullptr)
        overlay->drawTo(g);
}

void PianoRoll::ElementsComponent::paintLanes(juce::Graphics& g) {
    const PianoRollData::Setup& setup = owner.viewModel.data->setup;
    PianoRollDisplayBuffer& shown = owner.shownBuffer;
    // Dense lanes and their labels go through the overlay, in drawing order.
    _laneOverlay = _overlay.begin(getWidth(), getHeight(), g) ? &_overlay : nullptr;
    if (setup.showCC.load())
        for (PianoRollDisplayBuffer::ContinuousElement& lane : shown.controlChange)
            _paintContinuousElement(lane, g);
    if (setup.showPolyAT.load())
        for (PianoRollDisplayBuffer::ContinuousElement& lane : shown.polyPressure)
            _paintContinuousElement(lane, g);
    if (setup.showPC.load())
        _paintContinuousElement(shown.programChange, g);
    if (setup.showAT.load())
        _paintContinuousElement(shown.afterTouch, g);
    if (setup.showPB.load())
        _paintContinuousElement(shown.pitchBend, g);
    if (_laneOverlay != nullptr)
        _laneOverlay->drawTo(g);
    _laneOverlay = nullptr;
}

void PianoRoll::ElementsComponent::_paintContinuousElement(PianoRollDisplayBuffer::ContinuousElement& lane,
                                                           juce::Graphics& g) {
    if (lane.values.empty())
        return;
    using Value = PianoRollDisplayBuffer::ContinuousElement::Value;
    std::sort(lane.values.begin(), lane.values.end(),
              [](const Value& a, const Value& b) { return a.position < b.position; });
    const PianoRollData::Setup& setup = owner.viewModel.data->setup;
    const bool colorMode = setup.colorMode.load();
    const juce::Colour colour =
        colorMode ? ChannelLineColour(lane.channel) : owner.outlineColor.withAlpha(HalfAlpha);
    const std::vector<Point> points =
        LanePoints(lane.values, static_cast<float>(getWidth()), static_cast<float>(getHeight()),
                   ChannelShown(setup, lane.channel));
    if (points.empty())
        return;
    // Far more points than pixels: one span per pixel column covers what the stroke would, at a
    // fraction of the cost of stroking every segment with its joins.
    const bool dense = points.size() * DenseLaneSpacing > static_cast<std::size_t>(getWidth());
    PixelOverlay* overlay = dense ? _laneOverlay : nullptr;
    if (!dense && _laneOverlay != nullptr) {
        // What the overlay holds lies under this lane.
        _laneOverlay->drawTo(g);
        _laneOverlay->begin(getWidth(), getHeight(), g);
    }
    if (dense) {
        const std::vector<ColumnSpan> spans = LaneColumnSpans(points, getWidth(), LaneThickness / 2.0f);
        if (overlay != nullptr) {
            for (const ColumnSpan& span : spans)
                overlay->blendSpan(span.column, span.top, span.bottom, colour);
        } else {
            juce::RectangleList<float> rects;
            rects.ensureStorageAllocated(static_cast<int>(spans.size()));
            for (const ColumnSpan& span : spans)
                rects.addWithoutMerging(
                    {static_cast<float>(span.column), span.top, 1.0f, span.bottom - span.top});
            g.setColour(colour);
            g.fillRectList(rects);
        }
    } else if (points.size() > 1) {
        juce::Path path;
        path.preallocateSpace(static_cast<int>(points.size()) * 3);
        path.startNewSubPath(points.front().x, points.front().y);
        for (std::size_t i = 1; i < points.size(); ++i)
            path.lineTo(points[i].x, points[i].y);
        g.setColour(colour);
        g.strokePath(path, juce::PathStrokeType(LaneThickness, juce::PathStrokeType::mitered,
                                                juce::PathStrokeType::butt));
    }
    if (setup.isOverview.load())
        return;
    if (const juce::Image* label = labelFor(lane.name, colorMode ? colour : owner.outlineColor, g)) {
        const IntRect box = LabelBox(points.front());
        if (overlay != nullptr) {
            // The label is made at the overlay's pixel scale, so it is copied as it stands.
            overlay->blend(*label, box.x, box.y);
            return;
        }
        // Images take the opacity of the current colour; the label stays opaque.
        g.setOpacity(1.0f);
        g.drawImageWithin(*label, box.x, box.y, box.width, box.height, juce::RectanglePlacement::centred);
    }
}

const juce::Image* PianoRoll::ElementsComponent::labelFor(const std::string& name, juce::Colour textColour,
                                                          juce::Graphics& g) {
    auto found = owner.labelCache.find(name);
    if (found == owner.labelCache.end()) {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto size = LabelImageSize(scale);
        if (!size)
            return nullptr;
        juce::Image image(juce::Image::ARGB, size->width, size->height, true);
        juce::Graphics label(image);
        label.fillAll(juce::Colour(0xFF303030));
        label.setColour(owner.outlineColor);
        label.drawRect(image.getBounds().toFloat(), 1.0f);
        label.setColour(textColour);
        label.setFont(juce::Font(14.0f * scale));
        label.drawText(juce::String(name), image.getBounds(), juce::Justification::centred, true);
        found = owner.labelCache.emplace(name, image).first;
    }
    return found->second.isValid() ? &found->second : nullptr;
}

void PianoRoll::ElementsComponent::paintMarkers(juce::Graphics& g, float width, float height) {
    const PianoRollData::Setup& setup = owner.viewModel.data->setup;
    const PianoRollDisplayBuffer& shown = owner.shownBuffer;
    const int wholeHeight = static_cast<int>(height);
    const struct {
        MarkerRow row;
        bool shown;
        const std::vector<PianoRollDisplayBuffer::OtherElement>& positions;
    } rows[] = {
        {MarkerRow::SystemCommon, setup.showSC.load(), shown.systemCommon},
        {MarkerRow::Realtime, setup.showRT.load(), shown.realtime},
        {MarkerRow::SysEx, setup.showSX.load(), shown.sysEx},
    };
    // Lines, boxes, outlines and letters are opaque on whole pixels: they go through the
    // overlay when it can be used, in the same order as drawn directly.
    PixelOverlay* overlay = _overlay.begin(getWidth(), getHeight(), g) ? &_overlay : nullptr;
    const auto fill = [&](const juce::Rectangle<int>& r, juce::Colour colour) {
        if (overlay != nullptr) {
            overlay->fill(r, colour);
        } else {
            g.setColour(colour);
            g.fillRect(r);
        }
    };
    for (const auto& row : rows) {
        if (!row.shown || row.positions.empty())
            continue;
        const MarkerRowLayout layout = MarkerRowLayoutOf(row.row, height);
        const std::vector<int> columns = MarkerColumns(row.positions, width);
        const auto lines = [&] {
            if (wholeHeight > 0)
                for (const int x : columns)
                    fill({x, 0, 1, wholeHeight}, juce::Colours::white);
        };
        if (!layout.linesOverBoxes)
            lines();
        if (!layout.boxes)
            continue;
        // Each opaque box hides what the boxes before it drew where they overlap (lines and faces
        // come after all boxes), so in the overlay a box is filled only up to the next one.
        const auto shownWidth = [&](std::size_t i) {
            if (overlay == nullptr || i + 1 == columns.size() || columns[i + 1] <= columns[i])
                return MarkerBoxSize;
            return std::min(MarkerBoxSize, columns[i + 1] - columns[i]);
        };
        for (std::size_t i = 0; i < columns.size(); ++i)
            fill({columns[i], layout.boxTop, shownWidth(i), MarkerBoxSize}, juce::Colours::darkgrey);
        if (layout.linesOverBoxes)
            lines();
        // The outline and the letter, the same for every box of the row, are drawn once into an
        // image at the screen's pixel scale and then only copied: typesetting a letter per box
        // would cost more than everything else in the layer.
        const juce::Image& face = markerFace(layout.letter, g);
        g.setOpacity(1.0f);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int x = columns[i];
            if (overlay != nullptr)
                overlay->blend(face, x, layout.boxTop);
            else
                g.drawImage(face,
                            juce::Rectangle<int>(x, layout.boxTop, MarkerBoxSize, MarkerBoxSize).toFloat());
        }
    }
    if (overlay != nullptr)
        overlay->drawTo(g);
}

const juce::Image& PianoRoll::ElementsComponent::markerFace(char letter, juce::Graphics& g) {
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const juce::Font font = g.getCurrentFont();
    MarkerFace& face = _markerFaces[static_cast<unsigned char>(letter)];
    if (face.image.isValid() && face.scale == scale && face.font == font)
        return face.image;
    const int side = std::max(1, juce::roundToInt(static_cast<float>(MarkerBoxSize) * scale));
    face = {juce::Image(juce::Image::ARGB, side, side, true), scale, font};
    juce::Graphics box(face.image);
    box.addTransform(
        juce::AffineTransform::scale(static_cast<float>(side) / static_cast<float>(MarkerBoxSize)));
    box.setColour(juce::Colours::white);
    box.drawRect(0, 0, MarkerBoxSize, MarkerBoxSize, 1);
    box.setFont(font);
    box.drawText(juce::String::charToString(static_cast<juce::juce_wchar>(letter)),
                 juce::Rectangle<int>(0, 0, MarkerBoxSize, MarkerBoxSize), juce::Justification::centred,
                 true);
    return face.image;
}

} // namespace sp::View
