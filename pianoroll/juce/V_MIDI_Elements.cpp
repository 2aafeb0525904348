/*
 * Paints the piano roll's element layer (selection band, drag outline, notes, controller lanes
 * with labels, and marker rows), either directly or into a cached picture drawn at an integer
 * physical pixel scale. The cached picture carries the grid under the layer, written from the
 * grid's strip images or painted through the grid, then gets the layer over it and is copied into
 * an opaque image for drawing. A PictureKey collects every input the picture depends on; paint
 * renders again only when the key or the font changes. Whole-pixel opaque work goes through a
 * shared PixelOverlay, which `_drawingPicture` and `_lastScale` point at the picture while it
 * renders.
 */
#include "pianoroll/ElementGeometry.h"
#include "pianoroll/juce/PixelOverlay.h"
#include "pianoroll/juce/V_MIDI.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace sp::View {

namespace {

using namespace ElementGeometry;

// Alpha of the drag outline and of lanes outside channel colour mode.
constexpr juce::uint8 HalfAlpha = 0x80;
// Stroke width of sparse lanes; dense lanes use half of it as the span's reach above and below
// each point.
constexpr float LaneThickness = 2.0f;
/// Lanes with points closer than this many pixels on average are drawn per pixel column.
constexpr std::size_t DenseLaneSpacing = 4;

juce::Rectangle<int> ToJuce(const IntRect& r) {
    return {r.x, r.y, r.width, r.height};
}

/// Outlines and lanes in channel colour mode: the channel's hue, light and opaque.
juce::Colour ChannelLineColour(std::uint8_t channel) {
    // Saturation 0.2 keeps the hue light; brightness and alpha are both 1, so these colours are
    // always opaque.
    return juce::Colour::fromHSV(PianoRollGeometry::ChannelHue(channel), 0.2f, 1.0f, 1.0f);
}

/// The same for the channels a note can have, worked out once: tens of thousands of outlines
/// take their colour from it at every picture.
juce::Colour NoteLineColour(std::uint8_t channel) {
    // Built on the first call only, covering channel values 0 to 16.
    static const std::array<juce::Colour, 17> colours = [] {
        std::array<juce::Colour, 17> table;
        for (std::uint8_t c = 0; c < table.size(); ++c)
            table[c] = ChannelLineColour(c);
        return table;
    }();
    // Channel values past the table are worked out on every call.
    return channel < colours.size() ? colours[channel] : ChannelLineColour(channel);
}

// Channels are numbered 1 to 16 and map to showChannel[0..15]; 0 and anything above 16 count as
// hidden.
bool ChannelShown(const PianoRollData::Setup& setup, std::uint8_t channel) {
    return channel >= 1 && channel <= 16 && setup.showChannel[channel - 1u].load();
}

} // namespace

// Keeps a reference to the owning view, which every paint step reads its setup, buffers and
// colours from.
PianoRoll::ElementsComponent::ElementsComponent(PianoRoll& view) : owner(view) {}

// The key has a fixed number of words; past the end, release builds drop the word, so two keys
// differing only there compare equal.
void PianoRoll::ElementsComponent::PictureKey::add(std::uint32_t word) {
    // An input past the end would go unseen: make the key longer.
    jassert(count < words.size());
    if (count < words.size())
        words[count++] = word;
}

// Stored by bit pattern, so 0.0 and -0.0 give different keys while identical NaNs match.
void PianoRoll::ElementsComponent::PictureKey::add(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    add(bits);
}

// Low word first, then high word: a 64-bit value takes two slots.
void PianoRoll::ElementsComponent::PictureKey::add(std::uint64_t value) {
    add(static_cast<std::uint32_t>(value));
    add(static_cast<std::uint32_t>(value >> 32));
}

// Only the filled words are compared; the rest of the array is never read.
bool PianoRoll::ElementsComponent::PictureKey::operator==(const PictureKey& other) const {
    return count == other.count && std::equal(words.begin(), words.begin() + count, other.words.begin());
}

