/*
 * Runs the grid, note and element geometry functions over tables of odd float and int sizes and
 * checks that every result is finite and bounded. Counts and offsets must stay non-negative and
 * within a multiple of SizeLimit or IntSizeLimit, and coordinates must lie inside the strip, the
 * rows or the columns they belong to. The Sane overloads are the shared bound for floats, float
 * rectangles and int rectangles. Most tests nest loops so that each odd size meets every other.
 */
#include "pianoroll/ElementGeometry.h"
#include "pianoroll/GridGeometry.h"
#include "pianoroll/PianoRollGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

// A host may size a view oddly. Whatever the size, the geometry ends, stays defined (the
// sanitizer build checks that) and hands its drawing code finite values within reach of
// int. Every entry gets every odd size of the table, crossed where two sizes meet.

namespace {

using namespace sp;
using DrawingGeometry::SizeLimit;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float Max = std::numeric_limits<float>::max();

// Zero, negative, a denormal (1e-40), a size far above any limit (3e8), the largest float, NaN and
// both infinities.
const std::vector<float> OddSizes = {0.0f, -1.0f, 0.5f, 1e-40f, 3e8f, -3e8f, Max, NaN, Inf, -Inf};
// Both ends of the int range, plus sizes a little above a hundred million in each direction.
const std::vector<int> OddIntSizes = {0, -1, 1, 300'000'000, -300'000'000, INT_MAX, INT_MIN};

/// Finite and no further out than the limit allows for a sum of a few sizes.
bool Sane(float v) {
    // Sixteen times the limit leaves room for a value that is the sum of a few clamped sizes.
    return std::isfinite(v) && std::fabs(v) <= 16.0f * SizeLimit;
}

bool Sane(const DrawingGeometry::Rect& r) {
    return Sane(r.x) && Sane(r.y) && Sane(r.width) && Sane(r.height);
}

bool Sane(const DrawingGeometry::IntRect& r) {
    // Each int converts to a finite float, so for an IntRect only its size against the bound
    // matters.
    return Sane(static_cast<float>(r.x)) && Sane(static_cast<float>(r.y)) &&
           Sane(static_cast<float>(r.width)) && Sane(static_cast<float>(r.height));
}

TEST(OddSizes, GridLayerWidthAndOffsetStayInsideIntAndCoverTheView) {
    for (const int view : OddIntSizes)
        for (const float zoom : OddSizes) {
            const int layer = GridGeometry::LayerWidth(view, zoom);
            EXPECT_GE(layer, 0) << view << " at zoom " << zoom;
            // The layer stays within eleven times IntSizeLimit for any view and zoom; only for a
            // view inside the limit must it also reach twice the view.
            EXPECT_LE(layer, 11 * DrawingGeometry::IntSizeLimit) << view << " at zoom " << zoom;
            if (view > 0 && view <= DrawingGeometry::IntSizeLimit) {
                EXPECT_GE(layer, 2 * view) << view << " at zoom " << zoom;
            }
        }
    // The layer width is taken as given, sane or not: the offset never leaves it.
    for (const float view : OddSizes)
        for (const float head : OddSizes)
            for (const int layer : OddIntSizes)
                for (const float divisions : {0.0f, 10.0f, NaN, Inf, 3e8f}) {
                    const int offset = GridGeometry::LayerOffset(view, head, divisions, 0.1f, layer);
                    EXPECT_GE(offset, 0);
                    // For a zero or negative layer width the offset can only be 0.
                    EXPECT_LE(static_cast<double>(offset), std::max(0.0, static_cast<double>(layer)))
                        << view << " " << head << " " << layer << " " << divisions;
                }
}

TEST(OddSizes, TimeLinesEndWithinTheStrip) {
    const auto check = [](const GridSetup::TimeBase& base, float zoom, float span, float strip) {
        const GridGeometry::TimeLines lines = GridGeometry::ComputeTimeLines(base, zoom, span, strip);
        // An infinite strip is clamped to SizeLimit, so no line may lie beyond that.
        const float right = std::min(strip, SizeLimit);
        // Lines lie at least a pixel apart.
        EXPECT_LE(lines.main.size() + lines.subdivision.size(), 2 * static_cast<std::size_t>(SizeLimit) + 2);
        const auto inside = [right](float x) { return x >= 0.0f && x <= right; };
        EXPECT_TRUE(std::all_of(lines.main.begin(), lines.main.end(), inside) &&
                    std::all_of(lines.subdivision.begin(), lines.subdivision.end(), inside))
            << "span " << span << ", strip " << strip << ", base " << base.majorDivisions << " by "
            << base.subdivisions;
    };
    for (const float span : OddSizes)
        for (const float strip : OddSizes)
            for (const float zoom : {1.0f, 0.1f})
                check({10.0f, 10.0f}, zoom, span, strip);
    for (const float majors : OddSizes)
        for (const float subdivisions : OddSizes)
            check({majors, subdivisions}, 0.5f, 800.0f, 1200.0f);
    // Few majors of very many subdivisions: the rows end at the strip's end.
    check({1e-3f, 1e9f}, 1.0f, 1e6f, 1e6f);
    check({1e-30f, 1e30f}, 1.0f, 2.0f, Inf);
}

TEST(OddSizes, RowLinesAreFiniteAndInsideTheLimit) {
    // The last count is the largest uint64_t.
    for (const std::uint64_t rows :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{127}, ~std::uint64_t{0}})
        for (const float height : OddSizes) {
            const std::vector<float> lines = GridGeometry::ComputeRowLines(rows, height);
            EXPECT_LE(lines.size(), static_cast<std::size_t>(SizeLimit));
            EXPECT_TRUE(
                std::all_of(lines.begin(), lines.end(), [](float y) { return y >= 0.0f && y <= SizeLimit; }))
                << rows << " rows over " << height;
        }
    // A non-finite height leaves no room to divide into rows, so no line is drawn.
    EXPECT_TRUE(GridGeometry::ComputeRowLines(25, NaN).empty());
    EXPECT_TRUE(GridGeometry::ComputeRowLines(25, Inf).empty());
}

