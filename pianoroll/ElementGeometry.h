#pragma once

#include "pianoroll/DrawingGeometry.h"
#include "pianoroll/PianoRollDisplayBuffer.h"

#include <optional>
#include <vector>

// Where the piano roll's element layer draws the selection, the lanes with their labels and
// the marker rows of system messages, as pure functions of fractions and the layer's size.
namespace sp::ElementGeometry {

using DrawingGeometry::IntRect;
using DrawingGeometry::Point;

/// v at the nearest whole pixel, ties to even. Values far outside any view are limited first
/// and not-a-number gives 0, so the conversion is always defined.
int RoundToPixel(float v);

/// The band between two fractions of the width, over the whole height, in whole pixels; none
/// when the ends are equal or either is not a finite number.
std::optional<IntRect> FractionBand(float from, float to, float width, float height);

/// The filled selection band: in selection mode, between the selection's ends.
std::optional<IntRect> SelectionBand(bool selectionMode, float start, float end, float width, float height);

/// The outline of the range being dragged, from the press to the current pointer x (fractions
/// of the width): only while pressed, never on the overview, and not while the selection
/// covers exactly the whole width.
std::optional<IntRect> DragOutline(bool selectionMode, float start, float end, bool isOverview, bool pressed,
                                   float downX, float currentX, float width, float height);

/// The three marker rows, bottom-up from the height: system common, realtime, SysEx.
enum class MarkerRow { SystemCommon, Realtime, SysEx };

struct MarkerRowLayout {
    /// Top of the 20-pixel boxes: trunc(height - 60), - 40 and - 20.
    int boxTop = 0;
    /// "C", "R" or "S".
    char letter = ' ';
    /// The system common row draws its boxes only on a layer at least 60 high, after its lines;
    /// the other rows draw their boxes first, their lines over them.
    bool boxes = true;
    bool linesOverBoxes = true;
};

constexpr int MarkerBoxSize = 20;

MarkerRowLayout MarkerRowLayoutOf(MarkerRow row, float height);

/// trunc(position * width) of each marker, in order; positions that are not finite numbers are
/// left out, and a marker at the same whole pixel as the one before it is listed once, since
/// it would be drawn exactly over it.
std::vector<int> MarkerColumns(const std::vector<PianoRollDisplayBuffer::OtherElement>& markers, float width);

/// The points of a lane's line through its values (sorted by position): the first at its own
/// level; each next one at least one pixel after the last used value, at the level of the
/// value before it when more than 20 pixels lie between them, else at its own. A lane whose
/// channel is hidden (or outside 1 to 16) keeps only its first point. No points without values
/// or with a first point that is not finite; later points that are not finite are left out.
std::vector<Point>
LanePoints(const std::vector<PianoRollDisplayBuffer::ContinuousElement::Value>& sortedValues, float width,
           float height, bool channelShown);

/// What a lane's stroke covers in one pixel column: the line's lowest and highest level over
/// the column, widened by half the stroke's thickness.
struct ColumnSpan {
    int column = 0;
    float top = 0.0f;
    float bottom = 0.0f;
};

/// The lane's line through its points (in order of x), reduced to one span per pixel column
/// from 0 to width - 1, in order of column: a lane with many points per pixel then costs one
/// rectangle per column instead of a stroked segment per point. Columns the line does not
/// reach have no span; fewer than two points give none. Widths beyond 1e6 pixels count as
/// 1e6, a thickness that is negative or not a finite number as 0, and levels are limited to
/// 1e6 pixels either way.
std::vector<ColumnSpan> LaneColumnSpans(const std::vector<Point>& points, int width, float halfThickness);

/// Where a lane's 30 by 20 label goes: just left of the lane's first point, centred on it,
/// never left of the layer's edge.
IntRect LabelBox(Point firstPoint);

/// The pixel size of a label image at a display scale (2 on a double-density screen);
/// none when a side would have no pixels.
std::optional<IntRect> LabelImageSize(float scale);

} // namespace sp::ElementGeometry
