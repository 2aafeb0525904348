// The piano roll's pure geometry at any sizes, settings and element values.
//
// Input: little-endian 32-bit words read in a fixed order, zero once the input ends: the grid
// layer's sizes, zoom and base, the row count and height; the element layer's width and height;
// the display setup's row fields and up to eight notes (a count first); a selection and a drag,
// up to eight markers (a count first), the lane's columns, stroke and label scale; then lane
// values, two words each, until the input ends.
//
// Checks: every entry returns (no size loops), and everything it hands to drawing is finite and
// near enough to the views to reach int: layer widths and offsets cover the view and fit the
// layer, lines lie inside their strip, rectangles, columns, points and spans are finite and
// within the limit of the geometry. The sanitizers check that no conversion is undefined.

#include "FuzzCheck.h"

#include "pianoroll/ElementGeometry.h"
#include "pianoroll/GridGeometry.h"
#include "pianoroll/PianoRollGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace sp;
using fuzzsupport::check;

/// Sums of a few limited sizes stay within this.
constexpr float Reach = 16.0f * DrawingGeometry::SizeLimit;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}

    bool done() const { return _at >= _size; }

    // Built up in the word itself: g++ 12 at -O3 takes a four-byte array filled in a loop for
    // a write past its end.
    std::uint32_t bits() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= static_cast<std::uint32_t>(next()) << shift;
        return value;
    }
    float real() {
        const std::uint32_t b = bits();
        float value;
        std::memcpy(&value, &b, sizeof value);
        return value;
    }
    int whole() {
        const std::uint32_t b = bits();
        int value;
        std::memcpy(&value, &b, sizeof value);
        return value;
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(bits()); }

private:
    std::uint8_t next() { return _at < _size ? _data[_at++] : 0; }

    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

bool within(float v) {
    return std::isfinite(v) && std::fabs(v) <= Reach;
}

bool within(const DrawingGeometry::Rect& r) {
    return within(r.x) && within(r.y) && within(r.width) && within(r.height);
}

bool within(const DrawingGeometry::IntRect& r) {
    return within(static_cast<float>(r.x)) && within(static_cast<float>(r.y)) &&
           within(static_cast<float>(r.width)) && within(static_cast<float>(r.height));
}

void checkGrid(Input& in) {
    const int view = in.whole();
    const float zoom = in.real();
    const float head = in.real();
    const float divisions = in.real();
    const int layer = GridGeometry::LayerWidth(view, zoom);
    check(layer >= 0 && layer <= 11 * DrawingGeometry::IntSizeLimit, "the layer width is sane");
    if (view > 0 && view <= DrawingGeometry::IntSizeLimit)
        check(layer >= 2 * view, "the layer covers twice the view");
    const float viewWidth = static_cast<float>(view);
    const int offset = GridGeometry::LayerOffset(viewWidth, head, divisions, zoom, layer);
    check(offset >= 0 &&
              offset <= std::max(0, layer - std::max(0, std::min(view, DrawingGeometry::IntSizeLimit))),
          "the offset keeps the view covered");
    check(std::isfinite(GridGeometry::EffectiveZoom(zoom)), "the zoom is finite");

    const GridSetup::TimeBase base{in.real(), in.real()};
    const float span = in.real();
    const float strip = in.real();
    const GridGeometry::TimeLines lines = GridGeometry::ComputeTimeLines(base, zoom, span, strip);
    const float right = std::min(strip, DrawingGeometry::SizeLimit);
    for (const std::vector<float>* row : {&lines.main, &lines.subdivision})
        for (const float x : *row)
            check(x >= 0.0f && x <= right, "time lines lie inside the strip");

    std::uint64_t rows = in.bits();
    rows = rows << 32 | in.bits();
    const float height = in.real();
    const std::vector<float> rowLines = GridGeometry::ComputeRowLines(rows, height);
    check(rowLines.size() <= rows, "no more row lines than rows");
    for (const float y : rowLines)
        check(y >= 0.0f && y <= DrawingGeometry::SizeLimit, "row lines lie inside the limit");
}

