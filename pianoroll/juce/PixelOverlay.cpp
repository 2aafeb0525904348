/*
 * Writes coloured pixels straight into an ARGB bitmap rather than through juce::Graphics: plain
 * and outlined rectangles, images, sprites, whole columns, antialiased vertical spans and unions
 * of rectangle lists. A pass opens with begin (an own image of the component's size times its
 * integer pixel scale), beginOver (an own image the size of a target) or beginOn (the target
 * itself). Logical positions are multiplied by _scale, while images and sprites keep their own
 * pixel size. _touched bounds every written pixel, and drawTo or flush close the pass, copying or
 * clearing only that area.
 */
#include "pianoroll/juce/PixelOverlay.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sp::View {

namespace {

/// One pixel of a fill, covered by alpha out of 255, as the renderer blends it.
forcedinline void Plot(juce::PixelARGB* row, int px, int alpha, const juce::PixelARGB& source, int width) {
    // px counts physical pixels from the row's start; pixels at or past the width and zero
    // coverage are skipped, so an edge pixel just outside may be passed.
    if (px >= width || alpha <= 0)
        return;
    // Full coverage blends with the colour's own alpha; a partial one scales it by alpha out of
    // 255.
    if (alpha >= 255)
        row[px].blend(source);
    else
        row[px].blend(source, static_cast<juce::uint32>(alpha));
}

/// A run of whole pixels of a fill at one level, as the renderer fills it.
forcedinline void Run(juce::PixelARGB* row, int from, int to, int level, const juce::PixelARGB& source,
                      int width) {
    // The level, out of 255, scales the source alpha once for the whole run instead of per pixel.
    juce::PixelARGB shade = source;
    shade.multiplyAlpha(level);
    juce::PixelARGB* first = row + from;
    // to is exclusive and is clipped at the width.
    juce::PixelARGB* last = row + std::min(to, width);
    // An opaque shade hides what lies under it, so the run is written instead of blended.
    if (shade.getAlpha() >= 0xFF)
        std::fill(first, last, shade);
    else
        for (; first < last; ++first)
            first->blend(shade);
}

} // namespace

// Opens a pass on the own image for width by height logical pixels. Returns false, writing
// nothing, unless the physical scale is a whole number from 1 to 8; the negated test also rejects
// NaN. With scale 2, a 300 by 100 view gets a 600 by 200 image.
bool PixelOverlay::begin(int width, int height, juce::Graphics& g) {
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (width <= 0 || height <= 0 || !(scale >= 1.0f) || scale != std::floor(scale) || scale > 8.0f)
        return false;
    const auto whole = static_cast<int>(scale);
    const int w = width * whole;
    const int h = height * whole;
    // A new size gets a fresh cleared image. Otherwise only what the last pass wrote is cleared;
    // after a direct pass _touched lies on another image, and beginOn already cleared the own one.
    if (!_image.isValid() || _image.getWidth() != w || _image.getHeight() != h)
        _image = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    else if (!_touched.isEmpty() && !_direct)
        _image.clear(_touched);
    // _under is emptied so that drawTo draws into g instead of blending into an earlier target.
    _direct = false;
    _under = juce::Image();
    start(_image, whole, width, height);
    return true;
}

// Opens a pass whose pixels drawTo blends into target. The own image matches the target's physical
// size, and the logical size is that divided by scale, rounded down.
void PixelOverlay::beginOver(juce::Image& target, int scale) {
    jassert(target.getFormat() == juce::Image::ARGB && scale >= 1);
    const int w = target.getWidth();
    const int h = target.getHeight();
    if (!_image.isValid() || _image.getWidth() != w || _image.getHeight() != h)
        _image = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    else if (!_touched.isEmpty() && !_direct)
        _image.clear(_touched);
    _direct = false;
    // The handle shares the target's pixels, so drawTo writes into the target itself.
    _under = target;
    start(_image, scale, w / scale, h / scale);
}

// Opens a pass that writes into target's own pixels; nothing is copied afterwards.
void PixelOverlay::beginOn(juce::Image& target, int scale) {
    jassert(target.getFormat() == juce::Image::ARGB && scale >= 1);
    // What the own image still holds is cleared at its next begin.
    if (!_direct && !_touched.isEmpty() && _image.isValid())
        _image.clear(_touched);
    // From here on, _touched describes the target, so the own image's leftovers had to be cleared
    // before it is reset.
    _direct = true;
    _under = juce::Image();
    start(target, scale, target.getWidth() / scale, target.getHeight() / scale);
}