TEST(OddSizes, NotesAreFiniteRectangles) {
    PianoRollData::Setup setup;
    using Note = PianoRollDisplayBuffer::NoteElement;
    // Each note is start, length, velocity, pitch, channel and 0, with starts far left of the
    // view, lengths up to the largest float, pitches 0 and 127 and a denormal length.
    const std::vector<Note> notes = {
        {0.25f, 0.5f, 1.0f, 60, 1, 0},    {-0.5f, 2.0f, 1.0f, 60, 1, 0},  {0.0f, 0.0f, 1.0f, 60, 1, 0},
        {-Max, Max, 1.0f, 60, 1, 0},      {-1e38f, 0.5f, 1.0f, 60, 1, 0}, {0.999f, Max, 1.0f, 0, 1, 0},
        {0.5f, 1e-40f, 0.5f, 127, 16, 0},
    };
    for (const float width : OddSizes)
        for (const float height : OddSizes) {
            const PianoRollGeometry::NoteLayout layout =
                PianoRollGeometry::NoteLayoutOf(setup, width, height);
            // Whatever the view size, a row is at least a pixel high.
            EXPECT_TRUE(Sane(layout.axis.rowHeight) && layout.axis.rowHeight >= 1.0f)
                << width << " by " << height;
            for (const Note& note : notes) {
                const auto placed = PianoRollGeometry::PlaceNote(note, layout);
                // PlaceNote returns nothing for a note that is not drawn; only placed notes have
                // rectangles to check.
                if (!placed)
                    continue;
                EXPECT_TRUE(Sane(placed->x) && Sane(placed->y) && Sane(placed->w))
                    << note.start << " + " << note.length << " on " << width << " by " << height;
                for (const auto& rect : {PianoRollGeometry::FullNoteRect(*placed, layout),
                                         PianoRollGeometry::HeldNoteRect(*placed, layout),
                                         PianoRollGeometry::NoteOutlineRect(*placed, layout),
                                         PianoRollGeometry::HeldNoteStartLine(*placed, layout)})
                    EXPECT_TRUE(Sane(rect))
                        << note.start << " + " << note.length << " on " << width << " by " << height;
            }
        }
}

