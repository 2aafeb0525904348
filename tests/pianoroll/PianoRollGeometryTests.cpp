/*
 * Tests how the piano roll lays out pitches and notes. ComputePitchAxis turns the pitch-axis
 * settings and a view height into a row count, an offset and a row height. PlaceNote uses a
 * NoteLayout built from that axis to place a note or hide it, and the rectangle functions draw
 * from the placed note. Further tests cover fills by velocity or channel, outlines in selection
 * mode and grouping rectangles by colour. LayoutOf and NoteAt build inputs with all channels
 * shown, and each case is checked against worked pixel values.
 */
#include "pianoroll/GridGeometry.h"
#include "pianoroll/PianoRollGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace sp::PianoRollGeometry;
using Note = sp::PianoRollDisplayBuffer::NoteElement;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

TEST(PitchAxis, RowsOffsetAndRowHeightFromTheSetup) {
    struct Case {
        PitchAxisSettings settings;
        float height;
        std::uint64_t rows;
        float offset, rowHeight;
    };
    // Zoom 0 shows the larger count of 127 rows, zoom 1 the smaller 25, and zoom 0.5 halfway
    // between, 127 − 51 = 76; 760 / 76 gives rows of 10. With the counts swapped, zoom 0 still
    // shows 127, and 250 / 127 = 1.9685039. 36 / 127 is under a pixel, so rows are 1.
    const Case cases[] = {
        // The defaults show 127 rows from pitch 0.
        {{25, 127, 0, 0.0f, 0.0f}, 254.0f, 127, 0.0f, 2.0f},
        {{25, 127, 0, 1.0f, 0.0f}, 250.0f, 25, 0.0f, 10.0f},
        {{25, 127, 0, 0.5f, 0.0f}, 760.0f, 76, 0.0f, 10.0f},
        // Scrolled to the top: the bottom row is n rows up.
        {{25, 127, 0, 1.0f, 1.0f}, 250.0f, 25, 25.0f, 10.0f},
        {{25, 127, 10, 1.0f, 0.5f}, 250.0f, 25, 17.5f, 10.0f},
        // Counts in either order.
        {{127, 25, 0, 1.0f, 0.0f}, 250.0f, 127, 0.0f, 1.9685039f},
        // Rows are never lower than a pixel.
        {{25, 127, 0, 0.0f, 0.0f}, 36.0f, 127, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const PitchAxis axis = ComputePitchAxis(c.settings, c.height);
        EXPECT_EQ(axis.rows, c.rows) << c.settings.zoomVertical;
        EXPECT_FLOAT_EQ(axis.offset, c.offset) << c.settings.scrollVertical;
        EXPECT_FLOAT_EQ(axis.rowHeight, c.rowHeight) << c.height;
    }
}

TEST(PitchAxis, NonFiniteZoomOrScrollCountsAsZeroAndHugeCountsStayFinite) {
    const PitchAxis plain = ComputePitchAxis({25, 127, 0, 0.0f, 0.0f}, 430.0f);
    for (const float bad : {NaN, Inf, -Inf}) {
        const PitchAxis axis = ComputePitchAxis({25, 127, 0, bad, bad}, 430.0f);
        // NaN and infinite zoom or scroll must give the same axis as zoom and scroll of 0.
        EXPECT_EQ(axis.rows, plain.rows);
        EXPECT_EQ(axis.offset, plain.offset);
        EXPECT_EQ(axis.rowHeight, plain.rowHeight);
    }
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const PitchAxis huge = ComputePitchAxis({most, most, most, 0.5f, 0.5f}, 430.0f);
    EXPECT_GT(huge.rows, 0u);
    EXPECT_TRUE(std::isfinite(huge.offset));
    // With the largest counts the rows cannot be a pixel high, so the row height is held at 1.
    EXPECT_EQ(huge.rowHeight, 1.0f);
}

NoteLayout LayoutOf(float width, float height, PitchAxisSettings settings = {}) {
    NoteLayout layout;
    layout.width = width;
    layout.height = height;
    layout.axis = ComputePitchAxis(settings, height);
    layout.shownChannels.fill(true);
    return layout;
}

Note NoteAt(float start, float length, std::uint8_t pitch = 60, std::uint8_t channel = 1,
            float velocity = 1.0f) {
    // Fields in order: start, length, velocity, pitch, channel and a trailing 0.
    return {start, length, velocity, pitch, channel, 0};
}

TEST(NotePlacement, PositionsOnTheDefaultAxis) {
    // 127 rows of 2 pixels: pitch 127 fills the top row, pitch 1 the bottom one, pitch 0 lies
    // just below the bottom edge.
    const NoteLayout layout = LayoutOf(1000.0f, 254.0f);
    struct Case {
        Note note;
        float x, y, w;
    };
    // x is start times 1000 and y is (127 − pitch) × 2, so pitch 60 lies at 134. A note from −0.1
    // to 0.2 is drawn from 0 and is 200 wide, and 0.0004 of 1000 is under a pixel, so it is
    // widened to 1.
    const Case cases[] = {
        {NoteAt(0.25f, 0.5f, 127), 250.0f, 0.0f, 500.0f},
        {NoteAt(0.25f, 0.5f, 1), 250.0f, 252.0f, 500.0f},
        {NoteAt(0.25f, 0.5f, 0), 250.0f, 254.0f, 500.0f},
        // Started left of the view: drawn from 0, shortened.
        {NoteAt(-0.1f, 0.3f), 0.0f, 134.0f, 200.0f},
        {NoteAt(0.0f, 0.01f), 0.0f, 134.0f, 10.0f},
        // Ending where it starts, or lasting less than a pixel: one pixel wide.
        {NoteAt(0.5f, 0.0f), 500.0f, 134.0f, 1.0f},
        {NoteAt(0.5f, 0.0004f), 500.0f, 134.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const auto placed = PlaceNote(c.note, layout);
        ASSERT_TRUE(placed) << c.note.start << " " << int(c.note.pitch);
        EXPECT_FLOAT_EQ(placed->x, c.x);
        EXPECT_FLOAT_EQ(placed->y, c.y);
        EXPECT_FLOAT_EQ(placed->w, c.w);
        EXPECT_EQ(FullNoteRect(*placed, layout), (Rect{c.x, c.y, c.w, 2.0f}));
    }
}

TEST(NotePlacement, HiddenNotes) {
    NoteLayout layout = LayoutOf(1000.0f, 250.0f, {25, 127, 10, 1.0f, 0.0f}); // pitches 10 to 35
    layout.shownChannels[4] = false;
    const Note hidden[] = {
        NoteAt(-0.3f, 0.3f),        // ends at the left edge
        NoteAt(-0.5f, 0.2f),        // ends before it
        NoteAt(1.0f, 0.1f),         // starts at the right edge
        NoteAt(0.2f, 0.1f, 9),      // below the rows
        NoteAt(0.2f, 0.1f, 36),     // above them
        NoteAt(0.2f, 0.1f, 20, 0),  // channels 1 to 16 only
        NoteAt(0.2f, 0.1f, 20, 17), //
        NoteAt(0.2f, 0.1f, 20, 5),  // channel 5 hidden
        NoteAt(NaN, 0.1f, 20),      //
        NoteAt(0.2f, NaN, 20),      //
        NoteAt(-Inf, Inf, 20),      //
    };
    for (const Note& note : hidden)
        EXPECT_FALSE(PlaceNote(note, layout))
            << note.start << " " << int(note.pitch) << " " << int(note.channel);
    EXPECT_TRUE(PlaceNote(NoteAt(0.2f, 0.1f, 10), layout));
    EXPECT_TRUE(PlaceNote(NoteAt(0.2f, 0.1f, 35), layout));
}

TEST(NotePlacement, EqualNoteCountsOfZeroDrawNoNotesAndNoRowLines) {
    for (const float height : {0.0f, 1.0f, 430.0f}) {
        const NoteLayout layout = LayoutOf(932.0f, height, {0, 0, 0, 0.5f, 0.5f});
        EXPECT_EQ(layout.axis.rows, 0u);
        EXPECT_TRUE(std::isfinite(layout.axis.rowHeight));
        EXPECT_TRUE(std::isfinite(layout.axis.offset));
        for (int pitch = 0; pitch < 128; ++pitch) {
            // With zero rows no pitch has a row, whether the note ends inside the view or beyond
            // it.
            EXPECT_FALSE(PlaceNote(NoteAt(0.5f, 0.1f, static_cast<std::uint8_t>(pitch)), layout)) << pitch;
            EXPECT_FALSE(PlaceNote(NoteAt(0.5f, 1.1f, static_cast<std::uint8_t>(pitch)), layout)) << pitch;
        }
        // Zero rows also draw no row lines, at any height.
        EXPECT_TRUE(sp::GridGeometry::ComputeRowLines(layout.axis.rows, height).empty());
    }
}

TEST(NotePlacement, HeldNotesRunToTheRightEdgeAtHalfAlpha) {
    const NoteLayout layout = LayoutOf(1000.0f, 250.0f, {25, 127, 0, 1.0f, 0.0f}); // rows of 10
    // Starting at 0.4005 places x at 400, not 400.5. Pitch 12 in rows of 10 lies at (25 − 12) × 10
    // = 130, and a length of 1.1 is placed as held.
    const auto held = PlaceNote(NoteAt(0.4005f, 1.1f, 12, 1, 0.5f), layout);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->kind, NoteKind::Held);
    EXPECT_EQ(held->fill.alpha, 0x80);
    // A held note is drawn from its start to the right edge, 1000 − 400 = 600 wide, whatever its
    // length.
    EXPECT_EQ(HeldNoteRect(*held, layout), (Rect{400.0f, 130.0f, 600.0f, 10.0f}));
    EXPECT_EQ(HeldNoteStartLine(*held, layout), (Rect{400.0f, 0.0f, 1.0f, 250.0f}));

    const auto full = PlaceNote(NoteAt(0.4005f, 1.0f, 12), layout);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->kind, NoteKind::Full);
    EXPECT_EQ(full->fill.alpha, 0xFF);
    // The full note's outline keeps its whole length of 1.0 × 1000 pixels, beyond the view's right
    // edge.
    EXPECT_EQ(NoteOutlineRect(*full, layout), (Rect{400.0f, 130.0f, 1000.0f, 10.0f}));
}