// Shared by the three openings: sets the image written to and its sizes, starts an empty touched
// area, and keeps the pixel pointer and row stride that rows are found from.
void PixelOverlay::start(juce::Image& image, int scale, int width, int height) {
    _target = image;
    _scale = scale;
    _width = width;
    _height = height;
    _touched = {};
    const juce::Image::BitmapData data(_target, juce::Image::BitmapData::readWrite);
    _pixels = data.data;
    _lineStride = data.lineStride;
}

// Overwrites the pixels of r, given in logical pixels, with colour, alpha included and without
// blending. With scale 2, r of (3, 4, 5, 1) covers physical (6, 8, 10, 2), clipped to the image.
void PixelOverlay::fill(const juce::Rectangle<int>& r, juce::Colour colour) {
    const juce::Rectangle<int> area = (r * _scale).getIntersection(_target.getBounds());
    if (area.isEmpty())
        return;
    _touched = _touched.getUnion(area);
    const juce::PixelARGB pixel = colour.getPixelARGB();
    for (int y = area.getY(); y < area.getBottom(); ++y) {
        juce::PixelARGB* row = line(y);
        std::fill(row + area.getX(), row + area.getRight(), pixel);
    }
}

// Draws a one-logical-pixel frame inside r. A rectangle 2 or fewer pixels wide or high has no
// inside, so it is filled whole.
void PixelOverlay::outline(const juce::Rectangle<int>& r, juce::Colour colour) {
    if (r.getWidth() <= 2 || r.getHeight() <= 2) {
        fill(r, colour);
        return;
    }
    // Top and bottom rows, then the side columns between them, so no corner is written twice.
    fill(r.withHeight(1), colour);
    fill(r.withTrimmedTop(r.getHeight() - 1), colour);
    fill({r.getX(), r.getY() + 1, 1, r.getHeight() - 2}, colour);
    fill({r.getRight() - 1, r.getY() + 1, 1, r.getHeight() - 2}, colour);
}

// Blends image with its top-left at logical (x, y); the image itself is not scaled, so its pixels
// map one to one onto physical ones.
void PixelOverlay::blend(const juce::Image& image, int x, int y) {
    const juce::Rectangle<int> target(x * _scale, y * _scale, image.getWidth(), image.getHeight());
    const juce::Rectangle<int> area = target.getIntersection(_target.getBounds());
    if (area.isEmpty())
        return;
    _touched = _touched.getUnion(area);
    const juce::Image::BitmapData source(image, juce::Image::BitmapData::readOnly);
    // Offsets into the source when the clip cut off its left or top, so the visible part lines up.
    const int sx = area.getX() - target.getX();
    const int sy = area.getY() - target.getY();
    for (int row = 0; row < area.getHeight(); ++row) {
        juce::PixelARGB* to = line(area.getY() + row) + area.getX();
        const auto* from = reinterpret_cast<const juce::PixelARGB*>(source.getPixelPointer(sx, sy + row));
        // Most of a marker face is clear and its strokes opaque: those pixels need no blending.
        for (int column = 0; column < area.getWidth(); ++column) {
            const juce::uint8 alpha = from[column].getAlpha();
            if (alpha == 0xFF)
                to[column] = from[column];
            else if (alpha != 0)
                to[column].blend(from[column]);
        }
    }
}

// Keeps only the pixels of image with any alpha, with their positions, so drawing the sprite skips
// its clear ones. An invalid image gives an empty 0 by 0 sprite.
PixelOverlay::Sprite PixelOverlay::SpriteOf(const juce::Image& image) {
    Sprite sprite;
    if (!image.isValid())
        return sprite;
    sprite.width = image.getWidth();
    sprite.height = image.getHeight();
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < sprite.height; ++y) {
        const auto* row = reinterpret_cast<const juce::PixelARGB*>(data.getLinePointer(y));
        for (int x = 0; x < sprite.width; ++x)
            if (row[x].getAlpha() != 0)
                sprite.dots.push_back({x, y, row[x]});
    }
    return sprite;
}

