#include "pianoroll/juce/PixelOverlay.h"

#include <algorithm>
#include <cmath>

namespace sp::View {

bool PixelOverlay::begin(int width, int height, juce::Graphics& g) {
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (width <= 0 || height <= 0 || !(scale >= 1.0f) || scale != std::floor(scale) || scale > 8.0f)
        return false;
    const auto whole = static_cast<int>(scale);
    const int w = width * whole;
    const int h = height * whole;
    if (!_image.isValid() || _image.getWidth() != w || _image.getHeight() != h)
        _image = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    else if (!_touched.isEmpty() && !_direct)
        _image.clear(_touched);
    _direct = false;
    start(_image, whole, width, height);
    return true;
}

void PixelOverlay::beginOn(juce::Image& target, int scale) {
    jassert(target.getFormat() == juce::Image::ARGB && scale >= 1);
    // What the own image still holds is cleared at its next begin.
    if (!_direct && !_touched.isEmpty() && _image.isValid())
        _image.clear(_touched);
    _direct = true;
    start(target, scale, target.getWidth() / scale, target.getHeight() / scale);
}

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
    const juce::Rectangle<int> area = target.getIntersection(_target.getBounds());
    if (area.isEmpty())
        return;
    _touched = _touched.getUnion(area);
    const juce::Image::BitmapData source(image, juce::Image::BitmapData::readOnly);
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

void PixelOverlay::blendSpan(int column, float top, float bottom, juce::Colour colour) {
    const auto scale = static_cast<float>(_scale);
    const float from = std::max(top * scale, 0.0f);
    const float to = std::min(bottom * scale, static_cast<float>(_target.getHeight()));
    const juce::Rectangle<int> columns =
        juce::Rectangle<int>(column * _scale, 0, _scale, 1).getIntersection(_target.getBounds());
    if (!(to > from) || columns.isEmpty())
        return;
    const juce::PixelARGB pixel = colour.getPixelARGB();
    const auto first = static_cast<int>(from);
    const auto last = static_cast<int>(std::ceil(to));
    _touched = _touched.getUnion({columns.getX(), first, columns.getWidth(), last - first});
    for (int y = first; y < last; ++y) {
        const float coverage =
            std::min(to, static_cast<float>(y + 1)) - std::max(from, static_cast<float>(y));
        juce::PixelARGB shade = pixel;
        if (coverage < 1.0f)
            shade.multiplyAlpha(static_cast<int>(coverage * 255.0f + 0.5f));
        juce::PixelARGB* row = line(y) + columns.getX();
        for (int x = 0; x < columns.getWidth(); ++x)
            row[x].blend(shade);
    }
}

void PixelOverlay::drawTo(juce::Graphics& g) {
    if (_direct) {
        // The target is not kept alive past its drawing.
        _target = juce::Image();
        _pixels = nullptr;
        return;
    }
    if (_touched.isEmpty())
        return;
    // Only the points that hold written pixels: the rest of the overlay is clear.
    const int left = _touched.getX() / _scale;
    const int top = _touched.getY() / _scale;
    const int right = (_touched.getRight() + _scale - 1) / _scale;
    const int bottom = (_touched.getBottom() + _scale - 1) / _scale;
    g.setOpacity(1.0f);
    g.drawImage(_image, left, top, right - left, bottom - top, left * _scale, top * _scale,
                (right - left) * _scale, (bottom - top) * _scale);
}

void PixelOverlay::flush(juce::Graphics& g) {
    if (_direct)
        return;
    drawTo(g);
    if (!_touched.isEmpty())
        _image.clear(_touched);
    _touched = {};
}

} // namespace sp::View
