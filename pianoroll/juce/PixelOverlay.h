#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sp::View {

/// Opaque whole-pixel rectangles and images, written straight into an image in drawing order
/// and composited at once. Where every rectangle is opaque and lies on whole pixels, and the
/// images cover only opaque pixels, the result is exactly what drawing them one by one gives,
/// at the cost of one image instead of one fill per rectangle.
class PixelOverlay {
public:
    /// Starts an empty overlay over width by height points at the context's pixel scale; false
    /// (and nothing to draw) unless that scale is a whole number.
    bool begin(int width, int height, juce::Graphics& g);

    /// Rectangles in points; the colour must be opaque.
    void fill(const juce::Rectangle<int>& r, juce::Colour colour);
    /// The one-pixel frame of r, the pixels drawRect(r, 1) draws.
    void outline(const juce::Rectangle<int>& r, juce::Colour colour);
    /// An image made at the overlay's pixel scale, blended over what the overlay holds at (x, y).
    void blend(const juce::Image& image, int x, int y);

    /// Blends colour over the column's pixels from top to bottom (in points), the partly covered
    /// ends in proportion; columns blended once each draw what a filled union of them would.
    void blendSpan(int column, float top, float bottom, juce::Colour colour);

    /// Composites the overlay over the context and ends it.
    void drawTo(juce::Graphics& g);

private:
    juce::Image _image;
    int _scale = 1;
    int _width = 0;
    int _height = 0;
    bool _empty = true;
};

} // namespace sp::View
