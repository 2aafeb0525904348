/*
 * Builds a draw proxy's per-colour rectangle lists from single coloured rectangles: it converts
 * them to plain geometry, groups them by 32-bit colour, and turns each group back into a juce
 * rectangle list.
 */
#include "pianoroll/juce/DrawProxy.h"

#include "pianoroll/PianoRollGeometry.h"

namespace sp {

void ConvertToDrawProxy(DrawProxy& proxy, const std::vector<DrawProxyPrototypeElement>& prototypes) {
    std::vector<PianoRollGeometry::ColouredRect> rects;
    rects.reserve(prototypes.size());
    for (const DrawProxyPrototypeElement& prototype : prototypes) {
        const juce::Rectangle<float>& r = prototype.rect;
        rects.push_back({prototype.color.getARGB(), {r.getX(), r.getY(), r.getWidth(), r.getHeight()}});
    }
    // The lists are built outside the lock; only the exchange holds it.
    std::vector<DrawProxy::Element> elements;
    for (const PianoRollGeometry::ColourGroup& group : PianoRollGeometry::GroupByColour(rects)) {
        DrawProxy::Element element{juce::Colour(group.argb), {}};
        // Storage is sized once per colour, and addWithoutMerging keeps each rectangle as given,
        // overlaps included.
        element.rects.ensureStorageAllocated(static_cast<int>(group.rects.size()));
        for (const PianoRollGeometry::Rect& r : group.rects)
            element.rects.addWithoutMerging({r.x, r.y, r.width, r.height});
        elements.push_back(std::move(element));
    }
    // lock is destroyed before elements, so the previous lists, swapped into elements, are freed
    // after the mutex is released.
    std::lock_guard<std::mutex> lock(proxy.mutex);
    proxy.elements.swap(elements);
}

} // namespace sp
