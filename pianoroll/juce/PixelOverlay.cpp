#include "pianoroll/juce/PixelOverlay.h"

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
        for (int column = 0; column < area.getWidth(); ++column)
            to[column].blend(from[column]);
    }
}

void PixelOverlay::drawTo(juce::Graphics& g) {
    if (_empty)
        return;
    g.setOpacity(1.0f);
    g.drawImage(_image, juce::Rectangle<int>(0, 0, _width, _height).toFloat());
}

} // namespace sp::View
