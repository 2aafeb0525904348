#pragma once

#include "pianoroll/GridSetup.h"

#include <cstdint>
#include <vector>

// Where the piano roll's grid layer draws its lines and how far it is moved to follow the
// record head, as pure functions.
//
// The layer spreads the grid over twice the view's width (the span) and is moved left by an
// offset of up to one grid period, which at zoom z is up to the view's width divided by z.
// The layer is therefore made wider than the span when zoomed in (the view's width plus that
// width over z, twice the view's width at zoom 1), and the lines run on to its right end, so
// that the background and the grid cover the whole view at any offset.
namespace sp::GridGeometry {

/// The horizontal zoom as the grid uses it: 0.1 to 1, and 1 for a value that is not a finite
/// number.
float EffectiveZoom(float zoomHorizontal);

/// The width of the grid layer for a view of viewWidth pixels: viewWidth + ceil(viewWidth / z);
/// 0 for a view without width. Views wider than 1e6 pixels count as 1e6 wide.
int LayerWidth(int viewWidth, float zoomHorizontal);

/// x of the record head: (2 * viewWidth) * (1 - originPosition / lengthSeconds) * 0.5, in
/// single precision; not a finite number when the length is 0 or a field is not finite.
float RecordHeadX(float viewWidth, float originPosition, float lengthSeconds);

/// How far the layer is moved left: x modulo one major division (at zoom 1) over the zoom,
/// truncated to whole pixels, kept between 0 and layerWidth - viewWidth so the layer always
/// covers the view. 0 for a view without width and for a value that is not a finite number;
/// a view width beyond 1e6 pixels counts as 1e6.
int LayerOffset(float viewWidth, float recordHeadX, float majorDivisions, float zoomHorizontal,
                int layerWidth);

/// The time lines of one strip: main lines at their exact x, subdivision lines at whole
/// pixels. Only lines from 0 to the strip's right end are listed.
struct TimeLines {
    std::vector<float> main;
    std::vector<float> subdivision;
};

/// The time lines of the grid base over a span of spanWidth pixels (twice the view's width)
/// in a strip of stripWidth pixels: 2S major divisions of C subdivisions, thinned to one main
/// line per 60 divisions of 10 subdivisions when they would come closer than two pixels.
/// Widths that are negative or not finite numbers count as 0, those beyond 1e6 pixels as 1e6.
TimeLines ComputeTimeLines(const GridSetup::TimeBase& base, float zoomHorizontal, float spanWidth,
                           float stripWidth);

/// y of the pitch-row lines: rows lines evenly over the height from y = 0, only when each row
/// is at least two pixels high. A height that is negative or not a finite number counts as 0,
/// one beyond 1e6 pixels as 1e6.
std::vector<float> ComputeRowLines(std::uint64_t rows, float height);

} // namespace sp::GridGeometry
