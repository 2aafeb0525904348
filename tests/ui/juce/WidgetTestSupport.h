#pragma once

#include "ui/juce/AbstractUI_JUCE.h"

#include "support/ComponentPictures.h"

#include <functional>

namespace tessolvik::test {

// A view shown through its own bridge at the given size.
struct Bridged {
    Bridged(AbstractUI::ViewBase& view, int width, int height) : component(&view) {
        view.setFrame({0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
    }

    juce::Image picture() { return Snapshot(component); }

    AbstractUI::AbstractUIComponent component;
};

// The smallest rectangle holding every pixel for which `ink` holds; empty when there is none.
inline juce::Rectangle<int> InkBounds(const juce::Image& image,
                                      const std::function<bool(juce::Colour)>& ink) {
    juce::Rectangle<int> bounds;
    bool found = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (ink(image.getPixelAt(x, y))) {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                bounds = found ? bounds.getUnion(pixel) : pixel;
                found = true;
            }
    return bounds;
}

// The largest red channel among pixels that are at least half covered.
inline int BrightestRed(const juce::Image& image) {
    int brightest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const juce::Colour c = image.getPixelAt(x, y);
            if (c.getAlpha() >= 128)
                brightest = std::max(brightest, static_cast<int>(c.getRed()));
        }
    return brightest;
}

// Any drawn pixel at all.
inline bool Drawn(juce::Colour c) {
    return c.getAlpha() > 0;
}

} // namespace tessolvik::test
