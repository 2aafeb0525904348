#pragma once

#include "pianoroll/DrawingGeometry.h"
#include "pianoroll/PianoRollData.h"
#include "pianoroll/PianoRollDisplayBuffer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Where the piano roll draws its notes, as pure functions of the display setup and the
// layer's size, so that the drawing code only converts and paints.
namespace sp::PianoRollGeometry {

using DrawingGeometry::Rect;

/// The pitch rows shown: `rows` rows above the pitch `offset`, each `rowHeight` high.
struct PitchAxis {
    /// 0 when nothing can be shown (equal note counts of 0): no notes, no row lines.
    std::uint64_t rows = 0;
    float offset = 0.0f;
    float rowHeight = 1.0f;
};

/// The fields of a display setup that decide the pitch axis.
struct PitchAxisSettings {
    std::uint64_t minNoteCount = 25;
    std::uint64_t maxNoteCount = 127;
    std::uint64_t minPitchOffset = 0;
    float zoomVertical = 0.0f;
    float scrollVertical = 0.0f;
};

PitchAxisSettings PitchAxisSettingsOf(const PianoRollData::Setup& setup);

/// Rows n between the two note counts by the vertical zoom, the pitch at the bottom by the
/// vertical scroll, and the row height, at least one pixel. A zoom or scroll that is not a
/// finite number counts as 0, so a loaded state never turns a NaN into a row count; so does
/// a negative or non-finite height, and one beyond 1e6 pixels counts as 1e6.
PitchAxis ComputePitchAxis(const PitchAxisSettings& settings, float height);

/// How a note's fill colour is made: the accent (or, by channel, the hue of its channel at
/// saturation 0.9) at the note's velocity as brightness, with the alpha replaced.
struct NoteFill {
    bool byChannel = false;
    /// ChannelHue of the note's channel when byChannel.
    float hue = 0.0f;
    float saturation = 0.0f;
    float brightness = 0.0f;
    std::uint8_t alpha = 0xFF;
};

/// Held notes (still sounding) run from their start to the right edge at half alpha.
enum class NoteKind { Full, Held };

constexpr std::uint8_t HeldNoteAlpha = 0x80;
constexpr float ChannelHueStep = 0.0625f;

/// The hue of a channel (1 to 16) as its channel button shows it: red for channel 1, then one
/// step further round the wheel per channel. Channels out of range take channel 1's.
constexpr float ChannelHue(std::uint8_t channel) {
    return channel >= 1 && channel <= 16 ? static_cast<float>(channel - 1) * ChannelHueStep : 0.0f;
}
/// The narrowest a visible note is drawn, in pixels.
constexpr float MinimumNoteWidth = 1.0f;

/// What the note layout reads besides the pitch axis.
struct NoteLayout {
    float width = 0.0f;
    float height = 0.0f;
    PitchAxis axis;
    /// Index = channel - 1.
    std::array<bool, 16> shownChannels{};
    /// Notes coloured by channel.
    bool colorMode = false;
};

/// Sizes as the pitch axis takes its height: 0 when negative or not finite, at most 1e6.
NoteLayout NoteLayoutOf(const PianoRollData::Setup& setup, float width, float height);

/// One visible note: its left edge x (0 at the least), width w and top y.
struct PlacedNote {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    NoteKind kind = NoteKind::Full;
    NoteFill fill;
};

/// The note where the layout shows it; none when it is hidden: channel outside 1 to 16 or not
/// shown, pitch outside the rows, start at or after the right edge, nothing left of it after
/// the left edge, no rows, or a position that is not a finite number.
std::optional<PlacedNote> PlaceNote(const PianoRollDisplayBuffer::NoteElement& note,
                                    const NoteLayout& layout);

/// The filled rectangle of a full note: (x, y, w, row height).
Rect FullNoteRect(const PlacedNote& note, const NoteLayout& layout);
/// The filled band of a held note, whole pixels from its start to the right edge.
Rect HeldNoteRect(const PlacedNote& note, const NoteLayout& layout);
/// The outline of a full note, whole pixels around its rectangle.
Rect NoteOutlineRect(const PlacedNote& note, const NoteLayout& layout);
/// The one-pixel line over the whole height at a held note's start.
Rect HeldNoteStartLine(const PlacedNote& note, const NoteLayout& layout);

/// Whether a full note gets its outline: always outside selection mode; in it only when its
/// whole-pixel start lies strictly inside the selection.
bool HasOutline(const PlacedNote& note, bool selectionMode, float selectionStart, float selectionEnd,
                float width);

/// A rectangle with its colour as 32-bit ARGB.
struct ColouredRect {
    std::uint32_t argb = 0;
    Rect rect;
};

/// The rectangles of one colour, in their order.
struct ColourGroup {
    std::uint32_t argb = 0;
    std::vector<Rect> rects;
};

/// Rectangles grouped by equal colour, so that each colour is drawn once; groups come in the
/// order of their colour's first rectangle.
std::vector<ColourGroup> GroupByColour(const std::vector<ColouredRect>& rects);

} // namespace sp::PianoRollGeometry