TEST(NotePlacement, FillByAccentOrByChannel) {
    NoteLayout layout = LayoutOf(100.0f, 127.0f);
    const auto accent = PlaceNote(NoteAt(0.1f, 0.1f, 60, 16, 0.75f), layout);
    ASSERT_TRUE(accent);
    EXPECT_FALSE(accent->fill.byChannel);
    // Without colour mode, the fill's brightness is the note's velocity.
    EXPECT_EQ(accent->fill.brightness, 0.75f);

    layout.colorMode = true;
    struct Case {
        std::uint8_t channel;
        float hue;
    };
    // Channel 1 is red, as its button.
    for (const Case& c : {Case{1, 0.0f}, Case{8, 0.4375f}, Case{16, 0.9375f}}) {
        const auto placed = PlaceNote(NoteAt(0.1f, 0.1f, 60, c.channel, 0.25f), layout);
        ASSERT_TRUE(placed);
        EXPECT_TRUE(placed->fill.byChannel);
        EXPECT_EQ(placed->fill.hue, c.hue);
        EXPECT_EQ(placed->fill.saturation, 0.9f);
        EXPECT_EQ(placed->fill.brightness, 0.25f);
    }
}

TEST(NotePlacement, OutlinesInSelectionModeOnlyForStartsStrictlyInside) {
    const NoteLayout layout = LayoutOf(1000.0f, 127.0f);
    struct Case {
        float start;
        bool outlined;
    };
    // Selection 0.2 to 0.6 of 1000 pixels: whole-pixel starts 201 to 599.
    for (const Case& c : {Case{0.2f, false}, Case{0.2005f, false}, Case{0.201f, true}, Case{0.5999f, true},
                          Case{0.6f, false}, Case{0.1f, false}}) {
        const auto placed = PlaceNote(NoteAt(c.start, 0.1f), layout);
        ASSERT_TRUE(placed);
        EXPECT_EQ(HasOutline(*placed, true, 0.2f, 0.6f, 1000.0f), c.outlined) << c.start;
        // Outside selection mode every placed note is outlined.
        EXPECT_TRUE(HasOutline(*placed, false, 0.2f, 0.6f, 1000.0f));
    }
}

TEST(ColourGroups, SameColourSharesOneGroupInOrder) {
    const Rect a{0, 0, 1, 1}, b{1, 0, 1, 1}, c{2, 0, 1, 1}, d{3, 0, 1, 1};
    // Groups follow the order in which each ARGB value first appears; 0xFF0000FE differs from
    // 0xFF0000FF in one bit and so gets its own group.
    const auto groups = GroupByColour({{0xFF0000FF, a}, {0x80FF0000, b}, {0xFF0000FF, c}, {0xFF0000FE, d}});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].argb, 0xFF0000FFu);
    EXPECT_EQ(groups[0].rects, (std::vector<Rect>{a, c}));
    EXPECT_EQ(groups[1].argb, 0x80FF0000u);
    EXPECT_EQ(groups[1].rects, (std::vector<Rect>{b}));
    EXPECT_EQ(groups[2].rects, (std::vector<Rect>{d}));
    EXPECT_TRUE(GroupByColour({}).empty());
}

} // namespace
