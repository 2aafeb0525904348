/*
 * Draws a titled, rounded frame around a viewport that scrolls a list of option rows, and turns a
 * press on the list into a selection on the model. The outer view sizes the viewport and the
 * list's frame from the model's header height, row height and option count. It reruns that layout
 * through a coalesced hop whenever optionsChanged fires. The inner list paints its rows straight
 * from the model on each repaint, and starts listening to optionsChanged only after its first
 * press.
 */
#include "ui/juce/IndexedOptionValue.h"

#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/MessageThread.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace AbstractUI {
namespace View {

namespace {

constexpr float Corner = 5.0f;
constexpr std::uint64_t None = ViewModel::IndexedOptionValue::NoSelection;

// An extent truncated to whole points and kept within 0 to 65536.
int ClampedExtent(double extent) {
    // Negative extents become 0, so a frame narrower than 2 points gives a zero-width viewport.
    return std::clamp(TruncateToInt(extent), 0, 65536);
}

} // namespace

IndexedOptionValue::IndexedOptionContentsView::IndexedOptionContentsView(ViewModel::IndexedOptionValue& model)
    : _model(model), update_options([this] { notifyDataChanged(); }) {
    onHitDown = [this](const sp::Hit& hit) {
        // hit.y is a fraction of the list, so it is scaled by the list's height before it is
        // divided by the row height.
        const std::uint64_t row = RowAt(hit.y, getFrame().h, _model.rowHeight, _model.options.size());
        if (row != None)
            _model.selected = row;
        // Fires even when the press fell below the last row and left the selection unchanged.
        _model.selectionMade();
        // The first pick starts following the options, and repaints the list and its frame at
        // once through them.
        if (!_observingOptions) {
            _observingOptions = true;
            update_options.subscribeTo(_model.optionsChanged);
        }
    };

    JUCEImplementation implementation;
    implementation.fnPaint = [this](juce::Component& c, juce::Graphics& g) {
        const ColorScheme& scheme = ColorScheme::instance();
        const float w = static_cast<float>(c.getWidth());
        const float rowHeight = static_cast<float>(_model.rowHeight);
        g.setFont(_font.get(static_cast<float>(_model.optionTextSize)));
        if (_model.selected != None) {
            g.setColour(scheme.accent);
            g.fillRoundedRectangle(1.0f, static_cast<float>(_model.selected) * rowHeight + 1.0f, w - 2.0f,
                                   rowHeight - 2.0f, Corner);
        }
        // Resized on each paint, so there is one cached text per option after any change to the
        // options.
        _texts.resize(_model.options.size());
        for (std::size_t i = 0; i < _model.options.size(); ++i) {
            g.setColour(i == _model.selected ? scheme.highlightedForeground : scheme.foreground);
            g.drawText(_texts[i].get(_model.options[i]),
                       juce::Rectangle<float>(1.0f, static_cast<float>(i) * rowHeight, w - 2.0f, rowHeight),
                       juce::Justification::centred, false);
        }
    };
    setImplementationContext(implementation);
}

IndexedOptionValue::IndexedOptionContentsView::~IndexedOptionContentsView() = default;

std::uint64_t IndexedOptionValue::IndexedOptionContentsView::RowAt(float y, float listHeight,
                                                                   std::uint64_t rowHeight,
                                                                   std::uint64_t rowCount) {
    if (rowHeight == 0)
        return None;
    // For example, y 0.5 in a 100-point list with 20-point rows gives 50 / 20 = 2.5, floored to
    // row 2.
    const double row = std::floor(static_cast<double>(y) * listHeight / static_cast<double>(rowHeight));
    // The negated test also rejects NaN, which compares false with everything.
    if (!(row >= 0.0) || row >= static_cast<double>(rowCount))
        return None;
    return static_cast<std::uint64_t>(row);
}

IndexedOptionValue::IndexedOptionValue(ViewModel::IndexedOptionValue& model)
    : _model(model), _contents(model), _layout([this] { layout(); }), update_options([this] {
          notifyDataChanged();
          _layout.request();
      }) {
    JUCEImplementation implementation;
    implementation.fnInit = [this](juce::Component& c) {
        _viewport.setVisible(true);
        c.addChildComponent(_viewport);
        // The true flag gives the viewport ownership of the wrapper, which it deletes when it is
        // replaced or destroyed.
        _viewport.setViewedComponent(new AbstractUIComponent(&_contents), true);
        _viewport.setLookAndFeel(&DefaultCommonLookAndFeel());
        _contents.notifyDataChanged();
        onResized();
    };
    implementation.fnPaint = [this](juce::Component& c, juce::Graphics& g) {
        const ColorScheme& scheme = ColorScheme::instance();
        const int w = c.getWidth();
        const int h = c.getHeight();
        const auto header = static_cast<float>(_model.headerHeight);
        g.setColour(scheme.foreground);
        g.setFont(_font.get(static_cast<float>(_model.titleTextSize)));
        g.drawText(_title.get(_model.title),
                   juce::Rectangle<float>(1.0f, 0.0f, static_cast<float>(w - 2), header),
                   juce::Justification::centred, false);
        // Half-point offsets put the one-point outline on pixel centres; the outline starts 2.5
        // points below the title row.
        g.drawRoundedRectangle(0.5f, header + 2.5f, static_cast<float>(w - 1),
                               static_cast<float>(h) - header - 3.0f, Corner, 1.0f);
    };
    setImplementationContext(implementation);
    onViewImplementationResized = [this] { layout(); };
    update_options.subscribeTo(_model.optionsChanged);
}

IndexedOptionValue::~IndexedOptionValue() {
    // Detaches the viewport from the shared look-and-feel before the viewport member is destroyed.
    _viewport.setLookAndFeel(nullptr);
}

void IndexedOptionValue::layout() {
    const sp::Frame frame = getFrame();
    const double header = static_cast<double>(_model.headerHeight);
    const double rows = static_cast<double>(_model.rowHeight) * static_cast<double>(_model.options.size());
    // For example, with header 20, three options of 20 points and a frame of 100 by 200: the
    // viewport sits at (0, 25) and is 98 by 165, and the list frame is (3, 0, 98, 80).
    _viewport.setBounds(0, TruncateToInt(header + 5.0), ClampedExtent(frame.w - 2.0),
                        TruncateToInt(frame.h - header - 15.0));
    _contents.setFrame({3.0f, 0.0f, static_cast<float>(ClampedExtent(frame.w - 2.0)),
                        static_cast<float>(ClampedExtent(rows + header))});
}

} // namespace View
} // namespace AbstractUI
