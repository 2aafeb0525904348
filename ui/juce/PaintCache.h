#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <string>

namespace AbstractUI {

// What a widget's paint makes from its model and the colour scheme, kept from one paint to the
// next and made again only when its source changes, so that a repaint allocates nothing of ours.
// Each belongs to one widget and is used only where it paints (the message thread); the model
// is read exactly as the paint read it before.

// A model's text as JUCE draws it.
class CachedText {
public:
    const juce::String& get(const std::string& text);

private:
    std::string _source;
    juce::String _text;
};

// A colour from a hexadecimal ARGB text, as juce::Colour::fromString reads it.
class CachedColour {
public:
    juce::Colour get(const std::string& argbText);

private:
    std::optional<std::string> _source;
    juce::Colour _colour;
};

// The colour scheme's font at a height (ColorScheme::font), made again when the height or the
// scheme's typeface changes.
class CachedFont {
public:
    const juce::Font& get(float height, bool monospaced = false);

private:
    std::optional<juce::Font> _font;
    const juce::Typeface* _face = nullptr;
    float _height = 0.0f;
};

} // namespace AbstractUI
