/*
 * Turns a piano roll display setup and a layer size into pixel geometry. It first works out the
 * pitch axis (row count, bottom pitch, row height) from the vertical zoom and scroll. NoteLayoutOf
 * bundles that axis with the sizes, shown channels and colour mode, and PlaceNote reads the layout
 * to place each display-buffer note or drop it. The rectangle functions turn a placed note into
 * the band, outline or start line for its kind, and GroupByColour batches coloured rectangles so
 * each colour is drawn once. The setup is read only in PitchAxisSettingsOf and NoteLayoutOf.
 */
#include "pianoroll/PianoRollGeometry.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace sp::PianoRollGeometry {

using DrawingGeometry::SaneSize;

namespace {

/// Row counts beyond this are cut to it: a loaded state may hold any count, and a float at the
/// top of the 64-bit range does not convert back to an integer.
constexpr float MaxRows = 16777216.0f;

// A NaN or infinite zoom or scroll becomes 0 here, so it never reaches the float-to-integer
// conversion of the row count.
float FiniteOrZero(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

// The bounds may come in either order, so a setup whose minimum count exceeds its maximum still
// gives std::clamp a valid range.
float ClampBetween(float value, float a, float b) {
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

} // namespace

PitchAxisSettings PitchAxisSettingsOf(const PianoRollData::Setup& setup) {
    return {setup.minNoteCount.load(), setup.maxNoteCount.load(), setup.minPitchOffset.load(),
            setup.zoomVertical, setup.scrollVertical};
}

PitchAxis ComputePitchAxis(const PitchAxisSettings& settings, float height) {
    height = SaneSize(height);
    const double minCount = static_cast<double>(settings.minNoteCount);
    const double maxCount = static_cast<double>(settings.maxNoteCount);
    const double zoom = FiniteOrZero(settings.zoomVertical);
    // Zoom 0 gives the maximum count and zoom 1 the minimum: with 25 and 127, zoom 0.5 gives 127 +
    // 0.5 × (25 − 127) = 76 rows.
    const float counted = ClampBetween(static_cast<float>(maxCount + zoom * (minCount - maxCount)),
                                       static_cast<float>(minCount), static_cast<float>(maxCount));
    PitchAxis axis;
    // Cut to MaxRows before converting, and truncated toward zero, so 76.6 becomes 76 rows.
    axis.rows = static_cast<std::uint64_t>(std::min(counted, MaxRows));

    const double minOffset = static_cast<double>(settings.minPitchOffset);
    const double rows = static_cast<double>(axis.rows);
    const double scroll = FiniteOrZero(settings.scrollVertical);
    // Scroll 0 puts the minimum pitch offset at the bottom and scroll 1 puts the row count there:
    // with offset 0 and 76 rows, scroll 0.5 gives 38.
    axis.offset = ClampBetween(static_cast<float>(minOffset + scroll * (rows - minOffset)),
                               static_cast<float>(minOffset), static_cast<float>(rows));
    // With no rows the default height of 1 stays and nothing divides by zero; 600 px over 76 rows
    // gives about 7.9, while 50 px over 127 rows gives 0.39, raised to 1.
    if (axis.rows != 0)
        axis.rowHeight = std::max(1.0f, static_cast<float>(static_cast<double>(height) / rows));
    return axis;
}

NoteLayout NoteLayoutOf(const PianoRollData::Setup& setup, float width, float height) {
    NoteLayout layout;
    layout.width = SaneSize(width);
    layout.height = SaneSize(height);
    layout.axis = ComputePitchAxis(PitchAxisSettingsOf(setup), layout.height);
    for (std::size_t i = 0; i < layout.shownChannels.size(); ++i)
        layout.shownChannels[i] = setup.showChannel[i].load();
    layout.colorMode = setup.colorMode.load();
    return layout;
}

std::optional<PlacedNote> PlaceNote(const PianoRollDisplayBuffer::NoteElement& note,
                                    const NoteLayout& layout) {
    const PitchAxis& axis = layout.axis;
    // The channel range is checked first because it guards the channel − 1 index into
    // shownChannels.
    if (note.channel < 1 || note.channel > 16 || !layout.shownChannels[note.channel - 1u] || axis.rows == 0)
        return std::nullopt;
    const float pitch = static_cast<float>(note.pitch);
    const float rows = static_cast<float>(axis.rows);
    if (pitch < axis.offset || pitch > axis.offset + rows)
        return std::nullopt;
    // The finiteness check keeps a NaN position out of the pixel arithmetic. A start of 1 or more
    // lies at or beyond the right edge.
    if (!std::isfinite(note.start) || !std::isfinite(note.length) || !(note.start < 1.0f))
        return std::nullopt;

    PlacedNote placed;
    placed.x = note.start * layout.width;
    placed.w = note.length * layout.width;
    // A note begun left of the edge is cut there: start −0.25, length 0.5, width 400 gives x −100,
    // w 200, then x 0, w 100.
    if (placed.x <= 0.0f) {
        placed.w += placed.x;
        placed.x = 0.0f;
        // Not a number when both ends lie beyond any float.
        if (!(placed.w > 0.0f))
            return std::nullopt;
    }
    // A note that ends where it starts, or lasts less than a pixel, still shows. Only a held
    // note, drawn to the right edge whatever its width, can reach the limit.
    placed.w = std::clamp(placed.w, MinimumNoteWidth, DrawingGeometry::SizeLimit);
    // Pitch counts up from the bottom: height 600, offset 38, 76 rows and pitch 60 give y = 600 −
    // 22 × 600 / 76 ≈ 426.3.
    placed.y = layout.height -
               static_cast<float>((static_cast<double>(pitch) - axis.offset) * layout.height / axis.rows);
    // A length past 1 reaches beyond the right edge, so the note is drawn as held.
    placed.kind = note.length > 1.0f ? NoteKind::Held : NoteKind::Full;

    placed.fill.byChannel = layout.colorMode;
    if (layout.colorMode) {
        placed.fill.hue = ChannelHue(note.channel);
        placed.fill.saturation = 0.9f;
    }
    placed.fill.brightness = note.velocity;
    placed.fill.alpha = placed.kind == NoteKind::Held ? HeldNoteAlpha : 0xFF;
    return placed;
}

Rect FullNoteRect(const PlacedNote& note, const NoteLayout& layout) {
    return {note.x, note.y, note.w, layout.axis.rowHeight};
}

Rect HeldNoteRect(const PlacedNote& note, const NoteLayout& layout) {
    // The left edge is floored and the width taken up to the layout's width, so the band ends
    // exactly at the right edge.
    const float left = std::floor(note.x);
    return {left, std::floor(note.y), layout.width - left, std::ceil(layout.axis.rowHeight)};
}

Rect NoteOutlineRect(const PlacedNote& note, const NoteLayout& layout) {
    return {std::floor(note.x), std::floor(note.y), std::ceil(note.w), std::ceil(layout.axis.rowHeight)};
}

Rect HeldNoteStartLine(const PlacedNote& note, const NoteLayout& layout) {
    return {std::floor(note.x), 0.0f, 1.0f, layout.height};
}

bool HasOutline(const PlacedNote& note, bool selectionMode, float selectionStart, float selectionEnd,
                float width) {
    if (!selectionMode)
        return true;
    const float left = std::floor(note.x);
    // The comparisons are strict: a note starting exactly on a selection edge gets no outline.
    return selectionStart * width < left && left < selectionEnd * width;
}

std::vector<ColourGroup> GroupByColour(const std::vector<ColouredRect>& rects) {
    std::vector<ColourGroup> groups;
    std::unordered_map<std::uint32_t, std::size_t> groupOfColour;
    for (const ColouredRect& rect : rects) {
        // try_emplace inserts only the first time a colour is seen, recording the index its new
        // group will take.
        const auto [found, added] = groupOfColour.try_emplace(rect.argb, groups.size());
        if (added)
            groups.push_back({rect.argb, {}});
        groups[found->second].rects.push_back(rect.rect);
    }
    return groups;
}

} // namespace sp::PianoRollGeometry
