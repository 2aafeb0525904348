/*
 * Computes the piano roll's background grid: how wide the scrolling layer is, where it sits
 * relative to the record head, and where vertical time lines and horizontal row lines fall. The
 * layer, offset and line functions pass their sizes through SaneSize and their zoom through
 * EffectiveZoom, so loop bounds and int conversions stay limited whatever the host reports.
 */
#include "pianoroll/GridGeometry.h"

#include "pianoroll/DrawingGeometry.h"

#include <algorithm>
#include <cmath>

namespace sp::GridGeometry {

using DrawingGeometry::SaneSize;

float EffectiveZoom(float zoomHorizontal) {
    // The layer is then at most 11 view widths: a view of 500 at zoom 0.1 gives 500 + 5000.
    return std::isfinite(zoomHorizontal) ? std::clamp(zoomHorizontal, 0.1f, 1.0f) : 1.0f;
}

int LayerWidth(int viewWidth, float zoomHorizontal) {
    const int view = SaneSize(viewWidth);
    if (view <= 0)
        return 0;
    const float width = static_cast<float>(view);
    return view + static_cast<int>(std::ceil(width / EffectiveZoom(zoomHorizontal)));
}

float RecordHeadX(float viewWidth, float originPosition, float lengthSeconds) {
    // An origin of 0 puts the head at viewWidth, and an origin equal to the length puts it at 0.
    return (2.0f * viewWidth) * (1.0f - originPosition / lengthSeconds) * 0.5f;
}

int LayerOffset(float viewWidth, float recordHeadX, float majorDivisions, float zoomHorizontal,
                int layerWidth) {
    viewWidth = SaneSize(viewWidth);
    if (!(viewWidth > 0.0f))
        return 0;
    const double twice = 2.0 * static_cast<double>(majorDivisions);
    // When twice the divisions exceed the view width, the whole double width is one unit. With
    // width 400 and 4 divisions the unit is 100, so a head at 250 gives an offset of 50 at zoom 1.
    const double divisions = twice > static_cast<double>(viewWidth) ? 1.0 : twice;
    const float unit = static_cast<float>(2.0 * static_cast<double>(viewWidth) / divisions);
    const float offset = std::fmod(recordHeadX, unit) * (1.0f / EffectiveZoom(zoomHorizontal));
    // In double: any int layer width is exact there, so the result always fits.
    const double room = std::max(0.0, static_cast<double>(layerWidth) - static_cast<double>(viewWidth));
    if (!std::isfinite(offset))
        return 0;
    // Capped to the layer's width beyond the view, so the view never runs past the layer's end.
    return static_cast<int>(std::clamp(static_cast<double>(offset), 0.0, room));
}

TimeLines ComputeTimeLines(const GridSetup::TimeBase& base, float zoomHorizontal, float spanWidth,
                           float stripWidth) {
    spanWidth = SaneSize(spanWidth);
    stripWidth = SaneSize(stripWidth);
    const float w = spanWidth < 2.0f ? 1.0f : spanWidth;
    float majors = 2.0f * base.majorDivisions;
    float subdivisions = base.subdivisions;
    // Too many lines for half the width: fall back to 10 subdivisions across one sixtieth as many
    // majors.
    if (majors * subdivisions > w / 2.0f) {
        majors = 2.0f * base.majorDivisions / 60.0f;
        subdivisions = 10.0f;
    }
    if (majors > w / 2.0f)
        majors = 1.0f;
    if (majors * subdivisions > w)
        subdivisions = 1.0f;

    TimeLines lines;
    const float zoom = EffectiveZoom(zoomHorizontal);
    // Zoom 1 gives a shift of 0, zoom 0.5 gives 0.5 of a unit.
    const float off = std::fmod(0.5f / zoom + 0.5f, 1.0f);
    // A major count that is not positive, or fewer than half a subdivision, would keep positions
    // from growing, so no lines are made.
    if (!(majors > 0.0f) || !(subdivisions >= 0.5f) || !std::isfinite(majors * subdivisions))
        return lines;
    const auto at = [&](float i, float j) {
        return ((i * subdivisions + j) / (majors * subdivisions) / zoom - off) * w;
    };
    // Lines lie at least a pixel apart and both widths are limited, so both loops end within
    // the strip: positions grow with j, and the first past the strip ends the row.
    for (float i = 0.0f; at(i, 0.0f) < stripWidth; i += 1.0f) {
        for (float j = 0.0f; j < subdivisions; j += 1.0f) {
            const float x = at(i, j);
            if (!(x < stripWidth))
                break;
            if (x < 0.0f)
                continue;
            if (j == 0.0f)
                lines.main.push_back(x);
            else
                lines.subdivision.push_back(std::round(x));
        }
    }
    return lines;
}

std::vector<float> ComputeRowLines(std::uint64_t rows, float height) {
    std::vector<float> lines;
    height = SaneSize(height);
    const float h = height < 2.0f ? 1.0f : height;
    // Rows closer than 2 pixels give no lines at all: 100 rows need a height of at least 200.
    if (rows == 0 || static_cast<double>(h) < 2.0 * static_cast<double>(rows))
        return lines;
    lines.reserve(rows);
    for (std::uint64_t r = 0; r < rows; ++r)
        lines.push_back(static_cast<float>(r) / static_cast<float>(rows) * h);
    return lines;
}

} // namespace sp::GridGeometry
