/*
 * Builds the segmented switch view. The constructor wires a paint function, three hit handlers and
 * two model actions into the ViewBase. The actions copy the model's value and enabled flag into
 * the view's atomics and notify a data change, and painting and hits read only those copies. A
 * press or release turns the hit's x fraction into a segment through SegmentAt, stores it in the
 * model's hitIndex and then fires the model's action.
 */
#include "ui/juce/NSwitch.h"

#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/CommonColorScheme.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace AbstractUI {
namespace View {

namespace {
constexpr float Corner = 5.0f;
}

NSwitch::NSwitch(ViewModel::NSwitch& model)
    : _model(model),
      action_valueChanged([this] {
          _value = _model.value;
          notifyDataChanged();
      }),
      action_enabledChanged([this] {
          _enabled = _model.enabled;
          notifyDataChanged();
      }) {
    JUCEImplementation implementation;
    implementation.fnPaint = [this](juce::Component& c, juce::Graphics& g) {
        const int w = c.getWidth();
        const int h = c.getHeight();
        const std::size_t n = _model.options.size();
        // Nothing is drawn for a component one pixel wide or high or less, or with no options,
        // which also keeps n away from zero in the division below.
        if (w <= 1 || h <= 1 || n == 0)
            return;
        const ColorScheme& scheme = ColorScheme::instance();
        const bool enabled = _enabled;
        const std::uint64_t value = _value;
        // Each option gets an equal share of the width: with w = 300 and n = 3 each segment is 100
        // wide, so index 1 spans x 100 to 200, inset one pixel at top and bottom.
        const float segment = static_cast<float>(w) * (1.0f / static_cast<float>(n));
        const auto segmentBox = [&](std::uint64_t index) {
            return juce::Rectangle<float>(static_cast<float>(index) * segment, 1.0f, segment,
                                          static_cast<float>(h - 2));
        };

        g.setColour(enabled ? scheme.accent : scheme.accent.darker(3.0f));
        // A value of n or more, such as NoSegment, highlights no segment, but the outline and
        // labels are still drawn.
        if (value < n)
            g.fillRoundedRectangle(segmentBox(value), Corner);
        // hitIndex may hold NoSegment from SegmentAt, so it is checked against n before it picks a
        // box.
        if (isHit() && enabled && _model.hitIndex < n) {
            g.setColour(scheme.foreground.withAlpha(static_cast<juce::uint8>(0x54)));
            g.fillRoundedRectangle(segmentBox(_model.hitIndex), Corner);
        }
        g.setColour(enabled ? scheme.foreground : scheme.foreground.darker(3.0f));
        g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(std::max(w - 2, 0)),
                               static_cast<float>(std::max(h - 2, 0)), Corner, 1.0f);
        if (_model.doubleOutline)
            g.drawRoundedRectangle(3.0f, 3.0f, static_cast<float>(std::max(w - 6, 0)),
                                   static_cast<float>(std::max(h - 6, 0)), 3.0f, 1.0f);

        g.setColour(enabled ? scheme.foreground : scheme.foreground.darker(1.0f));
        g.setFont(_font.get(_model.textSize));
        // Keeps exactly one cached text per option, so the cache follows the option count when it
        // changes between paints.
        _texts.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            g.drawText(_texts[i].get(_model.options[i]),
                       juce::Rectangle<int>(TruncateToInt(static_cast<float>(i) * segment + 1.0f), 1,
                                            TruncateToInt(segment), h - 2),
                       juce::Justification::centred, false);
    };
    setImplementationContext(implementation);

    const auto storeSegment = [this](const sp::Hit& hit, const sp::Action& action) {
        // A disabled or empty switch leaves hitIndex as it was and fires nothing.
        if (!_enabled || _model.options.empty())
            return;
        _model.hitIndex = SegmentAt(hit.x, _model.options.size());
        action();
    };
    onHitDown = [this, storeSegment](const sp::Hit& hit) { storeSegment(hit, _model.hitDown); };
    onHitUp = [this, storeSegment](const sp::Hit& hit) { storeSegment(hit, _model.hitUp); };
    onHitDouble = [this](const sp::Hit&) {
        if (_enabled && !_model.options.empty())
            _model.hitDouble();
    };

    action_enabledChanged.subscribeTo(_model.enabledChanged);
    action_valueChanged.subscribeTo(_model.valueChanged);
}

NSwitch::~NSwitch() = default;

std::uint64_t NSwitch::SegmentAt(float x, std::size_t count) {
    // With x = 0.5 and count = 3, floor(1.5) gives segment 1. With x = 1.0, floor(3) equals count,
    // so the result is NoSegment. A NaN fails the >= 0 test and also gives NoSegment.
    const double index = std::floor(static_cast<double>(x) * static_cast<double>(count));
    if (!(index >= 0.0) || index >= static_cast<double>(count))
        return NoSegment;
    return static_cast<std::uint64_t>(index);
}

} // namespace View
} // namespace AbstractUI
