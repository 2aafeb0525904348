/*
 * Implements the slider view. Hits become a normalised position that is written into the model,
 * followed by changed. A double click writes the default's fraction and fires changed, then reset.
 * A release clears the held flag. The model's update and repaint signals reach the view through a
 * CoalescedHop, so requests from any thread collapse into one notifyDataChanged on the message
 * thread. Painting draws the track, the outline, the bar from BarRectangle, an optional automation
 * curve, the name and a veil when disabled.
 */
#include "ui/juce/Slider.h"

#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/CommonColorScheme.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace AbstractUI {
namespace View {

namespace {

constexpr float Corner = 5.0f;

// The value's place in the range; 0 for a range without width.
float RangeFraction(const ViewModel::Slider& model, float value) {
    const float span = model.maximum - model.minimum;
    // With minimum 20, maximum 300 and value 160, the span is 280, so (160 - 20) / 280 gives 0.5.
    // Values outside the range give fractions outside 0 to 1, since nothing is clamped here.
    return span == 0.0f ? 0.0f : (value - model.minimum) / span;
}

// Raises x to at least lo, then lowers it to hi when it exceeds hi (hi wins when the two cross).
double Limited(double x, double lo, double hi) {
    // Limited(7, 1.5, 3) gives 3, and when lo exceeds hi the result is always hi.
    return std::min(std::max(x, lo), hi);
}

} // namespace

Slider::Slider(ViewModel::Slider& model)
    : _model(model),
      _dataChanged([this] { notifyDataChanged(); }),
      action_valueUpdate([this] { _dataChanged.request(); }),
      action_valueChanged([this] { _dataChanged.request(); }) {
    JUCEImplementation implementation;
    implementation.fnPaint = [this](juce::Component& c, juce::Graphics& g) { paint(c, g); };
    setImplementationContext(implementation);

    onHitDown = [this](const sp::Hit& hit) { position(hit); };
    onHitChange = [this](const sp::Hit& hit) { position(hit); };
    onHitUp = [this](const sp::Hit&) {
        _model.held.value.exchange(false);
        _model.held.action();
    };
    onHitDouble = [this](const sp::Hit&) {
        // A range without width has no position for its default: nothing changes.
        if (!_model.enabled || _model.maximum == _model.minimum)
            return;
        _model.normalised.exchange(RangeFraction(_model, _model.defaultValue));
        _model.changed();
        _model.reset();
    };

    action_valueUpdate.subscribeTo(_model.update);
    action_valueUpdate.subscribeTo(_model.repaint);
}

Slider::~Slider() = default;

void Slider::position(const sp::Hit& hit) {
    if (!_model.enabled)
        return;
    const sp::Frame frame = getFrame();
    // A vertical slider measures y downward, so it is flipped so that the top gives 1: hit.y 0.25
    // gives 0.75. The clamp pins drags beyond the view to the ends.
    const float along =
        frame.w <= frame.h ? 1.0f - std::clamp(hit.y, 0.0f, 1.0f) : std::clamp(hit.x, 0.0f, 1.0f);
    // A position that is not a number moves nothing.
    if (std::isnan(along))
        return;
    // With compressHits, the top 15% of the travel all maps to 1: along 0.85 gives 1.0, and along
    // 0.425 gives 0.5.
    const float v = _model.compressHits ? std::clamp(along / 0.85f, 0.0f, 1.0f) : along;
    _model.normalised.exchange(std::clamp(v, 0.0f, 1.0f));
    _model.changed();
}

juce::Rectangle<float> Slider::BarRectangle(int width, int height, float v, bool bipolar) {
    const double W = width;
    const double H = height;
    double top = 1.5;
    double barWidth = W - 3.0;
    double barHeight = H - 3.0;
    // A bipolar bar grows from the middle, upward above 0.5 and downward below it. With H = 43,
    // half is 20. For v = 0.75, barHeight is 10 and top is 10. For v = 0.25, top is 21.5 and
    // barHeight is 10.
    if (bipolar) {
        const double half = H * 0.5 - 1.5;
        if (v > 0.5f) {
            barHeight = Limited(2.0 * (v - 0.5) * half, 0.0, half);
            top = half - barHeight;
        } else {
            top = H * 0.5;
            barHeight = Limited((v - 0.5) * -2.0 * half, 0.0, half);
        }
    } else if (width <= height) {
        // The bounds swap for heights under 5, which keeps lo below hi. With H = 100 and v = 0.5,
        // top is 1.5 + 0.5 * 95.5 = 49.25, and barHeight is 100 - 49.25 - 1.5 = 49.25.
        const double lo = H >= 5.0 ? 1.5 : H - 3.0;
        const double hi = H >= 5.0 ? H - 3.0 : 1.5;
        top = Limited(1.5 + (1.0 - v) * (H - 4.5), lo, hi);
        barHeight = H - top - 1.5;
    } else {
        // With W = 200 and v = 0.5, barWidth is 0.5 * 194.5 + 2.5 = 99.75, and the returned
        // rectangle is 97.75 wide. The bounds swap for narrow sliders so that lo stays below hi.
        const double lo = W >= 6.0 ? 2.5 : W - 3.0;
        const double hi = W >= 6.0 ? W - 3.0 : 2.5;
        barWidth = Limited(v * (W - 5.5) + 2.5, lo, hi);
    }
    // Every bar starts at x 2.5, is moved down by 1, and loses 2 from each extent.
    return {2.5f, static_cast<float>(top + 1.0), static_cast<float>(barWidth - 2.0),
            static_cast<float>(barHeight - 2.0)};
}

void Slider::paint(juce::Component& c, juce::Graphics& g) {
    const ColorScheme& scheme = ColorScheme::instance();
    const int W = c.getWidth();
    const int H = c.getHeight();
    const float fw = static_cast<float>(W);
    const float fh = static_cast<float>(H);
    const float v = _model.normalised.load();
    const bool automation = _model.showAutomation.value.load();
    const auto alpha = static_cast<juce::uint8>(_model.dim ? 128 : 255);
    const auto inner = [&](float inset) {
        return juce::Rectangle<float>(inset, inset, std::max(fw - 2.0f * inset, 0.0f),
                                      std::max(fh - 2.0f * inset, 0.0f));
    };

    c.setPaintingIsUnclipped(W < H);

    const juce::Colour track = scheme.background.brighter(0.33f);
    g.setColour(_model.dim ? track.withAlpha(static_cast<juce::uint8>(0x54)) : track);
    g.fillRoundedRectangle(inner(1.0f), Corner);

    g.setColour(scheme.foreground);
    g.drawRoundedRectangle(inner(automation ? 1.0f : 0.5f), Corner, automation ? 2.0f : 1.0f);

    // A custom colour that is empty leaves the foreground colour set for the outline above.
    if (!_model.useCustomColour)
        g.setColour(scheme.background.brighter(1.0f).withAlpha(alpha));
    else if (!_model.colour.empty())
        g.setColour(_colour.get(_model.colour).withAlpha(alpha));
    const juce::Rectangle<float> bar = BarRectangle(W, H, v, _model.bipolar);
    // Small sizes can make BarRectangle return zero or negative extents, so such a bar is skipped.
    if (bar.getWidth() > 0.0f && bar.getHeight() > 0.0f)
        g.fillRoundedRectangle(bar, Corner);

    if (automation)
        paintAutomation(g, W, H);

    g.setColour(scheme.foreground.withAlpha(alpha));
    g.setFont(_font.get(static_cast<float>(_model.textSize)));
    const juce::String& name = _name.get(_model.name);
    if (W < H) {
        // The saved state drops the quarter-turn rotation about the centre once the name has been
        // drawn.
        juce::Graphics::ScopedSaveState saved(g);
        g.addTransform(
            juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, fw * 0.5f, fh * 0.5f));
        g.drawText(name, juce::Rectangle<int>(TruncateToInt((W - 3) * 0.5 - H / 2), 0, H, H),
                   juce::Justification::centred, false);
    } else {
        g.drawText(name, juce::Rectangle<int>(0, 0, W, H), juce::Justification::centred, false);
    }