// Places the sprite as blend(image) does: top-left at logical (x, y), dots one to one with
// physical pixels.
void PixelOverlay::blend(const Sprite& sprite, int x, int y) {
    const juce::Rectangle<int> target(x * _scale, y * _scale, sprite.width, sprite.height);
    const juce::Rectangle<int> area = target.getIntersection(_target.getBounds());
    if (area.isEmpty())
        return;
    _touched = _touched.getUnion(area);
    // When the sprite lies wholly inside the image, no dot needs its own bounds test.
    const bool inside = area == target;
    for (const Sprite::Dot& dot : sprite.dots) {
        const int px = target.getX() + dot.x;
        const int py = target.getY() + dot.y;
        if (!inside && !area.contains(px, py))
            continue;
        juce::PixelARGB& to = line(py)[px];
        if (dot.pixel.getAlpha() == 0xFF)
            to = dot.pixel;
        else
            to.blend(dot.pixel);
    }
}

// Sets every listed logical column to colour over logical rows top to top + height, without
// blending. The columns need not be sorted, and parts outside the image are cut off.
void PixelOverlay::fillColumns(const std::vector<int>& columns, int top, int height, juce::Colour colour) {
    const int width = _target.getWidth();
    const juce::Rectangle<int> rows =
        juce::Rectangle<int>(0, top * _scale, width, height * _scale).getIntersection(_target.getBounds());
    if (rows.isEmpty() || columns.empty())
        return;
    const juce::PixelARGB pixel = colour.getPixelARGB();
    // Row by row: each line of the image is visited once for all columns.
    for (int y = rows.getY(); y < rows.getBottom(); ++y) {
        juce::PixelARGB* row = line(y);
        for (const int column : columns) {
            const int from = std::max(column * _scale, 0);
            const int to = std::min(column * _scale + _scale, width);
            for (int x = from; x < to; ++x)
                row[x] = pixel;
        }
    }
    // Touched grows by one rectangle from the lowest column to the highest, taking in any unlisted
    // columns between.
    const auto [lowest, highest] = std::minmax_element(columns.begin(), columns.end());
    const int left = std::max(*lowest * _scale, 0);
    const int right = std::min(*highest * _scale + _scale, width);
    if (right > left)
        _touched = _touched.getUnion({left, rows.getY(), right - left, rows.getHeight()});
}

// Blends colour over one logical column between fractional logical rows, shading the end rows by
// their covered share. With scale 2, top 1.25 and bottom 2.5 give physical 2.5 to 5.0: row 2 is
// half covered, its alpha scaled by 128 of 255, and rows 3 and 4 are whole.
void PixelOverlay::blendSpan(int column, float top, float bottom, juce::Colour colour) {
    const auto scale = static_cast<float>(_scale);
    const float from = std::max(top * scale, 0.0f);
    const float to = std::min(bottom * scale, static_cast<float>(_target.getHeight()));
    // A one-row rectangle, clipped to the image only to clip the column's pixels sideways.
    const juce::Rectangle<int> columns =
        juce::Rectangle<int>(column * _scale, 0, _scale, 1).getIntersection(_target.getBounds());
    if (!(to > from) || columns.isEmpty())
        return;
    const juce::PixelARGB pixel = colour.getPixelARGB();
    // from is never negative, so the cast rounds down; first and last - 1 are the rows reached.
    const auto first = static_cast<int>(from);
    const auto last = static_cast<int>(std::ceil(to));
    _touched = _touched.getUnion({columns.getX(), first, columns.getWidth(), last - first});
    const auto shadeOf = [&](int y) {
        // The share of row y inside from to to: 1 for a middle row, less for an end row.
        const float coverage =
            std::min(to, static_cast<float>(y + 1)) - std::max(from, static_cast<float>(y));
        juce::PixelARGB shade = pixel;
        if (coverage < 1.0f)
            shade.multiplyAlpha(static_cast<int>(coverage * 255.0f + 0.5f));
        return shade;
    };
    const auto blendRow = [&](int y, const juce::PixelARGB& shade) {
        juce::PixelARGB* row = line(y) + columns.getX();
        // An opaque colour blended over anything is that colour.
        if (shade.getAlpha() == 0xFF)
            std::fill_n(row, columns.getWidth(), shade);
        else
            for (int x = 0; x < columns.getWidth(); ++x)
                row[x].blend(shade);
    };
    // Only the ends can be partly covered.
    blendRow(first, shadeOf(first));
    for (int y = first + 1; y < last - 1; ++y)
        blendRow(y, pixel);
    // A span within one row was shaded whole by the first call, so that row is not blended twice.
    if (last - 1 > first)
        blendRow(last - 1, shadeOf(last - 1));
}

