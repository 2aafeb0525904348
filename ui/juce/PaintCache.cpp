/*
 * Each cache compares its stored source with the new input and rebuilds the JUCE object only on a
 * mismatch. Otherwise it returns what it kept.
 */
#include "ui/juce/PaintCache.h"

#include "ui/juce/CommonColorScheme.h"

namespace AbstractUI {

const juce::String& CachedText::get(const std::string& text) {
    if (text != _source) {
        _source = text;
        _text = juce::String(text);
    }
    return _text;
}

juce::Colour CachedColour::get(const std::string& argbText) {
    // The optional source makes the first call parse, whatever the text.
    if (!_source || *_source != argbText) {
        _source = argbText;
        _colour = juce::Colour::fromString(argbText);
    }
    return _colour;
}

const juce::Font& CachedFont::get(float height, bool monospaced) {
    const ColorScheme& scheme = ColorScheme::instance();
    const float shown = scheme.fontHeight(height);
    const juce::Typeface* face = scheme.fontFace(monospaced).get();
    // The height is compared after the scheme maps it, so a change in the scheme's typeface or in
    // the shown height makes a new font.
    if (!_font || face != _face || shown != _height) {
        _font = scheme.font(shown, monospaced);
        _face = face;
        _height = shown;
    }
    return *_font;
}

} // namespace AbstractUI