TEST(OddSizes, ElementLayerShapesAreFiniteAndWithinReach) {
    for (const float width : OddSizes)
        for (const float height : OddSizes) {
            for (const float end : {0.0f, 0.5f, 1.0f, NaN, Inf}) {
                const auto band = ElementGeometry::SelectionBand(true, 0.25f, end, width, height);
                // Either shape may be absent, and an end of NaN or infinity must not yield a
                // rectangle out of range.
                EXPECT_TRUE(!band || Sane(*band)) << width << " by " << height << " to " << end;
                const auto outline =
                    ElementGeometry::DragOutline(true, 0.25f, 0.5f, false, true, 0.1f, end, width, height);
                EXPECT_TRUE(!outline || Sane(*outline)) << width << " by " << height << " to " << end;
            }
            for (const auto row : {ElementGeometry::MarkerRow::SystemCommon,
                                   ElementGeometry::MarkerRow::Realtime, ElementGeometry::MarkerRow::SysEx})
                EXPECT_TRUE(Sane(static_cast<float>(ElementGeometry::MarkerRowLayoutOf(row, height).boxTop)));
            // A marker at the largest float must still give a column that fits the bound.
            for (const int column : ElementGeometry::MarkerColumns({{0.0f}, {0.5f}, {1.0f}, {Max}}, width))
                EXPECT_TRUE(Sane(static_cast<float>(column)));

            const std::vector<PianoRollDisplayBuffer::ContinuousElement::Value> values = {
                {0.0f, 0.0f}, {0.25f, 1.0f}, {0.5f, Max}, {0.75f, -Max}, {1.0f, 0.5f}};
            const std::vector<DrawingGeometry::Point> points =
                ElementGeometry::LanePoints(values, width, height, true);
            for (const DrawingGeometry::Point& p : points) {
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << width << " by " << height;
                EXPECT_TRUE(Sane(ElementGeometry::LabelBox(p)));
            }
        }

    // Points at the extremes of float, on either side of the view.
    const std::vector<DrawingGeometry::Point> lane = {{-Max, -Max}, {0.5f, 10.0f}, {3e8f, Max}, {Max, 0.0f}};
    const auto checkSpans = [&lane](int width, float half) {
        const std::vector<ElementGeometry::ColumnSpan> spans =
            ElementGeometry::LaneColumnSpans(lane, width, half);
        // A zero or negative width leaves no valid column, so then the list of spans must be
        // empty.
        const int columns = std::min(width, DrawingGeometry::IntSizeLimit);
        EXPECT_TRUE(std::all_of(spans.begin(), spans.end(),
                                [columns](const ElementGeometry::ColumnSpan& span) {
                                    return span.column >= 0 && span.column < columns && Sane(span.top) &&
                                           Sane(span.bottom) && span.top <= span.bottom;
                                }))
            << width << " at " << half;
    };
    // The widest layers cost a span per column: each once.
    for (const int width : OddIntSizes)
        checkSpans(width, 1.0f);
    for (const float half : OddSizes)
        checkSpans(100, half);

    for (const float scale : OddSizes) {
        const auto size = ElementGeometry::LabelImageSize(scale);
        // A scale may give no image size; any size given must be positive and within the bound.
        EXPECT_TRUE(!size || (Sane(*size) && size->width > 0 && size->height > 0)) << scale;
    }
}

} // namespace
