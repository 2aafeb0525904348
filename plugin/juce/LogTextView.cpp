#include "plugin/juce/LogTextView.h"

#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/Label.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessolvik {
namespace View {

LogTextView::LogTextView(AbstractUI::ViewModel::Label& model)
    : _model(model), action_repaint([this] {
          _indexValid = false;
          notifyDataChanged();
      }) {
    AbstractUI::JUCEImplementation implementation;
    implementation.fnPaint = [this](juce::Component& c, juce::Graphics& g) {
        paintText(g, c.getWidth(), c.getHeight());
    };
    setImplementationContext(implementation);
    action_repaint.subscribeTo(_model.changed);
}

LogTextView::~LogTextView() = default;

void LogTextView::indexLines() {
    const std::string& text = _model.text;
    // A notice with the text as it was (the log sends one per block) keeps the index; without
    // one, only a new size tells.
    const bool noticed = !_indexValid.exchange(true);
    if (noticed ? text == _indexed : text.size() == _indexed.size())
        return;
    _indexed = text;
    _measuredWidth = -1;
    _rowsWidth = -1;
    _lineStarts.clear();
    _longestLine = 0;
    std::size_t longest = 0;
    for (std::size_t start = 0;;) {
        const auto* found =
            static_cast<const char*>(std::memchr(text.data() + start, '\n', text.size() - start));
        const std::size_t end =
            found != nullptr ? static_cast<std::size_t>(found - text.data()) : text.size();
        _lineStarts.push_back(start);
        // Characters, counted only where the bytes could beat the longest line so far.
        if (end - start > longest) {
            const auto characters = static_cast<std::size_t>(
                std::count_if(text.begin() + static_cast<std::ptrdiff_t>(start),
                              text.begin() + static_cast<std::ptrdiff_t>(end),
                              [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
            if (characters > longest) {
                longest = characters;
                _longestLine = _lineStarts.size() - 1;
            }
        }
        if (found == nullptr)
            break;
        start = end + 1;
    }
    // The full layout puts the top of the first visible glyph at the top.
    const std::size_t firstEnd = _lineStarts.size() > 1 ? _lineStarts[1] - 1 : text.size();
    _plainLines = text.find('\r') == std::string::npos && text.find_first_not_of(" \t") < firstEnd;
}

bool LogTextView::linesPlaceable() const {
    // Widths follow the character count only where every character is as wide as another.
    return _lineStarts.size() >= 2 && _plainLines && _model.monospaced &&
           AbstractUI::ColorScheme::instance().monoTypeface != nullptr;
}

bool LogTextView::linesStandAlone(const juce::Font& font, int width) const {
    if (!linesPlaceable())
        return false;
    const std::string& text = _model.text;
    const std::size_t start = _lineStarts[_longestLine];
    const std::size_t end =
        _longestLine + 1 < _lineStarts.size() ? _lineStarts[_longestLine + 1] - 1 : text.size();
    const float widest =
        font.getStringWidthFloat(juce::String::fromUTF8(text.data() + start, static_cast<int>(end - start)));
    // A margin of a character's width: a line breaks where a glyph reaches the edge.
    return widest + font.getStringWidthFloat("0") < static_cast<float>(width);
}

bool LogTextView::indexRows(const juce::Font& font, int width) {
    if (!linesPlaceable())
        return false;
    if (width == _rowsWidth && font.getHeight() == _rowsFontHeight)
        return true;
    const std::string& text = _model.text;
    const float charWidth = font.getStringWidthFloat("0");
    _rowStarts.assign(1, 0);
    juce::GlyphArrangement glyphs;
    for (std::size_t k = 0; k < _lineStarts.size(); ++k) {
        const std::size_t start = _lineStarts[k];
        const std::size_t end = k + 1 < _lineStarts.size() ? _lineStarts[k + 1] - 1 : text.size();
        // The newline that ends the text opens no row; an empty line between two takes one.
        std::size_t rows = start == text.size() && k > 0 ? 0 : 1;
        // Bytes are at least the characters: a line that fits by its bytes fits.
        if (static_cast<float>(end - start) * charWidth + charWidth >= static_cast<float>(width)) {
            glyphs.clear();
            glyphs.addJustifiedText(
                font, juce::String::fromUTF8(text.data() + start, static_cast<int>(end - start)), 0.0f, 0.0f,
                static_cast<float>(width), juce::Justification::topLeft);
            for (int i = 1; i < glyphs.getNumGlyphs(); ++i)
                if (glyphs.getGlyph(i).getBaselineY() != glyphs.getGlyph(i - 1).getBaselineY())
                    ++rows;
        }
        _rowStarts.push_back(_rowStarts.back() + rows);
    }
    _rowsWidth = width;
    _rowsFontHeight = font.getHeight();
    return true;
}

std::optional<float> LogTextView::contentHeightForWidth(float width) {
    const auto justification =
        AbstractUI::View::Label::JustificationFor(_model.horizontalAlignment, _model.verticalAlignment);
    const int w = static_cast<int>(width);
    if (!justification || *justification != juce::Justification(juce::Justification::topLeft) || w <= 0)
        return std::nullopt;
    if (_model.text.empty())
        return 0.0f;
    const juce::Font font = AbstractUI::ColorScheme::instance().font(_model.fontSize, _model.monospaced);
    // The layout may ask before the text's own notice arrives: compare the text itself.
    _indexValid = false;
    indexLines();
    if (linesStandAlone(font, w)) {
        // One row per line; the newline that ends the last line opens none.
        const std::size_t rows = _lineStarts.size() - (_lineStarts.back() == _model.text.size() ? 1 : 0);
        return std::ceil(static_cast<float>(rows) * font.getHeight());
    }
    if (indexRows(font, w))
        return std::ceil(static_cast<float>(_rowStarts.back()) * font.getHeight());
    if (w != _measuredWidth || font.getHeight() != _measuredFontHeight) {
        // As paintText's full layout places the text: wrapped at the width, its top glyph at 0.
        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText(
            font, juce::String::fromUTF8(_model.text.data(), static_cast<int>(_model.text.size())), 0.0f,
            0.0f, static_cast<float>(w), juce::Justification::topLeft);
        // Room below the last baseline for a full line's descent.
        _measuredHeight = std::ceil(glyphs.getBoundingBox(0, -1, false).getHeight() + font.getDescent());
        _measuredWidth = w;
        _measuredFontHeight = font.getHeight();
    }
    return _measuredHeight;
}

std::size_t LogTextView::paintText(juce::Graphics& g, int width, int height) {
    const AbstractUI::ColorScheme& scheme = AbstractUI::ColorScheme::instance();
    const auto justification =
        AbstractUI::View::Label::JustificationFor(_model.horizontalAlignment, _model.verticalAlignment);
    if (!justification || width <= 0 || height <= 0 || _model.text.empty())
        return 0;
    const juce::Font font = scheme.font(_model.fontSize, _model.monospaced);
    g.setColour(scheme.foreground);
    g.setFont(font);
    indexLines();
    const bool topLeft = *justification == juce::Justification(juce::Justification::topLeft);
    const bool alone = topLeft && linesStandAlone(font, width);
    if (!topLeft || (!alone && !indexRows(font, width))) {
        g.drawFittedText(juce::String::fromUTF8(_model.text.data(), static_cast<int>(_model.text.size())), 0,
                         0, width, height, *justification, 1, 1.0f);
        return _lineStarts.size();
    }

    // Placed as the full layout places them: baselines one font height apart, summed row by row
    // so that the rounding is the same, from the ascent down; a line that wraps is laid out
    // alone at the width, which breaks it where the full layout does.
    const juce::Rectangle<int> clip = g.getClipBounds();
    const float lineHeight = font.getHeight();
    const float ascent = font.getAscent();
    const float top = static_cast<float>(clip.getY()) - lineHeight;
    const float bottom = static_cast<float>(clip.getBottom()) + lineHeight;
    const std::string& text = _model.text;
    std::size_t laidOut = 0;
    float y = 0.0f;
    juce::GlyphArrangement glyphs;
    for (std::size_t k = 0; k < _lineStarts.size() && y <= bottom; ++k) {
        const std::size_t rows = alone ? 1 : _rowStarts[k + 1] - _rowStarts[k];
        float next = y;
        for (std::size_t r = 0; r < rows; ++r)
            next += lineHeight;
        const float lineTop = y;
        y = next;
        if (next < top)
            continue;
        const std::size_t start = _lineStarts[k];
        const std::size_t end = k + 1 < _lineStarts.size() ? _lineStarts[k + 1] - 1 : text.size();
        if (end <= start)
            continue;
        const juce::String line = juce::String::fromUTF8(text.data() + start, static_cast<int>(end - start));
        glyphs.clear();
        if (rows == 1)
            glyphs.addLineOfText(font, line, 0.0f, lineTop + ascent);
        else
            glyphs.addJustifiedText(font, line, 0.0f, lineTop + ascent, static_cast<float>(width),
                                    juce::Justification::topLeft);
        glyphs.draw(g);
        ++laidOut;
    }
    return laidOut;
}

} // namespace View
} // namespace tessolvik
