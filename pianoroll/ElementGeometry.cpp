/*
 * Turns fractions of the layer's width and height into pixel geometry for the piano roll's element
 * layer: selection and drag bands, marker row layouts and columns, lane lines reduced to one span
 * per column, and label boxes. Each float that becomes an int first passes through Limited, which
 * clamps to plus or minus SizeLimit and maps not-a-number to 0, so the cast is always defined.
 * SelectionBand gates DragOutline, and LanePoints yields points of the form that LaneColumnSpans
 * and LabelBox take.
 */
#include "pianoroll/ElementGeometry.h"

#include <algorithm>
#include <cmath>

namespace sp::ElementGeometry {

namespace {

using DrawingGeometry::SaneSize;
using DrawingGeometry::SizeLimit;

/// Not-a-number gives 0.
float Limited(float v) {
    return std::isnan(v) ? 0.0f : std::clamp(v, -SizeLimit, SizeLimit);
}

int TruncateToPixel(float v) {
    // The cast truncates toward zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int>(Limited(v));
}

} // namespace

int RoundToPixel(float v) {
    return static_cast<int>(std::nearbyint(Limited(v)));
}

std::optional<IntRect> FractionBand(float from, float to, float width, float height) {
    const float a = from * width;
    const float b = to * width;
    // Infinite products, such as a fraction times an infinite width, give no band instead of one
    // clamped to the limit.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(height) || a == b)
        return std::nullopt;
    const float lo = Limited(std::min(a, b));
    const float hi = Limited(std::max(a, b));
    // Both ends are limited, so the width is at most twice the limit and fits.
    const int bandWidth = static_cast<int>(std::nearbyint(hi - lo));
    return IntRect{RoundToPixel(lo), 0, bandWidth, RoundToPixel(height)};
}

std::optional<IntRect> SelectionBand(bool selectionMode, float start, float end, float width, float height) {
    if (!selectionMode || start == end)
        return std::nullopt;
    return FractionBand(start, end, width, height);
}

std::optional<IntRect> DragOutline(bool selectionMode, float start, float end, bool isOverview, bool pressed,
                                   float downX, float currentX, float width, float height) {
    if (!SelectionBand(selectionMode, start, end, width, height) || isOverview || !pressed)
        return std::nullopt;
    // Compared on the products, so start 1 with end 0 also counts as covering the whole width.
    if (std::min(start * width, end * width) == 0.0f && std::max(start * width, end * width) == width)
        return std::nullopt;
    return FractionBand(downX, currentX, width, height);
}

MarkerRowLayout MarkerRowLayoutOf(MarkerRow row, float height) {
    switch (row) {
    case MarkerRow::SystemCommon:
        // Height 100 puts the box tops at 40, 60 and 80 for system common, realtime and SysEx;
        // only this row tests the height.
        return {TruncateToPixel(height - 60.0f), 'C', height >= 60.0f, false};
    case MarkerRow::Realtime:
        return {TruncateToPixel(height - 40.0f), 'R', true, true};
    case MarkerRow::SysEx:
        break;
    }
    // SysEx, and any enum value not listed, gets the bottom row.
    return {TruncateToPixel(height - 20.0f), 'S', true, true};
}

std::vector<int> MarkerColumns(const std::vector<PianoRollDisplayBuffer::OtherElement>& markers,
                               float width) {
    std::vector<int> columns;
    for (const PianoRollDisplayBuffer::OtherElement& marker : markers) {
        const float x = marker.position * width;
        if (!std::isfinite(x))
            continue;
        const int column = TruncateToPixel(x);
        // Only a column equal to the one just before it is merged, so unsorted markers at columns
        // 5, 7, 5 stay three entries.
        if (columns.empty() || columns.back() != column)
            columns.push_back(column);
    }
    return columns;
}

std::vector<Point>
LanePoints(const std::vector<PianoRollDisplayBuffer::ContinuousElement::Value>& sortedValues, float width,
           float height, bool channelShown) {
    std::vector<Point> points;
    if (sortedValues.empty())
        return points;
    const auto levelOf = [height](float value) { return (1.0f - value) * height; };
    const Point first{sortedValues.front().position * width, levelOf(sortedValues.front().value)};
    if (!std::isfinite(first.x) || !std::isfinite(first.y))
        return points;
    points.push_back(first);
    if (!channelShown)
        return points;
    // Starting at -1 lets the first pair through even when the first value lies at x 0, since 0 -
    // (-1) is exactly 1.
    float lastX = -1.0f;
    for (std::size_t i = 1; i < sortedValues.size(); ++i) {
        const float xp = width * sortedValues[i - 1].position;
        // Written as a negated test so a not-a-number distance also skips; values under a pixel
        // after the last used one are dropped, thinning dense lanes.
        if (!(xp - lastX >= 1.0f))
            continue;
        const float xc = width * sortedValues[i].position;
        // A gap over 20 pixels draws a step: values at x 10 and x 50 put the new point at x 50
        // with the level of the value at x 10.
        const float level = xc - xp > 20.0f ? sortedValues[i - 1].value : sortedValues[i].value;
        const float y = levelOf(level);
        if (!std::isfinite(xc) || !std::isfinite(y))
            continue;
        points.push_back({xc, y});
        // lastX records the previous value's x, not xc, so the spacing test compares the starts of
        // consecutive used pairs.
        lastX = xp;
    }
    return points;
}

std::vector<ColumnSpan> LaneColumnSpans(const std::vector<Point>& points, int width, float halfThickness) {
    std::vector<ColumnSpan> spans;
    // One entry per column is kept below: the width decides the memory.
    width = SaneSize(width);
    halfThickness = SaneSize(halfThickness);
    if (points.size() < 2 || width <= 0)
        return spans;
    const float right = static_cast<float>(width);
    // One entry per column, empty while top > bottom.
    std::vector<ColumnSpan> columns(static_cast<std::size_t>(width), ColumnSpan{0, 1.0f, 0.0f});
    for (std::size_t i = 1; i < points.size(); ++i) {
        Point a = points[i - 1];
        Point b = points[i];
        // Ordering each segment by x lets points that run backwards still fill the columns between
        // them.
        if (b.x < a.x)
            std::swap(a, b);
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y) ||
            b.x < 0.0f || a.x >= right)
            continue;
        // A vertical segment gets slope 0 and levelAt keeps a.y; its ends still come from both
        // points, since from and to then equal a.x and b.x.
        const float slope = b.x > a.x ? (b.y - a.y) / (b.x - a.x) : 0.0f;
        const auto levelAt = [&](float x) { return b.x > a.x ? a.y + (x - a.x) * slope : a.y; };
        const int first = static_cast<int>(std::floor(std::max(a.x, 0.0f)));
        // b.x is capped at the right edge so a segment past it ends in column width - 1; a segment
        // from x 2.5 to 4.2 covers columns 2, 3 and 4.
        const int last = std::min(width - 1, static_cast<int>(std::floor(std::min(b.x, right))));
        for (int c = first; c <= last; ++c) {
            const float from = std::max(a.x, static_cast<float>(c));
            const float to = std::min(b.x, static_cast<float>(c + 1));
            // Where a column edge is the point itself, the point's own level is used instead of
            // recomputing it through the slope.
            const float y0 = from == a.x ? a.y : levelAt(from);
            const float y1 = to == b.x ? b.y : levelAt(to);
            ColumnSpan& span = columns[static_cast<std::size_t>(c)];
            const float top = Limited(std::min(y0, y1) - halfThickness);
            const float bottom = Limited(std::max(y0, y1) + halfThickness);
            if (span.top > span.bottom) {
                span = {c, top, bottom};
            } else {
                span.top = std::min(span.top, top);
                span.bottom = std::max(span.bottom, bottom);
            }
        }
    }
    for (const ColumnSpan& span : columns)
        if (span.top <= span.bottom)
            spans.push_back(span);
    return spans;
}

IntRect LabelBox(Point firstPoint) {
    // A first point at (100, 50) gives a box at (70, 40); any point with x under 30 puts the box
    // at x 0.
    return {TruncateToPixel(std::max(30.0f, firstPoint.x)) - 30, TruncateToPixel(firstPoint.y) - 10, 30, 20};
}

std::optional<IntRect> LabelImageSize(float scale) {
    if (!std::isfinite(scale))
        return std::nullopt;
    // Scale 2 gives 60 by 40; a scale under 0.05 truncates the height to 0 and gives none.
    const int width = TruncateToPixel(30.0f * scale);
    const int height = TruncateToPixel(20.0f * scale);
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return IntRect{0, 0, width, height};
}

} // namespace sp::ElementGeometry
