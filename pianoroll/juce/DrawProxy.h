#pragma once

#include <juce_graphics/juce_graphics.h>

#include <mutex>
#include <vector>

namespace sp {

/// The note rectangles of the piano roll's last refresh, one list per colour, so that the
/// element layer fills each colour once. Whoever replaces or reads `elements` holds `mutex`.
struct DrawProxy {
    struct Element {
        juce::Colour color;
        /// Filled as their union, as a path of them with non-zero winding would be; a rectangle
        /// list fills in a fraction of a path's time.
        juce::RectangleList<float> rects;
    };

    std::vector<Element> elements;
    std::mutex mutex;
};

/// One rectangle to draw in one colour.
struct DrawProxyPrototypeElement {
    juce::Colour color;
    juce::Rectangle<float> rect;
};

/// Replaces the proxy's elements with one per distinct colour (equal 32-bit ARGB) of the
/// prototypes, each holding that colour's rectangles in their order.
void ConvertToDrawProxy(DrawProxy& proxy, const std::vector<DrawProxyPrototypeElement>& prototypes);

} // namespace sp