// Fills the union of rects straight into the target, antialiased at 1/256 of a pixel. Returns
// false, drawing nothing, outside a direct pass, for fewer than two rectangles, or for a
// non-finite, too distant or negative edge.
bool PixelOverlay::fillRectangles(const juce::RectangleList<float>& rects, juce::Colour colour) {
    // A single rectangle takes another road in the renderer.
    if (!_direct || rects.getNumRectangles() < 2)
        return false;
    constexpr int Sub = 256;
    const int height = _target.getHeight();
    const int width = _target.getWidth();
    const auto scale = juce::AffineTransform::scale(static_cast<float>(_scale));
    // Edges at 1/256 of a pixel, as the renderer rounds them (after its own transform).
    _spans.clear();
    for (const juce::Rectangle<float>& given : rects) {
        // The rectangles come in logical pixels; at scale 1 the transform is skipped.
        const juce::Rectangle<float> r = _scale == 1 ? given : given.transformedBy(scale);
        // The bound of 1e6 keeps coordinates times 256 within int: 256,000,000 is below 2^31.
        if (!std::isfinite(r.getX()) || !std::isfinite(r.getRight()) || !std::isfinite(r.getY()) ||
            !std::isfinite(r.getBottom()) || std::abs(r.getRight()) > 1.0e6f ||
            std::abs(r.getBottom()) > 1.0e6f)
            return false;
        const Span span{juce::roundToInt(static_cast<float>(Sub) * r.getX()),
                        juce::roundToInt(static_cast<float>(Sub) * r.getRight()),
                        juce::roundToInt(static_cast<float>(Sub) * r.getY()),
                        juce::roundToInt(static_cast<float>(Sub) * r.getBottom())};
        // Negative starts are refused because the divisions and masks by 256 below give floor and
        // fraction only for values of 0 or more.
        if (span.x1 < 0 || span.y1 < 0)
            return false;
        // Empty rectangles and those starting below the last line are dropped; overhangs to the
        // right or bottom are clipped later.
        if (span.x2 > span.x1 && span.y2 > span.y1 && span.y1 / Sub < height)
            _spans.push_back(span);
    }
    // Each rectangle adds a rising and a falling edge to every line it reaches, weighted by how
    // much of the line it covers (0 included: such edges still split the line's runs).
    const auto lines = [&](const Span& span, auto&& each) {
        const int first = span.y1 / Sub;
        const int last = span.y2 / Sub;
        if (first == last) {
            each(first, span.y2 - span.y1);
            return;
        }
        each(first, 255 - (span.y1 & 255));
        for (int y = first + 1; y < last && y < height; ++y)
            each(y, 255);
        if (last < height)
            each(last, span.y2 & 255);
    };
    // The pixels of a line whose value a rectangle's edges reach.
    const auto pixels = [&](const Span& span) {
        // The last pixel is kept inside the width; from > to marks a span lying wholly right of
        // the image.
        return std::make_pair(span.x1 / Sub, std::min((span.x2 - 1) / Sub, width - 1));
    };
    const juce::PixelARGB source = colour.getPixelARGB();
    // A line where no two rectangles reach a common pixel is drawn rectangle by rectangle; the
    // few lines where some do are worked out edge by edge. A stamp per pixel finds them.
    const auto pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Each call takes a new stamp, so earlier calls' stamps need no clearing; they are reset only
    // when the size changed or the counter wrapped to 0.
    if (_stamps.size() != pixelCount || _sharedLines.size() != static_cast<std::size_t>(height) ||
        ++_stamp == 0) {
        _stamps.assign(pixelCount, 0);
        _sharedLines.assign(static_cast<std::size_t>(height), 0);
        _stamp = 1;
    }
    // The shared lines lie from lowest to highest: the work per line is spent on those alone.
    int lowest = height;
    int highest = -1;
    // First pass: a pixel already stamped in this call was reached by an earlier rectangle, so its
    // line is marked shared and widens lowest and highest.
    for (const Span& span : _spans) {
        // Plain names: C++17 lets no lambda capture a structured binding, and clang holds to it.
        const std::pair<int, int> reach = pixels(span);
        const int from = reach.first;
        const int to = reach.second;
        if (from > to)
            continue;
        lines(span, [&](int y, int) {
            std::uint32_t* stamps =
                _stamps.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int px = from; px <= to; ++px) {
                if (stamps[px] == _stamp) {
                    _sharedLines[static_cast<std::size_t>(y)] = _stamp;
                    lowest = std::min(lowest, y);
                    highest = std::max(highest, y);
                }
                stamps[px] = _stamp;
            }
        });
    }
    // Only the entries the prefix sum below reads, lowest to highest + 1, are zeroed.
    _lineStarts.resize(static_cast<std::size_t>(height) + 1);
    if (highest >= lowest)
        std::fill(_lineStarts.begin() + lowest, _lineStarts.begin() + highest + 2, 0);
    // Second pass: unshared lines are drawn rectangle by rectangle, and shared ones only count two
    // edges per rectangle into _lineStarts[y + 1].
    for (const Span& span : _spans) {
        const auto [from, to] = pixels(span);
        if (from > to)
            continue;
        lines(span, [&](int y, int level) {
            if (_sharedLines[static_cast<std::size_t>(y)] == _stamp) {
                _lineStarts[static_cast<std::size_t>(y) + 1] += 2;
                return;
            }
            if (level == 0)
                return;
            juce::PixelARGB* row = line(y);
            // For x1 = 576 and x2 = 1408 (2.25 to 5.5 pixels) at level 255, pixel 2 gets alpha
            // 191, pixels 3 and 4 run at 255, and pixel 5 gets 127.
            const int p1 = span.x1 / Sub;
            const int p2 = span.x2 / Sub;
            if (p1 == p2) {
                Plot(row, p1, (span.x2 - span.x1) * level / Sub, source, width);
                return;
            }
            Plot(row, p1, (Sub - (span.x1 & 255)) * level / Sub, source, width);
            if (p2 - (p1 + 1) > 0)
                Run(row, p1 + 1, p2, level, source, width);
            Plot(row, p2, (span.x2 & 255) * level / Sub, source, width);
        });
        // Touched in physical pixels, over every line the span reaches, shared lines included.
        _touched =
            _touched.getUnion({from, span.y1 / Sub, to - from + 1, (span.y2 / Sub) - (span.y1 / Sub) + 1});
    }
    // No line is shared, so everything is drawn already.
    if (highest < lowest)
        return true;
    for (int y = lowest; y <= highest; ++y)
        _lineStarts[static_cast<std::size_t>(y) + 1] += _lineStarts[static_cast<std::size_t>(y)];
    const int edgeCount = _lineStarts[static_cast<std::size_t>(highest) + 1];
    if (edgeCount == 0)
        return true;
    _edges.resize(static_cast<std::size_t>(edgeCount));
    for (const Span& span : _spans) {
        if (pixels(span).first > pixels(span).second)
            continue;
        // Filled from the back of each line's range, the counts coming down to the starts.
        lines(span, [&](int y, int level) {
            if (_sharedLines[static_cast<std::size_t>(y)] != _stamp)
                return;
            int& at = _lineStarts[static_cast<std::size_t>(y) + 1];
            // A rectangle opens with +level at x1 and closes with -level at x2, so a running sum
            // over sorted edges gives the level between them.
            _edges[static_cast<std::size_t>(--at)] = {span.x2, -level};
            _edges[static_cast<std::size_t>(--at)] = {span.x1, level};
        });
    }
    // Now _lineStarts[y + 1] is where line y starts, and line y ends where line y + 1 starts.
    const int right = width * Sub;
    for (int y = lowest; y <= highest; ++y) {
        if (_sharedLines[static_cast<std::size_t>(y)] != _stamp)
            continue;
        Edge* begin = _edges.data() + _lineStarts[static_cast<std::size_t>(y) + 1];
        // Entry y + 2 still holds the end of line y whether line y + 1 is shared or not; the last
        // shared line ends at edgeCount.
        Edge* end = _edges.data() + (y < highest ? _lineStarts[static_cast<std::size_t>(y) + 2] : edgeCount);
        if (end - begin < 2)
            continue;
        std::sort(begin, end, [](const Edge& a, const Edge& b) { return a.x < b.x; });
        // Edges at one x become one; levels become the covered share of the line, a pixel
        // covered twice over counting once.
        Edge* out = begin;
        int level = 0;
        // For rectangles at 1.0 to 3.0 and 2.5 to 4.0 pixels, both at level 255, edges 256, 640,
        // 768 and 1024 get levels 255, 255 (510 clamped), 255 and 0.
        for (Edge* in = begin; in < end;) {
            const int x = in->x;
            while (in < end && in->x == x)
                level += (in++)->level;
            const int absolute = std::abs(level);
            *out++ = {x, absolute >= Sub ? 255 : absolute};
        }
        (out - 1)->level = 0;
        const int count = static_cast<int>(out - begin);
        if (count < 2)
            continue;
        juce::PixelARGB* row = line(y);
        // accumulated holds the current partial pixel's coverage, in sub-pixel units times level,
        // and is divided by 256 when the sweep leaves that pixel. In the example, pixel 2 gets 128
        // * 255 before 2.5 plus 128 * 255 after it: 255 in all.
        int x = begin[0].x;
        int accumulated = 0;
        for (int i = 0; i + 1 < count; ++i) {
            const int segmentLevel = begin[i].level;
            // Pixels beyond the right edge are not there.
            const int endX = std::min(begin[i + 1].x, right);
            // Merged edges strictly increase, so this happens only past the right edge, where
            // nothing is drawn.
            if (endX <= x) {
                x = std::max(x, endX);
                continue;
            }
            const int endPixel = endX / Sub;
            // A segment ending in the pixel it started in only adds to that pixel's coverage.
            if (endPixel == x / Sub) {
                accumulated += (endX - x) * segmentLevel;
            } else {
                accumulated += (Sub - (x & 255)) * segmentLevel;
                accumulated /= Sub;
                const int px = x / Sub;
                Plot(row, px, accumulated, source, width);
                // Whole pixels strictly between the two partial ones take the segment's level; a
                // level-0 gap draws nothing.
                if (segmentLevel > 0 && endPixel - (px + 1) > 0)
                    Run(row, px + 1, endPixel, segmentLevel, source, width);
                accumulated = (endX & 255) * segmentLevel;
            }
            x = endX;
        }
        // The last pixel reached is flushed; when the final edge lies on a pixel boundary, its
        // coverage is 0 and Plot skips it.
        Plot(row, x / Sub, accumulated / Sub, source, width);
    }
    return true;
}