    // The veil is drawn last, over the bar, the curve and the name.
    if (!_model.enabled) {
        g.setColour(scheme.background.withAlpha(static_cast<juce::uint8>(0xBF)));
        g.fillRoundedRectangle(inner(1.0f), Corner);
    }
}

void Slider::paintAutomation(juce::Graphics& g, int width, int height) {
    {
        // Into the copy of the paint before: its storage is reused.
        std::lock_guard<std::mutex> lock(_model.automation.mutex);
        // The model's lock is held only for the copy, and the drawing then works from this
        // snapshot.
        _points = _model.automation.points;
    }
    const std::vector<std::pair<float, float>>& points = _points;
    if (points.empty())
        return;
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    const auto mapped = [&](const std::pair<float, float>& point) {
        // Time and value are each clamped to 0 to 1. A tall slider puts time along x with a
        // 2-pixel margin and the maximum at the top with a 5-pixel margin. A wide one puts the
        // value along x and time along y.
        const float t = std::clamp(point.first, 0.0f, 1.0f);
        const float r = std::clamp(RangeFraction(_model, point.second), 0.0f, 1.0f);
        if (height > width)
            return juce::Point<float>(t * (fw - 4.0f) + 2.0f, (1.0f - r) * (fh - 10.0f) + 5.0f);
        return juce::Point<float>(r * fw, t * fh);
    };
    _path.clear();
    // Each consecutive pair gives one segment, so a single point draws nothing.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const juce::Point<float> from = mapped(points[i]);
        const juce::Point<float> to = mapped(points[i + 1]);
        // A point that is not a number leaves a gap: JUCE's integer geometry cannot take it.
        if (std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(to.x) && std::isfinite(to.y))
            _path.addLineSegment(juce::Line<float>(from, to), 1.0f);
    }
    g.setColour(ColorScheme::instance().foreground);
    g.strokePath(_path,
                 juce::PathStrokeType(0.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

} // namespace View
} // namespace AbstractUI
