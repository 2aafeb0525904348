#pragma once

#include "core/Notification.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace AbstractUI {

// The process-wide colours, typefaces and drawing constants that every paint function reads.
// Written on the message thread (by the editor, before it builds its views), read there.
class ColorScheme {
public:
    static ColorScheme& instance();

    ColorScheme(const ColorScheme&) = delete;
    ColorScheme& operator=(const ColorScheme&) = delete;

    // The colour of a hexadecimal ARGB text, made fully opaque.
    static juce::Colour OpaqueColour(const juce::String& argbText);

    // The interface typeface at the given height; with monospaced, the monospaced typeface
    // while one is set. A height that is not finite gives fontSize's.
    juce::Font font(float height, bool monospaced = false) const;
    // The height font() draws at for a requested one.
    float fontHeight(float height) const;
    // The typeface font() draws with; null for JUCE's default face.
    const juce::Typeface::Ptr& fontFace(bool monospaced) const;

    juce::Colour background;
    juce::Colour accent;
    juce::Colour foreground;
    juce::Colour highlightedForeground;
    juce::Colour fill;
    juce::Colour highlightedFill;
    juce::Colour dim;
    // Interface text; the editor puts its embedded face here.
    juce::Typeface::Ptr typeface;
    // Monospaced text; none until the editor puts its embedded face here.
    juce::Typeface::Ptr monoTypeface;
    std::unordered_map<std::string, juce::Colour> colourMap;
    std::int32_t variant = 3;
    // background at two thirds, computed once.
    juce::Colour darkBackground;
    // Text height of the automaton button.
    std::uint64_t fontSize = 14;
    // Corner radius of the automaton button.
    float cornerRadius = 5.0f;
    sp::Action changed;

private:
    ColorScheme();
};

// A look-and-feel fed from the colour scheme, so that the JUCE components the widgets embed
// (text editors, viewports, scroll bars) match them.
class CommonLookAndFeel : public juce::LookAndFeel_V4 {
public:
    CommonLookAndFeel();
    ~CommonLookAndFeel() override;

    // Copies the scheme's colours and interface typeface in; changing the scheme does not do it
    // by itself.
    void updateColorScheme();
};

// The look-and-feel that editors share while one holds it (SharedLookAndFeel); otherwise one made
// on first use and deleted at exit, for code that runs outside any editor.
CommonLookAndFeel& DefaultCommonLookAndFeel();

} // namespace AbstractUI