// Gathers every input that changes the cached picture: content generation, sizes, scale, the
// grid's place, render count and zoom, the display flags, channel visibility, selection fractions,
// zoom and scroll, the view colours and the drag state.
PianoRoll::ElementsComponent::PictureKey PianoRoll::ElementsComponent::pictureKey(int scale) const {
    const PianoRollData::Setup& setup = owner.viewModel.data->setup;
    const ViewModel::PianoRoll& model = owner.viewModel;
    const GridComponent& grid = owner.gridComponent;
    PictureKey key;
    // Keeps the int's bits, so a negative grid position still gives a distinct word.
    const auto whole = [](int v) { return static_cast<std::uint32_t>(v); };
    key.add(owner.contentGeneration());
    for (const int v : {getWidth(), getHeight(), scale, grid.getX(), grid.getWidth(), grid.getHeight()})
        key.add(whole(v));
    // Widened to 64 bits so the full render count takes two words.
    key.add(static_cast<std::uint64_t>(grid.renders));
    key.add(grid.lastZoom);
    for (const std::atomic<bool>* flag :
         {&setup.showNotes, &setup.showCC, &setup.showPolyAT, &setup.showPC, &setup.showAT, &setup.showPB,
          &setup.showSC, &setup.showRT, &setup.showSX, &setup.colorMode, &setup.selectionMode,
          &setup.isOverview})
        key.add(flag->load() ? 1u : 0u);
    for (const std::atomic<bool>& shown : setup.showChannel)
        key.add(shown.load() ? 1u : 0u);
    for (const std::atomic<float>* v :
         {&setup.selectionFractionStart, &setup.selectionFractionEnd, &setup.zoomHorizontal})
        key.add(v->load());
    for (const std::atomic<std::uint64_t>* v :
         {&setup.minNoteCount, &setup.maxNoteCount, &setup.minPitchOffset})
        key.add(static_cast<std::uint64_t>(v->load()));
    key.add(setup.zoomVertical);
    key.add(setup.scrollVertical);
    for (const juce::Colour colour : {owner.backgroundColor, owner.gridColor, owner.subdivisionColor,
                                      owner.outlineColor, owner.noteColor, owner.selectionColor})
        key.add(colour.getARGB());
    key.add(model.pressed.value ? 1u : 0u);
    key.add(model.hitDown.value.x);
    key.add(model.hitChange.value.x);
    return key;
}

int PianoRoll::ElementsComponent::pictureScale(juce::Graphics& g) {
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!(scale >= 1.0f) || scale > 8.0f || scale != std::floor(scale))
        return 0;
    return static_cast<int>(scale);
}

bool PianoRoll::ElementsComponent::drawsPicture(juce::Graphics& g) const {
    // The picture holds the grid too, so it is used only when the grid covers this component.
    return InAVisibleWindow(*this) && owner.gridCoversElements() && pictureScale(g) != 0;
}

bool PianoRoll::ElementsComponent::pictureIsCurrent() const {
    // Needs a picture painted at a nonzero scale; unlike paint, the font is not compared here.
    return _lastScale != 0 && _shownPicture.isValid() && pictureKey(_lastScale) == _pictureKey;
}

void PianoRoll::ElementsComponent::paint(juce::Graphics& g) {
    if (!InAVisibleWindow(*this))
        return;
    // Runs before the key is built, so the grid zoom and render count in the key are the values
    // after the grid follows the zoom.
    owner.gridComponent.followZoom();
    const int scale = drawsPicture(g) ? pictureScale(g) : 0;
    // Stays 0 after a direct paint; startOverlay and pictureIsCurrent read it.
    _lastScale = scale;
    if (scale == 0) {
        paintLayer(g);
        return;
    }
    const juce::Font font = g.getCurrentFont();
    const PictureKey key = pictureKey(scale);
    // The font is not part of the key, so it is compared on its own.
    if (!_shownPicture.isValid() || !(key == _pictureKey) || !(font == _pictureFont)) {
        renderPicture(scale, font);
        _pictureKey = key;
        _pictureFont = font;
    }
    // drawImage takes the current opacity; the picture must cover what lies under it fully.
    g.setOpacity(1.0f);
    // The image is scale times the component size, so drawing it into the local bounds puts one
    // image pixel on each physical pixel.
    g.drawImage(_shownPicture, getLocalBounds().toFloat());
}