// Ends a pass. A direct pass has nothing to copy; otherwise the touched pixels go to _under when
// there is one, else to g. The own image is not cleared here, which flush does.
void PixelOverlay::drawTo(juce::Graphics& g) {
    if (_direct) {
        // The target is not kept alive past its drawing.
        _target = juce::Image();
        _pixels = nullptr;
        return;
    }
    if (_touched.isEmpty())
        return;
    // beginOver pass: the own image and _under have one size, so pixels are blended at the same
    // physical positions.
    if (_under.isValid()) {
        // What drawing the overlay over the image gives: each pixel blended over the one under
        // it (a clear one changes nothing).
        const juce::Image::BitmapData under(_under, juce::Image::BitmapData::readWrite);
        for (int y = _touched.getY(); y < _touched.getBottom(); ++y) {
            const juce::PixelARGB* from = line(y) + _touched.getX();
            auto* to = reinterpret_cast<juce::PixelARGB*>(under.getLinePointer(y)) + _touched.getX();
            for (int x = 0; x < _touched.getWidth(); ++x)
                if (from[x].getNativeARGB() != 0)
                    to[x].blend(from[x]);
        }
        return;
    }
    // Only the points that hold written pixels: the rest of the overlay is clear.
    const int left = _touched.getX() / _scale;
    const int top = _touched.getY() / _scale;
    const int right = (_touched.getRight() + _scale - 1) / _scale;
    const int bottom = (_touched.getBottom() + _scale - 1) / _scale;
    // Full opacity, so only the image's own alpha decides the blend, whatever opacity g held
    // before.
    g.setOpacity(1.0f);
    g.drawImage(_image, left, top, right - left, bottom - top, left * _scale, top * _scale,
                (right - left) * _scale, (bottom - top) * _scale);
}

// Closes a non-direct pass and clears what it wrote from the own image, so the next begin finds
// touched empty and clears nothing; a direct pass is left as it is.
void PixelOverlay::flush(juce::Graphics& g) {
    if (_direct)
        return;
    drawTo(g);
    if (!_touched.isEmpty())
        _image.clear(_touched);
    _touched = {};
}

} // namespace sp::View
