#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace sp::View {

/// Opaque whole-pixel rectangles and images, written straight into an image in drawing order
/// and composited at once. Where every rectangle is opaque and lies on whole pixels, and the
/// images cover only opaque pixels, the result is exactly what drawing them one by one gives,
/// at the cost of one image instead of one fill per rectangle.
///
/// Written into a target image instead (beginOn), the writes land on what is drawn there
/// already, and there is nothing left to composite.
class PixelOverlay {
public:
    /// Starts an empty overlay over width by height points at the context's pixel scale; false
    /// (and nothing to draw) unless that scale is a whole number.
    bool begin(int width, int height, juce::Graphics& g);
    /// Writes straight into target (a software ARGB image) at a whole pixel scale from here to
    /// the next begin: no copy of its own and nothing to composite.
    void beginOn(juce::Image& target, int scale);
    /// Starts an empty overlay of its own over target (a software ARGB image at a whole pixel
    /// scale), composited into it as drawing the overlay over it would: for writes that blend
    /// with each other before they blend with what lies under them.
    void beginOver(juce::Image& target, int scale);

    /// Rectangles in points; the colour must be opaque.
    void fill(const juce::Rectangle<int>& r, juce::Colour colour);
    /// The one-pixel frame of r, the pixels drawRect(r, 1) draws.
    void outline(const juce::Rectangle<int>& r, juce::Colour colour);
    /// An image made at the overlay's pixel scale, blended over what the overlay holds at (x, y).
    void blend(const juce::Image& image, int x, int y);

    /// The pixels of an image that are not clear, for an image blended many times over.
    struct Sprite {
        struct Dot {
            int x;
            int y;
            juce::PixelARGB pixel;
        };
        std::vector<Dot> dots;
        int width = 0;
        int height = 0;
    };
    static Sprite SpriteOf(const juce::Image& image);
    /// What blend(image, x, y) draws for the image the sprite was made of.
    void blend(const Sprite& sprite, int x, int y);
    /// Full-height lines: fill({x, top, 1, height}) for each x of columns, at once.
    void fillColumns(const std::vector<int>& columns, int top, int height, juce::Colour colour);

    /// Blends colour over the column's pixels from top to bottom (in points), the partly covered
    /// ends in proportion; columns blended once each draw what a filled union of them would.
    void blendSpan(int column, float top, float bottom, juce::Colour colour);

    /// Only while writing into a target drawn at its pixel scale: fills the rectangles (in
    /// points) as the software renderer fills such a list, the union of the rectangles with
    /// their edges at 1/256 of a pixel, pixel for pixel the same, at a fraction of the cost.
    /// False, having drawn nothing, when not writing into a target or when a rectangle is not
    /// finite or reaches left of 0, where only the renderer's own fill gives those pixels.
    bool fillRectangles(const juce::RectangleList<float>& rects, juce::Colour colour);

    /// Composites what the overlay holds over the context and ends it; nothing while writing
    /// into a target.
    void drawTo(juce::Graphics& g);
    /// Composites what the overlay holds so far and starts it empty again, so that what is drawn
    /// on the context next lies over it; nothing while writing into a target.
    void flush(juce::Graphics& g);

    /// The pixels written since the last begin, in pixels of the image written.
    juce::Rectangle<int> touched() const { return _touched; }

private:
    void start(juce::Image& image, int scale, int width, int height);
    juce::PixelARGB* line(int y) const {
        return reinterpret_cast<juce::PixelARGB*>(_pixels + static_cast<std::ptrdiff_t>(y) * _lineStride);
    }

    /// The overlay's own image, kept between frames.
    juce::Image _image;
    /// What the writes go to: _image, or the target of beginOn.
    juce::Image _target;
    std::uint8_t* _pixels = nullptr;
    int _lineStride = 0;
    int _scale = 1;
    int _width = 0;
    int _height = 0;
    bool _direct = false;
    juce::Rectangle<int> _touched;
    /// Set after beginOver: what the own image holds goes into this image, not a context.
    juce::Image _under;

    /// Kept for fillRectangles, so that their storage is reused.
    struct Span {
        int x1, x2, y1, y2;
    };
    struct Edge {
        int x;
        int level;
    };
    std::vector<Span> _spans;
    std::vector<Edge> _edges;
    std::vector<int> _lineStarts;
    /// Per pixel, the fill that last reached it; per line, the fill that found it shared.
    std::vector<std::uint32_t> _stamps;
    std::vector<std::uint32_t> _sharedLines;
    std::uint32_t _stamp = 0;
};

} // namespace sp::View