// Resizes both images only when the size changes, lays the grid down, paints the layer with
// `_drawingPicture` set, then copies the result into the opaque image and records the count and
// time taken.
void PianoRoll::ElementsComponent::renderPicture(int scale, const juce::Font& font) {
    const double started = juce::Time::getMillisecondCounterHiRes();
    const int w = getWidth() * scale;
    const int h = getHeight() * scale;
    if (!_picture.isValid() || _picture.getWidth() != w || _picture.getHeight() != h) {
        // The ARGB surface starts clear; the RGB copy is left uncleared because the loop below
        // writes every pixel of it.
        _picture = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        _shownPicture = juce::Image(juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    }
    {
        // This Graphics lives in its own block, so it is gone before the pixels are read below.
        juce::Graphics picture(_picture);
        // Scaling lets the layer code keep working in logical coordinates.
        picture.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));
        picture.setFont(font);
        // When the grid's strip images cannot be used, the surface is cleared and the grid paints
        // itself under the layer.
        if (!writeGridUnder(scale)) {
            _picture.clear(_picture.getBounds());
            paintGridUnder(picture);
        }
        // Set only around paintLayer, so overlays started in it write straight into `_picture`.
        _drawingPicture = true;
        paintLayer(picture);
        _drawingPicture = false;
    }
    // The grid under it leaves every pixel opaque: an opaque copy is drawn by copying, not blending.
    const juce::Image::BitmapData from(_picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to(_shownPicture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y) {
        const auto* source = reinterpret_cast<const juce::PixelARGB*>(from.getLinePointer(y));
        juce::uint8* target = to.getLinePointer(y);
        for (int x = 0; x < w; ++x)
            reinterpret_cast<juce::PixelRGB*>(target + x * to.pixelStride)->set(source[x]);
    }
    ++pictureRenders;
    // Milliseconds spent on this render.
    _pictureCostMs = juce::Time::getMillisecondCounterHiRes() - started;
}

void PianoRoll::ElementsComponent::paintGridUnder(juce::Graphics& g) {
    GridComponent& grid = owner.gridComponent;
    const juce::Graphics::ScopedSaveState saved(g);
    // Moves the origin to the grid's place relative to this component and clips to the grid, so
    // the strips land where they do on screen.
    g.setOrigin(grid.getPosition() - getPosition());
    if (g.reduceClipRegion(grid.getLocalBounds()))
        grid.paintStrips(g);
}