void checkNotes(Input& in, float width, float height) {
    PianoRollData::Setup setup;
    setup.minNoteCount.store(in.bits());
    setup.maxNoteCount.store(in.bits());
    setup.minPitchOffset.store(in.bits());
    setup.zoomVertical = in.real();
    setup.scrollVertical = in.real();
    const PianoRollGeometry::NoteLayout layout = PianoRollGeometry::NoteLayoutOf(setup, width, height);
    check(within(layout.axis.rowHeight) && layout.axis.rowHeight >= 1.0f, "the row height is sane");
    check(std::isfinite(layout.axis.offset), "the pitch offset is finite");

    for (int n = in.byte() % 9; n > 0; --n) {
        PianoRollDisplayBuffer::NoteElement note;
        note.start = in.real();
        note.length = in.real();
        note.velocity = in.real();
        note.pitch = in.byte();
        note.channel = static_cast<std::uint8_t>(in.byte() % 18);
        const auto placed = PianoRollGeometry::PlaceNote(note, layout);
        if (!placed)
            continue;
        check(within(placed->x) && within(placed->y) && within(placed->w), "a placed note is sane");
        for (const auto& rect : {PianoRollGeometry::FullNoteRect(*placed, layout),
                                 PianoRollGeometry::HeldNoteRect(*placed, layout),
                                 PianoRollGeometry::NoteOutlineRect(*placed, layout),
                                 PianoRollGeometry::HeldNoteStartLine(*placed, layout)})
            check(within(rect), "note rectangles are sane");
    }
}

void checkElements(Input& in, float width, float height) {
    const float start = in.real();
    const float end = in.real();
    const float down = in.real();
    const float current = in.real();
    if (const auto band = ElementGeometry::SelectionBand(true, start, end, width, height))
        check(within(*band), "the selection band is sane");
    if (const auto outline =
            ElementGeometry::DragOutline(true, start, end, false, true, down, current, width, height))
        check(within(*outline), "the drag outline is sane");
    for (const auto row : {ElementGeometry::MarkerRow::SystemCommon, ElementGeometry::MarkerRow::Realtime,
                           ElementGeometry::MarkerRow::SysEx})
        check(within(static_cast<float>(ElementGeometry::MarkerRowLayoutOf(row, height).boxTop)),
              "marker boxes are sane");

    std::vector<PianoRollDisplayBuffer::OtherElement> markers;
    for (int n = in.byte() % 9; n > 0; --n)
        markers.push_back({in.real()});
    for (const int column : ElementGeometry::MarkerColumns(markers, width))
        check(within(static_cast<float>(column)), "marker columns are sane");

    const int columns = in.whole();
    const float half = in.real();
    const float scale = in.real();
    std::vector<PianoRollDisplayBuffer::ContinuousElement::Value> values;
    while (!in.done() && values.size() < 256)
        values.push_back({in.real(), in.real()});
    std::sort(values.begin(), values.end(),
              [](const auto& a, const auto& b) { return a.position < b.position; });
    const std::vector<DrawingGeometry::Point> points =
        ElementGeometry::LanePoints(values, width, height, true);
    for (const DrawingGeometry::Point& p : points)
        check(std::isfinite(p.x) && std::isfinite(p.y), "lane points are finite");
    if (!points.empty())
        check(within(ElementGeometry::LabelBox(points.front())), "the label box is sane");
    const int lastColumn = std::clamp(columns, 0, DrawingGeometry::IntSizeLimit) - 1;
    for (const ElementGeometry::ColumnSpan& span : ElementGeometry::LaneColumnSpans(points, columns, half))
        check(span.column >= 0 && span.column <= lastColumn && within(span.top) && within(span.bottom) &&
                  span.top <= span.bottom,
              "lane spans are sane");
    if (const auto size = ElementGeometry::LabelImageSize(scale))
        check(within(*size) && size->width > 0 && size->height > 0, "the label image size is sane");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    checkGrid(in);
    const float width = in.real();
    const float height = in.real();
    checkNotes(in, width, height);
    checkElements(in, width, height);
    return 0;
}
