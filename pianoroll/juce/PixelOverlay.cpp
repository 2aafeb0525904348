#include "pianoroll/juce/PixelOverlay.h"

#include <algorithm>
#include <cmath>

namespace sp::View {

bool PixelOverlay::begin(int width, int height, juce::Graphics& g) {
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (width <= 0 || height <= 0 || !(scale >= 1.0f) || scale != std::floor(scale) || scale > 8.0f)
        return false;
    _scale = static_cast<int>(scale);
    _width = width;
    _height = height;
    const int w = width * _scale;
    const int h = height * _scale;
    if (!_image.isValid() || _image.getWidth() != w || _image.getHeight() != h)
        _image = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    else if (!_empty)
        _image.clear(_image.getBounds());
    _empty = true;
    return true;
}

void PixelOverlay::fill(const juce::Rectangle<int>& r, juce::Colour colour) {
    const juce::Rectangle<int> area = (r * _scale).getIntersection(_image.getBounds());
    if (area.isEmpty())
        return;
    _empty = false;
    const juce::PixelARGB pixel = colour.getPixelARGB();
    const juce::Image::BitmapData data(_image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                       juce::Image::BitmapData::readWrite);
    for (int y = 0; y < area.getHeight(); ++y) {
        auto* row = reinterpret_cast<juce::PixelARGB*>(data.getLinePointer(y));
        for (int x = 0; x < area.getWidth(); ++x)
            row[x] = pixel;
    }
}

void PixelOverlay::outline(const juce::Rectangle<int>& r, juce::Colour colour) {
    if (r.getWidth() <= 2 || r.getHeight() <= 2) {
        fill(r, colour);
        return;
    }
    fill(r.withHeight(1), colour);
    fill(r.withTrimmedTop(r.getHeight() - 1), colour);
    fill({r.getX(), r.getY() + 1, 1, r.getHeight() - 2}, colour);
    fill({r.getRight() - 1, r.getY() + 1, 1, r.getHeight() - 2}, colour);
}

void PixelOverlay::blend(const juce::Image& image, int x, int y) {
    const juce::Rectangle<int> target(x * _scale, y * _scale, image.getWidth(), image.getHeight());
    const juce::Rectangle<int> area = target.getIntersection(_image.getBounds());
    if (area.isEmpty())
        return;
    _empty = false;
    const juce::Image::BitmapData source(image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData data(_image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                       juce::Image::BitmapData::readWrite);
    const int sx = area.getX() - target.getX();
    const int sy = area.getY() - target.getY();
    for (int row = 0; row < area.getHeight(); ++row) {
        auto* to = reinterpret_cast<juce::PixelARGB*>(data.getLinePointer(row));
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

void PixelOverlay::blendSpan(int column, float top, float bottom, juce::Colour colour) {
    const auto scale = static_cast<float>(_scale);
    const float from = std::max(top * scale, 0.0f);
    const float to = std::min(bottom * scale, static_cast<float>(_image.getHeight()));
    const juce::Rectangle<int> columns =
        juce::Rectangle<int>(column * _scale, 0, _scale, 1).getIntersection(_image.getBounds());
    if (!(to > from) || columns.isEmpty())
        return;
    _empty = false;
    const juce::PixelARGB pixel = colour.getPixelARGB();
    const juce::Image::BitmapData data(_image, juce::Image::BitmapData::readWrite);
    const auto last = static_cast<int>(std::ceil(to));
    for (auto y = static_cast<int>(from); y < last; ++y) {
        const float coverage =
            std::min(to, static_cast<float>(y + 1)) - std::max(from, static_cast<float>(y));
        juce::PixelARGB shade = pixel;
        if (coverage < 1.0f)
            shade.multiplyAlpha(static_cast<int>(coverage * 255.0f + 0.5f));
        auto* row = reinterpret_cast<juce::PixelARGB*>(data.getPixelPointer(columns.getX(), y));
        for (int x = 0; x < columns.getWidth(); ++x)
            row[x].blend(shade);
    }
}

void PixelOverlay::drawTo(juce::Graphics& g) {
    if (_empty)
        return;
    g.setOpacity(1.0f);
    g.drawImage(_image, juce::Rectangle<int>(0, 0, _width, _height).toFloat());
}

} // namespace sp::View