// Rebuilds the grid's pixels from its one-row time-line image and one-column pitch-row image;
// returns false, writing nothing, unless both are valid, match the grid's size and the grid covers
// this whole component.
bool PianoRoll::ElementsComponent::writeGridUnder(int scale) {
    const GridComponent& grid = owner.gridComponent;
    const juce::Image& timeLines = grid.timeLinesImage;
    const juce::Image& pitchRows = grid.pitchRowsImage;
    const juce::Rectangle<int> covered = grid.getBounds().getIntersection(getBounds()) - getPosition();
    if (!timeLines.isValid() || timeLines.getWidth() != grid.getWidth() || !pitchRows.isValid() ||
        pitchRows.getHeight() != grid.getHeight() || covered != getLocalBounds())
        return false;
    // The pixels the grid's paint gives: each strip pixel's colour over the whole height (all
    // opaque: the background is), then the rows whose strip pixel is not clear blended over
    // the whole width.
    const juce::Point<int> origin = grid.getPosition() - getPosition();
    const int width = getWidth() * scale;
    // One picture row of strip colours: at scale 2 and width 100 it holds 200 pixels, each strip
    // pixel repeated twice.
    _gridRow.resize(static_cast<std::size_t>(width));
    {
        const juce::Image::BitmapData strip(timeLines, juce::Image::BitmapData::readOnly);
        for (int x = 0; x < getWidth(); ++x) {
            // Component x becomes grid x by subtracting the grid's offset.
            const juce::PixelARGB pixel = strip.getPixelColour(x - origin.x, 0).getPixelARGB();
            std::fill_n(_gridRow.begin() + x * scale, scale, pixel);
        }
    }
    const juce::Image::BitmapData picture(_picture, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData rows(pitchRows, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < getHeight(); ++y) {
        // Each logical row fills `scale` picture rows, each starting from a copy of the strip row.
        const juce::Colour rowColour = rows.getPixelColour(0, y - origin.y);
        const juce::PixelARGB pixel = rowColour.getPixelARGB();
        for (int k = 0; k < scale; ++k) {
            auto* line = reinterpret_cast<juce::PixelARGB*>(picture.getLinePointer(y * scale + k));
            std::copy(_gridRow.begin(), _gridRow.end(), line);
            // Rows whose pitch colour is fully clear keep the strip copy.
            if (rowColour.getAlpha() == 0)
                continue;
            // Opaque rows overwrite the line; partly clear ones blend pixel by pixel.
            if (pixel.getAlpha() >= 0xFF)
                std::fill_n(line, width, pixel);
            else
                for (int x = 0; x < width; ++x)
                    line[x].blend(pixel);
        }
    }
    return true;
}

// While the picture renders the overlay always targets it at `_lastScale`; otherwise begin can
// refuse, and callers then draw through the Graphics.
PixelOverlay* PianoRoll::ElementsComponent::startOverlay(juce::Graphics& g) {
    if (_drawingPicture) {
        _overlay.beginOn(_picture, _lastScale);
        return &_overlay;
    }
    return _overlay.begin(getWidth(), getHeight(), g) ? &_overlay : nullptr;
}

// Drawing order sets what covers what: selection, notes, lanes, then markers on top.
void PianoRoll::ElementsComponent::paintLayer(juce::Graphics& g) {
    const PianoRollData::Setup& setup = owner.viewModel.data->setup;
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    paintSelection(g, width, height);
    if (setup.showNotes.load())
        paintNotes(g, width);
    paintLanes(g);
    paintMarkers(g, width, height);
}

void PianoRoll::ElementsComponent::paintSelection(juce::Graphics& g, float width, float height) {
    const PianoRollData::Setup& setup = owner.viewModel.data->setup;
    const bool mode = setup.selectionMode.load();
    const float start = setup.selectionFractionStart.load();
    const float end = setup.selectionFractionEnd.load();
    // SelectionBand gives a rectangle only when there is a band to show.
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

// Fills come from the draw proxy under its mutex; outlines come from the frames the last refresh
// placed, one per note shown.
void PianoRoll::ElementsComponent::paintNotes(juce::Graphics& g, float width) {
    using namespace PianoRollGeometry;
    const PianoRollData::Setup& setup = owner.viewModel.data->setup;
    {
        // Into the picture, the fills are written straight, the same pixels as the renderer's.
        PixelOverlay* straight = _drawingPicture ? startOverlay(g) : nullptr;
        // The lock covers only the fill loop; the block ends before the outlines.
        std::lock_guard<std::mutex> lock(owner.drawProxy.mutex);
        for (const DrawProxy::Element& element : owner.drawProxy.elements) {
            // An element the overlay cannot take falls back to the Graphics fill.
            if (straight != nullptr && straight->fillRectangles(element.rects, element.color))
                continue;
            g.setColour(element.color);
            g.fillRectList(element.rects);
        }
    }
    // The fills are the draw proxy's; here come the outlines of the full notes and the start
    // lines of the held ones, where the last refresh placed them.
    const bool colorMode = setup.colorMode.load();
    const bool selectionMode = setup.selectionMode.load();
    const float start = setup.selectionFractionStart.load();
    const float end = setup.selectionFractionEnd.load();
    // Opaque whole-pixel outlines go through the overlay: tens of thousands of notes would
    // otherwise cost a path fill each.
    const bool opaque = colorMode || owner.outlineColor.isOpaque();
    PixelOverlay* overlay = opaque ? startOverlay(g) : nullptr;
    juce::Colour colour = owner.outlineColor;
    g.setColour(colour);
    for (const PlacedFrame& placed : owner._placedFrames) {
        // Full notes are skipped when HasOutline says no; other kinds are always drawn.
        if (placed.placed.kind == NoteKind::Full &&
            !HasOutline(placed.placed, selectionMode, start, end, width))
            continue;
        // The Graphics colour follows along so the drawRect fallback uses the same colour.
        if (colorMode) {
            colour = NoteLineColour(placed.channel);
            g.setColour(colour);
        }
        if (overlay != nullptr)
            overlay->outline(placed.frame, colour);
        else
            g.drawRect(placed.frame, 1);
    }
    // One transfer after all outlines, in place of one drawing call per note.
    if (overlay != nullptr)
        overlay->drawTo(g);
}

// Holds one overlay in `_laneOverlay` for every lane of this call; it is reset to null at the end
// so lanes only use it here.
void PianoRoll::ElementsComponent::paintLanes(juce::Graphics& g) {
    const PianoRollData::Setup& setup = owner.viewModel.data->setup;
    PianoRollDisplayBuffer& shown = owner.shownBuffer;
    // Dense lanes and their labels go through the overlay, in drawing order; their spans blend
    // with each other there before the overlay blends with what lies under it.
    if (_drawingPicture) {
        // In the picture, the overlay is laid over what is already drawn there.
        _overlay.beginOver(_picture, _lastScale);
        _laneOverlay = &_overlay;
    } else {
        _laneOverlay = startOverlay(g);
    }
    // Lanes are drawn in this order: controller, poly pressure, program change, aftertouch, pitch
    // bend.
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

// Sorts the lane's values in place, turns them into points, and draws them as per-column spans
// when dense or as one stroked path when sparse, then adds the lane's label unless in overview.
void PianoRoll::ElementsComponent::_paintContinuousElement(PianoRollDisplayBuffer::ContinuousElement& lane,
                                                           juce::Graphics& g) {
    if (lane.values.empty())
        return;
    using Value = PianoRollDisplayBuffer::ContinuousElement::Value;
    const auto byPosition = [](const Value& a, const Value& b) { return a.position < b.position; };
    // Sorted once, the values stay sorted for every later picture of the same copy.
    if (!std::is_sorted(lane.values.begin(), lane.values.end(), byPosition))
        std::sort(lane.values.begin(), lane.values.end(), byPosition);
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
    // Dense lanes gathered so far must reach the Graphics before this lane is drawn over them.
    if (!dense && _laneOverlay != nullptr) {
        // What the overlay holds lies under this lane.
        _laneOverlay->flush(g);
    }
    if (dense) {
        const std::vector<ColumnSpan> spans = LaneColumnSpans(points, getWidth(), LaneThickness / 2.0f);
        // The overlay may be null when it could not start; the spans then become one-pixel-wide
        // rectangles.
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
    // Overview pictures carry no labels.
    if (setup.isOverview.load())
        return;
    // Labels are cached by name alone, so a label keeps the colours it was first made with.
    if (const juce::Image* label = labelFor(lane.name, colorMode ? colour : owner.outlineColor, g)) {
        // The label's box is placed from the lane's first point.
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

// Makes each label once at the physical pixel scale and keeps it in the view's cache; with no size
// from LabelImageSize it returns null and caches nothing.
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
        // Text size follows the pixel scale: 14 at scale 1, 28 at scale 2.
        label.setFont(juce::Font(14.0f * scale));
        label.drawText(juce::String(name), image.getBounds(), juce::Justification::centred, true);
        found = owner.labelCache.emplace(name, image).first;
    }
    // A cached but invalid image gives null, so callers skip the label.
    return found->second.isValid() ? &found->second : nullptr;
}

// Draws up to three marker rows, each as full-height lines, grey boxes and a shared
// outline-and-letter face, through the overlay when it starts.
void PianoRoll::ElementsComponent::paintMarkers(juce::Graphics& g, float width, float height) {
    const PianoRollData::Setup& setup = owner.viewModel.data->setup;
    const PianoRollDisplayBuffer& shown = owner.shownBuffer;
    const int wholeHeight = static_cast<int>(height);
    // The rows refer to the shown buffer's vectors rather than copying them.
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
    PixelOverlay* overlay = startOverlay(g);
    const auto fill = [&](const juce::Rectangle<int>& r, juce::Colour colour) {
        if (overlay != nullptr) {
            overlay->fill(r, colour);
        } else {
            g.setColour(colour);
            g.fillRect(r);
        }
    };
    // Hidden rows keep empty column lists.
    std::array<std::vector<int>, 3> rowColumns;
    for (std::size_t r = 0; r < rowColumns.size(); ++r)
        if (rows[r].shown)
            rowColumns[r] = MarkerColumns(rows[r].positions, width);
    // A line over the whole height hides every line drawn before it in its column: in the
    // overlay, a column's line is drawn by the last row that has one there.
    std::vector<std::uint8_t> lastLineRow(overlay != nullptr ? static_cast<std::size_t>(getWidth()) : 0u,
                                          0xFF);
    for (std::size_t r = 0; r < rowColumns.size(); ++r)
        for (const int x : rowColumns[r])
            if (x >= 0 && x < getWidth())
                lastLineRow[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(r);
    std::vector<int> lineColumns;
    for (std::size_t r = 0; r < rowColumns.size(); ++r) {
        const auto& row = rows[r];
        if (!row.shown || row.positions.empty())
            continue;
        const MarkerRowLayout layout = MarkerRowLayoutOf(row.row, height);
        const std::vector<int>& columns = rowColumns[r];
        // Nothing is drawn when the height is under one pixel; in the overlay a column is passed
        // on only when this row owns its last line, or when it lies off the component.
        const auto lines = [&] {
            if (wholeHeight <= 0)
                return;
            if (overlay != nullptr) {
                lineColumns.clear();
                for (const int x : columns)
                    if (x < 0 || x >= getWidth() || lastLineRow[static_cast<std::size_t>(x)] == r)
                        lineColumns.push_back(x);
                overlay->fillColumns(lineColumns, 0, wholeHeight, juce::Colours::white);
                return;
            }
            for (const int x : columns)
                fill({x, 0, 1, wholeHeight}, juce::Colours::white);
        };
        // The layout decides whether a row's lines lie under or over its boxes.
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
        const MarkerFace& face = markerFace(layout.letter, g);
        // Images take the current colour's opacity; faces stay opaque.
        g.setOpacity(1.0f);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int x = columns[i];
            if (overlay != nullptr)
                overlay->blend(face.sprite, x, layout.boxTop);
            else
                g.drawImage(face.image,
                            juce::Rectangle<int>(x, layout.boxTop, MarkerBoxSize, MarkerBoxSize).toFloat());
        }
    }
    if (overlay != nullptr)
        overlay->drawTo(g);
}

// Faces are cached per letter and rebuilt only when the pixel scale or font changes, so each paint
// mostly copies them.
const PianoRoll::ElementsComponent::MarkerFace& PianoRoll::ElementsComponent::markerFace(char letter,
                                                                                         juce::Graphics& g) {
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const juce::Font font = g.getCurrentFont();
    // The unsigned cast keeps letters above 127 from giving a negative index.
    MarkerFace& face = _markerFaces[static_cast<unsigned char>(letter)];
    if (face.image.isValid() && face.scale == scale && face.font == font)
        return face;
    // For example, scale 1.5 gives a side of round(1.5 × MarkerBoxSize), never less than one
    // pixel.
    const int side = std::max(1, juce::roundToInt(static_cast<float>(MarkerBoxSize) * scale));
    face = {juce::Image(juce::Image::ARGB, side, side, true), scale, font, {}};
    juce::Graphics box(face.image);
    // Drawing in box units lets the outline and letter fill the physical-size image.
    box.addTransform(
        juce::AffineTransform::scale(static_cast<float>(side) / static_cast<float>(MarkerBoxSize)));
    box.setColour(juce::Colours::white);
    box.drawRect(0, 0, MarkerBoxSize, MarkerBoxSize, 1);
    box.setFont(font);
    box.drawText(juce::String::charToString(static_cast<juce::juce_wchar>(letter)),
                 juce::Rectangle<int>(0, 0, MarkerBoxSize, MarkerBoxSize), juce::Justification::centred,
                 true);
    // The overlay copies this sprite; direct drawing uses the image.
    face.sprite = PixelOverlay::SpriteOf(face.image);
    return face;
}

} // namespace sp::View
